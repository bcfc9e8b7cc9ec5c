// The PTZ, alarm-out and image-control docks against an emulated unit: what
// each control makes the selected tile's stream connection send, as the
// emulator records it byte for byte (speeds, numbers, shift marks, the Auto
// ramp, the stop after a hold), and what the colour sliders, Undo, Reset and
// Save do to the tile's copy, the site registry and the site list file.
#include "livecontrolrig.h"

#include "client/forms/mainwindowform.h"
#include "common/sites/kysitemanager.h"
#include "common/tiles/screendivision.h"
#include "tests/support/emulatorprocess.h"

#include <QComboBox>
#include <QDomDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>

namespace {

const QByteArray kUnit = "{c0000000-0000-4000-8000-000000000001}";
constexpr int kCameras = 8;
constexpr int kWaitMs = 20000;
constexpr int kConfirmationMs = 1200;
// PTZ code words as the unit receives them.
constexpr int kMove = 2, kStop = 1, kScan = 103, kPreset = 104, kMenu = 1000;
constexpr int kDirPlus = 0x01, kDirMinus = 0x80;

int intOf(const QJsonObject &entry, const char *key)
{
    return entry.value(QLatin1String(key)).toInt();
}

} // namespace

class TstTileControls : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void autoRampUntilRelease();
    void fixedAndTurboSpeed_data();
    void fixedAndTurboSpeed();
    void numberPad();
    void numberedFunctions_data();
    void numberedFunctions();
    void refusedNumbers_data();
    void refusedNumbers();
    void grabOneTileAtATime();
    void keyboardCommands();
    void releaseStopsTheMovedCamera_data();
    void releaseStopsTheMovedCamera();
    void menuDrivesAtSpeedFour();
    void guardClearsTypedDigits();

    void relayCommands();

    void slidersChangeTheTileCopy();
    void undoAndReset();
    void saveTouchesOneChannel();
    void storedValueBeyondTheSlider();
    void deinterlaceReachesTheView();

private:
    // Waits for `count` new entries of the request kind since the mark.
    QList<QJsonObject> waitForRequests(const QString &request, int count);
    // The PTZ entries before a home request sent as a marker: what went out
    // before it is all there is. A view sends one PTZ request per setter
    // call, so a test waits for each request before the next one.
    QList<QJsonObject> ptzUntilMarker();
    void grab(ZarimCanvas *tile);
    ZarimCanvas *tileA() const { return m_rig.live()->canvasAt(0); }
    ZarimCanvas *tileB() const { return m_rig.live()->canvasAt(1); }
    Ui_MainWindow *ui() const { return m_rig.window->ui; }

    QTemporaryDir m_dir;
    QString m_log;
    EmulatorProcess m_emulator;
    LiveControlRig m_rig;
    int m_mark = 0;
};

void TstTileControls::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_log = m_dir.filePath(QStringLiteral("control.jsonl"));
    // Channel 0 has PTZ (the emulator's default camera table).
    QVERIFY2(m_emulator.start({"--unit-cameras", QString::number(kCameras), "--fps", "2", "--control-log", m_log}),
             qPrintable(m_emulator.errorString()));
    RigUnit unit{kUnit, "Lobby DVR", KY_UNIT_TYPE_DVR, m_emulator.port(), {}, 4};
    for (int c = 0; c < kCameras; ++c)
        unit.cameraNames << QStringLiteral("CAM%1").arg(c + 1);
    QVERIFY(m_rig.start({unit}));
    QVERIFY2(m_rig.waitForUnits(), qPrintable(m_emulator.log()));
    QVERIFY(m_rig.showCamera(kUnit, 0, 0));
    QVERIFY(m_rig.showCamera(kUnit, 1, 1));
    QVERIFY(m_rig.showCamera(kUnit, 5, 5));
}

void TstTileControls::cleanupTestCase()
{
    m_rig.stop();
    const QString log = m_emulator.log();
    m_emulator.stop();
    const QStringList rejected = controlRejects(log);
    QVERIFY2(rejected.isEmpty(), qPrintable(rejected.join(QLatin1Char('\n'))));
}

