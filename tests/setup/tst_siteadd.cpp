// The add-site dialog and the address change against the units' responder
// (tools/unit-emulator/discovery.py) on loopback: the form's rules, a change
// the unit takes, refuses or leaves unanswered, junk and doubled replies,
// refusals before anything is sent, no credentials in the log, and the reply
// port that an ordinary user cannot bind.
#include "client/setup/kysiteadd.h"
#include "client/shell/settingsapplicationname.h"
#include "common/sites/changeipdatagram.h"
#include "common/sites/discoveryportmessage.h"
#include "common/sites/kydiscovery.h"
#include "platform/udpsocket.h"
#include "tests/discovery/responderprocess.h"
#include "tests/support/messagecapture.h"
#include "tests/support/formchild.h"
#include "tests/support/modalanswer.h"
#include "tests/support/ordinaryuser.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const changeip::Mac kUnitMac = {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x51}; // the responder's first unit
const changeip::Mac kLocalMac = {0x52, 0x54, 0x00, 0x12, 0x34, 0x56};
const QString kTimedOut = QStringLiteral("The change ip operation has timed over.");
const QString kRefused = QStringLiteral("The authentication is failed.\nPlease insert correct User Name & Password.");
constexpr int kShortWaitMs = 1500;


// A dialog for the responder's first unit, this computer's MAC fixed.
struct Dialog
{
    std::unique_ptr<KYSiteAdd> dialog;

    Dialog(quint16 responderPort, quint16 listenPort)
        : Dialog(new KYSiteAdd(kUnitMac.data(), loopbackSettings(responderPort, listenPort)))
    {
    }
    explicit Dialog(KYSiteAdd *made) : dialog(made)
    {
        dialog->setLocalMacSource([](changeip::Mac &mac) {
            mac = kLocalMac;
            return true;
        });
        dialog->siteName = QStringLiteral("Unit 1");
        dialog->ip = QStringLiteral("10.20.0.11");
        dialog->mask = QStringLiteral("255.255.255.0");
        dialog->gateway = QStringLiteral("10.20.0.1");
        dialog->port = 9001;
        dialog->setFields();
        dialog->show();
    }
    QLineEdit *field(const char *name) const { return child<QLineEdit>(dialog.get(), name); }
    void login(const QString &user, const QString &password) const
    {
        field("editUserId")->setText(user);
        field("editUserPw")->setText(password);
    }
    // Change IP on, the new values typed.
    void change(const QString &ip, const QString &mask, const QString &gateway, const QString &port) const
    {
        QTest::mouseClick(child<QCheckBox>(dialog.get(), "checkIp"), Qt::LeftButton);
        field("editIp")->setText(ip);
        field("editMask")->setText(mask);
        field("editGway")->setText(gateway);
        field("editPort")->setText(port);
    }
    void ok() const { QTest::mouseClick(child<QPushButton>(dialog.get(), "butOk"), Qt::LeftButton); }
};

// Sends a datagram to the dialog's reply port, as a unit would.
void sendTo(quint16 port, const QByteArray &datagram)
{
    UdpSocket socket;
    QVERIFY(socket.open(false));
    QVERIFY(socket.sendTo(datagram.constData(), size_t(datagram.size()), INADDR_LOOPBACK, port));
}

QByteArray replyDatagram(uint8_t result)
{
    QByteArray bytes(32, '\0');
    std::memcpy(bytes.data(), "ZARIM", 5);
    const uchar command[] = {0x80, 0x00, 0x30, 0x00};
    std::memcpy(bytes.data() + 8, command, 4);
    std::memcpy(bytes.data() + 12, kLocalMac.data(), 6);
    std::memcpy(bytes.data() + 20, kUnitMac.data(), 6);
    bytes[28] = char(result);
    return bytes;
}

} // namespace

class TestSiteAdd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void formRules();
    void okWithoutChangeSendsNothing();
    void changeTaken();
    void refusalsOfTheUnit_data();
    void refusalsOfTheUnit();
    void silenceTimesOutAndALateReplyStillCounts();
    void refusedBeforeSending_data();
    void refusedBeforeSending();
    void replyWithoutRequestIsIgnored();
    void siteNameRule();
    void earlierSettingsTakenOver();
    void replyPortTaken_data();
    void replyPortTaken();
    void privilegedReplyPort();

private:
    bool startResponder(const QStringList &faults = {});
    ResponderProcess m_responder;
    QStringList m_faults;
    quint16 m_listenPort = 0;
};

void TestSiteAdd::initTestCase()
{
    // The settings where the program has them, in the test's own folder.
    QStandardPaths::setTestModeEnabled(true);
    useProgramSettingsStore();
}

