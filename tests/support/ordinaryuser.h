#pragma once

#include <QByteArray>
#include <QString>

// What an ordinary user meets where root may do more (binding UDP port 1010):
// a test running as root runs its own case again as uid and gid 65534.

// Whether ordinary users may not bind `port` on this system.
bool portPrivileged(quint16 port);

struct OrdinaryUserRun
{
    bool started = false;   // false: no way to drop the rights here (skipReason says why)
    bool passed = false;    // exit code 0 and the case's PASS line
    QString skipReason;
    QByteArray output;
};

// Runs this test binary again as the ordinary user 65534 with the argument
// `testCase` ("function" or "function:row") and looks for `passLine` in its
// output ("PASS   : TestClass::function(row)").
OrdinaryUserRun runAsOrdinaryUser(const QString &testCase, const QByteArray &passLine);
