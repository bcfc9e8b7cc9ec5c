// The X display going away while the program is busy. A child process of
// this test plays the program as `main` starts it, on an X server of the
// test's own: four live tiles in the live sub window, a playback of the
// other unit, and a download copying to a local file (the unit stalls it
// after a few blocks). Then the X server ends. The toolkit ends the program
// from inside its event loop; the program must end without a sanitizer
// report, trace the lost display, and keep every file whole: the download's
// file holds every block it acknowledged, closed properly.
#include "accountfixture.h"
#include "emulatedprogram.h"
#include "emulatedsites.h"
#include "programrun.h"

#include "client/clientglobals.h"
#include "client/download/kybackuputility.h"
#include "client/forms/kybackuputilityform.h"
#include "client/forms/mainwindowform.h"
#include "client/mainwindow/mainwindow.h"
#include "client/videowindow.h"
#include "common/shell/cpuloadwatch.h"
#include "common/sites/kysitemanager.h"
#include "common/tiles/zarimcanvas.h"
#include "platform/log/tracelog.h"
#include "tests/support/emulatorprocess.h"
#include "tests/support/xvfbserver.h"

#include <QCheckBox>
#include <QDirIterator>
#include <QFileInfo>
#include <QJsonArray>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <QXmlStreamReader>

#include <cstdio>
#include <memory>

namespace {

// Set for the child: the path of the download's local file.
const char kClientVariable[] = "TESSIV_TEST_DISPLAY_LOSS_CLIENT";
const char kClientFunction[] = "busyClient";
// What the child prints once everything runs.
const char kBusyLine[] = "display-loss client busy";
constexpr int kWaitMs = 60000;
constexpr int kClientWaitMs = 240000;
// Blocks of the download that reach the file before the unit stalls the
// copy: the last of them still sits in the file's write buffer until the
// file is closed.
constexpr int kCopyBlockBytes = 4096;
constexpr int kBlocksBeforeStall = 5;
// A sanitizer's report ends the program with this status, never the
// toolkit's 1.
constexpr int kSanitizerExitCode = 66;

QString downloadTarget()
{
    return qEnvironmentVariable(kClientVariable);
}

QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The options of a sanitizer (NAME=a=1:b=2) with its exit status set.
QString withExitCode(const QString &options)
{
    return (options.isEmpty() ? QString() : options + QLatin1Char(':')) +
           QStringLiteral("exitcode=%1").arg(kSanitizerExitCode);
}

// Every XML file below `folder` that does not parse; the settings files
// (.conf, .ini, .sch) the settings store cannot read.
QStringList brokenFiles(const QString &folder)
{
    QStringList broken;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString suffix = QFileInfo(path).suffix();
        if (suffix == QLatin1String("xml")) {
            QXmlStreamReader reader(bytesOf(path));
            while (!reader.atEnd())
                reader.readNext();
            if (reader.hasError())
                broken << path + QStringLiteral(": ") + reader.errorString();
        } else if (suffix == QLatin1String("conf") || suffix == QLatin1String("ini") ||
                   suffix == QLatin1String("sch")) {
            QSettings settings(path, QSettings::IniFormat);
            static_cast<void>(settings.allKeys());
            if (settings.status() != QSettings::NoError)
                broken << path;
        }
    }
    return broken;
}

} // namespace

class TestDisplayLoss : public QObject
{
    Q_OBJECT

private slots:
    void displayGoesWhileBusy();
    // The child's part: the program, busy until its display goes.
    void busyClient();

private:
    std::unique_ptr<KYAccountManager> m_accounts;
    std::unique_ptr<MainWindow> m_window;
};