void TstTileControls::init()
{
    MainWindow *w = m_rig.window;
    for (ZarimCanvas *tile : {tileA(), tileB()})
        tile->setPtzMode(false);
    ui()->btnPtzTurbo->setChecked(false);
    ui()->btnPtzShift->setChecked(false);
    ui()->btnPtzShift->setDown(false);
    ui()->boxPTZSelectSpeed->setCurrentIndex(0);
    w->ptzMoveStop();
    w->deletePtzEdit();
    if (m_rig.live()->division != 16)
        m_rig.live()->setDivision(16, false, false);
    m_rig.live()->canvasSelected(0);
    // Stops the previous test's moves settle first.
    QTest::qWait(200);
    m_mark = controlLogLines(m_log);
}

QList<QJsonObject> TstTileControls::waitForRequests(const QString &request, int count)
{
    QList<QJsonObject> found;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < kWaitMs) {
        found = requestsOf(controlLog(m_log, m_mark), request);
        if (found.size() >= count)
            break;
        QTest::qWait(20);
    }
    for (const QJsonObject &entry : found)
        [&] { QVERIFY2(!entry.contains(QLatin1String("reject")), qPrintable(QJsonDocument(entry).toJson())); }();
    return found;
}

QList<QJsonObject> TstTileControls::ptzUntilMarker()
{
    m_rig.window->ptzHome();
    QList<QJsonObject> entries;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < kWaitMs) {
        entries = requestsOf(controlLog(m_log, m_mark), QStringLiteral("ptz"));
        if (!entries.isEmpty() && entries.last().value(QLatin1String("name")).toString() == QLatin1String("home"))
            break;
        QTest::qWait(20);
    }
    if (!entries.isEmpty())
        entries.removeLast();
    m_mark = controlLogLines(m_log);
    return entries;
}

void TstTileControls::grab(ZarimCanvas *tile)
{
    m_rig.live()->canvasSelected(tile->index());
    if (!tile->isPtzMode())
        m_rig.window->ptzGrapControl();
    QVERIFY(tile->isPtzMode());
}

// ---- PTZ ---------------------------------------------------------------------------------------

// Auto: the move goes out at 1 and again at 2, 3, 4 and 5 every 1.5 s of the
// hold, nothing more; the release sends the stop and ends the ramp.
void TstTileControls::autoRampUntilRelease()
{
    grab(tileA());
    QVERIFY(ui()->dockPTZContents->isEnabled()); // channel 0 has PTZ
    QTest::mousePress(ui()->btnPtzMoveLeft, Qt::LeftButton);
    QVERIFY(m_rig.window->ptzSpeedTimer);
    QTRY_COMPARE_WITH_TIMEOUT(m_rig.window->ptzSpeed, 5, 10000);
    // One more interval: the ramp stays at 5 and sends nothing.
    QTest::qWait(1700);
    QTest::mouseRelease(ui()->btnPtzMoveLeft, Qt::LeftButton);
    QVERIFY(!m_rig.window->ptzSpeedTimer);
    const QList<QJsonObject> ptz = waitForRequests(QStringLiteral("ptz"), 6);
    QCOMPARE(ptz.size(), 6);
    for (int i = 0; i < 5; ++i) {
        QCOMPARE(intOf(ptz[i], "code"), kMove);
        QCOMPARE(intOf(ptz[i], "pan"), kDirMinus);
        QCOMPARE(intOf(ptz[i], "tilt"), 0);
        QCOMPARE(intOf(ptz[i], "panSpeed"), i + 1);
        QCOMPARE(intOf(ptz[i], "channel"), 0);
    }
    QCOMPARE(intOf(ptz[5], "code"), kStop);
}

