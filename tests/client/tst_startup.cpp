// Start-up order and the automatic-login rule, with the real program in a
// subprocess on a temporary home.
#include "accountfixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString kProgram = QStringLiteral(TESSIV_BINARY_DIR "/client/TessivPro");

class Run
{
public:
    Run()
    {
        home.setAutoRemove(true);
        QDir(home.path()).mkpath(QStringLiteral("tessivlog.lumoran"));
    }

    void start(bool cancelLogin)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        if (cancelLogin)
            env.insert(QStringLiteral("TESSIV_TEST_CANCEL_LOGIN"), QStringLiteral("1"));
        // Started from another folder: the program finds its own files beside itself.
        process.setWorkingDirectory(QDir::tempPath());
        process.setProcessEnvironment(env);
        process.start(kProgram, {});
    }

    QString trace() const
    {
        const QDir folder(home.path() + QStringLiteral("/tessivlog.lumoran"));
        QString text;
        for (const QString &name : folder.entryList({QStringLiteral("trace_*.txt")}, QDir::Files)) {
            QFile file(folder.filePath(name));
            if (file.open(QIODevice::ReadOnly))
                text += QString::fromUtf8(file.readAll());
        }
        return text;
    }

    bool waitForTrace(const QString &needle, int ms = 60000)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < ms) {
            if (trace().contains(needle))
                return true;
            if (process.state() == QProcess::NotRunning)
                return trace().contains(needle);
            QTest::qWait(100);
        }
        return false;
    }

    ~Run()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(10000);
        }
    }

    QTemporaryDir home;
    QProcess process;
};

} // namespace

class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    void defaultAccountLogsInWithoutDialog();
    void loginDialogUnlessAutoLoginValid_data();
    void loginDialogUnlessAutoLoginValid();
};

void TestStartup::defaultAccountLogsInWithoutDialog()
{
    // A fresh home: the account file is made with the administrator
    // remembered and automatic login on.
    Run run;
    run.start(false);
    QVERIFY2(run.waitForTrace(QStringLiteral("Main window shown")), qPrintable(run.trace()));
    const QString trace = run.trace();
    QVERIFY(!trace.contains(QStringLiteral("Login dialog")));
    QVERIFY(trace.contains(QStringLiteral("Auto login: \"admin\" result 0")));

    // Start-up order: version line, sockets, account store, main window,
    // plug-in paths, login, window on screen.
    const QStringList order = {
        QStringLiteral("Tessiv Pro Ver: 104014"), QStringLiteral("Sockets:"), QStringLiteral("AccountManager :"),
        QStringLiteral("Format DateTime:"), QStringLiteral("client/TessivPro\""), QStringLiteral("Auto login:"),
        QStringLiteral("Main window shown: \"admin\""),
    };
    int from = 0;
    for (const QString &step : order) {
        const int at = trace.indexOf(step, from);
        QVERIFY2(at >= 0, qPrintable(QStringLiteral("step out of order: ") + step + QLatin1Char('\n') + trace));
        from = at + step.size();
    }
    QVERIFY(QFileInfo::exists(run.home.path() + QStringLiteral("/tessiv/orvaacc.xml")));
}

void TestStartup::loginDialogUnlessAutoLoginValid_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("autoLogin");

    const QString good = KYAccountManager::defaultAdminPassword();
    QTest::newRow("auto-login off") << "admin" << good << "0";
    QTest::newRow("trailing blank") << "admin" << good << "1 ";
    QTest::newRow("true is not 1") << "admin" << good << "true";
    QTest::newRow("stale password") << "admin" << "wrong" << "1";
    QTest::newRow("no such user") << "nobody" << good << "1";
    QTest::newRow("nothing remembered") << "" << "" << "1";
}

void TestStartup::loginDialogUnlessAutoLoginValid()
{
    QFETCH(QString, name);
    QFETCH(QString, password);
    QFETCH(QString, autoLogin);

    Run run;
    QVERIFY(writeAccountFile(run.home.path(), name, password, autoLogin));
    run.start(true);
    QVERIFY(run.process.waitForFinished(60000));
    const QString trace = run.trace();
    QVERIFY2(trace.contains(QStringLiteral("Login dialog")), qPrintable(trace));
    QVERIFY(trace.contains(QStringLiteral("Login cancelled")));
    // A cancelled login ends the program at once, with code 0 and no window.
    QCOMPARE(run.process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(run.process.exitCode(), 0);
    QVERIFY(!trace.contains(QStringLiteral("Main window shown")));
    QVERIFY(!trace.contains(QStringLiteral("Event loop ended")));
}

QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
