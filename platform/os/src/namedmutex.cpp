#include "tavos/namedmutex.h"
#include "tavos/runtimedir.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace tavos {

namespace {

int openMutexFile(const QString &name, int flags)
{
    return openRuntimeFile(runtimeObjectPath(name, QStringLiteral(".mutex")), O_RDWR | flags);
}

// Open-file-description locks: held per open file, so a second holder in the same process conflicts
// too, and testable without taking them.
struct flock wholeFile(short type)
{
    struct flock lock
    {
    };
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    return lock;
}

} // namespace

NamedMutex::~NamedMutex()
{
    close();
}

NamedMutex::Result NamedMutex::create(const QString &name)
{
    close();
    const int file = openMutexFile(name, O_CREAT);
    if (file < 0)
        return Result::Failed;
    struct flock lock = wholeFile(F_WRLCK);
    if (::fcntl(file, F_OFD_SETLK, &lock) == 0) {
        fd = file;
        return Result::Created;
    }
    const int error = errno;
    ::close(file);
    return error == EAGAIN || error == EACCES ? Result::AlreadyExists : Result::Failed;
}

void NamedMutex::close()
{
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

bool NamedMutex::exists(const QString &name)
{
    // Opening, as the system does, makes no mutex: without its file no one holds it.
    const int file = openMutexFile(name, 0);
    if (file < 0)
        return false;
    struct flock lock = wholeFile(F_WRLCK);
    const bool held = ::fcntl(file, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
    ::close(file);
    return held;
}

} // namespace tavos
