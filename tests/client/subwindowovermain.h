#pragma once

// The program on a desktop of the test's own with its live sub window open
// over the main window's middle, for the tests of how its top-level windows
// stack and where they are placed.
#include "desktoprun.h"
#include "emulatedsites.h"
#include "tests/support/emulatorprocess.h"

#include <QDockWidget>
#include <QFile>
#include <QMainWindow>
#include <QToolBar>

#include <unistd.h>

// Processor times laid out as /proc/stat gives them: every processor has
// been busy for `busy` ticks and idle for a fixed number. Written in place:
// the program keeps the file open.
inline bool writeProcessorTimes(const QString &path, quint64 busy)
{
    const long processors = ::sysconf(_SC_NPROCESSORS_CONF);
    QByteArray text = "cpu  " + QByteArray::number(busy * quint64(processors)) + " 0 0 1000 0 0 0 0 0 0\n";
    for (long i = 0; i < processors; ++i)
        text += "cpu" + QByteArray::number(qlonglong(i)) + ' ' + QByteArray::number(busy) + " 0 0 1000 0 0 0 0 0 0\n";
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

// Where the live sub window lies: over the main window's middle, as it does
// on any single screen.
inline const QRect kSubOverMain(200, 150, 809, 544);

// The processor times the program's CPU-load watch reads, in the run's home.
inline QString processorTimesPath(DesktopRun &run)
{
    return run.home.path() + QStringLiteral("/processor-times");
}

// The program started with the live sub window open over the main window's
// middle, its CPU-load watch reading an idle machine's processor times at
// processorTimesPath().
inline QString startWithSubWindowOverMain(DesktopRun &run, const QSize &screen, const QString &windowManager)
{
    const QString statPath = processorTimesPath(run);
    if (!writeProcessorTimes(statPath, 0))
        return QStringLiteral("processor times not written");
    return run.start(
        screen,
        [&](QSettings &store) {
            store.setValue(QStringLiteral("Main Window/subVisible"), true);
            store.setValue(QStringLiteral("Video Window 1/geometry"), savedGeometry(kSubOverMain, screen.width()));
        },
        {{QStringLiteral("TESSIV_TEST_CPU_STAT"), statPath}}, windowManager);
}

// As startWithSubWindowOverMain, with one emulated unit in the site list:
// the Download Utility is its own.
inline QString startWithSiteAndSubWindowOverMain(DesktopRun &run, EmulatorProcess &emulator, const QSize &screen,
                                          const QString &windowManager)
{
    if (!emulator.start({QStringLiteral("--cameras"), QStringLiteral("4")}))
        return emulator.errorString();
    if (!QDir().mkpath(run.home.path() + QStringLiteral("/tessiv/") + kAccount))
        return QStringLiteral("no account folder");
    QFile siteList(run.home.path() + QStringLiteral("/tessiv/") + kAccount + QStringLiteral("/remotesite.xml"));
    const QByteArray sites = emulatedSiteList(emulator.ready().value(QStringLiteral("units")).toArray());
    if (!siteList.open(QIODevice::WriteOnly) || siteList.write(sites) != sites.size())
        return QStringLiteral("site list not written");
    siteList.close();
    return startWithSubWindowOverMain(run, screen, windowManager);
}

// The program with one emulated unit in its site list and the live sub
// window over the main window's middle, mapped; a keyboard and mouse on its
// X server.
struct SiteAndSubWindowOverMain
{
    DesktopRun run;
    EmulatorProcess emulator;
    std::unique_ptr<X11Input> input;

    // Empty once the sub window is mapped, else what went wrong.
    QString start(const QSize &screen, const QString &windowManager)
    {
        const QString failure = startWithSiteAndSubWindowOverMain(run, emulator, screen, windowManager);
        if (!failure.isEmpty())
            return failure;
        input = std::make_unique<X11Input>(qPrintable(run.server.display()));
        if (!input->ready())
            return QStringLiteral("no keyboard and mouse on ") + run.server.display();
        if (!run.waitForShown(kSubTitle) || !run.waitForSubWindowMapped(1))
            return QStringLiteral("the sub window was not mapped: ") + traceOf(run.home.path());
        // The unit logged in, however late its device information came: its
        // Download Utility opened before that meets a unit it cannot reach
        // and says so ("Network Error").
        if (!waitForTrace(run.program, run.home.path(), QStringLiteral("\"Network Online\""), 100))
            return QStringLiteral("the unit did not log in: ") + traceOf(run.home.path());
        return QString();
    }
};

inline bool toolkitTakes(int savedScreenWidth, int screenWidth)
{
    const double factor = double(savedScreenWidth) / screenWidth;
    return factor >= 0.8 && factor <= 1.25;
}

// The main window's dock and tool bar state as the program saves it
// (QMainWindow::saveState, version 0) after its first start's arrangement:
// its three tool bars on one row, the site and map lists tabbed on the
// left, the other docks hidden; and the named docks floating at the given
// places.
inline QByteArray savedMainWindowState(const QList<QPair<QString, QRect>> &floating)
{
    QMainWindow window;
    for (const char *name : {"tbPlayback", "tbScreen", "tbMain"}) {
        auto *bar = new QToolBar(&window);
        bar->setObjectName(QLatin1String(name));
        window.addToolBar(Qt::TopToolBarArea, bar);
    }
    const auto floatingPlace = [&](const QString &name) {
        for (const auto &[dockName, place] : floating) {
            if (dockName == name)
                return place;
        }
        return QRect();
    };
    QDockWidget *leftmost = nullptr;
    for (const char *name : {"dockRSite", "dockFSite", "dockMap", "dockStatusView", "dockEventView", "dockSystemView",
                             "dockPlaybackEventView", "dockPlayback", "dockPTZ", "dockAlarmOutControl",
                             "dockColorControl"}) {
        auto *dock = new QDockWidget(&window);
        dock->setObjectName(QLatin1String(name));
        const QString dockName = dock->objectName();
        const bool listDock = dockName == QLatin1String("dockRSite") || dockName == QLatin1String("dockFSite") ||
                              dockName == QLatin1String("dockMap");
        window.addDockWidget(listDock ? Qt::LeftDockWidgetArea : Qt::BottomDockWidgetArea, dock);
        const QRect place = floatingPlace(dockName);
        if (place.isValid()) {
            dock->setFloating(true);
            dock->setGeometry(place);
        } else if (listDock) {
            if (leftmost)
                window.tabifyDockWidget(leftmost, dock);
            else
                leftmost = dock;
        } else {
            dock->hide();
        }
    }
    return window.saveState(0);
}

// What the window manager does with a window at `frame` on the screen:
// moved into it, shrunk only where it is larger.
inline QRect insideScreen(const QRect &frame, const QSize &screen)
{
    const QSize size = frame.size().boundedTo(screen);
    return QRect(qBound(0, frame.x(), screen.width() - size.width()), qBound(0, frame.y(), screen.height() - size.height()),
                 size.width(), size.height());
}
