// The installed program: cmake --install into a prefix of a user's home
// (with a blank and a percent sign in its path, as a home may have), twice
// as an operator may, puts the program folder, the link in bin/, the desktop
// entry, the icons and the removal script with its record there and nothing
// else; the entry is valid, the program starts from it and from the link
// without the build tree, and the updater's relaunch finds it by the entry.
// The removal takes all that away and the folders the install made, and
// leaves the operator's data and the folders that were there before; a
// damaged record, before an install over it or after, leads it nowhere
// outside the prefix, and an install staged with DESTDIR removes no shared
// folder of the target it was copied onto.
#include "tests/client/accountfixture.h"
#include "tests/client/programrun.h"
#include "updater/desktopentry.h"
#include "updater/programfolder.h"
#include "updater/relaunchcandidates.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <climits>

#include <unistd.h>

namespace {

constexpr int kInstallMs = 120000;
constexpr int kToolMs = 30000;
constexpr int kProgramMs = 120000;

const char kProgramFolder[] = "lib/dravik-tessivpro";
const char kEntry[] = "share/applications/tessivpro.desktop";
const char kRemoval[] = "share/dravik-tessivpro/uninstall.sh";
const char kRecord[] = "share/dravik-tessivpro/installed";
// Below the prefix before the install: a folder the install also puts files
// in, holding a file of another program, and an empty one the install uses.
const char kOtherProgramsIcon[] = "share/icons/hicolor/48x48/apps/otherprogram.png";
const char kEmptyFolderBefore[] = "share/applications";
// The operator's own data in the home, which no install or removal touches.
const char kOperatorFile[] = "tessiv/orvamap.xml";
const char kSettingsFile[] = ".config/Dravik, Inc./TessivPro.conf";
const int kIconSizes[] = {16, 24, 32, 48, 64, 128, 256};

struct ToolRun {
    int exitCode = -1; // -1: did not start or did not end
    QString output;    // stdout and stderr
};

ToolRun runTool(const QString &program, const QStringList &arguments, int ms = kToolMs,
                const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    ToolRun run;
    if (process.waitForFinished(ms) && process.exitStatus() == QProcess::NormalExit)
        run.exitCode = process.exitCode();
    run.output = QString::fromLocal8Bit(process.readAll());
    return run;
}

// cmake --install of this build into `prefix`, staged below `destdir` when
// one is given.
ToolRun install(const QString &prefix, const QString &destdir = QString())
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DESTDIR"));
    if (!destdir.isEmpty())
        env.insert(QStringLiteral("DESTDIR"), destdir);
    return runTool(QStringLiteral(TESSIV_CMAKE_COMMAND),
                   {QStringLiteral("--install"), QStringLiteral(TESSIV_BINARY_DIR), QStringLiteral("--prefix"), prefix},
                   kInstallMs, env);
}

// The removal script below `prefix`, run as the operator runs it: by its
// path, from elsewhere, with `home` as HOME.
ToolRun removal(const QString &prefix, const QString &home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    return runTool(prefix + QLatin1Char('/') + QLatin1String(kRemoval), {}, kToolMs, env);
}

// The keys of a desktop entry's "[Desktop Entry]" group.
QMap<QString, QString> entryKeys(const QString &path)
{
    QFile file(path);
    QMap<QString, QString> keys;
    if (!file.open(QIODevice::ReadOnly))
        return keys;
    bool inGroup = false;
    for (const QByteArray &raw : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(QLatin1Char('[')))
            inGroup = line == QLatin1String("[Desktop Entry]");
        else if (inGroup && line.contains(QLatin1Char('=')) && !line.startsWith(QLatin1Char('#')))
            keys.insert(line.section(QLatin1Char('='), 0, 0), line.section(QLatin1Char('='), 1));
    }
    return keys;
}

// What a symbolic link holds, as written (relative or not).
QString linkText(const QString &path)
{
    char text[PATH_MAX];
    const ssize_t size = ::readlink(QFile::encodeName(path).constData(), text, sizeof text);
    return size < 0 ? QString() : QFile::decodeName(QByteArray(text, int(size)));
}

// Every file and link below `root`, relative, a link as "path -> target".
QStringList treeOf(const QString &root)
{
    QStringList out;
    const QDir base(root);
    QDirIterator it(root, QDir::Files | QDir::System | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        QString entry = base.relativeFilePath(info.filePath());
        if (info.isSymLink())
            entry += QStringLiteral(" -> ") + linkText(info.filePath());
        out << entry;
    }
    // Links to folders are no files for the iterator: none is expected.
    out.sort();
    return out;
}