void TstTileControls::fixedAndTurboSpeed_data()
{
    QTest::addColumn<int>("speedIndex");
    QTest::addColumn<bool>("turbo");
    QTest::addColumn<int>("speed");
    QTest::newRow("Speed 3") << 3 << false << 3;
    QTest::newRow("turbo over Auto") << 0 << true << 6;
}

void TstTileControls::fixedAndTurboSpeed()
{
    QFETCH(int, speedIndex);
    QFETCH(bool, turbo);
    QFETCH(int, speed);
    grab(tileA());
    ui()->boxPTZSelectSpeed->setCurrentIndex(speedIndex);
    ui()->btnPtzTurbo->setChecked(turbo);
    m_rig.window->ptzMoveUp();
    QVERIFY(!m_rig.window->ptzSpeedTimer); // no ramp
    QCOMPARE(waitForRequests(QStringLiteral("ptz"), 1).size(), 1);
    m_rig.window->ptzMoveStop();
    QCOMPARE(waitForRequests(QStringLiteral("ptz"), 2).size(), 2);
    const QList<QJsonObject> ptz = ptzUntilMarker();
    QCOMPARE(ptz.size(), 2);
    QCOMPARE(intOf(ptz[0], "code"), kMove);
    QCOMPARE(intOf(ptz[0], "tilt"), kDirPlus);
    QCOMPARE(intOf(ptz[0], "tiltSpeed"), speed);
    QCOMPARE(intOf(ptz[0], "pan"), 0);
    QCOMPARE(intOf(ptz[0], "panSpeed"), 0);
    QCOMPARE(intOf(ptz[1], "code"), kStop);
}

// 0 on an empty field adds nothing; 1, 0, 5 gives 105; backspace leaves 10.
// The scan then goes out as 10 without the armed shift, the confirmation
// stands for 1200 ms and digits pressed meanwhile are ignored.
void TstTileControls::numberPad()
{
    MainWindow *w = m_rig.window;
    grab(tileA());
    QLineEdit *field = ui()->editPtzNumber;
    QTest::mouseClick(ui()->btnPtzNumber0, Qt::LeftButton);
    QCOMPARE(field->text(), QString());
    for (QPushButton *digit : {ui()->btnPtzNumber1, ui()->btnPtzNumber0, ui()->btnPtzNumber5})
        QTest::mouseClick(digit, Qt::LeftButton);
    QCOMPARE(field->text(), QStringLiteral("105"));
    QTest::mouseClick(ui()->btnPtzNumberBackspace, Qt::LeftButton);
    QCOMPARE(field->text(), QStringLiteral("10"));

    QTest::mouseClick(ui()->btnPtzShift, Qt::LeftButton);
    QVERIFY(ui()->btnPtzShift->isChecked());
    QTest::mouseClick(ui()->btnPtzScan, Qt::LeftButton);
    QVERIFY(!ui()->btnPtzScan->isChecked());
    QVERIFY(!ui()->btnPtzShift->isChecked());
    QCOMPARE(field->text(), QStringLiteral("10+SCAN"));
    QVERIFY(field->isReadOnly());
    w->ptzNumber3();
    QCOMPARE(field->text(), QStringLiteral("10+SCAN"));
    QTRY_VERIFY_WITH_TIMEOUT(field->text().isEmpty() && !field->isReadOnly(), kConfirmationMs * 4);

    const QList<QJsonObject> ptz = ptzUntilMarker();
    QCOMPARE(ptz.size(), 1);
    QCOMPARE(intOf(ptz[0], "codeWord"), kScan);
    QCOMPARE(intOf(ptz[0], "pan"), 10);
    QCOMPARE(ptz[0].value(QLatin1String("shift")).toBool(), false);
}

