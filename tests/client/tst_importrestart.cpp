// The restart after a configuration import happens in the client's own
// process. A child process of this test plays the program as `main` starts
// it, on a home whose site list names the test's emulated unit: it exports
// the configuration from the menu, changes it, imports the export with its
// password and presses "Restart". The restarted program must be that same
// process (whoever waits for the client, a script or xvfb-run, keeps
// waiting), hold none of the old image's connections or files, find the
// imported files as they were exported (the ending client wrote nothing over
// them), and show the emulated unit again.
#include "accountfixture.h"
#include "configurationdialogs.h"
#include "emulatedprogram.h"
#include "emulatedsites.h"

#include "client/clientglobals.h"
#include "client/forms/mainwindowform.h"
#include "client/mainwindow/mainwindow.h"
#include "client/options/kyexportconf.h"
#include "client/options/kyimportconf.h"
#include "client/options/kyimportpw.h"
#include "platform/log/tracelog.h"
#include "common/shell/cpuloadwatch.h"
#include "tests/support/emulatorprocess.h"
#include "tests/sites/testfiles.h"
#include "tests/support/modalanswer.h"

#include <QFileDialog>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

#include <memory>

namespace {

// Set for the child: the folder it exports to and keeps its record in.
const char kClientVariable[] = "TESSIV_TEST_IMPORT_CLIENT";
const char kClientFunction[] = "importedClient";
const QString kPassword = QStringLiteral("open sesame");
constexpr int kWaitMs = 20000;
constexpr int kClientWaitMs = 180000;
constexpr int kCameras = 4;

QString clientFolder()
{
    return qEnvironmentVariable(kClientVariable);
}

QString recordPath(const QString &folder)
{
    return folder + QStringLiteral("/stages.jsonl");
}

// One line per start of the client: {"stage": n, "pid": id}.
QList<QJsonObject> records(const QString &folder)
{
    QFile file(recordPath(folder));
    QList<QJsonObject> out;
    if (!file.open(QIODevice::ReadOnly))
        return out;
    for (const QByteArray &line : file.readAll().split('\n'))
        if (!line.trimmed().isEmpty())
            out.append(QJsonDocument::fromJson(line).object());
    return out;
}

bool record(const QString &folder, int stage)
{
    QFile file(recordPath(folder));
    const QByteArray line = QJsonDocument(QJsonObject{{"stage", stage}, {"pid", qint64(::getpid())}})
                                .toJson(QJsonDocument::Compact) + '\n';
    return file.open(QIODevice::WriteOnly | QIODevice::Append) && file.write(line) == line.size();
}

// Descriptors of this process that lead to a TCP connection or to a file
// under `home`. A program image opens neither before it builds its window,
// so at its start any such one came over from the image it replaced.
QStringList inheritedDescriptors(const QString &home)
{
    QSet<QByteArray> tcpInodes;
    for (const char *table : {"/proc/self/net/tcp", "/proc/self/net/tcp6"}) {
        QFile file(QString::fromLatin1(table));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> lines = file.readAll().split('\n');
        for (int i = 1; i < lines.size(); ++i) {
            const QList<QByteArray> fields = lines.at(i).simplified().split(' ');
            if (fields.size() > 9)
                tcpInodes.insert(fields.at(9));
        }
    }
    QStringList found;
    const QDir folder(QStringLiteral("/proc/self/fd"));
    for (const QString &name : folder.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        char target[4096];
        const ssize_t n = ::readlink(QFile::encodeName(folder.filePath(name)).constData(), target, sizeof target - 1);
        if (n <= 0)
            continue;
        const QByteArray link(target, n);
        const bool tcp = link.startsWith("socket:[") && tcpInodes.contains(link.mid(8, link.size() - 9));
        if (tcp || QFile::decodeName(link).startsWith(home + QLatin1Char('/')))
            found << name + QStringLiteral(" -> ") + QFile::decodeName(link);
    }
    return found;
}

} // namespace

class TestImportRestart : public QObject
{
    Q_OBJECT

private slots:
    void restartKeepsTheProcess();
    // The child's part: the client before and after its restart.
    void importedClient();

private:
    void exportAndImport(const QString &folder);

    std::unique_ptr<KYAccountManager> m_accounts;
    std::unique_ptr<MainWindow> m_window;
};