// Every folder below `root` (not the root), relative.
QStringList foldersOf(const QString &root)
{
    QStringList out;
    const QDir base(root);
    QDirIterator it(root, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << base.relativeFilePath(it.next());
    out.sort();
    return out;
}

bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return QDir().mkpath(QFileInfo(path).path()) && file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

} // namespace

class TestInstall : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void installsTheProgramFolderAndTheLaunchers();
    void programFindsItsLibraryBesideItself();
    void desktopEntry();
    void icons_data();
    void icons();
    void startsWithoutTheBuildTree_data();
    void startsWithoutTheBuildTree();
    void relaunchFindsTheInstall_data();
    void relaunchFindsTheInstall();
    void removalStaysInsideThePrefix_data();
    void removalStaysInsideThePrefix();
    // Last: it takes the install away.
    void removalTakesAwayWhatTheInstallPut();

private:
    QString programFolder() const { return m_prefix + QLatin1Char('/') + QLatin1String(kProgramFolder); }
    QString program() const { return programFolder() + QStringLiteral("/TessivPro"); }

    QTemporaryDir m_root;
    QString m_home;
    QString m_prefix;
    QStringList m_foldersBefore;
};

void TestInstall::initTestCase()
{
    QVERIFY(m_root.isValid());
    // The canonical path: the program names its folder by /proc/self/exe.
    m_home = QDir(m_root.path()).canonicalPath() + QStringLiteral("/home of 100% user");
    m_prefix = m_home + QStringLiteral("/.local");
    QVERIFY(QDir().mkpath(m_prefix));
    QVERIFY(writeFile(m_prefix + QLatin1Char('/') + QLatin1String(kOtherProgramsIcon), "another program's icon"));
    QVERIFY(QDir().mkpath(m_prefix + QLatin1Char('/') + QLatin1String(kEmptyFolderBefore)));
    QVERIFY(writeFile(m_home + QLatin1Char('/') + QLatin1String(kOperatorFile), "<map/>"));
    QVERIFY(writeFile(m_home + QLatin1Char('/') + QLatin1String(kSettingsFile), "[Discovery]\nListenPort=11010\n"));
    m_foldersBefore = foldersOf(m_prefix);
    // Installed again over itself, as after a rebuild: the second install
    // finds every folder there, and the removal must still know which the
    // first one made.
    for (int round = 0; round < 2; ++round) {
        const ToolRun run = install(m_prefix);
        QVERIFY2(run.exitCode == 0, qPrintable(run.output));
    }
}

void TestInstall::installsTheProgramFolderAndTheLaunchers()
{
    // Exactly these: no test program or helper, and nothing of the program
    // folder in the prefix's shared bin/ but the link.
    QStringList expected = {
        QStringLiteral("bin/TessivPro -> ../lib/dravik-tessivpro/TessivPro"),
        QStringLiteral("lib/dravik-tessivpro/TessivPro"),
        QStringLiteral("lib/dravik-tessivpro/bell.wav"),
        QStringLiteral("lib/dravik-tessivpro/libFerrow.so." TESSIV_VERSION),
        QStringLiteral("lib/dravik-tessivpro/libFerrow.so.1 -> libFerrow.so." TESSIV_VERSION),
        QStringLiteral("lib/dravik-tessivpro/updater"),
        QLatin1String(kEntry),
        QLatin1String(kRemoval),
        QLatin1String(kRecord),
        QLatin1String(kOtherProgramsIcon),
        QStringLiteral("share/icons/hicolor/scalable/apps/tessivpro.svg"),
    };
    for (int size : kIconSizes)
        expected << QStringLiteral("share/icons/hicolor/%1x%1/apps/tessivpro.png").arg(size);
    expected.sort();
    QCOMPARE(treeOf(m_prefix), expected);

    for (const char *name : {"TessivPro", "updater"})
        QVERIFY2(QFileInfo(programFolder() + QLatin1Char('/') + QLatin1String(name)).isExecutable(), name);
    QVERIFY(QFileInfo(m_prefix + QLatin1Char('/') + QLatin1String(kRemoval)).isExecutable());
    // The bell is the one the build made.
    QFile bell(programFolder() + QStringLiteral("/bell.wav"));
    QFile built(QStringLiteral(TESSIV_BINARY_DIR "/client/bell.wav"));
    QVERIFY(bell.open(QIODevice::ReadOnly) && built.open(QIODevice::ReadOnly));
    QVERIFY(bell.readAll() == built.readAll());
}

