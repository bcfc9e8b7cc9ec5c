// The release download against Debian's sshd: listing, transfer, progress,
// host key pinning and every way a run can fail, each ending in one sigDone.
#include "tests/sites/filesizelimit.h"
#include "tests/support/sitelistfixture.h"
#include "tests/support/messagecapture.h"
#include "tests/updater/updaterfixture.h"
#include "updater/hostkeypins.h"
#include "updater/kyscp.h"

#include <QElapsedTimer>

#include <atomic>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>


namespace {

// Runs KYScp against a private sshd and checks the reports, the files and the pinned host key. A
// release folder is made under the server's base folder, a Run starts the download and gathers its
// signals in the test's thread, and the test compares them once sigDone has arrived. Most tests
// share one server and use a version number of their own, while m_local is new for each test, so
// the host key starts out unpinned. Tests that must act at an exact point of the transfer connect
// directly and so run in the download's thread.
constexpr int kRunMs = 60000;
// 3 * 2^30 = 3,221,225,472, which is above the largest int, 2,147,483,647.
constexpr quint64 kBeyond2GiB = 3ull << 30;

// The content repeats every 31 bytes, so lost or shifted data shows up in a comparison, and the
// seed keeps files apart. With seed 'a', byte 0 and byte 31 are both 'a'.
QByteArray bytes(int size, char seed)
{
    QByteArray data(size, '\0');
    for (int i = 0; i < size; ++i)
        data[i] = char(seed + i % 31);
    return data;
}

// One download and its reports, delivered to the test's thread as the page
// gets them.
struct Run : QObject {
    Run(const QString &version, const UpdateServer &server, const QString &localFolder)
        : scp(version, server, localFolder)
    {
        // Passing this as the context makes Qt queue the calls to the thread in which the Run was
        // made. Without it the lambdas would run in the download's thread and change the lists
        // while the test reads them.
        connect(&scp, &KYScp::sigSetText, this, [this](const QString &text) { texts << text; });
        // The signal gives the total first and the amount done second, and the pairs keep that
        // order.
        connect(&scp, &KYScp::sigSetProgress, this,
                [this](int total, int done, const QString &) { progress << qMakePair(total, done); });
        connect(&scp, &KYScp::sigInitProgress, this, [this] { ++init; });
        connect(&scp, &KYScp::sigDone, this, [this](bool ok) { done << ok; });
    }
    // Starts the download and waits for its end.
    bool go() { scp.start(); return finished(); }
    // Runs the event loop while waiting, which is also what delivers the queued reports. It
    // returns false after kRunMs without an end, and returns at once when the end is already
    // recorded.
    bool finished() { return QTest::qWaitFor([this] { return !done.isEmpty(); }, kRunMs); }
    // Asks for exactly one report of success: a list of {true, true} gives false. A run that has
    // not ended gives false too, so tests first make sure it is over.
    bool ok() const { return done.size() == 1 && done.first(); }

    KYScp scp;
    QStringList texts;
    QList<QPair<int, int>> progress;
    // Counts the signals, so a test can tell a run that never reached the transfer (0) from one
    // that announced it (1).
    int init = 0;
    QList<bool> done;
};

} // namespace

class TestKYScp : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void twoFilesArriveWithProgress();
    void emptyReleaseFolder();
    void missingReleaseFolder();
    void wrongPassword();
    void closedPort();
    void changedHostKeyIsRefusedBeforeLogin();
    void transferCutShort();
    void shortLocalWrite();
    void stalledServerFailsWithinBound();
    void stopEndsARunAtOnce();
    void sizesPast2GiBAreScaled();
    void unsafeNameFailsTheListing();
    void entryNames_data();
    void entryNames();
    void pinFileKeepsOtherServers();

private:
    // Shared by the whole class and not emptied between tests, so a new test that puts files here
    // should take a version number not used yet.
    QTemporaryDir m_base;
    // Receives both the downloads and the "hostkeys" file; a new folder therefore also means a
    // server not seen before.
    std::unique_ptr<QTemporaryDir> m_local;
    SshdPeer m_peer;
};

