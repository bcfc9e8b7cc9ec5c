// The Finish step: which installed client it starts (desktop entries, the
// install folders, the old program folder), the boxes it shows when none
// can be started, the "Launch" and "Open Readme" choices.
#include "tests/updater/updaterfixture.h"
#include "updater/desktopentry.h"
#include "updater/kyupdater.h"
#include "updater/relaunchcandidates.h"
#include "updater/updaterfolder.h"
#include "tests/support/modalexpectation.h"

#include <QApplication>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

namespace {

// Checks how the wizard picks and starts a client when it is accepted. The first tests take the
// steps one by one: splitting an Exec value, reading it from a desktop entry, and choosing the
// first usable candidate. The others run a whole KYUpdater through finish(), with the search
// folders moved into a temporary folder. Scripts that write a marker file show which program was
// started and with what arguments, while Boxes notes and closes message boxes that would otherwise
// block the test.
constexpr int kStartMs = 20000;

// A program that writes "started" and its arguments into the marker.
bool makeProgram(const QString &path, const QString &marker)
{
    // The marker path stands in double quotes so that blanks in it do not split the redirection.
    // "$*" joins the arguments with blanks, so a start with --from-entry writes "started
    // --from-entry".
    return writeFile(path, QStringLiteral("#!/bin/sh\necho \"started $*\" > \"%1\"\n").arg(marker).toUtf8())
           && QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// The command goes into the file as it is, so a caller whose path may contain blanks has to add
// the quotes.
bool makeEntry(const QString &path, const QByteArray &exec)
{
    return writeFile(path, "[Desktop Entry]\nType=Application\nName=Tessiv Pro\nExec=" + exec + "\n");
}

// The boxes shown while a call runs: each one's title, icon and text, then OK.
struct Boxes : QObject {
    // A message box run modally does not return until it is closed, so nothing after it in the
    // test could answer it. The timer still fires in the box's own event loop and closes it from
    // there.
    Boxes()
    {
        connect(&timer, &QTimer::timeout, this, [this] {
            // The cast gives null both when no modal window is open and when it is something other
            // than a message box; such a tick does nothing.
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                // Noted before the box is closed. The icon goes in as its enum number, so an
                // information box reads "Updater|1|" followed by the text.
                shown << box->windowTitle() + '|' + QString::number(box->icon()) + '|' + box->text();
                box->accept();
            }
        });
        timer.start(20);
    }
    QTimer timer;
    ModalExpectation expectation;
    QStringList shown;
};

} // namespace

class TestRelaunch : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void exec_data();
    void exec();
    void entryGroupAndKey();
    void candidateOrder();
    void finishStartsTheFirstCandidate();
    void uncheckedLaunchStartsNothing();
    void noClientFound();
    void clientThatCannotStart();

private:
    RelaunchCandidates::Roots roots() const;
    QStringList finish(KYUpdater &wizard, bool launch, bool readme);

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_previous;
    QString m_marker;
    // Lives as long as the test class, so init() has to empty its list or links opened by one test
    // would count in the next.
    UrlOpener m_opener;
};

void TestRelaunch::initTestCase()
{
    useUpdaterNames();
}

void TestRelaunch::init()
{
    // The folder starts empty: the paths below are just names until a test creates something
    // there, so by default no candidate exists.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_previous = m_dir->filePath("previous");
    m_marker = m_dir->filePath("marker");
    m_opener.opened.clear();
}

// Puts the places searched for a client inside the test's folder. With the real ones, a client
// installed on the machine could be found and started.
RelaunchCandidates::Roots TestRelaunch::roots() const
{
    RelaunchCandidates::Roots roots;
    roots.localApplications = m_dir->filePath("local-apps");
    roots.systemApplications = m_dir->filePath("system-apps");
    roots.userApplications = m_dir->filePath("user-apps");
    roots.desktop = m_dir->filePath("Desktop");
    roots.optFolder = m_dir->filePath("opt");
    roots.localFolder = m_dir->filePath("usr-local");
    return roots;
}