void TstTileControls::numberedFunctions_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<bool>("shift");
    QTest::addColumn<int>("keyNumber"); // > 0: a keyboard call with that number
    QTest::addColumn<QString>("function");
    QTest::addColumn<qint64>("codeWord");
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("confirmation");
    QTest::newRow("preset 7 with shift") << "7" << true << 0 << "preset" << qint64(0x10000068) << 7 << "7+SAVE+PRESET";
    QTest::newRow("preset 12") << "12" << false << 0 << "preset" << qint64(104) << 12 << "12+PRESET";
    QTest::newRow("keyboard preset 3 over 45") << "45" << false << 3 << "preset" << qint64(104) << 3 << "3+PRESET";
    QTest::newRow("tour 255") << "255" << false << 0 << "tour" << qint64(100) << 255 << "255+TOUR";
    QTest::newRow("pattern with shift") << "2" << true << 0 << "pattern" << qint64(101) << 2 << "2+PATTERN";
    QTest::newRow("aux on") << "3" << false << 0 << "on" << qint64(9) << 3 << "3+ON";
    QTest::newRow("aux off") << "4" << false << 0 << "off" << qint64(10) << 4 << "4+OFF";
    QTest::newRow("alarm") << "" << true << 0 << "alarm" << qint64(11) << 0 << "ALARM";
    QTest::newRow("escape") << "" << false << 0 << "escape" << qint64(1003) << 0 << "ESC";
    QTest::newRow("enter") << "" << false << 0 << "enter" << qint64(1002) << 0 << "ENTER";
    QTest::newRow("easy focus") << "" << false << 0 << "easyFocus" << qint64(1011) << 0 << "";
}

void TstTileControls::numberedFunctions()
{
    QFETCH(QString, field);
    QFETCH(bool, shift);
    QFETCH(int, keyNumber);
    QFETCH(QString, function);
    QFETCH(qint64, codeWord);
    QFETCH(int, number);
    QFETCH(QString, confirmation);
    MainWindow *w = m_rig.window;
    grab(tileA());
    ui()->editPtzNumber->setText(field);
    ui()->btnPtzShift->setChecked(shift);
    ui()->btnPtzShift->setDown(shift);
    const QHash<QString, std::function<void()>> calls = {
        {"preset", [&] { keyNumber > 0 ? w->ptzPreset(keyNumber) : w->ptzPreset(); }},
        {"tour", [&] { w->ptzTour(); }},       {"pattern", [&] { w->ptzPattern(); }},
        {"on", [&] { w->ptzOn(); }},           {"off", [&] { w->ptzOff(); }},
        {"alarm", [&] { w->ptzAlarm(); }},     {"escape", [&] { w->ptzEscape(); }},
        {"enter", [&] { w->ptzEnter(); }},     {"easyFocus", [&] { w->ptzEasyFocus(); }},
    };
    calls.value(function)();
    // The shift goes with any function that shows a confirmation.
    if (!confirmation.isEmpty()) {
        QCOMPARE(ui()->editPtzNumber->text(), confirmation);
        QVERIFY(!ui()->btnPtzShift->isChecked());
        QVERIFY(!ui()->btnPtzShift->isDown());
    }
    QCOMPARE(waitForRequests(QStringLiteral("ptz"), 1).size(), 1);
    const QList<QJsonObject> ptz = ptzUntilMarker();
    QCOMPARE(ptz.size(), 1);
    QCOMPARE(ptz[0].value(QLatin1String("codeWord")).toInteger(), codeWord);
    QCOMPARE(intOf(ptz[0], "pan"), number);
    QCOMPARE(intOf(ptz[0], "channel"), 0);
}

// Numbers the unit cannot be given as they are are not sent at all: the
// field keeps its text, the button is unchecked and an armed shift dropped.
void TstTileControls::refusedNumbers_data()
{
    QTest::addColumn<QString>("field");
    QTest::newRow("empty") << "";
    QTest::newRow("zero") << "0";
    QTest::newRow("256") << "256";
    QTest::newRow("300, one byte would be 44") << "300";
    QTest::newRow("eleven nines") << "99999999999";
    QTest::newRow("negative") << "-5";
}

