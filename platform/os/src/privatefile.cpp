#include "tavos/privatefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavos {

int openPrivateFile(const QString &path, int flags)
{
    if (path.isEmpty())
        return -1;
    const QByteArray name = QFile::encodeName(path);
    const auto open = [&name, flags] {
        return ::open(name.constData(), flags | O_CREAT | O_CLOEXEC, 0600);
    };
    // The folder is made only where it is missing: files are opened far more often than made.
    const int fd = open();
    if (fd < 0 && errno == ENOENT && QDir().mkpath(QFileInfo(path).absolutePath()))
        return open();
    return fd;
}

bool makeFilePrivate(const QString &path)
{
    const int fd = openPrivateFile(path, O_RDONLY | O_NOFOLLOW);
    if (fd < 0)
        return false;
    struct stat st
    {
    };
    const bool ok = ::fstat(fd, &st) == 0 && ((st.st_mode & 077) == 0 || ::fchmod(fd, st.st_mode & 0700) == 0);
    ::close(fd);
    return ok;
}

} // namespace tavos