// An earlier release kept the program-wide settings under the toolkit's
// folder for no organisation: the program's own file takes them over once,
// and the earlier file stays as it was.
void TestSiteAdd::earlierSettingsTakenOver()
{
    const QString current = QSettings().fileName();
    const QString earlier = QFileInfo(current).dir().absoluteFilePath(
        QStringLiteral("../Unknown Organization/") + QFileInfo(current).fileName());
    QVERIFY(QDir().mkpath(QFileInfo(earlier).path()));
    {
        QSettings old(earlier, QSettings::IniFormat);
        old.setValue(QStringLiteral("Discovery/ListenPort"), 4321);
        old.setValue(QStringLiteral("accounts/defaultAdminPassword"), QStringLiteral("kept"));
    }
    QFile::remove(current);
    useProgramSettingsStore();
    {
        QSettings settings;
        QCOMPARE(settings.value(QStringLiteral("Discovery/ListenPort")).toInt(), 4321);
        QCOMPARE(settings.value(QStringLiteral("accounts/defaultAdminPassword")).toString(), QStringLiteral("kept"));
        // The operator's own change stays: the earlier file is read no more.
        settings.setValue(QStringLiteral("Discovery/ListenPort"), 1234);
    }
    useProgramSettingsStore();
    QCOMPARE(QSettings().value(QStringLiteral("Discovery/ListenPort")).toInt(), 1234);
    QVERIFY(QFileInfo::exists(earlier));
    QFile::remove(current);
    QFile::remove(earlier);
}

bool TestSiteAdd::startResponder(const QStringList &faults)
{
    // The running responder serves when it plays the same faults.
    if (m_listenPort != 0 && faults == m_faults && !m_responder.ready().isEmpty())
        return true;
    m_responder.stop();
    m_faults = faults;
    m_listenPort = freeUdpPort();
    QStringList arguments = {"--port", "0", "--units", "2", "--reply-port", QString::number(m_listenPort),
                             "--user", "admin", "--password", "s3cret"};
    for (const QString &fault : faults)
        arguments << "--change-fault" << fault;
    if (!m_responder.start(arguments)) {
        qWarning("%s", qPrintable(m_responder.errorString()));
        return false;
    }
    return true;
}

void TestSiteAdd::formRules()
{
    KYSiteAdd dialog(kUnitMac.data(), loopbackSettings(9, freeUdpPort()));
    dialog.show();
    auto *box = child<QCheckBox>(&dialog, "checkIp");
    const QList<QLineEdit *> address = {child<QLineEdit>(&dialog, "editIp"), child<QLineEdit>(&dialog, "editMask"),
                                        child<QLineEdit>(&dialog, "editGway"), child<QLineEdit>(&dialog, "editPort")};
    const QList<QLineEdit *> always = {child<QLineEdit>(&dialog, "editSiteName"),
                                       child<QLineEdit>(&dialog, "editUserId"), child<QLineEdit>(&dialog, "editUserPw")};
    for (QLineEdit *field : address)
        QVERIFY(!field->isEnabled());
    QTest::mouseClick(box, Qt::LeftButton);
    for (QLineEdit *field : address + always)
        QVERIFY(field->isEnabled());
    QTest::mouseClick(box, Qt::LeftButton);
    for (QLineEdit *field : address)
        QVERIFY(!field->isEnabled());
    for (QLineEdit *field : always)
        QVERIFY(field->isEnabled());

    QTest::mouseClick(box, Qt::LeftButton);
    QLineEdit *ip = address[0];
    ip->clear();
    QTest::keyClicks(ip, QStringLiteral("10.0.0.256"));
    QCOMPARE(ip->text(), QStringLiteral("10.0.0.25"));
    QTest::keyClicks(ip, QStringLiteral(".x"));
    QCOMPARE(ip->text(), QStringLiteral("10.0.0.25"));
    QLineEdit *port = address[3];
    port->clear();
    QTest::keyClicks(port, QStringLiteral("123456"));
    QCOMPARE(port->text(), QStringLiteral("12345"));
    QCOMPARE(always[0]->maxLength(), 61);
    QCOMPARE(always[1]->maxLength(), 63);
    QCOMPARE(always[2]->echoMode(), QLineEdit::Password);
}

