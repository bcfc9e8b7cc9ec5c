#pragma once

#include "tests/support/helperprocess.h"

// Runs tools/unit-emulator/unit_emulator.py as a child process for one test,
// always on "--port 0": the port it took comes back in its ready line.
class EmulatorProcess : public HelperProcess
{
public:
    EmulatorProcess();

    static QString scriptPath();
};
