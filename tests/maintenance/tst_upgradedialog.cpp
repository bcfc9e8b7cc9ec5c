// The firmware upgrade dialog against the unit emulator: hostile files and
// credentials refused before any connection, the outcome texts and buttons,
// the busy bar of a single image, the self-closing run, Cancel, Escape and
// the window's close with the wait cursor, and no second upgrade while one
// is still ending.
#include "firmwarefiles.h"

#include "client/maintenance/kywgupgradedialog.h"
#include "tests/support/emulatorprocess.h"
#include "tests/support/modalanswer.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// An upper bound only: the QTRY waits return as soon as their condition holds, so a long limit
// costs time in failing runs alone.
constexpr int kWaitMs = 60000;
constexpr int kHeaderMode = 0;
// Passed as protocolType for a bare image without part headers; with kHeaderMode the file has to
// carry a firmware header and its parts.
constexpr int kSingleImageMode = 0x200;

// Maps a missing override cursor to a shape of its own, so that comparing with WaitCursor fails
// with a readable value instead of following a null pointer.
Qt::CursorShape overrideShape()
{
    const QCursor *cursor = QApplication::overrideCursor();
    return cursor ? cursor->shape() : Qt::BitmapCursor; // BitmapCursor: none set
}

// The form's widgets, by their object names.
QProgressBar *bar(const QDialog &dialog)
{
    // findChild matches the class and the object name together, so renaming the widget in the form
    // or changing its type makes this return null.
    return dialog.findChild<QProgressBar *>(QStringLiteral("barUpgrade"));
}

QString label(const QDialog &dialog)
{
    return dialog.findChild<QLabel *>(QStringLiteral("labelStatus"))->text();
}

QPushButton *button(const QDialog &dialog, const char *name)
{
    return dialog.findChild<QPushButton *>(QLatin1String(name));
}

} // namespace

// Each test builds its dialog on the stack and drives it against an emulator kept in the fixture.
// A test first calls useEmulator, then start, and waits until isUpgrading is false before the
// dialog goes out of scope. Because the emulator can outlive a test, its log may hold traffic of
// earlier ones.
class TstUpgradeDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void refusedBeforeAnyConnection_data();
    void refusedBeforeAnyConnection();
    void successShowsCompletionUntilOk();
    void singleImageBusyBar();
    void autoCloseEndsExec();
    void stopKeepsWaitCursorUntilOutcome_data();
    void stopKeepsWaitCursorUntilOutcome();
    void noSecondUpgradeWhileOneEnds();
    void rebootRefusedIsNamed();

private:
    // (Re)starts the emulator when it runs with other arguments.
    void useEmulator(const QStringList &arguments);
    // True when an upgrade was begun, false when the dialog refused it. The defaults describe a
    // valid login and a file with part headers, so a test names only what it varies.
    bool start(KYWGUpgradeDialog &dialog, const QString &file, int protocolType = kHeaderMode, quint32 mask = 0,
               const QString &user = QStringLiteral("admin"), const QString &password = QStringLiteral("admin"));
    QString writeFirmware(const QByteArray &bytes);

    QTemporaryDir m_dir;
    std::unique_ptr<EmulatorProcess> m_emulator;
    // The arguments the current emulator was started with; useEmulator compares against them to
    // decide whether it can be kept.
    QStringList m_arguments;
};

void TstUpgradeDialog::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

void TstUpgradeDialog::cleanup()
{
    // Runs after each test and each data row, so a wait cursor left on the application's stack is
    // reported at the test that left it.
    QCOMPARE(QApplication::overrideCursor(), nullptr);
}

void TstUpgradeDialog::useEmulator(const QStringList &arguments)
{
    // The same arguments mean the same behaviour, so the running emulator is kept and its log goes
    // on growing. Tests that read the log have to allow for that.
    if (m_emulator && arguments == m_arguments)
        return;
    // Replacing the object drops the earlier emulator together with its log; the port may differ
    // too, which is why start asks for it on each call.
    m_emulator = std::make_unique<EmulatorProcess>();
    m_arguments = arguments;
    QVERIFY2(m_emulator->start(arguments), qPrintable(m_emulator->errorString()));
}

