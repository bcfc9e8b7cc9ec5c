#include "client/capture/kycaptureoutput.h"

#include "client/shell/settingsapplicationname.h"
#include "platform/log/tracelog.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>

namespace KYCaptureOutput {

namespace {

constexpr int kHeadLineTop = 40;
constexpr int kHeadLineStep = 20;

QString translate(const char *text)
{
    return QCoreApplication::translate("KYCaptureOutput", text);
}

} // namespace

std::unique_ptr<QPrinter> choosePrinter()
{
    auto printer = std::make_unique<QPrinter>(QPrinter::ScreenResolution);
    QPrintDialog dialog(printer.get());
    if (dialog.exec() != QDialog::Accepted)
        return nullptr;
    return printer;
}

bool print(QPrinter *printer, const QImage &picture, const QString &memo, const Page &page)
{
    QPainter painter;
    if (!printer || !painter.begin(printer)) {
        KY_WARN << "the printer cannot be painted on";
        return false;
    }
    const int x = KYCapturePicture::kPageMargin;
    int y = kHeadLineTop;
    for (const QString &line : page.headLines) {
        painter.drawText(QPoint(x, y), line);
        y += kHeadLineStep;
    }
    // The paper's width (the printed width's rule) and the height of the
    // area painted in: the picture is cut by neither.
    const int paperWidth = int(printer->paperRect(QPrinter::DevicePixel).width());
    const int pageHeight = int(printer->pageRect(QPrinter::DevicePixel).height());
    const int reserved = memo.isEmpty() ? KYCapturePicture::kPageMargin : page.memoGap + KYCapturePicture::kPageMargin;
    const QSize size = KYCapturePicture::fitToPage(picture.size(), paperWidth, pageHeight, page.pictureTop, reserved);
    painter.drawImage(QRect(QPoint(x, page.pictureTop), size), picture);
    if (!memo.isEmpty())
        painter.drawText(QPoint(x, page.pictureTop + size.height() + page.memoGap), memo);
    KY_LOG << "printed" << picture.size() << "as" << size << "on a page of" << paperWidth << "x" << pageHeight;
    return painter.end();
}

void reportSave(KYCapturePicture::SaveResult result, const QString &path)
{
    QString text;
    switch (result) {
    case KYCapturePicture::SaveResult::Saved:
        return;
    case KYCapturePicture::SaveResult::UnknownEnding:
        text = translate("\"%1\" was not saved: the name must end in .jpg, .png or .bmp.");
        break;
    case KYCapturePicture::SaveResult::WriteFailed:
        text = translate("\"%1\" could not be written.");
        break;
    }
    KY_WARN << "capture not saved to" << path;
    QMessageBox box(QMessageBox::Warning, QLatin1String(KY_PRODUCT_NAME), text.arg(path), QMessageBox::Ok);
    box.exec();
}

} // namespace KYCaptureOutput
