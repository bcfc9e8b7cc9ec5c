// What a capture becomes: the caption, memo band and OSD stamp on the
// picture, the file format chosen by the name's ending and a write that
// never leaves a broken file, the printed size on a page; the memo dialog;
// and the capture preview dialog, whose saving and printing are driven
// through the real file and print dialogs (the page read back with pdftoppm).
#include "client/capture/memodlg.h"
#include "client/capture/zarimcapture.h"
#include "client/clientglobals.h"
#include "common/capture/kycapturepicture.h"
#include "tests/support/dialogactions.h"
#include "tests/support/modalanswer.h"
#include "tests/support/pdfpages.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QImageReader>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTest>

namespace {

constexpr int kPictureWidth = 704;
constexpr int kPictureHeight = 480;

// A dark picture with a light cross, so every edge of it prints.
QImage testPicture(int width = kPictureWidth, int height = kPictureHeight)
{
    QImage picture(width, height, QImage::Format_RGB888);
    picture.fill(QColor(0, 0, 128));
    for (int x = 0; x < width; ++x)
        picture.setPixelColor(x, height / 2, QColor(255, 255, 0));
    return picture;
}

} // namespace

class TstCapture : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void caption();
    void formatByEnding_data();
    void formatByEnding();
    void memoBand();
    void stampInTheOsdColour();
    void fitToPage_data();
    void fitToPage();
    void failedWriteKeepsTheFile();

    void memoDialog();

    void previewSavesWithMemo();
    void previewWarnsOnUnknownEnding_data();
    void previewWarnsOnUnknownEnding();
    void previewPrints();

private:
    ZarimCapture *openPreview(const QImage &picture);

    QTemporaryDir m_dir;
};

void TstCapture::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

void TstCapture::init()
{
    g_lastCaptureFile.clear();
}

void TstCapture::caption()
{
    QCOMPARE(KYCapturePicture::caption(QStringLiteral("Lobby DVR"), 2, QStringLiteral("Back door")),
             QStringLiteral("Lobby DVR : CH3 - Back door"));
    QCOMPARE(KYCapturePicture::caption(QString(), 0, QString()), QStringLiteral(" : CH1 - "));
}

void TstCapture::formatByEnding_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("format");
    QTest::newRow("jpg") << "/tmp/a.jpg" << QByteArray("JPG");
    QTest::newRow("PNG in capitals") << "/tmp/A.PNG" << QByteArray("PNG");
    QTest::newRow("mixed case bmp") << "/tmp/x.Bmp" << QByteArray("BMP");
    QTest::newRow("gif") << "/tmp/a.gif" << QByteArray();
    QTest::newRow("jpeg") << "/tmp/a.jpeg" << QByteArray();
    QTest::newRow("no dot") << "/tmp/jpg" << QByteArray();
    QTest::newRow("png not at the end") << "/tmp/a.png.txt" << QByteArray();
}

void TstCapture::formatByEnding()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, format);
    const char *chosen = KYCapturePicture::formatFor(name);
    QCOMPARE(QByteArray(chosen), format);
    const QString path = m_dir.filePath(QFileInfo(name).fileName());
    const KYCapturePicture::SaveResult result = KYCapturePicture::save(testPicture(64, 48), path);
    QCOMPARE(result, format.isEmpty() ? KYCapturePicture::SaveResult::UnknownEnding
                                      : KYCapturePicture::SaveResult::Saved);
    QCOMPARE(QFileInfo::exists(path), !format.isEmpty());
    if (!format.isEmpty())
        QCOMPARE(QImageReader(path).format().toUpper(), format == "JPG" ? QByteArray("JPEG") : format);
}

// 30 pixels more, white, with the memo in black from (5, height + 20).
void TstCapture::memoBand()
{
    const QImage picture = testPicture(200, 100);
    const QImage banded = KYCapturePicture::withMemoBand(picture, QStringLiteral("Memo : door open"));
    QCOMPARE(banded.size(), QSize(200, 130));
    QCOMPARE(banded.copy(0, 0, 200, 100).convertToFormat(QImage::Format_RGB888), picture);
    const QRect band(0, 100, 200, 30);
    QVERIFY(darkPixels(banded, band) > 20);
    QCOMPARE(pixelsOf(banded, QRect(0, 100, 4, 30), Qt::white), 4 * 30); // left of the text
    QCOMPARE(pixelsOf(banded, QRect(0, 127, 200, 3), Qt::white), 200 * 3); // below it
}

