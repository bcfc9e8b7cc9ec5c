#pragma once

#include "tests/support/helperprocess.h"

// Runs tools/unit-emulator/discovery.py, the units' discovery responder, as
// a child process and reads its ready line {"ready": true, "port": P, ...}.
class ResponderProcess : public HelperProcess
{
public:
    ResponderProcess();
};

// A UDP port on 127.0.0.1 that was free a moment ago.
quint16 freeUdpPort();
