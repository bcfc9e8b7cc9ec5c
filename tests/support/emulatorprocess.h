#pragma once

#include "tests/support/helperprocess.h"

// Runs tools/unit-emulator/unit_emulator.py as a child process for one test,
// always on "--port 0": the port it took comes back in its ready line.
class EmulatorProcess : public HelperProcess
{
public:
    // Slow units on demand: with this variable set (milliseconds), every
    // emulator a test starts holds its units' device information that long
    // (--device-info-delay-ms), and with it their logins. Run beside the
    // program's TESSIV_TEST_FIRST_ANSWER_WAIT_MS, shorter, the connect-all
    // phase ends before any unit's device information has been handled.
    static constexpr char kDeviceInfoDelayVariable[] = "TESSIV_TEST_DEVICE_INFO_DELAY_MS";
    // The MAC address a unit reports unless --unit-mac says otherwise.
    static constexpr char kDefaultUnitMac[] = "00:1a:2b:3c:4d:5e";

    EmulatorProcess();

    static QString scriptPath();
    // The leading arguments of every start: the port, and the hold.
    static QStringList leadingArguments();
};