void TstCapture::stampInTheOsdColour()
{
    const QColor expected[] = {Qt::white, Qt::yellow, Qt::red, Qt::green, Qt::blue, Qt::black, Qt::white};
    for (int option = 0; option < 7; ++option)
        QCOMPARE(KYCapturePicture::osdColor(option), expected[option]);
    QImage picture(300, 60, QImage::Format_RGB888);
    picture.fill(Qt::black);
    KYCapturePicture::stamp(&picture, QStringLiteral("Lobby DVR : CH3 - Back door"),
                            QStringLiteral("2024-01-02 10:11:12"), Qt::green);
    QVERIFY(pixelsOf(picture, QRect(0, 0, 300, 17), Qt::green) > 20);  // caption line
    QVERIFY(pixelsOf(picture, QRect(0, 18, 300, 15), Qt::green) > 20); // time line
    QCOMPARE(pixelsOf(picture, QRect(0, 35, 300, 25), Qt::black), 300 * 25);
}

void TstCapture::fitToPage_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<int>("paperWidth");
    QTest::addColumn<int>("pageHeight");
    QTest::addColumn<int>("top");
    QTest::addColumn<int>("reserved");
    QTest::addColumn<QSize>("printed");
    QTest::newRow("704x480 on 600") << QSize(704, 480) << 600 << 800 << 80 << 10 << QSize(580, 396);
    QTest::newRow("narrower keeps its size") << QSize(400, 300) << 600 << 800 << 80 << 10 << QSize(400, 300);
    QTest::newRow("exactly the room") << QSize(580, 300) << 600 << 800 << 80 << 10 << QSize(580, 300);
    // Too tall for the page after the width rule: 396 becomes 310, the width
    // follows (580 x 310 / 396, truncated).
    QTest::newRow("fits the height") << QSize(704, 480) << 600 << 400 << 80 << 10 << QSize(454, 310);
    QTest::newRow("tall picture") << QSize(300, 1000) << 600 << 800 << 10 << 25 << QSize(229, 765);
    QTest::newRow("no room left") << QSize(300, 200) << 10 << 50 << 80 << 10 << QSize(300, 200);
}

void TstCapture::fitToPage()
{
    QFETCH(QSize, picture);
    QFETCH(int, paperWidth);
    QFETCH(int, pageHeight);
    QFETCH(int, top);
    QFETCH(int, reserved);
    QFETCH(QSize, printed);
    QCOMPARE(KYCapturePicture::fitToPage(picture, paperWidth, pageHeight, top, reserved), printed);
}

// A write that fails replaces nothing: the operator's file stays whole.
void TstCapture::failedWriteKeepsTheFile()
{
    const QString path = m_dir.filePath(QStringLiteral("kept.png"));
    QVERIFY(KYCapturePicture::save(testPicture(64, 48), path) == KYCapturePicture::SaveResult::Saved);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();
    QCOMPARE(KYCapturePicture::save(QImage(), path), KYCapturePicture::SaveResult::WriteFailed);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), before);
    QCOMPARE(KYCapturePicture::save(testPicture(8, 8), m_dir.filePath(QStringLiteral("no/such/folder.png"))),
             KYCapturePicture::SaveResult::WriteFailed);
}

void TstCapture::memoDialog()
{
    MemoDlg dialog;
    QCOMPARE(dialog.objectName(), QStringLiteral("MemoDlg"));
    QCOMPARE(dialog.size(), QSize(340, 120));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Memo"));
    auto *edit = dialog.findChild<QTextEdit *>(QStringLiteral("editMemo"));
    auto *buttons = dialog.findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
    QVERIFY(edit && buttons);
    QCOMPARE(edit->geometry(), QRect(10, 10, 320, 71));
    QCOMPARE(buttons->geometry(), QRect(110, 80, 221, 41));
    QCOMPARE(edit->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);

    // Cancel keeps nothing, even after typing.
    edit->setPlainText(QStringLiteral("typed"));
    buttons->button(QDialogButtonBox::Cancel)->click();
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QVERIFY(dialog.memo.isEmpty());
    // Two lines come back as one text with a line break.
    edit->setPlainText(QStringLiteral("door open\nback soon"));
    buttons->button(QDialogButtonBox::Ok)->click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(dialog.memo, QStringLiteral("door open\nback soon"));
}

ZarimCapture *TstCapture::openPreview(const QImage &picture)
{
    auto *dialog = new ZarimCapture(nullptr);
    dialog->setFixedSize(picture.width() + 10, picture.height() + 40);
    dialog->init(new QImage(picture), picture.width(), picture.height());
    dialog->show();
    return dialog;
}