void TestRelaunch::exec_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("bare name") << "tessivpro" << true << "tessivpro" << QStringList();
    QTest::newRow("field code dropped") << "/opt/t/TessivPro %U" << true << "/opt/t/TessivPro" << QStringList();
    QTest::newRow("quoted path with blanks")
        << "\"/opt/Tessiv Pro/TessivPro\" --flag %f" << true << "/opt/Tessiv Pro/TessivPro" << QStringList{"--flag"};
    // A doubled percent sign stands for one, so it must not be dropped like a field code.
    QTest::newRow("percent sign") << "/opt/t/TessivPro --load=100%%" << true << "/opt/t/TessivPro"
                                  << QStringList{"--load=100%"};
    QTest::newRow("percent sign in quotes") << "\"/home/a 100%% b/TessivPro\" 5%%" << true
                                            << "/home/a 100% b/TessivPro" << QStringList{"5%"};
    // Just the code itself goes; the rest of the word stays as an argument, here "--file=".
    QTest::newRow("field code inside a word") << "/opt/t/TessivPro --file=%f" << true << "/opt/t/TessivPro"
                                              << QStringList{"--file="};
    QTest::newRow("escapes in quotes") << R"("/opt/a \"b\" \$c \`d\`" x)" << true << R"(/opt/a "b" $c `d`)"
                                       << QStringList{"x"};
    // The escape \s belongs to the entry file's value syntax and turns into a blank before the
    // command is split. The quotes then keep that blank inside the path.
    QTest::newRow("value escape for a blank") << R"("/opt/Tessiv\sPro/TessivPro")" << true
                                              << "/opt/Tessiv Pro/TessivPro" << QStringList();
    // Two layers of escaping apply in turn: the four backslashes become two as an entry value, and
    // these become one inside the quotes.
    QTest::newRow("backslash in quotes") << R"("/opt/a\\\\b")" << true << R"(/opt/a\b)" << QStringList();
    QTest::newRow("tabs and blanks") << "  /opt/t/TessivPro \t -x  " << true << "/opt/t/TessivPro"
                                     << QStringList{"-x"};
    QTest::newRow("unterminated quote") << "\"/opt/t/TessivPro" << false << QString() << QStringList();
    QTest::newRow("empty") << "" << false << QString() << QStringList();
    // Dropping the code leaves no program name, which counts as a failure like an empty value.
    QTest::newRow("field code only") << "%f" << false << QString() << QStringList();
}

void TestRelaunch::exec()
{
    QFETCH(QString, value);
    QFETCH(bool, ok);
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    DesktopCommand command;
    QCOMPARE(DesktopEntry::parseExec(value, &command), ok);
    // Stops here for the failing rows; what the command holds after a failure is not laid down.
    if (!ok)
        return;
    QCOMPARE(command.program, program);
    QCOMPARE(command.arguments, arguments);
}

void TestRelaunch::entryGroupAndKey()
{
    const QString path = m_dir->filePath("entry.desktop");
    // The file contains decoys for a careless search: an Exec in another group that comes first,
    // and a translated Exec[de] in the right group. The wanted line has blanks around the equals
    // sign, which must not end up in the program name.
    QVERIFY(writeFile(path, "# comment\n[Desktop Action New]\nExec=/wrong/one\n[Desktop Entry]\n"
                            "Exec[de]=/wrong/two\nName=Tessiv Pro\nExec = /right/TessivPro -a\n"));
    DesktopCommand command;
    QVERIFY(DesktopEntry::readCommand(path, &command));
    QCOMPARE(command.program, QStringLiteral("/right/TessivPro"));
    QCOMPARE(command.arguments, QStringList{"-a"});

    QVERIFY(writeFile(path, "[Desktop Entry]\nName=Tessiv Pro\n"));
    QVERIFY(!DesktopEntry::readCommand(path, &command));
    QVERIFY(!DesktopEntry::readCommand(m_dir->filePath("missing.desktop"), &command));
}

void TestRelaunch::candidateOrder()
{
    const RelaunchCandidates::Roots folders = roots();
    // Listed in the order of the search, so entry i gets the command "/entry1/TessivPro" for i = 0
    // and so on up to 4.
    const QStringList entries{folders.localApplications, folders.systemApplications, folders.userApplications,
                              folders.desktop};
    for (int i = 0; i < entries.size(); ++i)
        QVERIFY(makeEntry(entries.at(i) + "/tessivpro.desktop", "/entry" + QByteArray::number(i + 1) + "/TessivPro"));
    QVERIFY(makeProgram(folders.optFolder + "/TessivPro", m_marker));
    QVERIFY(makeProgram(folders.localFolder + "/TessivPro", m_marker));
    QVERIFY(makeProgram(m_previous + "/TessivPro", m_marker));
    const RelaunchCandidates candidates(folders, m_previous);
    // Four desktop entries, two install folders and the old program folder.
    QCOMPARE(candidates.paths().size(), 7);

    // Each one in turn, as the ones before it go.
    const QStringList removeOrder = candidates.paths();
    for (int number = 1; number <= 7; ++number) {
        // Asked again in each round on the same object, so first() has to look at the files as
        // they are now and not keep an earlier answer.
        const RelaunchCandidates::Choice choice = candidates.first();
        QCOMPARE(choice.number, number);
        QCOMPARE(choice.source, removeOrder.at(number - 1));
        if (number <= 4) {
            // The entry's command, whether or not its program exists.
            QCOMPARE(choice.program, QStringLiteral("/entry%1/TessivPro").arg(number));
            // An entry without a command is passed over.
            QVERIFY(writeFile(choice.source, "[Desktop Entry]\nName=Tessiv Pro\n"));
        } else {
            // From the fifth candidate on, the path found is itself the program, so both fields
            // agree.
            QCOMPARE(choice.program, choice.source);
            QVERIFY(QFile::remove(choice.source));
        }
    }
    // The number 0 stands for no candidate; real ones count from 1.
    QCOMPARE(candidates.first().number, 0);
    // Without a program folder there is no seventh candidate.
    QCOMPARE(RelaunchCandidates(folders, QString()).paths().size(), 6);
}

