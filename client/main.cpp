// TessivPro: start-up, login, the main window and teardown.
#include "client/clientglobals.h"
#include "client/desktop/ownerlesswindows.h"
#include "client/desktop/programidentity.h"
#include "client/shell/displayrefusal.h"
#include "client/shell/kyinfodialog.h"
#include "client/shell/kylogin.h"
#include "client/shell/modalwindowtrace.h"
#include "client/shell/settingsapplicationname.h"
#include "client/mainwindow/mainwindow.h"
#include "client/setup/webpage/kysiteconfig.h"
#include "platform/log/tracelog.h"
#include "common/sites/kyaccountmanager.h"
#include "platform/displayplatform.h"
#include "platform/unitsocket.h"
#include "platform/x11activationrequestfilter.h"
#include "platform/x11connection.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QTimer>
#include <QTranslator>

#include <xcb/xcb.h>

#include <csignal>

namespace {

// Tested in this order; the last one present is in force.
const char *const kTranslations[] = {
    "/translations/tessiv_ru.qm", "/translations/tessiv_tur.qm", "/translations/tessiv_esp.qm",
    "/translations/tessiv_ger.qm", "/translations/tessiv_ita.qm",
};

const char kAutoLoginOn[] = "1";

// Test hook: the login dialog cancels itself as soon as it runs, so tests can
// check that a cancelled login ends the program. It can only cancel.
const char kCancelLoginVariable[] = "TESSIV_TEST_CANCEL_LOGIN";

// Test hook: once its windows are first shown, their maps sent to the X
// server, the program stops itself (SIGSTOP) before it handles any event,
// until it is continued; so tests can do what a window manager does while
// the program is held up behind its work. It can only stop.
const char kStopAfterFirstShowVariable[] = "TESSIV_TEST_STOP_AFTER_FIRST_SHOW";

} // namespace

int main(int argc, char *argv[])
{
    // The tiles are drawn into X11 windows: X11 also on a Wayland desktop,
    // and a plain message instead of the toolkit's abort where there is none.
    const DisplayPlatform display =
        DisplayPlatform::forX11Drawing(DisplayPlatform::Environment::current(argc, argv));
    if (!display.canStart())
        return refuseStartForDisplay(argc, argv, display);
    display.applyToEnvironment();
    // The web engine of the units' set-up pages sets its rules before the
    // application exists, on the platform chosen.
    const QStringList engineNotes = KYSiteConfig::prepareEngine();
    QApplication app(argc, argv);
    display.restoreEnvironment();
    // The program-wide settings in the maker's folder, beside the windows'.
    useProgramSettingsStore();
    // Every window carries the program's logo and is the desktop entry's,
    // and a window without an owner is one of its own on the task bar.
    ProgramIdentity::apply();
    const OwnerlessWindows ownerlessWindows;
    // Keys go to the window the X server gave the keyboard, not to one the
    // program only asked for.
    const X11ActivationRequestFilter activationRequests;
    installTraceLog(QDir::homePath());
    KY_LOG << "Tessiv Pro Ver:" << KY_APP_VERSION;
    KY_LOG << display.note();
    KY_LOG << "Settings:" << QSettings().fileName();
    app.installEventFilter(new ModalWindowTrace(&app));
    for (const QString &note : engineNotes)
        KY_LOG << "Web engine:" << note;
    KYSiteConfigPage::setMaker(&KYSiteConfig::make);

    // POSIX sockets need no start-up call; a peer closing a socket must not
    // end the program, so SIGPIPE is ignored for good.
    ignoreBrokenPipeSignal();
    KY_LOG << "Sockets: SIGPIPE ignored";

    KYAccountManager accountManager;
    MainWindow mainWindow;
    g_accountManager = &accountManager;
    g_mainWindow = &mainWindow;

    const QString programFolder = QCoreApplication::applicationDirPath();
    QCoreApplication::addLibraryPath(programFolder + QLatin1String("/plugins"));
    KY_LOG << programFolder;
    KY_LOG << QCoreApplication::applicationFilePath();
    KY_LOG << QCoreApplication::libraryPaths();

    QTranslator translator;
    QFileInfo translationFile;
    for (const char *name : kTranslations) {
        translationFile.setFile(programFolder + QLatin1String(name));
        if (!translationFile.exists())
            continue;
        // Translation files carry their texts in Unicode: no codec to set.
        if (translator.load(translationFile.filePath())) {
            QCoreApplication::installTranslator(&translator);
            KY_LOG << "Translation:" << translationFile.filePath();
        } else {
            KY_WARN << "Translation not loaded:" << translationFile.filePath();
        }
    }

    bool loggedIn = false;
    if (accountManager.lastAutoLogin == QLatin1String(kAutoLoginOn)) {
        const int result = accountManager.accountCheck(accountManager.lastUserName, accountManager.getLastPassword());
        KY_LOG << "Auto login:" << accountManager.lastUserName << "result" << result;
        loggedIn = (result == KY_LOGIN_ACCEPTED);
    }
    if (!loggedIn) {
        KYLogin login(false);
        {
            KYInfoDialog logo;
            logo.show();
        }
        if (qEnvironmentVariableIsSet(kCancelLoginVariable))
            QTimer::singleShot(0, &login, &KYLogin::Cancel);
        KY_LOG << "Login dialog";
        login.exec();
        if (!login.loginAccepted) {
            KY_LOG << "Login cancelled";
            return 0;
        }
    }

    mainWindow.readSettings(false);
    mainWindow.initLiveSubWindow();
    mainWindow.show();
    KY_LOG << "Main window shown:" << accountManager.currentUserName;
    if (qEnvironmentVariableIsSet(kStopAfterFirstShowVariable)) {
        if (xcb_connection_t *connection = x11Connection())
            xcb_flush(connection);
        KY_LOG << "Stopped after the first show";
        std::raise(SIGSTOP);
    }

    const int exitCode = app.exec();
    KY_LOG << "Event loop ended:" << exitCode;
    return exitCode;
}