void TestDisplayLoss::displayGoesWhileBusy()
{
    if (!downloadTarget().isEmpty())
        QSKIP("the child plays the program");
    XvfbServer server;
    QVERIFY2(server.start(QSize(1280, 1024)), qPrintable(server.errorString()));
    QTemporaryDir home, kept;
    QVERIFY(home.isValid() && kept.isValid());
    EmulatorProcess emulator;
    QVERIFY2(emulator.start({"--units", "2", "--unit-cameras", "4,16", "--fps", "15", "--copy-keep", kept.path(),
                             "--copy-block", QString::number(kCopyBlockBytes), "--copy-fault",
                             QStringLiteral("stall:%1").arg(kBlocksBeforeStall)}),
             qPrintable(emulator.errorString()));
    QVERIFY(writeAccountFile(home.path(), QStringLiteral("admin"), QLatin1String(KY_DEFAULT_ADMIN_PASSWORD),
                             QStringLiteral("1")));
    QVERIFY(writeOptionsWithoutSubWindow(home.path(), QStringLiteral("admin")));
    {
        QFile sites(home.path() + QStringLiteral("/tessiv/admin/remotesite.xml"));
        const QByteArray list = emulatedSiteList(emulator.ready().value(QStringLiteral("units")).toArray());
        QVERIFY(sites.open(QIODevice::WriteOnly) && sites.write(list) == list.size());
    }
    QVERIFY(QDir(home.path()).mkpath(QStringLiteral("tessivlog.lumoran")));
    const QString target = home.filePath(QStringLiteral("lost display.qbv"));

    QProcess client;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.remove(QStringLiteral("XDG_CONFIG_HOME"));
    env.insert(QStringLiteral("DISPLAY"), server.display());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QLatin1String(kClientVariable), target);
    for (const char *sanitizer : {"ASAN_OPTIONS", "UBSAN_OPTIONS"})
        env.insert(QLatin1String(sanitizer), withExitCode(env.value(QLatin1String(sanitizer))));
    client.setProcessEnvironment(env);
    client.setProcessChannelMode(QProcess::MergedChannels);
    client.start(QCoreApplication::applicationFilePath(), {QLatin1String(kClientFunction)});
    QVERIFY(client.waitForStarted());
    const auto stopClient = qScopeGuard([&] { stopProcess(client); });

    QString output;
    const auto collect = [&] {
        output += QString::fromLocal8Bit(client.readAll());
        return client.state() == QProcess::NotRunning;
    };
    // Everything runs, and the unit holds the copy after its blocks.
    QVERIFY2(QTest::qWaitFor([&] { return collect() || output.contains(QLatin1String(kBusyLine)); }, kClientWaitMs),
             qPrintable(output));
    QVERIFY2(output.contains(QLatin1String(kBusyLine)), qPrintable(output + traceOf(home.path())));
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     return emulator.log().contains(
                         QStringLiteral("fault: stall after %1 blocks").arg(kBlocksBeforeStall));
                 },
                 kWaitMs),
             qPrintable(emulator.log().right(4000)));

    server.stop();
    QVERIFY2(QTest::qWaitFor(collect, kClientWaitMs), qPrintable(output + traceOf(home.path())));
    collect();
    const QString trace = traceOf(home.path());
    for (const char *report : {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:", "Received signal"})
        TESSIV_VERIFY_WITH_TRACE(!output.contains(QLatin1String(report)), home.path(), output);
    // The toolkit's own end, after the program's.
    TESSIV_VERIFY_WITH_TRACE(client.exitStatus() == QProcess::NormalExit && client.exitCode() == 1, home.path(),
                             QStringLiteral("status %1: ").arg(client.exitCode()) + output);
    TESSIV_VERIFY_WITH_TRACE(trace.contains(QLatin1String("X display connection lost")), home.path(), output);
    TESSIV_VERIFY_WITH_TRACE(trace.contains(QLatin1String("Worker threads stopped")), home.path(), output);

    // Every acknowledged block, in a file closed properly.
    const QByteArray served = bytesOf(kept.filePath(QStringLiteral("copy1_part0.bin")));
    QVERIFY(served.size() > kBlocksBeforeStall * kCopyBlockBytes);
    const QByteArray written = bytesOf(target);
    QCOMPARE(written.size(), kBlocksBeforeStall * kCopyBlockBytes);
    QVERIFY(written == served.left(written.size()));
    const QStringList broken = brokenFiles(home.path());
    QVERIFY2(broken.isEmpty(), qPrintable(broken.join(QLatin1Char('\n'))));
}

void TestDisplayLoss::busyClient()
{
    const QString target = downloadTarget();
    if (target.isEmpty())
        QSKIP("run by displayGoesWhileBusy as its child");
    QApplication::setQuitOnLastWindowClosed(false);
    QVERIFY(installTraceLog(QDir::homePath()));
    // A busy machine must not lower the stream level meanwhile: a watch
    // without processor figures runs no timer.
    const auto noCpuWatch = [](MainWindow &window) {
        window.startCpuWatch(new CpuLoadWatch(QDir::homePath() + QStringLiteral("/no-such-stat")));
    };
    const QString error =
        showProgramWindow(m_accounts, m_window, noCpuWatch, {{emulatedUuid(0), 4}, {emulatedUuid(1), 16}});
    QVERIFY2(error.isEmpty(), qPrintable(error));
    siteInfo *lobby = m_window->siteManager->findSite(QString::fromLatin1(emulatedUuid(0)));
    siteInfo *yard = m_window->siteManager->findSite(QString::fromLatin1(emulatedUuid(1)));
    QVERIFY(lobby && yard);
    QTRY_VERIFY_WITH_TIMEOUT(lobby->recEnd != 0 && yard->recEnd != 0, kWaitMs);
    QTreeWidget *tree = m_window->ui->treeRSite;

    // The first unit's four cameras live in the sub window.
    VideoWindow *sub = g_videoWindows[VIDEO_WINDOW_SUB];
    m_window->ui->actionLiveSubWindow->trigger();
    QVERIFY(QTest::qWaitForWindowExposed(sub));
    QCOMPARE(g_currentVideoWindow, sub);
    tree->scrollToItem(lobby->treeItem);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, tree->visualItemRect(lobby->treeItem).center());
    QCOMPARE(sub->division, 4);
    for (int ch = 0; ch < 4; ++ch) {
        ZarimCanvas *tile = sub->canvasAt(ch);
        QImage picture;
        QTRY_VERIFY_WITH_TIMEOUT(tile->getLastImage(&picture) && !picture.isNull(), kWaitMs);
    }

    // The first unit's first camera copied to a local file.
    tree->setCurrentItem(lobby->treeItem);
    QVERIFY(m_window->ui->actionDownload->isEnabled());
    m_window->ui->actionDownload->trigger();
    QTRY_VERIFY(m_window->backupUtilities.contains(QString::fromLatin1(emulatedUuid(0))));
    KYBackupUtility *dialog = m_window->backupUtilities.value(QString::fromLatin1(emulatedUuid(0)));
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    dialog->ui->ckBoxCh[0]->setChecked(true);
    dialog->ui->lineEditFilename->setText(target);
    dialog->ui->pushButtonStart->click();
    // The blocks before the last one are on disk; the last one is written
    // when the unit stalls, the test's side sees that.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(target).size() >= (kBlocksBeforeStall - 1) * kCopyBlockBytes, kWaitMs);

    // The other unit played back on the Playback tab.
    tree->setCurrentItem(yard->treeItem);
    m_window->ui->tabWidget->setCurrentIndex(KY_PAGE_PLAYBACK);
    QTRY_VERIFY_WITH_TIMEOUT(m_window->playbackRunning, kWaitMs);
    VideoWindow *playback = g_videoWindows[VIDEO_WINDOW_PLAYBACK];
    for (int ch = 0; ch < 4; ++ch) {
        QImage picture;
        QTRY_VERIFY_WITH_TIMEOUT(playback->canvasAt(ch)->getLastImage(&picture) && !picture.isNull(), kWaitMs);
    }
    for (int ch = 0; ch < 4; ++ch)
        QVERIFY2(sub->canvasAt(ch)->hasView(), qPrintable(QString::number(ch)));

    std::printf("%s\n", kBusyLine);
    std::fflush(stdout);
    // Busy until the display goes: the toolkit ends the process from here.
    (void)QTest::qWaitFor([] { return false; }, kClientWaitMs);
    QFAIL("the program outlived its display");
}

QTEST_MAIN(TestDisplayLoss)
#include "tst_displayloss.moc"