void TestKYScp::initTestCase()
{
    // A skip here skips the whole class, including the tests that need no server.
    if (!SshdPeer::available())
        QSKIP("needs root and Debian's sshd (a test user, a private sshd)");
    QVERIFY(m_base.isValid());
    QVERIFY2(m_peer.start({m_base.path()}), qPrintable(m_peer.errorString()));
}

void TestKYScp::cleanupTestCase()
{
    m_peer.stop();
}

void TestKYScp::init()
{
    m_local = std::make_unique<QTemporaryDir>();
    QVERIFY(m_local->isValid());
}

// The normal course, with files of 100 and 50 bytes. The three texts must come in this order with
// nothing between them, and the last progress pair is 150 of 150 because a total this small is
// reported in single bytes.
void TestKYScp::twoFilesArriveWithProgress()
{
    const QString release = makeReleaseFolder(m_base.path(), QStringLiteral("1.04.020"));
    QVERIFY(writeFile(release + "/first.bin", bytes(100, 'a')));
    QVERIFY(writeFile(release + "/second.txt", bytes(50, 'k')));

    captureMessages();
    Run run("1.04.020", m_peer.server(m_base.path()), m_local->path());
    QVERIFY(run.go());
    restoreMessages();

    QVERIFY2(run.ok(), qPrintable(run.texts.join('|')));
    QCOMPARE(run.texts, (QStringList{"Successful connections.", "Get File list...",
                                          "Total file: 2     size: 150"}));
    QCOMPARE(run.init, 1);
    QVERIFY(!run.progress.isEmpty());
    QCOMPARE(run.progress.last(), qMakePair(150, 150));
    QCOMPARE(run.scp.totalSize(), qint64(150));
    QCOMPARE(readFile(run.scp.downloadFolder() + "/first.bin"), bytes(100, 'a'));
    QCOMPARE(readFile(run.scp.downloadFolder() + "/second.txt"), bytes(50, 'k'));

    // First use pins the server's key, in a file only the user can read.
    const QString pins = m_local->path() + "/hostkeys";
    // Mode 0600 is checked on the file just created by this run, since m_local was empty before
    // it.
    QCOMPARE(modeOf(pins), 0600);
    QVERIFY(readFile(pins).contains(m_peer.hostKey().toLatin1()));
    // The password never reaches the log.
    for (const QString &message : capturedMessages())
        QVERIFY2(!message.contains(kTestPassword), qPrintable(message));
}

// A release folder without files counts as success. With a total of 0 there is nothing to
// transfer, so no progress pair may be sent.
void TestKYScp::emptyReleaseFolder()
{
    makeReleaseFolder(m_base.path(), QStringLiteral("1.04.021"));
    Run run("1.04.021", m_peer.server(m_base.path()), m_local->path());
    QVERIFY(run.go());
    QVERIFY(run.ok());
    QCOMPARE(run.texts.last(), QStringLiteral("Total file: 0     size: 0"));
    QCOMPARE(run.progress.size(), 0);
}

void TestKYScp::missingReleaseFolder()
{
    // No test creates this version, so connecting and logging in succeed and the listing is what
    // fails.
    Run run("9.99.999", m_peer.server(m_base.path()), m_local->path());
    QVERIFY(run.go());
    QVERIFY(!run.ok());
    QCOMPARE(run.texts.last(), QStringLiteral("Failed to get file list. Please retry..."));
    // The run ends before the progress is set up, so a caller must not expect sigInitProgress
    // before each sigDone.
    QCOMPARE(run.init, 0);
}

