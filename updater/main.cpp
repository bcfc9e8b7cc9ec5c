// updater: fetches a new release of the client over SSH, installs it in
// place of the old program folder and starts the client again.
#include "client/desktop/ownerlesswindows.h"
#include "client/desktop/programidentity.h"
#include "platform/displayplatform.h"
#include "platform/unitsocket.h"
#include "updater/kyupdater.h"
#include "updater/updaterarguments.h"
#include "updater/updateserver.h"
#include "updater/updatertranslation.h"

#include <QApplication>
#include <QTranslator>

#include <cstdio>

int main(int argc, char *argv[])
{
    // Any display will do; with none, a plain message in place of the
    // toolkit's abort.
    const DisplayPlatform display = DisplayPlatform::forAnyDisplay(DisplayPlatform::Environment::current(argc, argv));
    if (!display.canStart()) {
        std::fprintf(stderr, "updater: %s\n", qPrintable(display.message()));
        return 1;
    }
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QLatin1String(KY_UPDATER_ORGANIZATION));
    QCoreApplication::setApplicationName(QLatin1String(KY_UPDATER_APPLICATION));
    // The program's logo on its window, which task bars list and group with
    // the program it updates.
    ProgramIdentity::apply();
    const OwnerlessWindows ownerlessWindows;
    // A server that drops the connection must not end the updater.
    ignoreBrokenPipeSignal();

    QTranslator translator;
    loadUpdaterTranslation(&translator, QCoreApplication::applicationDirPath());

    const UpdaterArguments arguments = UpdaterArguments::fromList(QCoreApplication::arguments());
    KYUpdater wizard(arguments.version, arguments.previousAppPath, nullptr);
    wizard.show();
    return app.exec();
}
