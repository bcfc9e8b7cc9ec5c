// The frame the window manager will put around a window not mapped yet is
// asked on the display the toolkit opened: a program given its display by
// -display, while DISPLAY names another, gets the answer of its own window
// manager and opens nothing on the other display, where a window of the
// same id may be another program's.
#include "platform/x11frameextents.h"

#include "../client/windowmanagersession.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <vector>

namespace {

// DISPLAY while the test runs: no X server answers there.
const char kOtherDisplay[] = ":65534";
constexpr int kAnswerWaitMs = 1000;
constexpr int kWindowManagerReadyMs = 30000;

} // namespace

class TestX11FrameExtents : public QObject
{
    Q_OBJECT

public:
    explicit TestX11FrameExtents(const QString &display) : m_display(display) {}

private slots:
    void initTestCase();
    void answeredOnTheToolkitsDisplay();

private:
    const QString m_display;
    QTemporaryDir m_home;
    WindowManagerSession m_windowManager;
};

void TestX11FrameExtents::initTestCase()
{
    QVERIFY(m_home.isValid());
    const QString failure = m_windowManager.start(m_display, m_home.path());
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

void TestX11FrameExtents::answeredOnTheToolkitsDisplay()
{
    QWidget window;
    window.setWindowTitle(QStringLiteral("Framed before the map"));
    window.resize(320, 200);
    window.winId(); // a native window, not mapped
    // A window manager just started may drop a request that came while it
    // still set itself up (openbox does): asked again until it answers.
    std::optional<QMargins> frame;
    QTRY_VERIFY_WITH_TIMEOUT((frame = x11FrameExtentsBeforeMap(window.windowHandle(), kAnswerWaitMs)).has_value(),
                             kWindowManagerReadyMs);
    // openbox's frame has a title bar.
    QVERIFY2(frame->top() > 0, qPrintable(QStringLiteral("top %1").arg(frame->top())));
}

// The toolkit is given the test's X server by -display; DISPLAY then names
// another one.
int main(int argc, char *argv[])
{
    QByteArray display = qgetenv("DISPLAY");
    QByteArray option("-display");
    std::vector<char *> arguments(argv, argv + argc);
    arguments.push_back(option.data());
    arguments.push_back(display.data());
    int count = int(arguments.size());
    arguments.push_back(nullptr);
    qputenv("DISPLAY", kOtherDisplay);
    QApplication app(count, arguments.data());
    TestX11FrameExtents test(QString::fromLocal8Bit(display));
    return QTest::qExec(&test, count, arguments.data());
}

#include "tst_x11frameextents.moc"
