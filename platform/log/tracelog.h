#pragma once

#include <QDateTime>
#include <QDebug>
#include <QString>

// The program's trace log: one text file per start in ~/tessivlog.lumoran/,
// written only when that folder already exists.

// Full path of this run's trace file; empty while logging is off.
extern QString g_tracePath;

// "<home>/tessivlog.lumoran/"
QString traceFolderPath(const QString &homePath);
// "trace_MM.dd.yyyy_hh.mm.ss.txt" for the given start.
QString traceFileName(const QDateTime &start);
// "Debug: %1", "Warning: %1", "Critical: %1" or "Fatal: %1".
QString traceLevelText(QtMsgType type, const QString &message);

// Start-up: when the trace folder exists, sets g_tracePath and installs the
// handler; returns whether logging is on. With logging off the steps (debug
// messages) are dropped instead of going to the terminal; warnings and worse
// go on to the handler that was in place. The clock is read once so that a
// start at midnight names its file with one consistent date and time.
bool installTraceLog(const QString &homePath, const QDateTime &start = QDateTime::currentDateTime());

// The application's message handler; safe to call from any thread at once.
void traceMessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message);

// Secrets (passwords, Base64 credentials, session ids, web tokens) never reach
// the log in the clear: log this instead.
QString maskedSecret(const QByteArray &secret);
inline QString maskedSecret(const QString &secret) { return maskedSecret(secret.toUtf8()); }

// The log call: "{ <source file> <function> <line> } <message items>".
// Ordinary steps at debug level, errors at warning level.
#define KY_LOG qDebug() << "{" << __FILE__ << __func__ << __LINE__ << "}"
#define KY_WARN qWarning() << "{" << __FILE__ << __func__ << __LINE__ << "}"
