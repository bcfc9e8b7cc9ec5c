// The main window's "Save Screen", "Print Screen" and "Capture Screen" on a
// tile that shows an emulated camera: the memo band, the caption and time in
// the OSD colour, the file format by the name's ending and the warning for
// any other, the printed page read back with pdftoppm, and which video
// window a capture takes.
#include "livecontrolrig.h"

#include "client/capture/zarimcapture.h"
#include "client/forms/mainwindowform.h"
#include "common/options/kyoptionsform.h"
#include "common/options/kysoftwareoptions.h"
#include "tests/support/emulatorprocess.h"
#include "tests/support/messagecapture.h"
#include "tests/support/pdfpages.h"

#include <QFileDialog>
#include <QProcess>
#include <QImageReader>
#include <QTemporaryDir>
#include <QTextEdit>

namespace {

const QByteArray kUnit = "{b0000000-0000-4000-8000-000000000001}";
constexpr int kWidth = 704;
constexpr int kHeight = 480;
// The camera on the tile: channel index 2, "Back door".
constexpr int kChannel = 2;
constexpr int kPosition = 0;
constexpr int kEmptyPosition = 5;
// The OSD colour option for green.
constexpr int kGreen = 3;

} // namespace

class TstCaptureCommands : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void startLeavesNoBoxUp();
    void saveWithMemo();
    void saveWithoutMemo();
    void nameWithoutEndingGetsTheFilters();
    void unknownEndingWarns();
    void noPictureWarns();
    void printScreen_data();
    void printScreen();
    void printWithoutPicture();
    void captureTakesTheShownWindow();

private:
    MainWindow *window() const { return m_rig.window; }
    ZarimCanvas *tile() const { return m_rig.live()->canvasAt(kPosition); }

    QTemporaryDir m_dir;
    EmulatorProcess m_emulator;
    LiveControlRig m_rig;
};

void TstCaptureCommands::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // The unit's own camera names, which the client reads from its web interface.
    const QString webConfig = m_dir.filePath(QStringLiteral("web.json"));
    QFile web(webConfig);
    QVERIFY(web.open(QIODevice::WriteOnly));
    web.write(R"({"units": [{"names": ["Front", "Hall", "Back door", "Yard"]}]})");
    web.close();
    // A plain dark grey camera: the OSD stamp's pure green stands out on it.
    const QString fixture = m_dir.filePath(QStringLiteral("grey.h264"));
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                  QStringLiteral("color=c=0x404040:size=%1x%2:rate=4").arg(kWidth).arg(kHeight), "-t", "2", "-an",
                  "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-g", "4", "-bf", "0", "-f",
                  "h264", fixture});
    QVERIFY(ffmpeg.waitForFinished(120000) && ffmpeg.exitCode() == 0);
    QVERIFY2(m_emulator.start({"--unit-cameras", "4", "--fps", "4", "--web-config", webConfig, "--fixture", fixture,
                               "--fixture-size", QStringLiteral("%1x%2").arg(kWidth).arg(kHeight)}),
             qPrintable(m_emulator.errorString()));
    QVERIFY(m_rig.start({{kUnit, "Lobby DVR", KY_UNIT_TYPE_DVR, m_emulator.port(),
                          {"Front", "Hall", "Back door", "Yard"}, 2}}));
    QVERIFY2(m_rig.waitForUnits(), qPrintable(m_emulator.log()));
    // Green OSD text, as the options dialog's OK would set it.
    KYOptionsForm &form = window()->softwareOptions->form();
    for (int c = 0; c < KYOptionsForm::OsdColorCount; ++c)
        form.osdColor[c] = c == KYOptionsForm::Green;
    QVERIFY(window()->softwareOptions->saveOptions());
    QCOMPARE(window()->osdFontColor, kGreen);
    // The names the unit's web interface gives, then the camera on its tile.
    QTRY_COMPARE_WITH_TIMEOUT(siteCameraName(*m_rig.site(kUnit), kChannel), QStringLiteral("Back door"), 30000);
    QVERIFY(m_rig.showCamera(kUnit, kChannel, kPosition));
}

void TstCaptureCommands::cleanupTestCase()
{
    m_rig.stop();
    m_emulator.stop();
}

void TstCaptureCommands::init()
{
    m_rig.live()->canvasSelected(kPosition);
}

// However late the unit's device information came (the slow-unit run holds
// it until the connect-all phase has run out of time), the start leaves no
// box up that the commands' answers would take.
void TstCaptureCommands::startLeavesNoBoxUp()
{
    if (qEnvironmentVariableIsSet(EmulatorProcess::kDeviceInfoDelayVariable))
        QCOMPARE(m_rig.lateUnits, QList<QByteArray>{kUnit});
    const QStringList shown = shownMessageBoxTexts();
    QVERIFY2(shown.isEmpty(), qPrintable(shown.join('\n')));
}

