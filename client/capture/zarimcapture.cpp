#include "client/capture/zarimcapture.h"

#include "client/capture/kycaptureoutput.h"
#include "client/clientglobals.h"
#include "client/shell/kyfiledialog.h"
#include "common/capture/kycapturepicture.h"
#include "platform/log/tracelog.h"

#include "ui_zarimcapture.h"

#include <QDir>
#include <QEvent>
#include <QImage>
#include <QPainter>
#include <QPrinter>

namespace {

constexpr int kPictureLeft = 5;
constexpr int kPictureTop = 5;

} // namespace

ZarimCapture::ZarimCapture(QWidget *parent) : QDialog(parent), ui(new Ui::ZarimCapture)
{
    ui->setupUi(this);
    setWindowFlags(Qt::WindowStaysOnTopHint);
    connect(ui->butSave, &QPushButton::clicked, this, &ZarimCapture::save);
    connect(ui->butPrint, &QPushButton::clicked, this, &ZarimCapture::print);
    connect(ui->butClose, &QPushButton::clicked, this, &QWidget::close);
}

ZarimCapture::~ZarimCapture()
{
    delete image;
    delete ui;
}

void ZarimCapture::init(QImage *picture, int width, int height)
{
    delete image;
    image = picture;
    KY_LOG << "capture of" << width << "x" << height;
    update();
}

void ZarimCapture::paintEvent(QPaintEvent *event)
{
    QDialog::paintEvent(event);
    if (!image)
        return;
    QPainter painter(this);
    painter.drawImage(kPictureLeft, kPictureTop, *image);
}

void ZarimCapture::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        ui->retranslateUi(this);
}

QString ZarimCapture::memoLine() const
{
    const QString text = ui->editMemo->text();
    return text.isEmpty() ? QString() : tr("Memo : ") + text;
}

void ZarimCapture::save()
{
    // The main window's save command remembers the file; this one only starts there.
    const QString start = g_lastCaptureFile.isEmpty() ? QDir::homePath() : g_lastCaptureFile;
    const QString path = KYFileDialog::getSaveFileName(this, tr("Save Capture File"), start,
                                                       QStringLiteral("JPEG (*.jpg);;PNG (*.png);;BMP (*.bmp)"));
    if (path.isEmpty())
        return;
    if (image) {
        // A copy: the shown picture never gets the memo band.
        QImage picture = *image;
        const QString memo = memoLine();
        if (!memo.isEmpty())
            picture = KYCapturePicture::withMemoBand(picture, memo);
        KYCaptureOutput::reportSave(KYCapturePicture::save(picture, path), path);
    }
    close();
}

void ZarimCapture::print()
{
    if (!image)
        return;
    const std::unique_ptr<QPrinter> printer = KYCaptureOutput::choosePrinter();
    if (!printer)
        return;
    KYCaptureOutput::print(printer.get(), *image, memoLine(), KYCaptureOutput::Page());
}
