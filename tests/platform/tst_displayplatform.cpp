// The platform decision made before the application exists: the client on
// X11 (also on a Wayland desktop) unless the user chose a platform, refused
// with a plain message for a Wayland platform or an X display out of reach;
// the updater on any display; and what the environment and the command line
// tell, the displays asked for real.
#include "platform/displayplatform.h"
#include "tests/support/xvfbserver.h"

#include <QLocalServer>
#include <QTemporaryDir>
#include <QTest>

using Problem = DisplayPlatform::Problem;
// Lets Qt Test carry Problem through addColumn and QFETCH. The macro specialises a template, so it
// stands at global scope and ahead of the first use.
Q_DECLARE_METATYPE(DisplayPlatform::Problem)

namespace {

// Builds the state by hand, so the decisions need no real display. Reachability sets the name too:
// true gives :1, false an empty name, which means no DISPLAY set. A display that is named but does
// not answer has to be made by changing the result.
DisplayPlatform::Environment environment(const QByteArray &chosen, bool xReachable, bool waylandReachable,
                                         const QByteArray &sessionType = QByteArray())
{
    DisplayPlatform::Environment e;
    e.chosenPlatform = chosen;
    e.xDisplay = xReachable ? ":1" : "";
    e.waylandDisplay = waylandReachable ? "wayland-1" : "";
    e.sessionType = sessionType;
    e.xReachable = xReachable;
    e.waylandReachable = waylandReachable;
    return e;
}

} // namespace

// Two of the tests change the variables of the process itself, and the changes outlast them. Each
// therefore first sets or clears what it relies on.
class TestDisplayPlatform : public QObject
{
    Q_OBJECT

private slots:
    void clientDecision_data();
    void clientDecision();
    void updaterDecision_data();
    void updaterDecision();
    void messagesNameWhatIsNeeded();
    void environmentAsTheToolkitReadsIt();
    void platformSetOnlyForTheApplication();
};

// platform is what the client sets by itself: xcb when nothing was chosen, even if no X display
// answers, and empty when there is a choice. messagePlatforms follows reachability alone: wayland
// if it answers, then xcb if it answers, then offscreen in each case. note is a prefix, compared
// when the client can start.
void TestDisplayPlatform::clientDecision_data()
{
    QTest::addColumn<QByteArray>("chosen");
    QTest::addColumn<QByteArray>("sessionType");
    QTest::addColumn<bool>("xReachable");
    QTest::addColumn<bool>("waylandReachable");
    QTest::addColumn<Problem>("problem");
    QTest::addColumn<QByteArray>("platform");
    QTest::addColumn<QByteArray>("messagePlatforms");
    QTest::addColumn<QString>("note");

    // A bare literal is stored as QString, which fits the note column; the QByteArray columns need
    // the explicit constructor.
    QTest::newRow("X11 desktop") << QByteArray() << QByteArray("x11") << true << false << Problem::None
                                 << QByteArray("xcb") << QByteArray("xcb;offscreen")
                                 << "Display: the X11 platform on DISPLAY :1";
    QTest::newRow("Wayland session with XWayland")
        << QByteArray() << QByteArray("wayland") << true << true << Problem::None << QByteArray("xcb")
        << QByteArray("wayland;xcb;offscreen") << "Display: Wayland session; the tiles need X11";
    QTest::newRow("Wayland desktop without XWayland")
        << QByteArray() << QByteArray("wayland") << false << true << Problem::NoXDisplay << QByteArray("xcb")
        << QByteArray("wayland;offscreen") << "";
    QTest::newRow("no display at all") << QByteArray() << QByteArray() << false << false << Problem::NoXDisplay
                                       << QByteArray("xcb") << QByteArray("offscreen") << "";
    QTest::newRow("Wayland chosen") << QByteArray("wayland") << QByteArray("wayland") << true << true
                                    << Problem::WaylandChosen << QByteArray() << QByteArray("wayland;xcb;offscreen")
                                    << "";
    // The first entry decides, and wayland-egl counts as Wayland. The refusal comes although xcb
    // follows and X answers.
    QTest::newRow("Wayland first of a list") << QByteArray("wayland-egl;xcb") << QByteArray() << true << false
                                             << Problem::WaylandChosen << QByteArray()
                                             << QByteArray("xcb;offscreen") << "";
    QTest::newRow("X11 chosen") << QByteArray("xcb") << QByteArray("wayland") << true << true << Problem::None
                                << QByteArray() << QByteArray("wayland;xcb;offscreen")
                                << "Display: the X11 platform on DISPLAY :1, as chosen";
    QTest::newRow("X11 chosen, no X display") << QByteArray("xcb") << QByteArray() << false << false
                                              << Problem::NoXDisplay << QByteArray() << QByteArray("offscreen") << "";
    // A platform that is neither X11 nor Wayland starts without any display. In the next row the
    // options after the colon stay in the note.
    QTest::newRow("offscreen as the tests run it")
        << QByteArray("offscreen") << QByteArray() << false << false << Problem::None << QByteArray()
        << QByteArray("offscreen") << "Display: the offscreen platform, as chosen";
    QTest::newRow("a platform with options") << QByteArray("vnc:size=800x600") << QByteArray() << false << false
                                             << Problem::None << QByteArray() << QByteArray("offscreen")
                                             << "Display: the vnc:size=800x600 platform, as chosen";
}

