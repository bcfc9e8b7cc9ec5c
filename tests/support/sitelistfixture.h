#pragma once

#include "common/unit/kyunitcontroller.h"

#include <QByteArray>
#include <QJsonArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

class EmulatorProcess;

// Emulated units in a site list and their controllers: the pieces the
// site-tree, web and unit-connection tests share.

// A TCP port on 127.0.0.1 that nothing listens on, nor will while the test
// runs (it is held): a unit that is down.
quint16 closedPort();

// Starts the emulator with one unit of four cameras for each object of web
// settings (its --web-config, written to <folder>/web.json) and the further
// arguments. Empty when it came up; else what went wrong.
QString startWebUnits(EmulatorProcess &emulator, const QString &folder, const QJsonArray &settings,
                      const QStringList &arguments = {});

// The port of unit `index` in the "units" of the emulator's ready line.
quint16 unitPort(const QJsonArray &units, int index);

// One <unit> of a site list on 127.0.0.1, logging in with the emulator's
// default account, its cameras named CAM1, CAM2, ...; a security mode other
// than 0 is written as its "ssl" attribute.
QByteArray siteUnitXml(const QString &uuid, const QString &name, int type, quint16 port, int cameras, int ssl = 0);

// A site list (remotesite.xml) of the given folders, each with its <unit>
// elements written out.
QByteArray siteList(const QList<QPair<QString, QByteArray>> &folders);

// Writes that site list to <folder>/remotesite.xml; the file's path, empty
// when it could not be written.
QString writeSiteList(const QString &folder, const QList<QPair<QString, QByteArray>> &folders);

// Controller timers for tests: short idle pauses, connects that give up
// after three seconds, and the keep-alive period and reconnect pause given.
KYUnitControllerTiming shortUnitTiming(int keepAlivePeriodMs, int reconnectPauseMs);
