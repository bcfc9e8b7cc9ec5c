#pragma once

#include <QFile>
#include <QString>

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

// Failures forced as root: a private mount namespace for this test process,
// entered in main before any thread starts (so every later thread shares
// it), where a folder can be made read-only by a bind mount or turned into a
// mount point, without touching the machine's own mounts.
inline bool enterPrivateMounts()
{
    if (::geteuid() != 0 || ::unshare(CLONE_NEWNS) != 0)
        return false;
    return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

// The folder becomes a mount point of itself: renaming it fails (EBUSY).
inline bool bindToItself(const QString &path)
{
    const QByteArray p = QFile::encodeName(path);
    return ::mount(p.constData(), p.constData(), nullptr, MS_BIND, nullptr) == 0;
}

// The folder (a mount point of itself) becomes read-only.
inline bool bindReadOnly(const QString &path)
{
    const QByteArray p = QFile::encodeName(path);
    return bindToItself(path)
           && ::mount(nullptr, p.constData(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}

inline void unbind(const QString &path)
{
    ::umount2(QFile::encodeName(path).constData(), MNT_DETACH);
}

// Declares main for a widget test that wants the private mount namespace.
#define TESSIV_MAIN_WITH_PRIVATE_MOUNTS(TestClass)                                                                     \
    int main(int argc, char *argv[])                                                                                   \
    {                                                                                                                  \
        const bool mounts = enterPrivateMounts();                                                                      \
        QApplication app(argc, argv);                                                                                  \
        TestClass test;                                                                                                \
        test.privateMounts = mounts;                                                                                   \
        return QTest::qExec(&test, argc, argv);                                                                        \
    }