void TestDisplayPlatform::clientDecision()
{
    QFETCH(QByteArray, chosen);
    QFETCH(QByteArray, sessionType);
    QFETCH(bool, xReachable);
    QFETCH(bool, waylandReachable);
    QFETCH(Problem, problem);
    QFETCH(QByteArray, platform);
    QFETCH(QByteArray, messagePlatforms);
    QFETCH(QString, note);
    const DisplayPlatform decision =
        DisplayPlatform::forX11Drawing(environment(chosen, xReachable, waylandReachable, sessionType));
    QCOMPARE(decision.problem(), problem);
    // Keeps three answers in step: a refusal has a message, and a decision that can start has
    // none.
    QCOMPARE(decision.canStart(), problem == Problem::None);
    QCOMPARE(decision.message().isEmpty(), problem == Problem::None);
    QCOMPARE(decision.platform(), platform);
    QCOMPARE(decision.messagePlatforms(), messagePlatforms);
    if (decision.canStart())
        QVERIFY2(decision.note().startsWith(note), qPrintable(decision.note()));
}

void TestDisplayPlatform::updaterDecision_data()
{
    QTest::addColumn<QByteArray>("chosen");
    QTest::addColumn<bool>("xReachable");
    QTest::addColumn<bool>("waylandReachable");
    QTest::addColumn<bool>("canStart");

    QTest::newRow("X11 desktop") << QByteArray() << true << false << true;
    QTest::newRow("Wayland desktop without XWayland") << QByteArray() << false << true << true;
    QTest::newRow("no display at all") << QByteArray() << false << false << false;
    QTest::newRow("Wayland chosen, there") << QByteArray("wayland") << false << true << true;
    // Without a choice either display will do, but a choice is held to: Wayland chosen while X
    // alone answers is refused, and so is xcb while Wayland alone answers.
    QTest::newRow("Wayland chosen, not there") << QByteArray("wayland") << true << false << false;
    QTest::newRow("X11 chosen, not there") << QByteArray("xcb") << false << true << false;
    QTest::newRow("offscreen") << QByteArray("offscreen") << false << false << true;
}

void TestDisplayPlatform::updaterDecision()
{
    QFETCH(QByteArray, chosen);
    QFETCH(bool, xReachable);
    QFETCH(bool, waylandReachable);
    QFETCH(bool, canStart);
    const DisplayPlatform decision = DisplayPlatform::forAnyDisplay(environment(chosen, xReachable, waylandReachable));
    QCOMPARE(decision.canStart(), canStart);
    QCOMPARE(decision.problem(), canStart ? Problem::None : Problem::NoDisplay);
    // The updater leaves the choice to the user or the toolkit.
    QVERIFY(decision.platform().isEmpty());
}

void TestDisplayPlatform::messagesNameWhatIsNeeded()
{
    // Fragments are checked, not whole sentences, so the wording may change as long as the way out
    // and the chosen platform are still named.
    const QString wayland = DisplayPlatform::forX11Drawing(environment("wayland", false, true)).message();
    QVERIFY2(wayland.contains(QLatin1String("XWayland")) && wayland.contains(QLatin1String("QT_QPA_PLATFORM=xcb")) &&
                 wayland.contains(QLatin1String("\"wayland\"")),
             qPrintable(wayland));
    const QString noX = DisplayPlatform::forX11Drawing(environment("", false, false)).message();
    QVERIFY2(noX.contains(QLatin1String("needs an X display")) && noX.contains(QLatin1String("no DISPLAY set")) &&
                 noX.contains(QLatin1String("XWayland")),
             qPrintable(noX));
    DisplayPlatform::Environment unanswered = environment("", false, false);
    // Named but not answering: the message must now give the display, :77, where the empty name
    // above led to "no DISPLAY set".
    unanswered.xDisplay = ":77";
    QVERIFY(DisplayPlatform::forX11Drawing(unanswered).message().contains(QLatin1String("DISPLAY :77")));
    const QString none = DisplayPlatform::forAnyDisplay(environment("", false, false)).message();
    QVERIFY2(none.contains(QLatin1String("needs a display")) && none.contains(QLatin1String("no WAYLAND_DISPLAY set")),
             qPrintable(none));
}