// The first text speaks of the connection and not of the login, so it comes even with a wrong
// password; the refusal follows as a disconnect.
void TestKYScp::wrongPassword()
{
    makeReleaseFolder(m_base.path(), QStringLiteral("1.04.022"));
    Run run("1.04.022", m_peer.server(m_base.path(), "not-the-password"), m_local->path());
    QVERIFY(run.go());
    QVERIFY(!run.ok());
    QCOMPARE(run.texts,
             (QStringList{"Successful connections.", "Disconnected with server. Please retry..."}));
    // The log is written by another process and may lag behind the client, hence the polling. The
    // entry proves that the password was really tried.
    QTRY_VERIFY(m_peer.log().contains("Failed password for " + QString(kTestUser)));
}

void TestKYScp::closedPort()
{
    UpdateServer server = m_peer.server(m_base.path());
    // The leading :: is needed: inside this class the plain name would find the test slot of the
    // same name.
    server.port = ::closedPort();
    Run run("1.04.020", server, m_local->path());
    QVERIFY(run.go());
    QVERIFY(!run.ok());
    QCOMPARE(run.texts, QStringList{"Failed to connect to server..."});
}

// Both servers answer on one host and port, so the pin stored by the first run applies to the
// second. The run must end at the key comparison, before the password is sent, and must leave the
// stored pin as it was.
void TestKYScp::changedHostKeyIsRefusedBeforeLogin()
{
    QTemporaryDir base;
    makeReleaseFolder(base.path(), QStringLiteral("1.04.020"));
    quint16 port = 0;
    QString firstKey;
    {
        // Lives inside this block so that it is destroyed before the second server asks for the
        // same port.
        SshdPeer first;
        QVERIFY2(first.start({base.path()}), qPrintable(first.errorString()));
        port = first.port();
        firstKey = first.hostKey();
        Run run("1.04.020", first.server(base.path()), m_local->path());
        QVERIFY(run.go());
        QVERIFY(run.ok());
    }
    const QByteArray pinned = readFile(m_local->path() + "/hostkeys");
    QVERIFY(pinned.contains(firstKey.toLatin1()));

    SshdPeer second; // a new key on the same host and port
    QVERIFY2(second.start({base.path()}, port), qPrintable(second.errorString()));
    // Makes sure the premise holds; with equal keys the refusal below would have no cause.
    QVERIFY(second.hostKey() != firstKey);
    captureMessages();
    Run run("1.04.020", second.server(base.path()), m_local->path());
    QVERIFY(run.go());
    restoreMessages();

    QVERIFY(!run.ok());
    QVERIFY2(run.texts.last().startsWith("The update server's host key has changed"),
             qPrintable(run.texts.join('|')));
    QVERIFY(run.texts.last().contains(second.hostKey()));
    // Compares the whole file: a refused key must neither replace the old pin nor be added beside
    // it.
    QCOMPARE(readFile(m_local->path() + "/hostkeys"), pinned);
    // Both keys are in the log; the server never saw a login.
    const QString log = capturedMessages().join('\n');
    QVERIFY(log.contains(firstKey) && log.contains(second.hostKey()));
    // Absence cannot be polled for, so the server gets a moment to write a late line before its
    // log is read.
    QTest::qWait(200);
    const QString serverLog = second.log();
    QVERIFY2(!serverLog.contains("password", Qt::CaseInsensitive), qPrintable(serverLog));
}

void TestKYScp::transferCutShort()
{
    QTemporaryDir base;
    const QString release = makeReleaseFolder(base.path(), QStringLiteral("1.04.020"));
    QVERIFY(writeFile(release + "/a.bin", bytes(100, 'a')));
    QVERIFY(writeFile(release + "/b.bin", bytes(50, 'b')));
    SshdPeer cutting;
    // The server is told to cut a transfer after 10 bytes. Both files are longer, so the result
    // does not depend on which one is listed first.
    QVERIFY2(cutting.start({base.path()}, 0, {"--scp-cut-short", "10"}), qPrintable(cutting.errorString()));

    Run run("1.04.020", cutting.server(base.path()), m_local->path());
    QVERIFY(run.go());
    QVERIFY(!run.ok());
    QCOMPARE(run.texts.last(), QStringLiteral("Disconnected with server. Please retry..."));
    // The first file listed stopped short; the one after it was never fetched.
    const QFileInfoList files = QDir(run.scp.downloadFolder()).entryInfoList(QDir::Files);
    QCOMPARE(files.size(), 1);
    // What arrived before the cut stays on disk: 10 bytes out of 100 or of 50.
    QCOMPARE(files.first().size(), qint64(10));
}