QString TstUpgradeDialog::writeFirmware(const QByteArray &bytes)
{
    const QString path = m_dir.filePath(QStringLiteral("firmware.bin"));
    // An empty path stands for a failed write. Each call overwrites the same firmware.bin, so a
    // path returned earlier then names the new content.
    return testfiles::writeAll(path, bytes) ? path : QString();
}

bool TstUpgradeDialog::start(KYWGUpgradeDialog &dialog, const QString &file, int protocolType, quint32 mask,
                             const QString &user, const QString &password)
{
    return dialog.startUpgrade(QStringLiteral("127.0.0.1"), m_emulator->port(), user, password, file, protocolType,
                               mask);
}

// Each row breaks one condition and keeps the rest valid, so the expected message can come from
// that condition alone. The bytes are written as the file, sparseSize above 0 then grows it, and
// missing leaves the file out altogether.
void TstUpgradeDialog::refusedBeforeAnyConnection_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qint64>("sparseSize");
    QTest::addColumn<bool>("missing");
    QTest::addColumn<int>("protocolType");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("message");

    const QString admin = QStringLiteral("admin");
    const FirmwarePart part{"kernel", randomBytes(500, 1)};
    const QByteArray good = firmwareFile({part});
    QTest::newRow("missing file") << QByteArray() << qint64(0) << true << kHeaderMode << admin << admin
                                  << "cannot be read";
    QTest::newRow("empty file") << QByteArray() << qint64(0) << false << kHeaderMode << admin << admin
                                << "too short to hold a firmware header";
    // Cut within the header: the file is not empty, yet 203 bytes still do not make a complete
    // header.
    QTest::newRow("203 bytes") << good.left(203) << qint64(0) << false << kHeaderMode << admin << admin
                               << "too short to hold a firmware header";
    // The part is sound and only the magic is replaced, so the refusal has to come from the magic
    // check.
    QTest::newRow("no magic") << firmwareFile({part}, -1, 0x12345678) << qint64(0) << false << kHeaderMode << admin
                              << admin << "is not a firmware file";
    QTest::newRow("no parts") << firmwareFile({}) << qint64(0) << false << kHeaderMode << admin << admin
                              << "holds no image";
    // The header is whole, but the 500-byte image has lost its last 10 bytes, so the length stated
    // for part 1 runs past the end of the file.
    QTest::newRow("image past the end") << good.left(good.size() - 10) << qint64(0) << false << kHeaderMode << admin
                                        << admin << "Image 1 of the firmware file";
    // The header announces two parts and one follows. The check has to walk past the valid first
    // part to notice, hence the 2 in the message.
    QTest::newRow("second part missing") << firmwareFile({part}, 2) << qint64(0) << false << kHeaderMode << admin
                                         << admin << "Image 2 of the firmware file";
    // The same empty bytes as in the "empty file" row, but this mode expects no header, so the
    // message speaks of an empty file and not of a short one.
    QTest::newRow("single image, empty") << QByteArray() << qint64(0) << false << kSingleImageMode << admin << admin
                                         << "is empty";
    // One byte over the limit, the smallest size that must be refused. It goes through sparseSize
    // so that no such array has to be built in memory.
    QTest::newRow("single image, too large") << QByteArray() << qint64(ZARIM_FIRMWARE_MAX_IMAGE + 1) << false
                                             << kSingleImageMode << admin << admin << "larger than 256 MiB";
    // 31 bytes is the longest name accepted, so 32 single-byte letters are the first length over
    // it.
    QTest::newRow("user name of 32 bytes") << good << qint64(0) << false << kHeaderMode << QString(32, QLatin1Char('u'))
                                           << admin << "user name is longer than 31 bytes";
    // The limit counts encoded bytes, not characters: U+00E9 takes two bytes in UTF-8, so 16
    // letters make 32 bytes and are refused although 16 is well under 31.
    QTest::newRow("password of 16 two-byte letters") << good << qint64(0) << false << kHeaderMode << admin
                                                     << QString(16, QChar(0x00e9))
                                                     << "password is longer than 31 bytes";
}

