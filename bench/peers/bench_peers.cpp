// What idle peers cost the others: the time a new search client waits for its first answers from
// the search service with none and with N idle connections open, and the time a second start's
// hand-over takes over the host channel with none and with M idle peers connected.
//
//   build/bin/bench_peers [--idle N] [--host-idle M] [--repeat R] [--give-up MS]
//
// Defaults: 200 idle service connections, 40 idle host-channel peers, 20 repeats; a single wait is
// given up after 30000 ms and reported as such.

#include "protocol.h"
#include "tavhost/hostchannel.h"

#include "tavos/localsocket.h"
#include "tavos/runtimedir.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <future>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace tarvoseek;

namespace {

int giveUpMs = 30000;

int connectTo(const QString &path)
{
    sockaddr_un address {};
    if (!tavos::unixSocketAddress(path, &address))
        return -1;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool exchange(int fd, FrameWriter &request, std::int64_t deadline)
{
    const std::string &frame = request.finish();
    char header[4];
    if (!tavos::writeFully(fd, frame.data(), frame.size()) || !tavos::readFully(fd, header, 4, deadline))
        return false;
    std::string payload(frameLength(header), '\0');
    return payload.size() > 0 && tavos::readFully(fd, payload.data(), payload.size(), deadline);
}

// A new client's first answers: hello, a search and its count. Negative when not answered.
double newClientMs()
{
    QElapsedTimer clock;
    clock.start();
    const std::int64_t deadline = tavos::deadlineAfter(giveUpMs);
    const int fd = connectTo(socketPath());
    if (fd < 0)
        return -1;
    FrameWriter hello(Message::Hello);
    hello.u32(protocolVersion);
    FrameWriter search(Message::Search);
    search.bytes("ALL FILE");
    search.bytes("alpha");
    FrameWriter count(Message::Count);
    const bool ok = exchange(fd, hello, deadline) && exchange(fd, search, deadline) && exchange(fd, count, deadline);
    ::close(fd);
    return ok ? double(clock.nsecsElapsed()) / 1e6 : -1;
}

void report(const char *what, std::vector<double> times)
{
    const auto failed = std::count_if(times.begin(), times.end(), [](double t) { return t < 0; });
    times.erase(std::remove_if(times.begin(), times.end(), [](double t) { return t < 0; }), times.end());
    std::sort(times.begin(), times.end());
    if (times.empty()) {
        std::printf("%-44s not answered (%ld of %ld, gave up after %d ms or refused)\n", what, long(failed),
                    long(failed), giveUpMs);
        return;
    }
    std::printf("%-44s median %8.2f ms  max %8.2f ms  unanswered %ld\n", what, times[times.size() / 2], times.back(),
                long(failed));
}

void benchService(int idle, int repeat)
{
    QTemporaryDir tree;
    for (int i = 0; i < 2000; ++i) {
        QFile file(tree.filePath(QStringLiteral("alpha %1.txt").arg(i)));
        file.open(QIODevice::WriteOnly);
    }
    QProcess service;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TARVOSEEK_ROOTS"), tree.path());
    service.setProcessEnvironment(environment);
    service.start(QCoreApplication::applicationDirPath() + QStringLiteral("/tarvoseekserver"), {});
    if (!service.waitForStarted()) {
        std::printf("cannot start the service\n");
        return;
    }
    QElapsedTimer ready;
    ready.start();
    while (newClientMs() < 0 && ready.elapsed() < 10000)
        QThread::msleep(20);

    std::vector<double> times;
    for (int i = 0; i < repeat; ++i)
        times.push_back(newClientMs());
    report("service, new client, no idle peers", times);

    std::vector<int> idlePeers;
    for (int i = 0; i < idle; ++i)
        idlePeers.push_back(connectTo(socketPath()));
    QThread::msleep(100);
    times.clear();
    for (int i = 0; i < repeat; ++i)
        times.push_back(newClientMs());
    report(qPrintable(QStringLiteral("service, new client, %1 idle peers").arg(idle)), times);
    for (int fd : idlePeers)
        if (fd >= 0)
            ::close(fd);
    service.terminate();
    service.waitForFinished();
}

void answerHandled(void *, const char16_t *, std::uintptr_t, IKMemBuffer *, IKMemBuffer *reply)
{
    static const char16_t handled[] = u"handled";
    if (reply->alloc(sizeof handled) && reply->data())
        std::copy(std::begin(handled), std::end(handled), reply->data());
}

// One hand-over as a second start makes it, with the send's own time-out; negative when it fails.
double handOverMs(const QString &target)
{
    const QString text = QStringLiteral("tavdesktop_active_window?=/src=bench");
    const QByteArray request(reinterpret_cast<const char *>(text.utf16()), (text.size() + 1) * 2);
    auto sent = std::async(std::launch::async, [&] {
        QElapsedTimer clock;
        clock.start();
        QByteArray reply;
        const bool ok
            = HostChannel::instance().sendBytes(target, QStringLiteral("_TRANSMISSION_"), request, &reply, 10000);
        return ok ? double(clock.nsecsElapsed()) / 1e6 : -1.0;
    });
    if (sent.wait_for(std::chrono::milliseconds(giveUpMs)) != std::future_status::ready) {
        // The sender stays blocked; the process ends without waiting for it.
        new auto(std::move(sent));
        return -1;
    }
    return sent.get();
}

void benchHost(int idle, int repeat)
{
    const QString target = QStringLiteral("bench-peers-%1").arg(::getpid());
    HostChannel::instance().setTargetName(target);
    HostChannel::instance().registerListener(u"_TRANSMISSION_", nullptr, &answerHandled);
    const QString path = tavos::runtimeObjectPath(QStringLiteral("host-") + target, QStringLiteral(".sock"));

    std::vector<double> times;
    for (int i = 0; i < repeat; ++i)
        times.push_back(handOverMs(target));
    report("host channel, hand-over, no idle peers", times);

    std::vector<int> idlePeers;
    times.clear();
    for (int i = 0; i < idle; ++i)
        idlePeers.push_back(connectTo(path));
    QThread::msleep(100);
    // Each hand-over meets the idle peers as a second start would: they stay connected throughout.
    for (int i = 0; i < std::min(repeat, 3); ++i)
        times.push_back(handOverMs(target));
    report(qPrintable(QStringLiteral("host channel, hand-over, %1 idle peers").arg(idle)), times);
    for (int fd : idlePeers)
        if (fd >= 0)
            ::close(fd);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int idle = 200;
    int hostIdle = 40;
    int repeat = 20;
    const QStringList arguments = app.arguments();
    for (int i = 1; i + 1 < arguments.size(); ++i) {
        if (arguments.at(i) == QLatin1String("--idle"))
            idle = arguments.at(++i).toInt();
        else if (arguments.at(i) == QLatin1String("--host-idle"))
            hostIdle = arguments.at(++i).toInt();
        else if (arguments.at(i) == QLatin1String("--repeat"))
            repeat = arguments.at(++i).toInt();
        else if (arguments.at(i) == QLatin1String("--give-up"))
            giveUpMs = arguments.at(++i).toInt();
    }
    QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    benchService(idle, repeat);
    benchHost(hostIdle, repeat);
    HostChannel::instance().shutdown();
    runtime.remove();
    // A sender left blocked (a run before the channel had deadlines) must not hold the end up.
    std::fflush(nullptr);
    ::_exit(0);
}
