#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstdint>

// The local files of one download: each "start" of the unit opens the next
// output file (the target, then "_1", "_2", ... for the parts of a split
// copy), and every data block is written at the offset it carries, so blocks
// may come in any order and overlap. No lock of its own: the download dialog
// and the scheduled download each guard it with the lock of their copy state.
class KYBackupFileWriter
{
public:
    enum class OpenResult { Opened, NoTarget, Failed };
    enum class WriteResult { Written, NotOpen, SeekFailed, WriteFailed };

    // A new target: closes any open file and starts the part count again.
    void setTarget(const QString &path);
    const QString &target() const { return m_target; }
    // Output files opened since the target was set.
    int index() const { return m_index; }
    void resetIndex() { m_index = 0; }

    // Opens the next part for writing (truncated); `name` gets its name.
    OpenResult openNext(QString *name);
    // True when a file was open.
    bool close();
    bool isOpen() const { return m_file.isOpen(); }
    QString currentName() const { return m_file.fileName(); }
    // A block written at `offset`. A block of no bytes is a failed write.
    WriteResult write(const QByteArray &data, uint32_t offset);

private:
    QFile m_file;
    QString m_target;
    int m_index = 0;
};
