#pragma once

#include <QString>

#include <memory>

class QSettings;

// The results of scheduled downloads, "resSchDl.sch" in the per-user data
// folder: an INI file with one group "Result_Schedule_Download" holding the
// last result text of each schedule entry, keyed by its schedule uuid without
// braces. Runners write it as they end, the editor reads it for its Result
// column; each keeps its own object on the same file and syncs after a
// change, so the file is read anew where another wrote.
class KYScheduleResults
{
public:
    static const char kFileName[];   // "resSchDl.sch"
    static const char kGroup[];      // "Result_Schedule_Download"

    static QString path(const QString &dataFolder);
    // The key of an entry: its schedule uuid with every "{" and "}" removed.
    static QString key(const QString &scheduleUuid);

    explicit KYScheduleResults(const QString &path);
    ~KYScheduleResults();

    QString result(const QString &scheduleUuid) const;
    // Sets and syncs; false (logged) when the file could not be written.
    bool store(const QString &scheduleUuid, const QString &result);
    bool remove(const QString &scheduleUuid);
    QString filePath() const;

private:
    bool sync();

    std::unique_ptr<QSettings> m_settings;
};