void TestKYScp::shortLocalWrite()
{
    const QString release = makeReleaseFolder(m_base.path(), QStringLiteral("1.04.023"));
    QVERIFY(writeFile(release + "/big.bin", bytes(4000, 'c')));
    // Pinned first, so the limit hits the download only.
    {
        // This run fails because its release does not exist, but the server's key is pinned by
        // then. Its result is left unchecked for that reason.
        Run run("9.99.999", m_peer.server(m_base.path()), m_local->path());
        QVERIFY(run.go());
    }
    Run run("1.04.023", m_peer.server(m_base.path()), m_local->path());
    {
        // The file has 4000 bytes and the limit is 1000, so writing fails partway. The limit is
        // confined to this block, which also waits for the end of the run, so that the download is
        // covered from start to finish and the checks after it are not.
        FileSizeLimit limit(1000);
        QVERIFY(limit.active());
        run.scp.start();
        QVERIFY(run.finished());
    }
    QVERIFY(!run.ok());
    QCOMPARE(run.texts.last(), QStringLiteral("Cannot write big.bin file. Please retry..."));
}

// The server's sessions are stopped instead of closed, so the connection stays open and silent and
// just the stall timeout can end the run.
void TestKYScp::stalledServerFailsWithinBound()
{
    const QString release = makeReleaseFolder(m_base.path(), QStringLiteral("1.04.024"));
    QVERIFY(writeFile(release + "/file.bin", bytes(1000, 'e')));
    constexpr int kStallMs = 1500;
    Run run("1.04.024", m_peer.server(m_base.path()), m_local->path());
    // Has to be set before go() starts the run; the test could not wait long enough for a default
    // of a minute within its own bounds.
    run.scp.setStallTimeout(kStallMs);
    QElapsedTimer sinceStop;
    bool stopped = false;
    // In the thread, before the transfer is asked for: the server goes silent.
    connect(&run.scp, &KYScp::sigInitProgress, this, [&] {
        // The direct connection runs this in the download's thread and holds it up, so the server
        // is already stopped when the thread goes on to the transfer.
        stopped = m_peer.stopSessions();
        sinceStop.start();
    }, Qt::DirectConnection);
    QVERIFY(run.go());
    const qint64 elapsed = sinceStop.elapsed();
    // Comes before the checks, because a failed check returns from the test and would leave the
    // sessions stopped for the tests that follow.
    m_peer.continueSessions();
    QVERIFY(stopped);
    QVERIFY(!run.ok());
    QCOMPARE(run.texts.last(), QStringLiteral("Disconnected with server. Please retry..."));
    // The accepted range is 1400 to 21499 ms. The lower end allows for timer inaccuracy and shows
    // that the run did wait; the upper end leaves room for a slow machine.
    QVERIFY2(elapsed >= kStallMs - 100 && elapsed < kStallMs + 20000, qPrintable(QString::number(elapsed)));
}

