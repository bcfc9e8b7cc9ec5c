// Start-up order and the automatic-login rule, with the real program in a
// subprocess on a temporary home.
#include "accountfixture.h"
#include "programrun.h"
#include "tests/support/testpart.h"

#include <QDir>
#include <QLibraryInfo>
#include <QRegularExpression>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

class Run
{
public:
    Run()
    {
        home.setAutoRemove(true);
        QDir(home.path()).mkpath(QStringLiteral("tessivlog.lumoran"));
    }

    void start(bool cancelLogin, const QString &program = kProgram)
    {
        QList<QPair<QString, QString>> variables;
        if (cancelLogin)
            variables.append({QStringLiteral("TESSIV_TEST_CANCEL_LOGIN"), QStringLiteral("1")});
        // Started from another folder: the program finds its own files beside itself.
        process.setWorkingDirectory(QDir::tempPath());
        startProgram(process, home.path(), QStringLiteral("offscreen"), variables, program);
    }

    QString trace() const { return traceOf(home.path()); }

    bool waitForTrace(const QString &needle) { return ::waitForTrace(process, home.path(), needle, 100); }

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
    void translationsBesideTheProgram_data();
    void translationsBesideTheProgram();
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

    // Start-up order: version line, the program-wide settings file (in the
    // maker's folder, as the README says), sockets, account store, main
    // window, plug-in paths, login, window on screen.
    const QString configHome = qEnvironmentVariable("XDG_CONFIG_HOME", run.home.path() + QStringLiteral("/.config"));
    const QStringList order = {
        QStringLiteral("Tessiv Pro Ver: 104014"),
        QStringLiteral("Settings: \"%1/Dravik, Inc./TessivPro.conf\"").arg(configHome),
        QStringLiteral("Sockets:"), QStringLiteral("AccountManager :"),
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

void TestStartup::translationsBesideTheProgram_data()
{
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QStringList>("damaged");
    QTest::addColumn<QStringList>("loaded");

    const QStringList all = {QStringLiteral("ru"), QStringLiteral("tur"), QStringLiteral("esp"), QStringLiteral("ger"),
                             QStringLiteral("ita")};
    QTest::newRow("none") << QStringList() << QStringList() << QStringList();
    QTest::newRow("Russian only") << QStringList{QStringLiteral("ru")} << QStringList() << QStringList{QStringLiteral("ru")};
    // All five: loaded in the fixed order, so Italian ends up in force.
    QTest::newRow("all five") << all << QStringList() << all;
    QTest::newRow("damaged file skipped") << QStringList{QStringLiteral("ru"), QStringLiteral("ger")}
                                          << QStringList{QStringLiteral("ger")} << QStringList{QStringLiteral("ru")};
}

void TestStartup::translationsBesideTheProgram()
{
    QFETCH(QStringList, present);
    QFETCH(QStringList, damaged);
    QFETCH(QStringList, loaded);

    // A copy of the program in a folder of its own, with the files beside it.
    QTemporaryDir programFolder;
    const QString program = programFolder.filePath(QStringLiteral("TessivPro"));
    QVERIFY(QFile::copy(kProgram, program));
    QVERIFY(QDir(programFolder.path()).mkpath(QStringLiteral("translations")));
    const QString lrelease = QLibraryInfo::path(QLibraryInfo::BinariesPath) + QStringLiteral("/lrelease");
    for (const QString &language : present) {
        const QString base = programFolder.filePath(QStringLiteral("translations/tessiv_") + language);
        if (damaged.contains(language)) {
            QFile file(base + QStringLiteral(".qm"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("not a translation file");
            continue;
        }
        QFile ts(base + QStringLiteral(".ts"));
        QVERIFY(ts.open(QIODevice::WriteOnly));
        ts.write("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE TS>\n<TS version=\"2.1\">\n"
                 "<context><name>MainWindow</name><message><source>Live</source>"
                 "<translation>Live-" + language.toUtf8() + "</translation></message></context>\n</TS>\n");
        ts.close();
        QCOMPARE(QProcess::execute(lrelease, {QStringLiteral("-silent"), ts.fileName(), QStringLiteral("-qm"),
                                              base + QStringLiteral(".qm")}), 0);
    }

    Run run;
    QVERIFY(writeAccountFile(run.home.path(), QStringLiteral("admin"), QStringLiteral("x"), QStringLiteral("0")));
    run.start(true, program);
    QVERIFY(run.process.waitForFinished(60000));
    QCOMPARE(run.process.exitCode(), 0);
    const QString trace = run.trace();
    QStringList seen;
    static const QRegularExpression line(QStringLiteral("Translation: \"[^\"]*/translations/tessiv_(\\w+)\\.qm\""));
    for (auto match = line.globalMatch(trace); match.hasNext();)
        seen << match.next().captured(1);
    QCOMPARE(seen, loaded);
    for (const QString &language : damaged)
        QVERIFY(trace.contains(QStringLiteral("Translation not loaded:")) && trace.contains(language));
    QVERIFY(trace.contains(QStringLiteral("Login cancelled")));
}

TESSIV_TEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