void TstUpgradeDialog::refusedBeforeAnyConnection()
{
    QFETCH(QByteArray, bytes);
    QFETCH(qint64, sparseSize);
    QFETCH(bool, missing);
    QFETCH(int, protocolType);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, message);
    useEmulator({});
    // The emulator is shared between the rows, so the log so far is remembered and only what is
    // added later gets judged.
    const QString before = m_emulator->log();

    // No test writes absent.bin, so this path stays unreadable for the "missing file" row.
    QString file = m_dir.filePath(QStringLiteral("absent.bin"));
    if (!missing) {
        file = writeFirmware(bytes);
        if (sparseSize > 0)
            QVERIFY(QFile::resize(file, sparseSize));
    }
    KYWGUpgradeDialog dialog(false);
    dialog.show();
    // Has to exist before start: the refusal opens its message box inside startUpgrade, and with
    // nobody to answer it the call would not return.
    ModalAnswer boxes;
    QVERIFY(!start(dialog, file, protocolType, 0, user, password));
    QCOMPARE(boxes.texts().size(), 1);
    QVERIFY2(boxes.texts()[0].contains(message), qPrintable(boxes.texts()[0]));
    QVERIFY(boxes.texts()[0].contains(QLatin1String("Nothing was sent to the unit.")));
    // The dialog was shown beforehand, so this proves that a refusal also closes it and does not
    // leave an idle window behind.
    QVERIFY(!dialog.isVisible());
    QVERIFY(!dialog.isUpgrading());
    // Nothing reached the unit.
    QTest::qWait(200);
    // The wait before this gives a stray connection time to reach the log. Cutting at the earlier
    // length works because the log only gets longer.
    const QString after = m_emulator->log().mid(before.size());
    QVERIFY2(!after.contains(QLatin1String("login")) && upgradeRecords(after).isEmpty(), qPrintable(after));
}

void TstUpgradeDialog::successShowsCompletionUntilOk()
{
    useEmulator({});
    KYWGUpgradeDialog dialog(false);
    dialog.show();
    QVERIFY(start(dialog, writeFirmware(firmwareFile({{"a", randomBytes(3000, 2)}, {"b", randomBytes(10, 3)}}))));
    // With part headers the bar counts parts: two parts give a maximum of 2.
    QCOMPARE(bar(dialog)->maximum(), 2);
    QVERIFY(bar(dialog)->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.isUpgrading(), kWaitMs);
    const QString done = QStringLiteral("Upgrade Completed, Rebooting System now.");
    QCOMPARE(label(dialog), done);
    QVERIFY(button(dialog, "btnOk")->isEnabled());
    QVERIFY(!button(dialog, "btnCancel")->isEnabled());
    // Success sets the bar to 1 of 1, a full bar whatever the number of parts was.
    QCOMPARE(bar(dialog)->maximum(), 1);
    QCOMPARE(bar(dialog)->value(), 1);
    QVERIFY(dialog.isVisible());
    // Without autoClose the finished dialog stays open until OK is clicked.
    QTest::mouseClick(button(dialog, "btnOk"), Qt::LeftButton);
    QVERIFY(!dialog.isVisible());

    // The next upgrade on the same dialog: Cancel again, the old text until
    // the first report.
    useEmulator({QStringLiteral("--upgrade-fault"), QStringLiteral("login-refused:100000")});
    dialog.show();
    QVERIFY(start(dialog, writeFirmware(firmwareFile({{"a", randomBytes(10, 4)}}))));
    QVERIFY(button(dialog, "btnCancel")->isEnabled());
    QVERIFY(!button(dialog, "btnOk")->isEnabled());
    QCOMPARE(label(dialog), done);
    QTRY_COMPARE_WITH_TIMEOUT(label(dialog), QStringLiteral("Login failed. Retrying..."), kWaitMs);
    // The emulator refuses far more logins than the wait allows for, so only this cancel can end
    // the run. The wait that follows keeps the dialog alive until the worker has reported.
    dialog.doCancel();
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.isUpgrading(), kWaitMs);
}