void TstTileControls::refusedNumbers()
{
    QFETCH(QString, field);
    MainWindow *w = m_rig.window;
    grab(tileA());
    ui()->editPtzNumber->setText(field);
    ui()->btnPtzShift->setChecked(true);
    ui()->btnPtzPreset->setChecked(true);
    w->ptzPreset();
    QVERIFY(!ui()->btnPtzPreset->isChecked());
    QVERIFY(!ui()->btnPtzShift->isChecked());
    QCOMPARE(ui()->editPtzNumber->text(), field);
    QVERIFY(!ui()->editPtzNumber->isReadOnly());
    w->ptzScan();
    w->ptzOn();
    // An explicit number above a byte is refused the same way.
    w->ptzPreset(300);
    QCOMPARE(ui()->editPtzNumber->text(), field);
    QCOMPARE(ptzUntilMarker().size(), 0);
}

// The grab puts one tile at a time into PTZ mode; moves go to that tile's
// channel, and a tile not in PTZ mode sends nothing.
void TstTileControls::grabOneTileAtATime()
{
    MainWindow *w = m_rig.window;
    grab(tileA());
    m_rig.live()->canvasSelected(1);
    w->ptzGrapControl();
    QVERIFY(tileB()->isPtzMode());
    QVERIFY(!tileA()->isPtzMode());
    QCOMPARE(w->ptzCanvas.data(), tileB());
    w->ptzMoveRight();
    QCOMPARE(waitForRequests(QStringLiteral("ptz"), 1).size(), 1);
    w->ptzMoveStop();
    QCOMPARE(waitForRequests(QStringLiteral("ptz"), 2).size(), 2);
    m_rig.live()->canvasSelected(0);
    w->ptzMoveRight();
    w->ptzMoveStop();
    m_rig.live()->canvasSelected(1);
    const QList<QJsonObject> ptz = ptzUntilMarker();
    QCOMPARE(ptz.size(), 2);
    QCOMPARE(intOf(ptz[0], "channel"), 1);
    QCOMPARE(intOf(ptz[0], "pan"), kDirPlus);
    QCOMPARE(intOf(ptz[1], "channel"), 1);
    QCOMPARE(intOf(ptz[1], "code"), kStop);
    w->ptzGrapControl();
    QVERIFY(!tileB()->isPtzMode());
}

// "!" is scan 1 whatever Alt did; Alt and then 3 within a second recall
// preset 3 (a 0 between them recalls nothing and leaves Alt armed); 3 alone
// and a late 3 recall nothing.
void TstTileControls::keyboardCommands()
{
    MainWindow *w = m_rig.window;
    grab(tileA());
    QTest::keyClick(w, Qt::Key_Exclam, Qt::ShiftModifier);
    QCOMPARE(waitForRequests(QStringLiteral("ptz"), 1).size(), 1);
    QTest::keyClick(w, Qt::Key_3);
    QTest::keyClick(w, Qt::Key_Alt, Qt::AltModifier);
    QVERIFY(w->altKeyDown);
    QTest::keyClick(w, Qt::Key_0);
    QVERIFY(w->altKeyDown);
    QTest::keyClick(w, Qt::Key_3);
    QVERIFY(!w->altKeyDown);
    QCOMPARE(waitForRequests(QStringLiteral("ptz"), 2).size(), 2);
    QTest::keyClick(w, Qt::Key_Alt, Qt::AltModifier);
    QTRY_VERIFY_WITH_TIMEOUT(!w->altKeyDown, 3000);
    QTest::keyClick(w, Qt::Key_3);
    const QList<QJsonObject> ptz = ptzUntilMarker();
    QCOMPARE(ptz.size(), 2);
    QCOMPARE(intOf(ptz[0], "codeWord"), kScan);
    QCOMPARE(intOf(ptz[0], "pan"), 1);
    QCOMPARE(intOf(ptz[1], "codeWord"), kPreset);
    QCOMPARE(intOf(ptz[1], "pan"), 3);
}

void TstTileControls::releaseStopsTheMovedCamera_data()
{
    QTest::addColumn<bool>("cameraReplaced");
    QTest::newRow("same camera") << false;
    QTest::newRow("another camera on the tile") << true;
}