// Saving writes a copy with the memo band under its name as typed (".PNG"),
// starts the file dialog at the last capture file without changing it, and
// closes the preview; the shown picture keeps no band.
void TstCapture::previewSavesWithMemo()
{
    const QImage picture = testPicture(320, 240);
    std::unique_ptr<ZarimCapture> dialog(openPreview(picture));
    QCOMPARE(dialog->windowFlags() & Qt::WindowStaysOnTopHint, Qt::WindowStaysOnTopHint);
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Capture Screen"));
    g_lastCaptureFile = m_dir.filePath(QStringLiteral("earlier.jpg"));
    dialog->findChild<QLineEdit *>(QStringLiteral("editMemo"))->setText(QStringLiteral("door open"));
    const QString path = m_dir.filePath(QStringLiteral("preview.PNG"));
    QString startedAt;
    ModalAnswer answers;
    // The preview itself is a dialog too; only the file dialog is answered.
    answers.setDialogHandler([&](QDialog *shown) {
        if (auto *files = qobject_cast<QFileDialog *>(shown)) {
            startedAt = files->selectedFiles().value(0);
            chooseFile(files, path);
        }
    });
    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("butSave")), Qt::LeftButton);
    QCOMPARE(startedAt, g_lastCaptureFile);
    QCOMPARE(g_lastCaptureFile, m_dir.filePath(QStringLiteral("earlier.jpg")));
    QVERIFY(!dialog->isVisible());
    QImageReader reader(path);
    QCOMPARE(reader.format(), QByteArray("png"));
    const QImage saved = reader.read();
    QCOMPARE(saved.size(), QSize(320, 270));
    QVERIFY(darkPixels(saved, QRect(0, 240, 320, 30)) > 20);
    QCOMPARE(dialog->picture()->size(), QSize(320, 240));
    QVERIFY(answers.texts().isEmpty());
}

void TstCapture::previewWarnsOnUnknownEnding_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("gif") << "shot.gif";
    QTest::newRow("jpeg") << "shot.jpeg";
}

// Nothing is written; the operator is told which file was not saved; the
// preview still closes.
void TstCapture::previewWarnsOnUnknownEnding()
{
    QFETCH(QString, name);
    std::unique_ptr<ZarimCapture> dialog(openPreview(testPicture(64, 48)));
    const QString path = m_dir.filePath(name);
    ModalAnswer answers;
    answers.setDialogHandler([&path](QDialog *shown) {
        if (auto *files = qobject_cast<QFileDialog *>(shown))
            chooseFile(files, path);
    });
    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("butSave")), Qt::LeftButton);
    QCOMPARE(answers.texts().size(), 1);
    QVERIFY2(answers.texts().first().contains(path), qPrintable(answers.texts().first()));
    QVERIFY(!QFileInfo::exists(path));
    QVERIFY(!dialog->isVisible());
}

// A picture wider than the paper prints at the paper's width less 20,
// from (10, 10), with the memo 15 pixels below it; the preview stays open.
void TstCapture::previewPrints()
{
    const double dpi = screenPrinterDpi();
    std::unique_ptr<ZarimCapture> dialog(openPreview(testPicture()));
    dialog->findChild<QLineEdit *>(QStringLiteral("editMemo"))->setText(QStringLiteral("door open"));
    const QString pdf = m_dir.filePath(QStringLiteral("preview.pdf"));
    bool printed = false;
    ModalAnswer answers;
    answers.setDialogHandler([&](QDialog *shown) {
        // The printer's properties come up over the print dialog; its step answers them.
        if (auto *print = qobject_cast<QPrintDialog *>(shown))
            printed = printToPdf(print, pdf, QSize(600, 800), dpi);
    });
    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("butPrint")), Qt::LeftButton);
    QVERIFY(printed);
    QVERIFY(dialog->isVisible());
    QString error;
    const QList<QImage> pages = renderPdfPages(pdf, dpi, &error);
    QVERIFY2(pages.size() == 1, qPrintable(error));
    const QImage &page = pages.first();
    QCOMPARE(page.width(), 600);
    const QRect picture = inkBounds(page, QRect(0, 0, 600, 10 + 396 + 2));
    QVERIFY2(qAbs(picture.left() - 10) <= 1 && qAbs(picture.top() - 10) <= 1, qPrintable(QDebug::toString(picture)));
    QVERIFY2(qAbs(picture.width() - 580) <= 1 && qAbs(picture.height() - 396) <= 1,
             qPrintable(QDebug::toString(picture)));
    const QRect memo = inkBounds(page, QRect(0, 10 + 396 + 2, 600, 40));
    QVERIFY2(!memo.isEmpty() && memo.bottom() <= 10 + 396 + 15 + 5, qPrintable(QDebug::toString(memo)));
    QVERIFY(inkBounds(page, QRect(0, 460, 600, 340)).isEmpty());
}

QTEST_MAIN(TstCapture)
#include "tst_capture.moc"