// What the toolkit reads, read the same way: the -platform and -display
// arguments over the variables; each display asked whether it answers.
void TestDisplayPlatform::environmentAsTheToolkitReadsIt()
{
    // WAYLAND_DISPLAY below is a bare name, looked up under XDG_RUNTIME_DIR. An empty temporary
    // directory keeps the desktop's own compositor out and gives the test a place for its socket.
    QTemporaryDir runtime;
    QVERIFY(runtime.isValid());
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    qputenv("WAYLAND_DISPLAY", "wayland-test");
    qputenv("XDG_SESSION_TYPE", "wayland");
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // A display number nobody serves.
    qputenv("DISPLAY", ":65000");

    // argv points to writable characters, hence arrays and not literals. One option has two dashes
    // and the other has one; both spellings must be taken.
    char program[] = "TessivPro", platformOption[] = "--platform", platform[] = "wayland", displayOption[] = "-display",
         display[] = ":65001";
    char *withArguments[] = {program, platformOption, platform, displayOption, display, nullptr};
    DisplayPlatform::Environment e = DisplayPlatform::Environment::current(5, withArguments);
    // The arguments win: wayland over offscreen, :65001 over :65000. No argument gives the session
    // type, so it comes from its variable.
    QCOMPARE(e.chosenPlatform, QByteArray("wayland"));
    QCOMPARE(e.xDisplay, QByteArray(":65001"));
    QCOMPARE(e.sessionType, QByteArray("wayland"));
    QVERIFY(!e.xReachable);
    // The name is set but no socket exists yet, so a set variable alone must not count as
    // reachable.
    QVERIFY(!e.waylandReachable);

    // A compositor's socket, as a stand-in listening.
    QLocalServer compositor;
    // A connection to a listening local socket succeeds before anyone accepts it, so no event loop
    // has to run here.
    QVERIFY(compositor.listen(runtime.filePath(QStringLiteral("wayland-test"))));
    char *plain[] = {program, nullptr};
    e = DisplayPlatform::Environment::current(1, plain);
    QCOMPARE(e.chosenPlatform, QByteArray("offscreen"));
    QCOMPARE(e.xDisplay, QByteArray(":65000"));
    QVERIFY(e.waylandReachable);
    // The socket by its full path too, as libwayland takes it.
    qputenv("WAYLAND_DISPLAY", runtime.filePath(QStringLiteral("wayland-test")).toLocal8Bit());
    // With this variable gone, the full path is the one way left to find the socket.
    qunsetenv("XDG_RUNTIME_DIR");
    QVERIFY(DisplayPlatform::Environment::current(1, plain).waylandReachable);

    // An X server of the test's own answers.
    XvfbServer server;
    QVERIFY2(server.start(QSize(320, 240)), qPrintable(server.errorString()));
    qputenv("DISPLAY", server.display().toLocal8Bit());
    QVERIFY(DisplayPlatform::Environment::current(1, plain).xReachable);
}

void TestDisplayPlatform::platformSetOnlyForTheApplication()
{
    // The test before leaves offscreen here, which would still be set at the check after
    // restoreEnvironment().
    qunsetenv("QT_QPA_PLATFORM");
    const DisplayPlatform decision = DisplayPlatform::forX11Drawing(environment("", true, true, "wayland"));
    // Qt reads the variable when the application object is built, so it must be set by then. Left
    // in place afterwards, it would pass on to child processes.
    decision.applyToEnvironment();
    QCOMPARE(qgetenv("QT_QPA_PLATFORM"), QByteArray("xcb"));
    decision.restoreEnvironment();
    // qgetenv() returns an empty array for an unset and for an empty variable alike. This call
    // tells them apart: restoring must remove the variable, not blank it.
    QVERIFY(!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"));

    // A user's choice is never touched.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // platform() is empty for a choice, so there is nothing to apply, and restoring must not
    // remove a variable that applying did not set.
    const DisplayPlatform chosen = DisplayPlatform::forX11Drawing(environment("offscreen", false, false));
    chosen.applyToEnvironment();
    chosen.restoreEnvironment();
    QCOMPARE(qgetenv("QT_QPA_PLATFORM"), QByteArray("offscreen"));
}

// A QCoreApplication is enough here. A GUI application would load a platform plugin, chosen by the
// very variables these tests change.
QTEST_GUILESS_MAIN(TestDisplayPlatform)
#include "tst_displayplatform.moc"