void TestSiteAdd::okWithoutChangeSendsNothing()
{
    QVERIFY(startResponder());
    const qsizetype mark = m_responder.log().size();
    ModalAnswer answers;
    for (const auto &[portText, port] : {std::pair<QString, int>{"65535", 65535}, {"", 0}}) {
        Dialog d(m_responder.port(), m_listenPort);
        d.field("editPort")->setText(portText);
        d.ok();
        QCOMPARE(d.dialog->result(), int(QDialog::Accepted));
        QCOMPARE(int(d.dialog->port), port);
        QCOMPARE(d.dialog->ip, QStringLiteral("10.20.0.11"));
        QCOMPARE(d.dialog->siteName, QStringLiteral("Unit 1"));
        QVERIFY(d.dialog->userId.isEmpty());
    }
    QTest::qWait(200);
    QVERIFY(!m_responder.log().mid(mark).contains(QStringLiteral("change request")));
    QVERIFY(answers.texts().isEmpty());
}

void TestSiteAdd::changeTaken()
{
    // Junk on the reply port before the real reply: every piece is skipped.
    QVERIFY(startResponder({QStringLiteral("short,long,magic,command,clientmac,unitmac")}));
    ModalAnswer answers;
    captureMessages();
    Dialog d(m_responder.port(), m_listenPort);
    d.login(QStringLiteral("admin"), QStringLiteral("s3cret"));
    d.change(QStringLiteral("10.0.0.50"), QStringLiteral("255.255.255.0"), QStringLiteral("10.0.0.254"),
             QStringLiteral("9100"));
    d.ok();
    // A second OK while the unit is asked does not send again.
    QVERIFY(!child<QPushButton>(d.dialog.get(), "butOk")->isEnabled());
    d.dialog->OnOK();
    QTRY_COMPARE_WITH_TIMEOUT(d.dialog->result(), int(QDialog::Accepted), 10000);
    restoreMessages();
    QVERIFY(!d.dialog->isWaiting());
    QVERIFY(QApplication::overrideCursor() == nullptr);
    QVERIFY2(answers.texts().isEmpty(), qPrintable(answers.texts().join('|')));
    QCOMPARE(d.dialog->ip, QStringLiteral("10.0.0.50"));
    QCOMPARE(d.dialog->mask, QStringLiteral("255.255.255.0"));
    QCOMPARE(d.dialog->gateway, QStringLiteral("10.0.0.254"));
    QCOMPARE(int(d.dialog->port), 9100);
    const QString log = m_responder.log();
    QCOMPARE(log.count(QStringLiteral("change request ")), 1);
    QVERIFY2(log.contains(QStringLiteral("accepted, to 10.0.0.50/255.255.255.0 gw 10.0.0.254 port 9100")),
             qPrintable(log));
    QVERIFY2(!log.contains(QStringLiteral("REJECT")), qPrintable(log));

    // The unit answers the next search from its new address.
    d.dialog.reset();
    KYDiscovery search(loopbackSettings(m_responder.port(), m_listenPort));
    QVERIFY(search.discoverStart(nullptr));
    QTRY_COMPARE_WITH_TIMEOUT(search.unitCount(), 2, 10000);
    QCOMPARE(search.unitAt(0)->ip(), QByteArray("10.0.0.50"));
    QCOMPARE(search.unitAt(0)->port(), 9100u);

    // Neither the password nor its Base64 reached the log.
    const QString all = capturedMessages().join('\n');
    QVERIFY(all.contains(QStringLiteral("reqChangeIp")));
    QVERIFY(!all.contains(QStringLiteral("s3cret")));
    QVERIFY(!all.contains(QString::fromLatin1(QByteArray("s3cret").toBase64())));
}

void TestSiteAdd::refusalsOfTheUnit_data()
{
    QTest::addColumn<QStringList>("faults");
    QTest::addColumn<QString>("password");
    QTest::newRow("wrong password") << QStringList() << "wrong";
    QTest::newRow("result 2") << QStringList{"result:2"} << "s3cret";
    QTest::newRow("result 255") << QStringList{"result:255"} << "s3cret";
    // Two refusals for one request: one message.
    QTest::newRow("two replies") << QStringList{"twice"} << "wrong";
}

void TestSiteAdd::refusalsOfTheUnit()
{
    QFETCH(QStringList, faults);
    QFETCH(QString, password);
    QVERIFY(startResponder(faults));
    ModalAnswer answers;
    Dialog d(m_responder.port(), m_listenPort);
    d.dialog->setChangeWaitMs(kShortWaitMs);
    d.login(QStringLiteral("admin"), password);
    d.change(QStringLiteral("10.0.0.50"), QStringLiteral("255.255.255.0"), QStringLiteral("10.0.0.254"),
             QStringLiteral("9100"));
    d.ok();
    QTRY_COMPARE_WITH_TIMEOUT(answers.texts().size(), 1, 10000);
    QCOMPARE(answers.texts().first(), kRefused);
    QVERIFY(!d.dialog->isWaiting());
    // No time-out follows, and the dialog stays with the fields as typed.
    QTest::qWait(kShortWaitMs + 500);
    QCOMPARE(answers.texts().size(), 1);
    QVERIFY(d.dialog->isVisible());
    QCOMPARE(d.field("editUserPw")->text(), password);
    QVERIFY(child<QPushButton>(d.dialog.get(), "butOk")->isEnabled());
    QVERIFY(QApplication::overrideCursor() == nullptr);
}