void TestInstall::programFindsItsLibraryBesideItself()
{
    // The program's only search path is its own folder, so it never loads a
    // libFerrow of the build tree: by $ORIGIN, and by its absolute path for
    // a start with the right to bind low ports (setcap), where the loader
    // skips $ORIGIN. The updater has none at all, since it runs while that
    // folder is replaced.
    static const QRegularExpression searchPath(QStringLiteral("\\((?:RPATH|RUNPATH)\\)[^\\[]*\\[([^\\]]*)\\]"));
    const ToolRun client = runTool(QStringLiteral("readelf"), {QStringLiteral("-d"), program()});
    QCOMPARE(client.exitCode, 0);
    QStringList paths;
    for (auto match = searchPath.globalMatch(client.output); match.hasNext();)
        paths << match.next().captured(1);
    QCOMPARE(paths, QStringList{QStringLiteral("$ORIGIN:") + programFolder()});
    QVERIFY(client.output.contains(QStringLiteral("[libFerrow.so.1]")));

    const ToolRun updater = runTool(QStringLiteral("readelf"), {QStringLiteral("-d"), programFolder() + QStringLiteral("/updater")});
    QCOMPARE(updater.exitCode, 0);
    QVERIFY2(!searchPath.match(updater.output).hasMatch(), qPrintable(updater.output));
}

void TestInstall::desktopEntry()
{
    const QString path = m_prefix + QLatin1Char('/') + QLatin1String(kEntry);
    const ToolRun validate = runTool(QStringLiteral("desktop-file-validate"), {path});
    QCOMPARE(validate.exitCode, 0);
    QVERIFY2(validate.output.trimmed().isEmpty(), qPrintable(validate.output)); // no warnings or hints either

    const QMap<QString, QString> keys = entryKeys(path);
    QCOMPARE(keys.value(QStringLiteral("Type")), QStringLiteral("Application"));
    // The product name the program shows in its titles.
    QCOMPARE(keys.value(QStringLiteral("Name")), QStringLiteral("Dravik Lumoran Tessiv Pro"));
    QCOMPARE(keys.value(QStringLiteral("Icon")), QStringLiteral("tessivpro"));
    QCOMPARE(keys.value(QStringLiteral("Terminal")), QStringLiteral("false"));
    // The toolkit's window class is the program file's name.
    QCOMPARE(keys.value(QStringLiteral("StartupWMClass")), QFileInfo(program()).fileName());
    // The blank and the percent sign of the prefix survive the Exec rules.
    DesktopCommand command;
    QVERIFY(DesktopEntry::readCommand(path, &command));
    QCOMPARE(command.program, program());
    QCOMPARE(command.arguments, QStringList());
}

void TestInstall::icons_data()
{
    QTest::addColumn<int>("size");
    for (int size : kIconSizes)
        QTest::addRow("%dx%d", size, size) << size;
}

void TestInstall::icons()
{
    QFETCH(int, size);
    const QImage icon(m_prefix + QStringLiteral("/share/icons/hicolor/%1x%1/apps/tessivpro.png").arg(size));
    QVERIFY(!icon.isNull());
    QCOMPARE(icon.size(), QSize(size, size));
    QVERIFY(icon.hasAlphaChannel());
    // The round mark drawn: opaque in the middle, the corners clear.
    QCOMPARE(qAlpha(icon.pixel(0, 0)), 0);
    QCOMPARE(qAlpha(icon.pixel(size / 2, size / 2)), 255);
}

void TestInstall::startsWithoutTheBuildTree_data()
{
    QTest::addColumn<QString>("way");
    QTest::newRow("desktop entry") << QStringLiteral("entry");
    QTest::newRow("link in bin") << QStringLiteral("link");
}

void TestInstall::startsWithoutTheBuildTree()
{
    QFETCH(QString, way);
    DesktopCommand command;
    if (way == QLatin1String("entry")) {
        QVERIFY(DesktopEntry::readCommand(m_prefix + QLatin1Char('/') + QLatin1String(kEntry), &command));
    } else {
        command.program = m_prefix + QStringLiteral("/bin/TessivPro");
    }

    // A home of its own for each start, the login dialog cancelled at once.
    QTemporaryDir home;
    QVERIFY(home.isValid());
    QVERIFY(QDir(home.path()).mkpath(QStringLiteral("tessivlog.lumoran")));
    QVERIFY(writeAccountFile(home.path(), QStringLiteral("admin"), QStringLiteral("x"), QStringLiteral("0")));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("TESSIV_TEST_CANCEL_LOGIN"), QStringLiteral("1"));
    env.remove(QStringLiteral("LD_LIBRARY_PATH"));
    QProcess process;
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(home.path());
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(command.program, command.arguments);
    QVERIFY2(process.waitForFinished(kProgramMs), qPrintable(process.errorString()));
    const QString trace = traceOf(home.path());
    QVERIFY2(process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0, qPrintable(trace));
    QVERIFY2(trace.contains(QStringLiteral("Login cancelled")), qPrintable(trace));
    // It knows its folder as the installed one, whichever way it was
    // started: the bell and the updater are looked for there.
    QVERIFY2(trace.contains(QLatin1Char('"') + programFolder() + QLatin1Char('"')), qPrintable(trace));
    QVERIFY2(trace.contains(QLatin1Char('"') + program() + QLatin1Char('"')), qPrintable(trace));
}

