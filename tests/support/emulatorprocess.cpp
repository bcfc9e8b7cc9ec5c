#include "tests/support/emulatorprocess.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {
const QString kStateFile = QStringLiteral("streams.json");
}

EmulatorProcess::EmulatorProcess()
    : HelperProcess(QStringLiteral("emulator"), scriptPath(), leadingArguments())
{
    addLeadingArguments({QStringLiteral("--stream-state"), m_state.filePath(kStateFile)});
}

// The emulator goes before its state folder does.
EmulatorProcess::~EmulatorProcess()
{
    stop();
}

QList<EmulatorStream> EmulatorProcess::streams() const
{
    QFile file(m_state.filePath(kStateFile));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Written whole and then renamed into place: never read half written.
    const QJsonArray list = QJsonDocument::fromJson(file.readAll()).array();
    QList<EmulatorStream> out;
    for (const QJsonValue &value : list) {
        const QJsonObject o = value.toObject();
        out.append({o.value(QStringLiteral("unit")).toInt(-1), o.value(QStringLiteral("channel")).toInt(-1),
                    o.value(QStringLiteral("stream")).toString(), o.value(QStringLiteral("kind")).toString(),
                    o.value(QStringLiteral("connection")).toString()});
    }
    return out;
}

QStringList EmulatorProcess::streamTexts() const
{
    QStringList texts;
    for (const EmulatorStream &s : streams())
        texts << s.text();
    texts.sort();
    return texts;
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