void TstUpgradeDialog::singleImageBusyBar()
{
    useEmulator({});
    KYWGUpgradeDialog dialog(false);
    dialog.show();
    // Mask 5 is binary 101, that is channels 1 and 3.
    QVERIFY(start(dialog, writeFirmware(randomBytes(4000, 5)), kSingleImageMode, 5));
    QCOMPARE(bar(dialog)->minimum(), 0);
    // A range from 0 to 0 is how QProgressBar shows a busy bar; a single image has no parts to
    // count.
    QCOMPARE(bar(dialog)->maximum(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.isUpgrading(), kWaitMs);
    QCOMPARE(bar(dialog)->maximum(), 1);
    QCOMPARE(bar(dialog)->value(), 1);
    QCOMPARE(label(dialog), QStringLiteral("Upgrade Completed, Rebooting System now."));
    // useEmulator may have handed back an emulator with earlier uploads in its log, so only the
    // last record is taken as this run's.
    const QList<QJsonObject> uploads = upgradeRecords(m_emulator->log(), QStringLiteral("upload"));
    QVERIFY(!uploads.isEmpty());
    // A mask that names channels makes the upload go out under the _SUB name, with the mask beside
    // it.
    QCOMPARE(uploads.last().value(QStringLiteral("name")).toString(), QStringLiteral("Firmware_SUB"));
    QCOMPARE(uploads.last().value(QStringLiteral("mask")).toInt(), 5);
}

void TstUpgradeDialog::autoCloseEndsExec()
{
    useEmulator({});
    KYWGUpgradeDialog dialog(true);
    // The constructor argument chooses the frameless window that stays on top. Masking the flags
    // leaves the other window flags out of the comparison.
    QCOMPARE(dialog.windowFlags() & (Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
             Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    // Closing by itself is a separate switch; the constructor argument does not stand in for it
    // here.
    dialog.autoClose = true;
    const QString file = writeFirmware(randomBytes(100, 6));
    // startUpgrade returns while the upgrade is still running; exec then provides the event loop
    // in which the outcome arrives and closes the dialog.
    QVERIFY(start(dialog, file, kSingleImageMode, 3));
    QElapsedTimer clock;
    clock.start();
    QTimer::singleShot(kWaitMs, &dialog, &QDialog::reject); // a bound, should the run hang
    dialog.exec();
    // Tells a dialog that closed itself from one ended by the timer, since exec returns in both
    // cases.
    QVERIFY(clock.elapsed() < kWaitMs);
    QVERIFY(!dialog.isUpgrading());
    QCOMPARE(label(dialog), QStringLiteral("Upgrade Completed, Rebooting System now."));
}

void TstUpgradeDialog::stopKeepsWaitCursorUntilOutcome_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Cancel") << QStringLiteral("cancel");
    QTest::newRow("Escape") << QStringLiteral("escape");
    QTest::newRow("window closed") << QStringLiteral("close");
}

void TstUpgradeDialog::stopKeepsWaitCursorUntilOutcome()
{
    QFETCH(QString, how);
    useEmulator({QStringLiteral("--upgrade-fault"), QStringLiteral("login-refused:100000")});
    KYWGUpgradeDialog dialog(false);
    dialog.show();
    // The key and mouse events below are meant for a window that is really on screen.
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QVERIFY(start(dialog, writeFirmware(firmwareFile({{"a", randomBytes(10, 7)}}))));
    // Once this text shows, the worker is known to be in its login retries, so the stop meets a
    // running upgrade and not one that is just starting.
    QTRY_COMPARE_WITH_TIMEOUT(label(dialog), QStringLiteral("Login failed. Retrying..."), kWaitMs);

    QSignalSpy finished(&dialog, &QDialog::finished);
    if (how == QLatin1String("cancel")) {
        // Qt stacks override cursors: two pushes need two restores. Were the second click to push
        // another, the single restore at the end would leave one behind and the last check would
        // fail.
        QTest::mouseClick(button(dialog, "btnCancel"), Qt::LeftButton);
        QTest::mouseClick(button(dialog, "btnCancel"), Qt::LeftButton); // twice: still one cursor
    } else if (how == QLatin1String("escape")) {
        QTest::keyClick(&dialog, Qt::Key_Escape);
    } else {
        dialog.close();
        QVERIFY(!dialog.isVisible()); // at once
    }
    // Cancel and Escape only ask for the stop, and the dialog stays up until the worker has ended.
    // Closing the window hides it straight away.
    if (how != QLatin1String("close"))
        QVERIFY(dialog.isVisible());
    // Checked before the event loop runs again, so the cursor has to be set by the stop request
    // itself.
    QCOMPARE(overrideShape(), Qt::WaitCursor);
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.isUpgrading(), kWaitMs);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(QApplication::overrideCursor(), nullptr);
}

void TstUpgradeDialog::noSecondUpgradeWhileOneEnds()
{
    // The unit judges each image for three seconds; a stop waits for it.
    useEmulator({QStringLiteral("--upgrade-fault"), QStringLiteral("hold:3")});
    KYWGUpgradeDialog dialog(false);
    dialog.show();
    const QString file = writeFirmware(firmwareFile({{"a", randomBytes(20000, 8)}}));
    QVERIFY(start(dialog, file));
    // The upload record shows that the unit has the image and is now holding back its verdict, so
    // the close below falls into that pause.
    QTRY_VERIFY_WITH_TIMEOUT(!upgradeRecords(m_emulator->log(), QStringLiteral("upload")).isEmpty(), kWaitMs);
    dialog.close();
    QVERIFY(!dialog.isVisible());
    // Hidden is not ended: the worker goes on behind the closed window, and isUpgrading is what
    // tells the two apart.
    QVERIFY(dialog.isUpgrading());

    ModalAnswer boxes;
    dialog.show();
    // The file and the login are the same as in the accepted start, so the only reason left to
    // refuse is the run that has not ended.
    QVERIFY(!start(dialog, file));
    QCOMPARE(boxes.texts().size(), 1);
    QVERIFY(boxes.texts()[0].contains(QLatin1String("still ending")));
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.isUpgrading(), kWaitMs);
    QCOMPARE(QApplication::overrideCursor(), nullptr);
    dialog.hide();
    // The image the unit held was judged whole, and nothing more was sent.
    QCOMPARE(upgradeRecords(m_emulator->log(), QStringLiteral("upload")).size(), 1);
    // The stop takes effect after the verdict, so even a fully loaded image is not followed by a
    // reboot.
    QVERIFY(upgradeRecords(m_emulator->log(), QStringLiteral("reboot")).isEmpty());
}

void TstUpgradeDialog::rebootRefusedIsNamed()
{
    useEmulator({QStringLiteral("--upgrade-fault"), QStringLiteral("reboot-answer:3")});
    KYWGUpgradeDialog dialog(false);
    dialog.autoClose = true; // a refusal is shown all the same
    dialog.show();
    QVERIFY(start(dialog, writeFirmware(firmwareFile({{"a", randomBytes(10, 9)}}))));
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.isUpgrading(), kWaitMs);
    // autoClose ends the dialog after a full success only; here the image was loaded but the
    // reboot was refused, and the user has to see that.
    QVERIFY(dialog.isVisible());
    QCOMPARE(label(dialog), QStringLiteral("Upgrade Completed, but the unit refused to reboot."));
    QVERIFY(button(dialog, "btnOk")->isEnabled());
    QVERIFY(!button(dialog, "btnCancel")->isEnabled());
}

// Widgets need the QApplication that this macro creates. The moc include below is required because
// the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TstUpgradeDialog)
#include "tst_upgradedialog.moc"