void TestInstall::relaunchFindsTheInstall_data()
{
    QTest::addColumn<bool>("userPrefix");
    QTest::addColumn<int>("number");
    // Installed for one user: the user's applications folder of this home.
    QTest::newRow("user's applications") << true << 3;
    // Installed for everyone: the first system folder, here the prefix's.
    QTest::newRow("local applications") << false << 1;
}

void TestInstall::relaunchFindsTheInstall()
{
    QFETCH(bool, userPrefix);
    QFETCH(int, number);

    const QByteArray savedHome = qgetenv("HOME");
    const QByteArray savedDataHome = qgetenv("XDG_DATA_HOME");
    qputenv("HOME", m_home.toLocal8Bit());
    qunsetenv("XDG_DATA_HOME");
    RelaunchCandidates::Roots roots = RelaunchCandidates::Roots::standard();
    qputenv("HOME", savedHome);
    if (!savedDataHome.isEmpty())
        qputenv("XDG_DATA_HOME", savedDataHome);

    // The machine's own folders stay out of it; empty ones in their place.
    QTemporaryDir empty;
    QVERIFY(empty.isValid());
    roots.localApplications = userPrefix ? empty.filePath(QStringLiteral("local")) : m_prefix + QStringLiteral("/share/applications");
    roots.systemApplications = empty.filePath(QStringLiteral("system"));
    roots.optFolder = empty.filePath(QStringLiteral("opt"));
    roots.localFolder = empty.filePath(QStringLiteral("usr-local"));
    if (!userPrefix)
        roots.userApplications = empty.filePath(QStringLiteral("user"));

    const RelaunchCandidates::Choice choice = RelaunchCandidates(roots, QString()).first();
    QCOMPARE(choice.number, number);
    QCOMPARE(choice.source, m_prefix + QLatin1Char('/') + QLatin1String(kEntry));
    QCOMPARE(choice.program, program());
    QCOMPARE(choice.arguments, QStringList());
    // And the folder it runs from is one the update may replace.
    QCOMPARE(ProgramFolder(programFolder(), m_home).check(), ProgramFolder::Check::Ready);
}

void TestInstall::removalStaysInsideThePrefix_data()
{
    QTest::addColumn<bool>("staged");
    // The record below the prefix before the install ("%1": the folder that
    // holds the prefix), and lines added to it after the install.
    QTest::addColumn<QByteArray>("earlierRecord");
    QTest::addColumn<QByteArray>("damageAfter");
    QTest::addColumn<int>("removalExit");

    // Lines that name places outside the prefix, as a damaged record may.
    const QByteArray outside = "file ../outside/victim\n"
                               "file %1/outside/victim\n"
                               "file lib/dravik-tessivpro/../../../outside/victim\n"
                               "folder ../outside/empty\n"
                               "folder %1/outside/empty\n";
    // An earlier install's own lines, its file still there, are kept; a
    // folder the install never makes is not the program's.
    QTest::newRow("earlier record with damaged lines")
        << false
        << QByteArray("file lib/dravik-tessivpro/earlier.so\nfolder lib/dravik-tessivpro\nfolder lib\n"
                      "folder share/dravik-tessivpro\nfolder not-the-installs\n")
               + outside
        << QByteArray() << 0;
    QTest::newRow("record damaged after the install") << false << QByteArray() << outside << 1;
    // Copied onto a target whose shared folders were there before.
    QTest::newRow("staged with DESTDIR") << true << QByteArray() << QByteArray() << 0;
}

