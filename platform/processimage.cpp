#include "platform/processimage.h"

#include "platform/outsideprogram.h"
#include "platform/systemerror.h"

#include <QByteArray>
#include <QFile>
#include <QList>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kFirstOwnDescriptor = 3; // after standard input, output and error
const char kArgumentsFile[] = "/proc/self/cmdline";
const char kDescriptorFolder[] = "/proc/self/fd";

// The arguments as the process got them, program name first: the
// application object may have taken some out of its own copy.
QList<QByteArray> startArguments()
{
    QFile file(QString::fromLatin1(kArgumentsFile));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray all = file.readAll();
    if (all.endsWith('\0'))
        all.chop(1);
    return all.isEmpty() ? QList<QByteArray>() : all.split('\0');
}

// Descriptors the program, Qt or a library opened without the close-on-exec
// flag get it now.
bool closeOnExecAbove(int first)
{
    if (::close_range(unsigned(first), ~0U, CLOSE_RANGE_CLOEXEC) == 0)
        return true;
    // A kernel without the flag: each open descriptor in turn.
    DIR *folder = ::opendir(kDescriptorFolder);
    if (!folder)
        return false;
    const int own = ::dirfd(folder);
    bool marked = true;
    while (const dirent *entry = ::readdir(folder)) {
        char *end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        if (end == entry->d_name || *end != '\0' || fd < first || fd == own)
            continue;
        const int flags = ::fcntl(int(fd), F_GETFD);
        if (flags >= 0 && ::fcntl(int(fd), F_SETFD, flags | FD_CLOEXEC) != 0)
            marked = false;
    }
    ::closedir(folder);
    return marked;
}

} // namespace

QString replaceProcessImage(const QString &program)
{
    const QString problem = programPathProblem(program);
    if (!problem.isEmpty())
        return problem;

    const QByteArray path = QFile::encodeName(program);
    QList<QByteArray> arguments = startArguments();
    if (arguments.isEmpty())
        arguments.append(path);
    std::vector<char *> argv;
    argv.reserve(size_t(arguments.size()) + 1);
    for (QByteArray &argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    if (!closeOnExecAbove(kFirstOwnDescriptor))
        return QStringLiteral("%1 could not be started: open files could not be marked to close").arg(program);
    // Text still buffered for standard output or error would be lost with the image.
    std::fflush(nullptr);
    // The new image inherits the calling thread's signal mask: it starts with none blocked.
    sigset_t none;
    sigemptyset(&none);
    sigset_t before;
    pthread_sigmask(SIG_SETMASK, &none, &before);
    ::execv(path.constData(), argv.data());
    const int error = errno;
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return QStringLiteral("%1 could not be started: %2").arg(program, systemErrorText(error));
}