void TestSiteAdd::silenceTimesOutAndALateReplyStillCounts()
{
    QVERIFY(startResponder({QStringLiteral("silence")}));
    ModalAnswer answers;
    Dialog d(m_responder.port(), m_listenPort);
    d.dialog->setChangeWaitMs(kShortWaitMs);
    d.login(QStringLiteral("admin"), QStringLiteral("s3cret"));
    d.change(QStringLiteral("10.0.0.50"), QStringLiteral("255.255.255.0"), QStringLiteral("10.0.0.254"),
             QStringLiteral("9100"));
    d.ok();
    QVERIFY(d.dialog->isWaiting());
    QVERIFY(QApplication::overrideCursor() != nullptr);
    QTRY_COMPARE_WITH_TIMEOUT(answers.texts(), QStringList{kTimedOut}, 10000);
    QVERIFY(!d.dialog->isWaiting());
    QVERIFY(QApplication::overrideCursor() == nullptr);
    QVERIFY(d.dialog->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(m_responder.log().contains(QStringLiteral("change fault: silence")), 5000);

    // The unit's reply comes after all: it still decides.
    sendTo(m_listenPort, replyDatagram(changeip::kResultAccepted));
    QTRY_COMPARE_WITH_TIMEOUT(d.dialog->result(), int(QDialog::Accepted), 5000);
    QCOMPARE(answers.texts().size(), 1);
}

void TestSiteAdd::refusedBeforeSending_data()
{
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QString>("gateway");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("user");
    QTest::addColumn<bool>("adapter");
    QTest::addColumn<QString>("message");
    const QString ip = "10.0.0.50", mask = "255.255.255.0", gw = "10.0.0.254", port = "9100";
    QTest::newRow("empty ip") << "" << "" << "" << port << "admin" << true
                              << "The ip is empty.\nPlease insert ip address.";
    QTest::newRow("empty mask") << ip << "" << "" << port << "admin" << true
                                << "The subnet mask is empty.\nPlease insert subnet mask.";
    QTest::newRow("empty gateway") << ip << mask << "" << port << "admin" << true
                                   << "The gateway is empty.\nPlease insert gateway.";
    QTest::newRow("ip not complete") << "10.0.0" << mask << gw << port << "admin" << true
                                     << "The ip address is not complete.\nPlease insert ip address.";
    QTest::newRow("gateway not complete") << ip << mask << "10." << port << "admin" << true
                                          << "The gateway is not complete.\nPlease insert gateway.";
    QTest::newRow("port 0") << ip << mask << gw << "0" << "admin" << true
                            << "The port must be a number from 1 to 65535.";
    QTest::newRow("port above 65535") << ip << mask << gw << "70000" << "admin" << true
                                      << "The port must be a number from 1 to 65535.";
    QTest::newRow("no adapter") << ip << mask << gw << port << "admin" << false
                                << "No network adapter with a hardware address was found.\n"
                                   "The address cannot be changed.";
    QTest::newRow("user name over 63 bytes") << ip << mask << gw << port << QString(32, QChar(0x00e9)) << true
                                             << "The user name or the password is too long.\n"
                                                "At most 63 bytes can be kept.";
}

void TestSiteAdd::refusedBeforeSending()
{
    QFETCH(QString, ip);
    QFETCH(QString, mask);
    QFETCH(QString, gateway);
    QFETCH(QString, port);
    QFETCH(QString, user);
    QFETCH(bool, adapter);
    QFETCH(QString, message);
    QVERIFY(startResponder());
    const qsizetype mark = m_responder.log().size();
    ModalAnswer answers;
    Dialog d(m_responder.port(), m_listenPort);
    if (!adapter)
        d.dialog->setLocalMacSource([](changeip::Mac &) { return false; });
    d.login(user, QStringLiteral("s3cret"));
    d.change(ip, mask, gateway, port);
    d.ok();
    QCOMPARE(answers.texts(), QStringList{message});
    QVERIFY(!d.dialog->isWaiting());
    QVERIFY(d.dialog->isVisible());
    QTest::qWait(200);
    QVERIFY(!m_responder.log().mid(mark).contains(QStringLiteral("change request")));
}

void TestSiteAdd::replyWithoutRequestIsIgnored()
{
    ModalAnswer answers;
    const quint16 listenPort = freeUdpPort();
    Dialog d(9, listenPort);
    QCOMPARE(d.dialog->bindError(), 0);
    sendTo(listenPort, replyDatagram(changeip::kResultAccepted));
    sendTo(listenPort, replyDatagram(0));
    QTest::qWait(300);
    QVERIFY(d.dialog->isVisible());
    QCOMPARE(d.dialog->result(), 0);
    QVERIFY(answers.texts().isEmpty());
}

void TestSiteAdd::siteNameRule()
{
    ModalAnswer answers;
    Dialog d(9, freeUdpPort());
    QLineEdit *name = d.field("editSiteName");
    name->setFocus();
    name->setText(QStringLiteral("Gate:East"));
    QTest::keyClick(name, Qt::Key_Return);
    QCOMPARE(answers.texts().size(), 1);
    QCOMPARE(answers.texts().first().size(), 73);
    QCOMPARE(name->text(), QStringLiteral("GateEast"));
    // The next OK copies the cleaned field.
    d.ok();
    QCOMPARE(d.dialog->siteName, QStringLiteral("GateEast"));
}

void TestSiteAdd::replyPortTaken_data()
{
    QTest::addColumn<bool>("fromProgramSettings");
    QTest::newRow("port given to the dialog") << false;
    // The dialog as the program makes it, the port in the operator's file.
    QTest::newRow("port from the program's settings") << true;
}

void TestSiteAdd::replyPortTaken()
{
    QFETCH(bool, fromProgramSettings);
    // The file the README names; the port message must name it too.
    const QString settingsFile = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                                 + QStringLiteral("/Dravik, Inc./TessivPro.conf");
    const quint16 port = freeUdpPort();
    const UdpPortHolder holder(port);
    QVERIFY(holder.bound());
    if (fromProgramSettings) {
        QVERIFY(QDir().mkpath(QFileInfo(settingsFile).path()));
        QFile file(settingsFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.write("[Discovery]\nListenPort=" + QByteArray::number(port) + '\n') > 0);
    }
    const auto removeFile = qScopeGuard([&] { QFile::remove(settingsFile); });
    ModalAnswer answers;
    Dialog d = fromProgramSettings ? Dialog(new KYSiteAdd(kUnitMac.data())) : Dialog(9, port);
    QCOMPARE(d.dialog->bindError(), EADDRINUSE);
    d.change(QStringLiteral("10.0.0.50"), QStringLiteral("255.255.255.0"), QStringLiteral("10.0.0.254"),
             QStringLiteral("9100"));
    d.ok();
    QCOMPARE(answers.texts().size(), 1);
    const QString message = answers.texts().first();
    QVERIFY2(message.startsWith(QStringLiteral("Cannot listen for discovery replies on UDP port %1").arg(port)),
             qPrintable(message));
    QVERIFY2(message.contains(QStringLiteral("the setting Discovery/ListenPort in ") + settingsFile), qPrintable(message));
    QVERIFY(!d.dialog->isWaiting());
}

void TestSiteAdd::privilegedReplyPort()
{
    if (!portPrivileged(1010))
        QSKIP("this system lets every user bind port 1010");
    if (::geteuid() == 0) {
        // Root may bind it: run this case again as an ordinary user.
        const OrdinaryUserRun run =
            runAsOrdinaryUser(QStringLiteral("privilegedReplyPort"), "PASS   : TestSiteAdd::privilegedReplyPort()");
        if (!run.started && !run.skipReason.isEmpty())
            QSKIP(qPrintable(run.skipReason));
        QVERIFY2(run.passed, run.output.constData());
        return;
    }
    ModalAnswer answers;
    Dialog d(9, 1010);
    QCOMPARE(d.dialog->bindError(), EACCES);
    d.change(QStringLiteral("10.0.0.50"), QStringLiteral("255.255.255.0"), QStringLiteral("10.0.0.254"),
             QStringLiteral("9100"));
    d.ok();
    QCOMPARE(answers.texts().size(), 1);
    QCOMPARE(answers.texts().first(), KYDiscovery::bindFailureMessage(1010, EACCES));
    // The address change tells the same remedy as the LAN search.
    QVERIFY2(answers.texts().first().contains(QStringLiteral("sudo setcap cap_net_bind_service=+ep ")
                                              + DiscoveryPortMessage::shellWord(QCoreApplication::applicationFilePath())),
             qPrintable(answers.texts().first()));
}

QTEST_MAIN(TestSiteAdd)
#include "tst_siteadd.moc"