QStringList TestRelaunch::finish(KYUpdater &wizard, bool launch, bool readme)
{
    // Has to come before accept(), which is where the wizard looks for a client.
    wizard.setRelaunchRoots(roots());
    // Sets the values through the wizard's named fields, as ticking the boxes would, so the names
    // must match those the pages register.
    wizard.setField(QStringLiteral("launch"), launch);
    wizard.setField(QStringLiteral("openReadme"), readme);
    wizard.show();
    // Created before accept(), because a box shown inside that call keeps it from returning until
    // the timer has closed the box.
    Boxes boxes;
    wizard.accept();
    return boxes.shown;
}

// Three candidates are ready: the Desktop entry is the fourth in order, the opt folder the fifth,
// the old folder the seventh. The entry starts the same script as the old folder would, so the
// argument --from-entry is what shows that the entry was used.
void TestRelaunch::finishStartsTheFirstCandidate()
{
    QVERIFY(makeProgram(m_previous + "/TessivPro", m_marker));
    QVERIFY(makeProgram(m_dir->filePath("opt/TessivPro"), m_marker + ".opt"));
    QVERIFY(makeEntry(m_dir->filePath("Desktop/tessivpro.desktop"),
                      "\"" + m_previous.toUtf8() + "/TessivPro\" --from-entry %U"));
    KYUpdater wizard("104020", m_previous);
    QCOMPARE(finish(wizard, true, true), QStringList());
    QCOMPARE(wizard.result(), int(QDialog::Accepted));
    // The client runs as a separate process and writes its marker some time after accept() has
    // returned.
    QTRY_COMPARE_WITH_TIMEOUT(readFile(m_marker), QByteArray("started --from-entry\n"), kStartMs);
    QVERIFY(!QFileInfo::exists(m_marker + ".opt"));
    QCOMPARE(m_opener.opened, QList<QUrl>{QUrl::fromLocalFile(UpdaterFolder::readme())});
}

void TestRelaunch::uncheckedLaunchStartsNothing()
{
    QVERIFY(makeProgram(m_previous + "/TessivPro", m_marker));
    KYUpdater wizard("104020", m_previous);
    QCOMPARE(finish(wizard, false, false), QStringList());
    QCOMPARE(wizard.result(), int(QDialog::Accepted));
    // Gives a client started in spite of the cleared choice time to write its marker; its absence
    // cannot be polled for.
    QTest::qWait(500);
    QVERIFY(!QFileInfo::exists(m_marker));
    QVERIFY(m_opener.opened.isEmpty());
}

// Nothing is created here, so the candidates are exhausted and the user gets a box.
void TestRelaunch::noClientFound()
{
    KYUpdater wizard("104020", m_previous);
    QCOMPARE(finish(wizard, true, true),
             QStringList{"Updater|1|Cannot find Tessiv Pro by user setting.\nPlease start new Tessiv Pro."});
    // The read-me still opens, and the wizard still closes.
    QCOMPARE(m_opener.opened.size(), 1);
    QCOMPARE(wizard.result(), int(QDialog::Accepted));
}

void TestRelaunch::clientThatCannotStart()
{
    // The entry is taken although its program is gone; its start fails.
    QVERIFY(makeEntry(m_dir->filePath("user-apps/tessivpro.desktop"), "/gone/TessivPro"));
    // A later candidate that would work. It must stay unused: a failed start is reported to the
    // user and the search does not go on.
    QVERIFY(makeProgram(m_previous + "/TessivPro", m_marker));
    KYUpdater wizard("104020", m_previous);
    QCOMPARE(finish(wizard, true, false),
             QStringList{"Updater|1|Cannot open Tessiv Pro by user setting.\nPlease start new Tessiv Pro."});
    QTest::qWait(300);
    QVERIFY(!QFileInfo::exists(m_marker));
}

// The wizard and the message boxes are widgets, so this test needs the QApplication that this
// macro creates.
QTEST_MAIN(TestRelaunch)
#include "tst_relaunch.moc"
