// updater: fetches a new release of the client over SSH, installs it in
// place of the old program folder and starts the client again.
#include "platform/unitsocket.h"
#include "updater/kyupdater.h"
#include "updater/updaterarguments.h"
#include "updater/updateserver.h"
#include "updater/updatertranslation.h"

#include <QApplication>
#include <QTranslator>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QLatin1String(KY_UPDATER_ORGANIZATION));
    QCoreApplication::setApplicationName(QLatin1String(KY_UPDATER_APPLICATION));
    // A server that drops the connection must not end the updater.
    ignoreBrokenPipeSignal();

    QTranslator translator;
    loadUpdaterTranslation(&translator, QCoreApplication::applicationDirPath());

    const UpdaterArguments arguments = UpdaterArguments::fromList(QCoreApplication::arguments());
    KYUpdater wizard(arguments.version, arguments.previousAppPath, nullptr);
    wizard.show();
    return app.exec();
}