void TestImportRestart::restartKeepsTheProcess()
{
    if (!clientFolder().isEmpty())
        QSKIP("the child plays the client");
    QVERIFY2(!qEnvironmentVariableIsEmpty("DISPLAY"), "needs an X server (xvfb-run)");
    EmulatorProcess emulator;
    QVERIFY2(emulator.start({QStringLiteral("--units"), QStringLiteral("1"), QStringLiteral("--cameras"),
                             QString::number(kCameras)}),
             qPrintable(emulator.errorString()));
    QTemporaryDir home, outside;
    QVERIFY(home.isValid() && outside.isValid());
    QVERIFY(writeAccountFile(home.path(), QStringLiteral("admin"), QLatin1String(KY_DEFAULT_ADMIN_PASSWORD),
                             QStringLiteral("1")));
    QVERIFY(writeOptionsWithoutSubWindow(home.path(), QStringLiteral("admin")));
    QVERIFY(testfiles::writeAllMakingFolder(home.path() + QStringLiteral("/tessiv/admin/remotesite.xml"),
                      emulatedSiteList(emulator.ready().value(QStringLiteral("units")).toArray())));
    // The trace log is on: its file must not come over into the new image either.
    QVERIFY(QDir(home.path()).mkpath(QStringLiteral("tessivlog.lumoran")));

    QProcess client;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.remove(QStringLiteral("XDG_CONFIG_HOME"));
    env.insert(QLatin1String(kClientVariable), outside.path());
    client.setProcessEnvironment(env);
    client.setProcessChannelMode(QProcess::MergedChannels);
    client.start(QCoreApplication::applicationFilePath(), {QLatin1String(kClientFunction)});
    QVERIFY(client.waitForStarted());
    const qint64 pid = client.processId();

    QString output;
    const auto collect = [&] {
        output += QString::fromLocal8Bit(client.readAll());
        return client.state() == QProcess::NotRunning;
    };
    QVERIFY2(QTest::qWaitFor(collect, kClientWaitMs), "the client did not end");
    collect();
    // Both starts recorded (a restart in a new process records later).
    const bool both = QTest::qWaitFor([&] { return records(outside.path()).size() >= 2; }, kWaitMs);
    const QList<QJsonObject> stages = records(outside.path());
    QVERIFY2(both && stages.size() == 2, qPrintable(output));
    for (const QJsonObject &stage : stages)
        QVERIFY2(stage.value("pid").toInteger() == pid,
                 qPrintable(QStringLiteral("stage %1 ran in process %2, the client is %3\n%4")
                                .arg(stage.value("stage").toInt())
                                .arg(stage.value("pid").toInteger())
                                .arg(pid)
                                .arg(output)));
    QVERIFY2(client.exitStatus() == QProcess::NormalExit && client.exitCode() == 0, qPrintable(output));
}

void TestImportRestart::exportAndImport(const QString &folder)
{
    const QString root = QDir::homePath() + QStringLiteral("/tessiv");
    const QString exported = folder + QStringLiteral("/tessivexport");
    ModalAnswer answers;
    answers.setDialogHandler(configurationDialogAnswers(folder, kPassword));

    chooseFromSetupMenu(*m_window, m_window->ui->actionExportConfiguration);
    QTRY_COMPARE_WITH_TIMEOUT(answers.texts(), QStringList{"Export is completed.\n" + exported}, kWaitMs);
    QTRY_VERIFY(!m_window->exportConf->isVisible());
    QVERIFY(QFileInfo(exported + "/config.xml").isFile());

    // Changed after the export: the import brings the exported state back.
    QVERIFY(testfiles::writeAllMakingFolder(root + "/admin/remotesite.xml", "<siteinfo/>"));
    QVERIFY(testfiles::writeAllMakingFolder(root + "/admin/after-export", "gone after the import"));
    answers.clear();
    chooseFromSetupMenu(*m_window, m_window->ui->actionImportConfiguration);
    // "Restart" replaces this image: nothing below runs when it did.
    const bool ended = QTest::qWaitFor([&] { return m_window->exiting && !QApplication::activeModalWidget(); }, kWaitMs);
    const QString why = ended ? QStringLiteral("the client went on after its restart") : QStringLiteral("no restart");
    QFAIL(qPrintable(why + QStringLiteral("; messages: ") + answers.texts().join(" | ")));
}

void TestImportRestart::importedClient()
{
    const QString folder = clientFolder();
    if (folder.isEmpty())
        QSKIP("run by restartKeepsTheProcess as its client");
    QApplication::setQuitOnLastWindowClosed(false);
    const QString home = QDir::homePath();
    const bool restarted = QFileInfo::exists(recordPath(folder));
    if (restarted) {
        // Before anything of this image opens a file or a connection.
        const QStringList inherited = inheritedDescriptors(home);
        QVERIFY2(inherited.isEmpty(), qPrintable(inherited.join(QStringLiteral(", "))));
        QCOMPARE(testfiles::readAll(home + "/tessiv/admin/remotesite.xml"),
                 testfiles::readAll(folder + "/tessivexport/admin/remotesite.xml"));
        QVERIFY(!QFileInfo::exists(home + "/tessiv/admin/after-export"));
    }

    // As `main` starts the program; a busy machine must not open the
    // CPU-load warning among the dialogs: a watch without processor figures
    // runs no timer.
    QVERIFY(installTraceLog(home));
    const auto noCpuWatch = [&home](MainWindow &window) {
        window.startCpuWatch(new CpuLoadWatch(home + QStringLiteral("/no-such-stat")));
    };
    const QString error = showProgramWindow(m_accounts, m_window, noCpuWatch, {{emulatedUuid(0), kCameras}});
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY(record(folder, restarted ? 2 : 1));
    if (restarted) {
        const siteInfo *unit = m_window->siteManager->findSite(QString::fromLatin1(emulatedUuid(0)));
        QVERIFY(unit && unit->treeItem && m_window->isVisible());
        QCOMPARE(unit->treeItem->childCount(), kCameras);
        m_window.reset();
        g_mainWindow = nullptr;
        g_accountManager = nullptr;
        m_accounts.reset();
        return;
    }
    exportAndImport(folder);
}

QTEST_MAIN(TestImportRestart)
#include "tst_importrestart.moc"