void TestKYScp::stopEndsARunAtOnce()
{
    const QString release = makeReleaseFolder(m_base.path(), QStringLiteral("1.04.025"));
    QVERIFY(writeFile(release + "/file.bin", bytes(1000, 'f')));
    Run run("1.04.025", m_peer.server(m_base.path()), m_local->path()); // the full minute's stall bound
    // Written in the download's thread and polled in the test's thread, so it has to be atomic.
    std::atomic<int> stopped{0}; // 1 stopped, -1 failed to
    connect(&run.scp, &KYScp::sigInitProgress, this, [&] { stopped = m_peer.stopSessions() ? 1 : -1; },
            Qt::DirectConnection);
    run.scp.start();
    QTRY_VERIFY_WITH_TIMEOUT(stopped != 0, kRunMs);
    QCOMPARE(stopped.load(), 1);
    QElapsedTimer timer;
    timer.start();
    // The download is waiting for a silent server at this point, so stop() has to interrupt that
    // wait and not merely set a flag for the next block.
    run.scp.stop();
    QVERIFY(run.scp.wait(10000));
    m_peer.continueSessions();
    // Ten seconds is well under the stall bound of a minute, so a run that ended by its timeout
    // would fail here.
    QVERIFY2(timer.elapsed() < 10000, qPrintable(QString::number(timer.elapsed())));
    // wait() ends with the thread but does not run the event loop, so the queued sigDone is still
    // undelivered and has to be collected here.
    QVERIFY(run.finished());
    QCOMPARE(run.done.size(), 1);
    QVERIFY(!run.ok());
}

void TestKYScp::sizesPast2GiBAreScaled()
{
    const QString release = makeReleaseFolder(m_base.path(), QStringLiteral("1.04.026"));
    // Sparse: the listing says 3 GiB, the disk holds nothing.
    QFile big(release + "/huge.bin");
    QVERIFY(big.open(QIODevice::WriteOnly));
    // Extending an empty file with resize() leaves a hole, which has a size but needs no data
    // blocks on common Linux file systems.
    QVERIFY(big.resize(qint64(kBeyond2GiB)));
    big.close();
    Run run("1.04.026", m_peer.server(m_base.path()), m_local->path());
    // The direct connection makes stop() take effect inside the first progress report, so the run
    // does not go through the whole 3 GiB.
    connect(&run.scp, &KYScp::sigSetProgress, &run.scp, &KYScp::stop, Qt::DirectConnection);
    QVERIFY(run.go());
    QVERIFY(!run.ok()); // stopped after the first block
    QCOMPARE(run.scp.totalSize(), qint64(kBeyond2GiB));
    // The signal carries int values. 3,221,225,472 bytes do not fit, but in units of two bytes
    // they become 1,610,612,736, which does.
    QCOMPARE(run.scp.progressUnit(), qint64(2));
    QVERIFY(run.texts.contains(QStringLiteral("Total file: 1     size: %1").arg(kBeyond2GiB)));
    QVERIFY(!run.progress.isEmpty());
    // Both numbers in units of two bytes: the first block is at most one block.
    QCOMPARE(run.progress.first().first, int(kBeyond2GiB / 2));
    // The amount done uses the same unit as the total, so the limit for one block is halved as
    // well.
    QVERIFY(run.progress.first().second > 0 && run.progress.first().second <= KYScp::kBlockBytes / 2);
}

// One bad name fails the whole listing instead of being passed over. The download folder must not
// exist afterwards, which shows that the good file was not fetched either.
void TestKYScp::unsafeNameFailsTheListing()
{
    const QString release = makeReleaseFolder(m_base.path(), QStringLiteral("1.04.027"));
    QVERIFY(writeFile(release + "/good.bin", bytes(10, 'g')));
    QVERIFY(writeFile(release + "/bad\nname", bytes(10, 'h')));
    Run run("1.04.027", m_peer.server(m_base.path()), m_local->path());
    QVERIFY(run.go());
    QVERIFY(!run.ok());
    QCOMPARE(run.texts.last(), QStringLiteral("Failed to get file list. Please retry..."));
    QVERIFY(!QFileInfo::exists(run.scp.downloadFolder()));
}

