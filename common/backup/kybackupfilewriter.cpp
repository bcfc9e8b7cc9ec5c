/*
 * Stores the blocks of a download in one or more local files. A target is set first, openNext then
 * closes the current part and opens the following one, and blocks go into whichever part is open;
 * without one, write answers NotOpen.
 */
#include "common/backup/kybackupfilewriter.h"

#include "common/backup/kybackupnames.h"

void KYBackupFileWriter::setTarget(const QString &path)
{
    close();
    m_target = path;
    m_index = 0;
}

KYBackupFileWriter::OpenResult KYBackupFileWriter::openNext(QString *name)
{
    close();
    const QString next = KYBackupNames::splitName(m_target, m_index);
    if (name)
        *name = next;
    if (m_target.isEmpty())
        return OpenResult::NoTarget;
    ++m_index;
    m_file.setFileName(next);
    // Unbuffered: a full disk or a file-size limit shows at the block that
    // hit it, not at some later flush.
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        return OpenResult::Failed;
    return OpenResult::Opened;
}

bool KYBackupFileWriter::close()
{
    if (!m_file.isOpen())
        return false;
    m_file.close();
    return true;
}

KYBackupFileWriter::WriteResult KYBackupFileWriter::write(const QByteArray &data, uint32_t offset)
{
    if (!m_file.isOpen() || !m_file.isWritable())
        return WriteResult::NotOpen;
    // An offset past the end is accepted: the file grows, and the gap is filled when its own block
    // arrives.
    if (!m_file.seek(qint64(offset)))
        return WriteResult::SeekFailed;
    const qint64 written = m_file.write(data);
    if (written <= 0 || written != data.size())
        return WriteResult::WriteFailed;
    return WriteResult::Written;
}
