/*
 * Tells the user why the program cannot start on this display, first on stderr and then, where a
 * screen can be had, in a message box. The result is the exit status for the caller.
 */
#include "client/shell/displayrefusal.h"

#include "client/shell/modalwindowtrace.h"
#include "client/shell/settingsapplicationname.h"
#include "platform/displayplatform.h"
#include "platform/log/tracelog.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QTimer>

#include <cstdio>
#include <vector>

namespace {

constexpr int kRefusedStatus = 1;
const char kAcceptVariable[] = "TESSIV_TEST_ACCEPT_DISPLAY_MESSAGE";
const char kNoScreenPlatform[] = "offscreen";

// The command line without a -platform choice, which would override the
// platforms the box is offered and abort where none of its own starts.
std::vector<char *> withoutPlatformChoice(int argc, char **argv)
{
    std::vector<char *> kept;
    for (int i = 0; i < argc; ++i) {
        const QByteArray argument(argv[i]);
        // The program name and a trailing -platform without a value are kept: {app, -platform,
        // xcb, -v} becomes {app, -v}.
        if (i > 0 && i + 1 < argc && (argument == "-platform" || argument == "--platform")) {
            ++i;
            continue;
        }
        kept.push_back(argv[i]);
    }
    kept.push_back(nullptr);
    return kept;
}

} // namespace

int refuseStartForDisplay(int argc, char **argv, const DisplayPlatform &display)
{
    const QString message = display.message();
    // Written before QApplication is made, since its constructor aborts when no platform starts.
    std::fprintf(stderr, "%s: %s\n", KY_PRODUCT_NAME, qPrintable(message));
    std::fflush(stderr);

    qputenv("QT_QPA_PLATFORM", display.messagePlatforms());
    std::vector<char *> arguments = withoutPlatformChoice(argc, argv);
    // The closing null is not counted. Both variables must outlive app, which refers to them.
    int argumentCount = int(arguments.size()) - 1;
    QApplication app(argumentCount, arguments.data());
    installTraceLog(QDir::homePath());
    KY_WARN << "Display: cannot start:" << message;
    // Nobody could press OK on an offscreen box, and exec() would not return.
    if (QGuiApplication::platformName() == QLatin1String(kNoScreenPlatform))
        return kRefusedStatus;

    app.installEventFilter(new ModalWindowTrace(&app));
    QMessageBox box(QMessageBox::Critical, QLatin1String(KY_PRODUCT_NAME), message, QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    if (qEnvironmentVariableIsSet(kAcceptVariable))
        QTimer::singleShot(0, &box, &QMessageBox::accept);
    box.exec();
    KY_LOG << "Display: message shown on" << QGuiApplication::platformName();
    return kRefusedStatus;
}
