// The local file search service: indexes the file names under its roots, keeps the index current
// and answers the clients of this user over a Unix-domain socket in the private runtime folder.

#include "indexservice.h"
#include "protocol.h"
#include "serviceloop.h"

#include "tavos/localsocket.h"
#include "tavos/runtimedir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <malloc.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace tarvoseek;

namespace {

std::string toBytes(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), std::size_t(bytes.size()));
}

IndexService::Options readOptions()
{
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Harlwick"),
                       QStringLiteral("tarvoseek"));
    settings.setIniCodec("UTF-8");
    IndexService::Options options;
    QStringList roots = settings.value(QStringLiteral("roots"), QStringList {QDir::homePath()}).toStringList();
    const QByteArray fromEnvironment = qgetenv("TARVOSEEK_ROOTS");
    if (!fromEnvironment.isEmpty())
        roots = QString::fromUtf8(fromEnvironment).split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const QString &root : qAsConst(roots))
        options.roots.push_back(toBytes(root));
    const QStringList excluded = settings.value(QStringLiteral("excluded")).toStringList();
    for (const QString &folder : excluded)
        options.excluded.push_back(toBytes(folder));
    options.indexHidden = settings.value(QStringLiteral("indexHidden"), false).toBool();
    return options;
}

// The connections the service keeps: far more than a desktop uses, within the descriptors the
// process may open (raised to the hard limit), leaving some for the index's own work.
std::size_t connectionLimit()
{
    constexpr std::size_t wanted = 4096;
    constexpr rlim_t reserved = 64;
    rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 1000;
    if (limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
        ::getrlimit(RLIMIT_NOFILE, &limit);
    }
    if (limit.rlim_cur <= 2 * reserved)
        return std::size_t(limit.rlim_cur / 2);
    return std::min<std::size_t>(wanted, std::size_t(limit.rlim_cur - reserved));
}

int listenOn(const QString &path)
{
    sockaddr_un address {};
    if (!tavos::unixSocketAddress(path, &address))
        return -1;
    const QByteArray encoded = QFile::encodeName(path);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    // The lock is held, so a socket file left here belongs to a service that is gone.
    ::unlink(encoded.constData());
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
        || ::chmod(encoded.constData(), 0600) != 0 || ::listen(fd, SOMAXCONN) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

int main(int argc, char **argv)
{
    // The index's large arrays grow by copying; with a fixed threshold they always live in their
    // own mappings, whose pages go back to the system as soon as a grown copy replaces them.
    ::mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tarvoseekserver"));

    const QString lockFile = lockPath();
    const QString socketFile = socketPath();
    if (lockFile.isEmpty() || socketFile.isEmpty()) {
        std::fprintf(stderr, "tarvoseekserver: no private runtime folder\n");
        return 1;
    }
    const int lockFd = tavos::openRuntimeFile(lockFile, O_RDWR | O_CREAT);
    if (lockFd < 0 || ::flock(lockFd, LOCK_EX | LOCK_NB) != 0) {
        std::fprintf(stderr, "tarvoseekserver: already running\n");
        return 0;
    }
    // The lock file names the running service's process.
    const QByteArray pid = QByteArray::number(qint64(::getpid())) + '\n';
    if (::ftruncate(lockFd, 0) != 0 || ::write(lockFd, pid.constData(), std::size_t(pid.size())) < 0)
        std::fprintf(stderr, "tarvoseekserver: cannot write the lock file\n");

    // Signals are taken through a descriptor by the serving loop only.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    const int signalFd = ::signalfd(-1, &stopSignals, SFD_CLOEXEC);

    const int listenFd = listenOn(socketFile);
    if (listenFd < 0) {
        std::fprintf(stderr, "tarvoseekserver: cannot listen on %s\n", qPrintable(socketFile));
        return 1;
    }

    IndexService service(readOptions());
    service.start();

    ServiceLoop::Options loopOptions;
    loopOptions.maxConnections = connectionLimit();
    ServiceLoop loop(service, loopOptions);
    loop.run(listenFd, signalFd);
    ::unlink(QFile::encodeName(socketFile).constData());
    // Workers may still be answering; end without waiting for them.
    std::fflush(nullptr);
    ::_exit(0);
}