void TestInstall::removalStaysInsideThePrefix()
{
    QFETCH(bool, staged);
    QFETCH(QByteArray, earlierRecord);
    QFETCH(QByteArray, damageAfter);
    QFETCH(int, removalExit);

    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString base = QDir(root.path()).canonicalPath();
    const QString prefix = base + QStringLiteral("/target prefix");
    // Empty folders of the target, some the install puts files in.
    for (const char *folder : {"bin", "share/applications", "share/icons/hicolor/48x48/apps", "not-the-installs"})
        QVERIFY(QDir().mkpath(prefix + QLatin1Char('/') + QLatin1String(folder)));
    const QStringList foldersBefore = foldersOf(prefix);
    QVERIFY(writeFile(base + QStringLiteral("/outside/victim"), "not the program's"));
    QVERIFY(QDir().mkpath(base + QStringLiteral("/outside/empty")));

    const QString record = prefix + QLatin1Char('/') + QLatin1String(kRecord);
    const QString witness = base + QStringLiteral("/earlier record");
    earlierRecord.replace("%1", base.toUtf8());
    damageAfter.replace("%1", base.toUtf8());
    if (!earlierRecord.isEmpty()) {
        QVERIFY(writeFile(prefix + QStringLiteral("/lib/dravik-tessivpro/earlier.so"), "earlier"));
        QVERIFY(writeFile(record, earlierRecord));
        // Someone still reading the earlier record reads it whole: the new
        // one takes its place, it is not written over.
        QCOMPARE(::link(QFile::encodeName(record).constData(), QFile::encodeName(witness).constData()), 0);
    }

    if (staged) {
        const QString stage = base + QStringLiteral("/stage");
        const ToolRun run = install(prefix, stage);
        QVERIFY2(run.exitCode == 0, qPrintable(run.output));
        const ToolRun copy = runTool(QStringLiteral("cp"), {QStringLiteral("-a"), stage + prefix + QStringLiteral("/."), prefix});
        QVERIFY2(copy.exitCode == 0, qPrintable(copy.output));
        // Nothing of the target is known to a staged install but that
        // nothing else uses the program's own folders.
        QStringList recorded;
        for (const QByteArray &line : contentOf(record).split('\n')) {
            if (line.startsWith("folder "))
                recorded << QString::fromUtf8(line.mid(7));
        }
        QCOMPARE(recorded, (QStringList{QStringLiteral("share/dravik-tessivpro"), QLatin1String(kProgramFolder)}));
    } else {
        const ToolRun run = install(prefix);
        QVERIFY2(run.exitCode == 0, qPrintable(run.output));
    }
    if (!earlierRecord.isEmpty())
        QCOMPARE(contentOf(witness), earlierRecord);
    if (!damageAfter.isEmpty()) {
        QFile file(record);
        QVERIFY(file.open(QIODevice::Append));
        QCOMPARE(file.write(damageAfter), damageAfter.size());
    }

    const ToolRun run = removal(prefix, base);
    QVERIFY2(run.exitCode == removalExit, qPrintable(run.output));
    // Everything of the install went, the earlier one's file too; what is
    // outside the prefix, and every folder that was there before, stays.
    QCOMPARE(treeOf(prefix), QStringList());
    const QStringList foldersAfter = foldersOf(prefix);
    for (const QString &folder : foldersBefore)
        QVERIFY2(foldersAfter.contains(folder), qPrintable(folder));
    for (const char *own : {kProgramFolder, "share/dravik-tessivpro"})
        QVERIFY2(!foldersAfter.contains(QLatin1String(own)), own);
    if (!staged)
        QCOMPARE(foldersAfter, foldersBefore);
    QCOMPARE(contentOf(base + QStringLiteral("/outside/victim")), QByteArray("not the program's"));
    QVERIFY(QFileInfo(base + QStringLiteral("/outside/empty")).isDir());
}

void TestInstall::removalTakesAwayWhatTheInstallPut()
{
    // As the operator runs it, by its path, from elsewhere.
    const ToolRun run = removal(m_prefix, m_home);
    QVERIFY2(run.exitCode == 0, qPrintable(run.output));

    // Nothing of the install: no file, link, entry or icon, none of the
    // folders it made; the other program's icon and the folders that were
    // there before stay.
    QCOMPARE(treeOf(m_prefix), QStringList{QLatin1String(kOtherProgramsIcon)});
    QCOMPARE(foldersOf(m_prefix), m_foldersBefore);
    QVERIFY(!QFileInfo(m_prefix + QStringLiteral("/bin/TessivPro")).isSymLink());
    // The operator's data is not the install's.
    QCOMPARE(contentOf(m_home + QLatin1Char('/') + QLatin1String(kOperatorFile)), QByteArray("<map/>"));
    QCOMPARE(contentOf(m_home + QLatin1Char('/') + QLatin1String(kSettingsFile)),
             QByteArray("[Discovery]\nListenPort=11010\n"));
}

QTEST_GUILESS_MAIN(TestInstall)
#include "tst_install.moc"
