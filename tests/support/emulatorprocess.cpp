#include "tests/support/emulatorprocess.h"

EmulatorProcess::EmulatorProcess()
    : HelperProcess(QStringLiteral("emulator"), scriptPath(), {QStringLiteral("--port"), QStringLiteral("0")})
{
}

QString EmulatorProcess::scriptPath()
{
    return QStringLiteral(TESSIV_SOURCE_DIR "/tools/unit-emulator/unit_emulator.py");
}