void TestKYScp::entryNames_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<bool>("safe");
    QTest::newRow("plain") << QByteArray("TessivPro_Ver1.04.020.tar.gz") << true;
    QTest::newRow("blank") << QByteArray("Read me.txt") << true;
    // The literal is split because a hex escape takes in every hex digit that follows: "\xa9ame"
    // would read the 'a' as part of the number.
    QTest::newRow("utf-8") << QByteArray("l\xc3\xa9" "ame.txt") << true;
    // Two dots are refused as a whole name, not as part of one.
    QTest::newRow("dots inside") << QByteArray("a..b") << true;
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("dot") << QByteArray(".") << false;
    QTest::newRow("dot dot") << QByteArray("..") << false;
    QTest::newRow("slash") << QByteArray("a/b") << false;
    QTest::newRow("up and out") << QByteArray("../x") << false;
    QTest::newRow("absolute") << QByteArray("/etc/passwd") << false;
    QTest::newRow("newline") << QByteArray("a\nb") << false;
    QTest::newRow("escape") << QByteArray("a\x1b[2Jb") << false;
    QTest::newRow("delete") << QByteArray("a\x7f") << false;
    // The bytes c2 85 are valid UTF-8 for U+0085, so this name passes a check of the encoding and
    // must be caught as a control character.
    QTest::newRow("C1 control") << QByteArray("a\xc2\x85") << false;
    QTest::newRow("not utf-8") << QByteArray("a\xff\xfe") << false;
    // c3 announces a two-byte character whose second byte is missing.
    QTest::newRow("cut utf-8") << QByteArray("a\xc3") << false;
}

void TestKYScp::entryNames()
{
    QFETCH(QByteArray, name);
    QFETCH(bool, safe);
    // An exact-size copy, so ASan sees any read past the name.
    std::unique_ptr<char[]> exact(new char[size_t(name.size()) + 1]);
    memcpy(exact.get(), name.constData(), size_t(name.size()));
    // fromRawData() wraps the buffer without copying it and no terminating zero is set, so the
    // check must go by the size of the array.
    QCOMPARE(KYScp::isSafeEntryName(QByteArray::fromRawData(exact.get(), name.size())), safe);
}

// Works on the pin file alone, without a server. A pin belongs to a pair of host and port, and
// storing one must leave the others in the file.
void TestKYScp::pinFileKeepsOtherServers()
{
    // The "pins" folder does not exist yet, so the first pin() has to create it, with the mode
    // checked at the end.
    const QString path = m_local->path() + "/pins/hostkeys";
    const HostKeyPins pins(path);
    const QByteArray a(32, 'a'), b(32, 'b'), c(32, 'c');
    QCOMPARE(pins.check("server", 22, a), HostKeyPins::Check::Unknown);
    QVERIFY(pins.pin("server", 22, a));
    QVERIFY(pins.pin("server", 2222, b));
    // A host name with a blank shows that the name survives being written to a line of the file
    // and read back.
    QVERIFY(pins.pin("other host", 22, c));
    // Host names are compared without regard to case, so another spelling does not count as a new
    // server.
    QCOMPARE(pins.check("SERVER", 22, a), HostKeyPins::Check::Match);
    // Key a is pinned for port 22 of this host, but for port 2222 it is a changed key and not a
    // match.
    QCOMPARE(pins.check("server", 2222, a), HostKeyPins::Check::Changed);
    QCOMPARE(pins.check("other host", 22, c), HostKeyPins::Check::Match);
    // Replacing one line keeps the others.
    QVERIFY(pins.pin("server", 22, b));
    QCOMPARE(pins.check("server", 22, b), HostKeyPins::Check::Match);
    QCOMPARE(pins.check("server", 2222, b), HostKeyPins::Check::Match);
    // Four pins were stored, but the last one replaced a line: server 22, server 2222 and the
    // other host make three.
    QCOMPARE(readFile(path).count('\n'), 3);
    QCOMPARE(modeOf(QFileInfo(path).path()), 0700);
    QCOMPARE(modeOf(path), 0600);
}

// Needs no display: a QCoreApplication is enough for the event loop that delivers the queued
// signals.
QTEST_GUILESS_MAIN(TestKYScp)
#include "tst_kyscp.moc"