// A release after the selection moved to a tile not in PTZ mode still ends
// the hold and stops the camera the move went to, while its tile shows it.
void TstTileControls::releaseStopsTheMovedCamera()
{
    QFETCH(bool, cameraReplaced);
    MainWindow *w = m_rig.window;
    grab(tileA());
    w->ptzMoveLeft();
    QVERIFY(w->ptzSpeedTimer);
    QCOMPARE(waitForRequests(QStringLiteral("ptz"), 1).size(), 1);
    if (cameraReplaced) {
        w->releaseCanvas(tileA(), nullptr);
        w->assignCanvas(tileA(), m_rig.site(kUnit), 2);
    }
    m_rig.live()->canvasSelected(1);
    w->ptzMoveStop();
    QVERIFY(!w->ptzSpeedTimer);
    for (bool held : w->ptzHeld)
        QVERIFY(!held);
    if (!cameraReplaced)
        QCOMPARE(waitForRequests(QStringLiteral("ptz"), 2).size(), 2);
    // The marker goes to the selected tile, which must take PTZ commands.
    w->ptzGrapControl();
    const QList<QJsonObject> ptz = ptzUntilMarker();
    QCOMPARE(ptz.size(), cameraReplaced ? 1 : 2);
    QCOMPARE(intOf(ptz[0], "code"), kMove);
    QCOMPARE(intOf(ptz[0], "channel"), 0);
    if (!cameraReplaced) {
        QCOMPARE(intOf(ptz[1], "code"), kStop);
        QCOMPARE(intOf(ptz[1], "channel"), 0);
    } else {
        QVERIFY(m_rig.showCamera(kUnit, 0, 0));
    }
}

void TstTileControls::menuDrivesAtSpeedFour()
{
    grab(tileA());
    ui()->boxPTZSelectSpeed->setCurrentIndex(2);
    QTest::mouseClick(ui()->btnPtzMenu, Qt::LeftButton);
    QCOMPARE(ui()->boxPTZSelectSpeed->currentIndex(), 4);
    QCOMPARE(waitForRequests(QStringLiteral("ptz"), 1).size(), 1);
    const QList<QJsonObject> ptz = ptzUntilMarker();
    QCOMPARE(ptz.size(), 1);
    QCOMPARE(intOf(ptz[0], "code"), kMenu);
}

void TstTileControls::guardClearsTypedDigits()
{
    m_rig.live()->canvasSelected(1); // not in PTZ mode
    ui()->editPtzNumber->setText(QStringLiteral("42"));
    QCOMPARE(ui()->editPtzNumber->text(), QString());
    m_rig.window->ptzNumber4();
    QCOMPARE(ui()->editPtzNumber->text(), QString());
    m_rig.window->ptzTurbo(true);
    QCOMPARE(ui()->editPtzNumber->text(), QString());
}

// ---- relays ------------------------------------------------------------------------------------------

// The slots do not look at the relay count (the emulated unit reports two
// relays, so buttons 3 and 4 are disabled); the unit decides.
void TstTileControls::relayCommands()
{
    MainWindow *w = m_rig.window;
    w->alarmOutOn3();
    QList<QJsonObject> relays = waitForRequests(QStringLiteral("relay"), 1);
    QCOMPARE(relays.size(), 1);
    QCOMPARE(intOf(relays[0], "relay"), 2);
    QCOMPARE(intOf(relays[0], "on"), 1);
    QVERIFY(ui()->btnAlarmOutOff1->isEnabled());
    QTest::mouseClick(ui()->btnAlarmOutOff1, Qt::LeftButton);
    relays = waitForRequests(QStringLiteral("relay"), 2);
    QCOMPARE(relays.size(), 2);
    QCOMPARE(intOf(relays[1], "relay"), 0);
    QCOMPARE(intOf(relays[1], "on"), 0);
    // An empty tile sends nothing.
    m_rig.live()->canvasSelected(3);
    w->alarmOutOn1();
    m_rig.live()->canvasSelected(0);
    w->alarmOutOn4();
    relays = waitForRequests(QStringLiteral("relay"), 3);
    QCOMPARE(relays.size(), 3);
    QCOMPARE(intOf(relays[2], "relay"), 3);
}