// The file is 30 pixels taller than the camera's picture; the band holds the
// memo; the caption and time stand at the top left in the OSD colour; the
// name keeps its capitals and the format is PNG.
void TstCaptureCommands::saveWithMemo()
{
    const QString path = m_dir.filePath(QStringLiteral("door.PNG"));
    CaptureOperator answers;
    answers.memo = QStringLiteral("door open");
    answers.file = path;
    captureMessages();
    window()->saveScreen();
    restoreMessages();
    QCOMPARE(answers.answered, QStringList({"MemoDlg", "QFileDialog"}));
    QVERIFY2(capturedMessages().join('\n').contains(QLatin1String("Lobby DVR : CH3 - Back door")),
             qPrintable(capturedMessages().filter(QLatin1String("capture")).join('\n')));
    QCOMPARE(g_lastCaptureFile, path);
    QImageReader reader(path);
    QCOMPARE(reader.format(), QByteArray("png"));
    const QImage saved = reader.read();
    QCOMPARE(saved.size(), QSize(kWidth, kHeight + 30));
    // The band: white, with the memo's dark text.
    QVERIFY(pixelsOf(saved, QRect(0, kHeight, kWidth, 30), Qt::white) > kWidth * 20);
    QVERIFY(darkPixels(saved, QRect(0, kHeight, 200, 30)) > 20);
    // Caption and time in green on the grey picture.
    QVERIFY(pixelsOf(saved, QRect(0, 0, 300, 17), Qt::green) > 20);
    QVERIFY(pixelsOf(saved, QRect(0, 18, 300, 15), Qt::green) > 10);
    QVERIFY(pixelsOf(saved, QRect(0, 100, kWidth, kHeight - 100), Qt::green) < 20);
}

// A cancelled memo does not cancel the save; the dialog starts at the file
// chosen the time before.
void TstCaptureCommands::saveWithoutMemo()
{
    const QString first = g_lastCaptureFile;
    QVERIFY(!first.isEmpty());
    const QString path = m_dir.filePath(QStringLiteral("plain.jpg"));
    CaptureOperator answers;
    answers.file = path;
    window()->saveScreen();
    QCOMPARE(answers.answered, QStringList({"MemoDlg", "QFileDialog"}));
    QCOMPARE(answers.fileDialogStart, first);
    QImageReader reader(path);
    QCOMPARE(reader.format(), QByteArray("jpeg"));
    QCOMPARE(reader.size(), QSize(kWidth, kHeight));
}

// A name typed without an ending gets the chosen filter's (JPEG, the first):
// the picture is written, with its memo, and nothing is refused.
void TstCaptureCommands::nameWithoutEndingGetsTheFilters()
{
    const QString written = m_dir.filePath(QStringLiteral("saved1.jpg"));
    CaptureOperator answers;
    answers.memo = QStringLiteral("door open");
    answers.file = m_dir.filePath(QStringLiteral("saved1"));
    window()->saveScreen();
    QCOMPARE(answers.answered, QStringList({"MemoDlg", "QFileDialog"}));
    QVERIFY2(answers.texts().isEmpty(), qPrintable(answers.texts().join('\n')));
    QCOMPARE(g_lastCaptureFile, written);
    QVERIFY(!QFileInfo::exists(answers.file));
    QImageReader reader(written);
    QCOMPARE(reader.format(), QByteArray("jpeg"));
    QCOMPARE(reader.size(), QSize(kWidth, kHeight + 30));
}

// Another ending writes nothing and names the file in a warning; the name
// is still remembered for the next dialog.
void TstCaptureCommands::unknownEndingWarns()
{
    const QString path = m_dir.filePath(QStringLiteral("door.gif"));
    CaptureOperator answers;
    answers.file = path;
    window()->saveScreen();
    const QStringList warnings = answers.texts().filter(path);
    QVERIFY2(warnings.size() == 1, qPrintable(answers.texts().join('\n')));
    QVERIFY(!QFileInfo::exists(path));
    QCOMPARE(g_lastCaptureFile, path);
}

void TstCaptureCommands::noPictureWarns()
{
    m_rig.live()->canvasSelected(kEmptyPosition);
    CaptureOperator answers;
    window()->saveScreen();
    const QString noVideo = QStringLiteral("Video not available");
    QCOMPARE(answers.texts().count(noVideo), 1);
    // Print Screen on an empty tile shows nothing at all.
    window()->printScreen();
    QTest::qWait(100);
    QCOMPARE(answers.texts().filter(noVideo).size(), 1);
    QVERIFY(answers.answered.isEmpty());
}

