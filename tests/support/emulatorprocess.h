#pragma once

#include "tests/support/helperprocess.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// One camera the emulator streams on one attached connection right now.
struct EmulatorStream
{
    int unit = -1;      // the unit's index in --units order (a test's emulatedUuid(unit))
    int channel = -1;
    QString stream;     // "primary", "secondary" or "jpeg"
    QString kind;       // "live" or "playback"
    QString connection; // the connection's tag in the emulator's log ("unit0 attach3")

    // "unit 0 channel 2 primary live": what a test compares.
    QString text() const
    {
        return QStringLiteral("unit %1 channel %2 %3 %4").arg(unit).arg(channel).arg(stream, kind);
    }
};

// Runs tools/unit-emulator/unit_emulator.py as a child process for one test,
// always on "--port 0": the port it took comes back in its ready line. The
// emulator keeps what it streams in a file of this object's own
// (--stream-state), read by streams().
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
    ~EmulatorProcess();

    // What the emulator streams right now, by unit, connection and channel;
    // empty before it streams anything.
    QList<EmulatorStream> streams() const;
    // Their texts, sorted.
    QStringList streamTexts() const;

    static QString scriptPath();
    // The leading arguments of every start: the port, and the hold.
    static QStringList leadingArguments();

private:
    QTemporaryDir m_state;
};
