#pragma once

#include <QDir>
#include <QTemporaryDir>

// HOME points at a fresh folder while the object lives, and back after. With
// a length, the folder's absolute path is padded to that many characters
// (folders of 'h' below the temporary one): tests see the same home whatever
// folder the checkout lives in, or a home as long as they need.
class TemporaryHome
{
public:
    explicit TemporaryHome(int length = 0) : m_hadHome(qEnvironmentVariableIsSet("HOME")), m_saved(qgetenv("HOME"))
    {
        if (!m_dir.isValid())
            return;
        constexpr int kLongestEntry = 100;
        QString path = QDir(m_dir.path()).canonicalPath();
        while (path.size() + 1 < length) {
            const int entry = qMin(kLongestEntry, length - int(path.size()) - 1);
            path += QLatin1Char('/') + QString(entry, QLatin1Char('h'));
        }
        if (!QDir().mkpath(path) || (length > 0 && path.size() != length))
            return;
        m_path = path;
        qputenv("HOME", m_path.toLocal8Bit());
    }
    ~TemporaryHome()
    {
        if (m_path.isEmpty())
            return;
        if (m_hadHome)
            qputenv("HOME", m_saved);
        else
            qunsetenv("HOME");
    }
    TemporaryHome(const TemporaryHome &) = delete;
    TemporaryHome &operator=(const TemporaryHome &) = delete;

    // Empty when the folder could not be made (HOME is then unchanged).
    QString path() const { return m_path; }

private:
    QTemporaryDir m_dir;
    bool m_hadHome;
    QByteArray m_saved;
    QString m_path;
};