void TstCaptureCommands::printScreen_data()
{
    QTest::addColumn<QSize>("page");
    QTest::addColumn<QString>("memoText");
    QTest::addColumn<QSize>("printed");
    QTest::newRow("704x480 on a 600 px page") << QSize(600, 800) << QString() << QSize(580, 396);
    QTest::newRow("with a memo") << QSize(600, 800) << QStringLiteral("door open") << QSize(580, 396);
    // The page's height fits it too: 800 - 80 - 40 leaves 280 lines.
    QTest::newRow("a short page") << QSize(600, 400) << QStringLiteral("door open") << QSize(580 * 280 / 396, 280);
}

// Caption and time at (10, 40) and (10, 60), the picture fitted at (10, 80),
// the memo 30 pixels below it.
void TstCaptureCommands::printScreen()
{
    QFETCH(QSize, page);
    QFETCH(QString, memoText);
    QFETCH(QSize, printed);
    const double dpi = screenPrinterDpi();
    const QString pdf = m_dir.filePath(QStringLiteral("print-%1.pdf").arg(QTest::currentDataTag()));
    CaptureOperator answers;
    answers.memo = memoText;
    answers.pdf = pdf;
    answers.page = page;
    answers.dpi = dpi;
    window()->printScreen();
    QCOMPARE(answers.answered, QStringList({"MemoDlg", "QPrintDialog"}));
    QString error;
    const QList<QImage> pages = renderPdfPages(pdf, dpi, &error);
    QVERIFY2(pages.size() == 1, qPrintable(error));
    const QImage &sheet = pages.first();
    QCOMPARE(sheet.size(), page);
    const QRect picture = inkBounds(sheet, QRect(0, 75, page.width(), printed.height() + 8), 250);
    QVERIFY2(qAbs(picture.left() - 10) <= 1 && qAbs(picture.top() - 80) <= 1, qPrintable(QDebug::toString(picture)));
    QVERIFY2(qAbs(picture.width() - printed.width()) <= 2 && qAbs(picture.height() - printed.height()) <= 2,
             qPrintable(QDebug::toString(picture)));
    const QRect heads = inkBounds(sheet, QRect(0, 0, page.width(), 72));
    QVERIFY2(heads.top() >= 20 && heads.bottom() <= 66 && heads.left() >= 9, qPrintable(QDebug::toString(heads)));
    const QRect below = inkBounds(sheet, QRect(0, 80 + printed.height() + 4, page.width(), 60));
    if (memoText.isEmpty()) {
        QVERIFY(below.isEmpty());
    } else {
        QVERIFY2(!below.isEmpty() && below.bottom() <= 80 + printed.height() + 30 + 5,
                 qPrintable(QDebug::toString(below)));
    }
}

// A camera on a tile without a running view has no picture.
void TstCaptureCommands::printWithoutPicture()
{
    ZarimCanvas *stopped = m_rig.live()->canvasAt(kEmptyPosition);
    window()->assignCanvas(stopped, m_rig.site(kUnit), 0);
    stopped->stopView();
    m_rig.live()->canvasSelected(kEmptyPosition);
    CaptureOperator answers;
    window()->printScreen();
    QCOMPARE(answers.texts().count(QStringLiteral("Video not available\n")), 1);
    window()->releaseCanvas(stopped, nullptr);
}

// The main live window in its preview, sized to the picture; the playback
// window while a playback runs; the alarm window while it is on screen. The
// last two show no camera, so their grab stays as it was.
void TstCaptureCommands::captureTakesTheShownWindow()
{
    QSize dialogSize;
    QImage captured;
    CaptureOperator answers;
    answers.preview = [&](ZarimCapture *capture) {
        dialogSize = capture->size();
        captured = *capture->picture();
    };
    const auto grabOf = [](VideoWindow *window) {
        int width = 0, height = 0;
        std::unique_ptr<QImage> picture(window->grabScreen(&width, &height));
        return picture ? *picture : QImage();
    };
    window()->captureMainScreen();
    QCOMPARE(answers.answered.size(), 1);
    QCOMPARE(dialogSize, captured.size() + QSize(10, 40));
    QCOMPARE(captured.size(), grabOf(m_rig.live()).size());

    VideoWindow *playback = g_videoWindows[VIDEO_WINDOW_PLAYBACK];
    window()->playbackRunning = true;
    window()->captureMainScreen();
    window()->playbackRunning = false;
    QCOMPARE(answers.answered.size(), 2);
    QCOMPARE(captured, grabOf(playback));

    VideoWindow *alarm = window()->alarmWindows[VIDEO_WINDOW_MAIN];
    alarm->show();
    QTest::qWait(200); // laid out on its page
    window()->captureMainScreen();
    QCOMPARE(answers.answered.size(), 3);
    QCOMPARE(captured, grabOf(alarm));
    alarm->hide();
    QVERIFY(captured != grabOf(m_rig.live()));
    QVERIFY(answers.texts().filter(QStringLiteral("not")).isEmpty());
}

QTEST_MAIN(TstCaptureCommands)
#include "tst_capturecommands.moc"
