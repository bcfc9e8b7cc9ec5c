#include "tests/support/emulatorprocess.h"

EmulatorProcess::EmulatorProcess()
    : HelperProcess(QStringLiteral("emulator"), scriptPath(), leadingArguments())
{
}

QString EmulatorProcess::scriptPath()
{
    return QStringLiteral(TESSIV_SOURCE_DIR "/tools/unit-emulator/unit_emulator.py");
}

QStringList EmulatorProcess::leadingArguments()
{
    QStringList arguments{QStringLiteral("--port"), QStringLiteral("0")};
    bool ok = false;
    const int delayMs = qEnvironmentVariableIntValue(kDeviceInfoDelayVariable, &ok);
    if (ok && delayMs > 0)
        arguments << QStringLiteral("--device-info-delay-ms") << QString::number(delayMs);
    return arguments;
}