// ---- colour and de-interlace ----------------------------------------------------------------------------

void TstTileControls::slidersChangeTheTileCopy()
{
    ZarimCanvas *tile = tileA();
    ui()->slideColorControlBrightness->setValue(70);
    QCOMPARE(tile->site()->brightness[0], int16_t(20));
    QCOMPARE(ui()->valueColorControlBrightness->text(), QStringLiteral("70"));
    QCOMPARE(m_rig.site(kUnit)->brightness[0], int16_t(0));
    ui()->slideColorControlSaturation->setValue(-20);
    QCOMPARE(tile->site()->saturation[0], int8_t(-20));
    QCOMPARE(ui()->valueColorControlSaturation->text(), QStringLiteral("-20"));
    m_rig.window->colorControlReset();
}

void TstTileControls::undoAndReset()
{
    MainWindow *w = m_rig.window;
    ZarimCanvas *tile = tileA();
    const QByteArray fileBefore = [&] {
        QFile f(m_rig.sitePath);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    ui()->slideColorControlBrightness->setValue(70);
    ui()->slideColorControlHue->setValue(30);
    ui()->boxImageEffectDeinterlace->setCurrentIndex(1);
    QCOMPARE(tile->site()->deinterlace[0], int8_t(1));
    QTest::mouseClick(ui()->btnColorControlUndo, Qt::LeftButton);
    QCOMPARE(ui()->slideColorControlBrightness->value(), 50);
    QCOMPARE(ui()->slideColorControlHue->value(), 50);
    QCOMPARE(tile->site()->brightness[0], int16_t(0));
    QCOMPARE(tile->site()->hue[0], int16_t(0));
    // The de-interlace undo point is the registry's value.
    QCOMPARE(ui()->boxImageEffectDeinterlace->currentIndex(), 0);
    QCOMPARE(tile->site()->deinterlace[0], int8_t(0));

    ui()->slideColorControlContrast->setValue(80);
    ui()->slideColorControlSaturation->setValue(30);
    ui()->boxImageEffectDeinterlace->setCurrentIndex(1);
    w->colorControlReset();
    QCOMPARE(ui()->slideColorControlBrightness->value(), 50);
    QCOMPARE(ui()->slideColorControlContrast->value(), 50);
    QCOMPARE(ui()->slideColorControlHue->value(), 50);
    QCOMPARE(ui()->slideColorControlSaturation->value(), 0);
    QCOMPARE(ui()->valueColorControlContrast->text(), QStringLiteral("50"));
    QCOMPARE(ui()->valueColorControlSaturation->text(), QStringLiteral("0"));
    QCOMPARE(ui()->boxImageEffectDeinterlace->currentIndex(), 0);
    QCOMPARE(tile->site()->contrast[0], int16_t(0));
    QCOMPARE(tile->site()->deinterlace[0], int8_t(0));
    QFile after(m_rig.sitePath);
    QVERIFY(after.open(QIODevice::ReadOnly));
    QCOMPARE(after.readAll(), fileBefore);
}

// Save takes channel 5's values into the registry and the site list file
// and touches no other channel; Undo afterwards changes nothing.
void TstTileControls::saveTouchesOneChannel()
{
    MainWindow *w = m_rig.window;
    m_rig.live()->canvasSelected(5);
    ZarimCanvas *tile = m_rig.live()->canvasAt(5);
    QCOMPARE(tile->channel(), 5);
    ui()->slideColorControlBrightness->setValue(70);
    ui()->slideColorControlContrast->setValue(40);
    ui()->boxImageEffectDeinterlace->setCurrentIndex(1);
    QTest::mouseClick(ui()->btnColorControlSave, Qt::LeftButton);
    const siteInfo *record = m_rig.site(kUnit);
    for (int ch = 0; ch < kCameras; ++ch) {
        QCOMPARE(record->brightness[ch], int16_t(ch == 5 ? 20 : 0));
        QCOMPARE(record->contrast[ch], int16_t(ch == 5 ? -10 : 0));
        QCOMPARE(record->deinterlace[ch], int8_t(ch == 5 ? 1 : 0));
    }
    QCOMPARE(tile->site()->brightnessSaved[5], int16_t(20));
    w->colorControlUndo();
    QCOMPARE(ui()->slideColorControlBrightness->value(), 70);
    QCOMPARE(ui()->boxImageEffectDeinterlace->currentIndex(), 1);

    QFile list(m_rig.sitePath);
    QVERIFY(list.open(QIODevice::ReadOnly));
    QDomDocument document;
    QVERIFY(document.setContent(&list));
    const QDomNodeList devices = document.elementsByTagName(QStringLiteral("device"));
    QCOMPARE(devices.size(), kCameras);
    for (int ch = 0; ch < kCameras; ++ch) {
        const QDomElement device = devices.at(ch).toElement();
        QCOMPARE(device.attribute(QStringLiteral("brightness")), QString::number(ch == 5 ? 20 : 0));
        QCOMPARE(device.attribute(QStringLiteral("contrast")), QString::number(ch == 5 ? -10 : 0));
        QCOMPARE(device.attribute(QStringLiteral("deinterlace")), QString::number(ch == 5 ? 1 : 0));
    }
    // Back to neutral for the other tests.
    w->colorControlReset();
    w->colorControlSave();
}

// A stored 80 (an edited file) puts the slider at its end: the copy then
// holds 50, the undo point 80.
void TstTileControls::storedValueBeyondTheSlider()
{
    MainWindow *w = m_rig.window;
    siteInfo *record = m_rig.site(kUnit);
    record->brightness[1] = 80;
    w->releaseCanvas(tileB(), nullptr);
    w->assignCanvas(tileB(), record, 1);
    record->brightness[1] = 0;
    m_rig.live()->canvasSelected(1);
    QCOMPARE(ui()->slideColorControlBrightness->value(), 100);
    QCOMPARE(tileB()->site()->brightness[1], int16_t(50));
    QCOMPARE(tileB()->site()->brightnessSaved[1], int16_t(80));
    QCOMPARE(ui()->valueColorControlBrightness->text(), QStringLiteral("100"));
    w->colorControlReset();
    QVERIFY(m_rig.showCamera(kUnit, 1, 1));
}

// "Simple" reaches the running view at once: one tile fills the window, so
// only the choice makes the view show one field. A refill of the box (a
// language change) never stores -1 and ends at "None".
void TstTileControls::deinterlaceReachesTheView()
{
    // The one tile taller than the camera's 480 lines.
    m_rig.window->resize(1280, 1800);
    m_rig.live()->setDivision(DIV_1X1, false, false);
    ZarimCanvas *tile = tileA();
    QTRY_VERIFY_WITH_TIMEOUT(tile->isVisible() && tile->height() > 520, kWaitMs);
    ui()->boxImageEffectDeinterlace->setCurrentIndex(0);
    QTRY_VERIFY_WITH_TIMEOUT(!tile->fieldDropped(), kWaitMs);
    ui()->boxImageEffectDeinterlace->setCurrentIndex(1);
    QTRY_VERIFY_WITH_TIMEOUT(tile->fieldDropped(), kWaitMs);

    QComboBox *box = ui()->boxImageEffectDeinterlace;
    box->clear();
    QCOMPARE(tile->site()->deinterlace[0], int8_t(1));
    box->addItems({QStringLiteral("None"), QStringLiteral("Simple")});
    QCOMPARE(tile->site()->deinterlace[0], int8_t(0));
    QTRY_VERIFY_WITH_TIMEOUT(!tile->fieldDropped(), kWaitMs);
}

QTEST_MAIN(TstTileControls)
#include "tst_tilecontrols.moc"
