#include "serviceloop.h"

#include "protocol.h"

#include "tavos/localsocket.h"

#include <algorithm>
#include <cerrno>
#include <ctime>

#include <fcntl.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tarvoseek {

namespace {

// Parked hellos look at the index's readiness this often.
constexpr int readyPollMs = 50;

// epoll's data of the three descriptors that are not connections.
char listenMark;
char stopMark;
char wakeMark;

std::int64_t nowMs()
{
    timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Writes what the socket takes without waiting; how much that was.
std::size_t sendNow(int fd, const std::string &data)
{
    std::size_t at = 0;
    while (at < data.size()) {
        const ssize_t put = ::send(fd, data.data() + at, data.size() - at, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (put > 0)
            at += std::size_t(put);
        else if (put < 0 && errno == EINTR)
            continue;
        else
            break;
    }
    return at;
}

bool addToEpoll(int epollFd, int fd, void *data, std::uint32_t events)
{
    epoll_event event {};
    event.events = events;
    event.data.ptr = data;
    return ::epoll_ctl(epollFd, EPOLL_CTL_ADD, fd, &event) == 0;
}

std::string countReply(int count)
{
    FrameWriter out(Message::Count);
    out.u32(std::uint32_t(count));
    return out.finish();
}

} // namespace

ServiceLoop::ServiceLoop(IndexService &service, Options options)
    : service(service)
    , options(options)
    , epollFd(::epoll_create1(EPOLL_CLOEXEC))
    , wakeFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    for (unsigned i = 0; i < std::max(1u, options.workers); ++i)
        workers.emplace_back([this] { work(); });
}

ServiceLoop::~ServiceLoop()
{
    {
        std::lock_guard<std::mutex> guard(workMutex);
        stopping = true;
    }
    workReady.notify_all();
    for (std::thread &worker : workers)
        worker.join();
    for (auto &entry : connections) {
        if (entry.second->fd >= 0)
            ::close(entry.second->fd);
        else if (entry.second->busy)
            ::close(entry.second->replyFd);
    }
    if (epollFd >= 0)
        ::close(epollFd);
    if (wakeFd >= 0)
        ::close(wakeFd);
}

bool ServiceLoop::run(int listenFd, int stopFd)
{
    ::fcntl(listenFd, F_SETFL, ::fcntl(listenFd, F_GETFL) | O_NONBLOCK);
    if (epollFd < 0 || wakeFd < 0 || !addToEpoll(epollFd, listenFd, &listenMark, EPOLLIN)
        || !addToEpoll(epollFd, wakeFd, &wakeMark, EPOLLIN)
        || (stopFd >= 0 && !addToEpoll(epollFd, stopFd, &stopMark, EPOLLIN)))
        return false;
    epoll_event events[256];
    for (;;) {
        const int count = ::epoll_wait(epollFd, events, 256, waitTimeoutMs());
        if (count < 0 && errno != EINTR)
            return false;
        bool stop = false;
        for (int i = 0; i < count; ++i) {
            void *data = events[i].data.ptr;
            if (data == &stopMark) {
                stop = true;
            } else if (data == &listenMark) {
                accept(listenFd);
            } else if (data == &wakeMark) {
                std::uint64_t ignored;
                while (::read(wakeFd, &ignored, sizeof ignored) > 0) { }
                finishWorks();
            } else {
                auto *connection = static_cast<Connection *>(data);
                // An earlier event of this round may have dropped it.
                if (connection->fd >= 0)
                    onEvents(connection, events[i].events);
            }
        }
        if (stop)
            return true;
        if (!parked.empty())
            answerParkedHellos();
        expireDeadlines();
        graveyard.clear();
    }
}

int ServiceLoop::waitTimeoutMs() const
{
    int timeout = parked.empty() ? -1 : readyPollMs;
    if (!deadlines.empty()) {
        const std::int64_t left = std::max<std::int64_t>(0, deadlines.begin()->first - nowMs() + 1);
        timeout = timeout < 0 ? int(std::min<std::int64_t>(left, 60000)) : int(std::min<std::int64_t>(left, timeout));
    }
    return timeout;
}

void ServiceLoop::accept(int listenFd)
{
    for (;;) {
        const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            // Out of descriptors: an idle connection gives its own up.
            if ((errno == EMFILE || errno == ENFILE) && makeRoom())
                continue;
            return;
        }
        if (!tavos::peerIsSameUser(fd) || (liveCount >= options.maxConnections && !makeRoom())) {
            ::close(fd);
            continue;
        }
        auto connection = std::make_unique<Connection>(fd, service);
        connection->lastActive = nowMs();
        connection->events = EPOLLIN;
        if (!addToEpoll(epollFd, fd, connection.get(), EPOLLIN)) {
            ::close(fd);
            continue;
        }
        Connection *key = connection.get();
        connections.emplace(key, std::move(connection));
        ++liveCount;
    }
}

bool ServiceLoop::makeRoom()
{
    Connection *idlest = nullptr;
    for (const auto &entry : connections) {
        Connection *candidate = entry.second.get();
        if (candidate->fd < 0 || candidate->busy || candidate->waitsForIndex || !candidate->output.empty())
            continue;
        if (!idlest || candidate->lastActive < idlest->lastActive)
            idlest = candidate;
    }
    if (!idlest)
        return false;
    drop(idlest);
    return true;
}

void ServiceLoop::onEvents(Connection *connection, std::uint32_t events)
{
    // A peer gone both ways cannot take a reply; EPOLLHUP also comes while nothing is watched.
    if (events & (EPOLLERR | EPOLLHUP) && (connection->busy || connection->waitsForIndex)) {
        drop(connection);
        return;
    }
    if (events & EPOLLOUT)
        writeOutput(connection);
    if (connection->fd >= 0 && (events & (EPOLLIN | EPOLLHUP | EPOLLERR)) && !connection->busy
        && !connection->waitsForIndex && connection->output.empty())
        readInput(connection);
}

void ServiceLoop::readInput(Connection *connection)
{
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = ::recv(connection->fd, buffer, sizeof buffer, 0);
        if (got > 0) {
            connection->input.append(buffer, std::size_t(got));
            connection->lastActive = nowMs();
            // One whole request is enough; the rest waits in the socket until it is answered.
            if (connection->input.size() >= 4
                && connection->input.size() >= 4 + std::size_t(frameLength(connection->input.data())))
                break;
            continue;
        }
        if (got == 0) {
            connection->peerClosed = true;
            break;
        }
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            break;
        drop(connection);
        return;
    }
    takeRequest(connection);
}

void ServiceLoop::takeRequest(Connection *connection)
{
    std::string &input = connection->input;
    int answeredHere = 0;
    while (input.size() >= 4) {
        const std::uint32_t length = frameLength(input.data());
        if (length == 0 || length > maxRequestSize) {
            drop(connection);
            return;
        }
        if (input.size() >= 4 + std::size_t(length)) {
            connection->request.assign(input, 4, length);
            input.erase(0, 4 + std::size_t(length));
            setDeadline(connection, 0);
            // A client counts as initialised once the first index is built: its hello waits.
            if (Message(std::uint8_t(connection->request[0])) == Message::Hello && !service.waitReady(0)) {
                watch(connection, 0);
                connection->waitsForIndex = true;
                parked.push_back(connection);
                return;
            }
            // A count the session already knows is answered here, a few in a row at most, so
            // that one peer's stream of them cannot hold the others up.
            if (answeredHere < maxAnsweredHere && answerAtOnce(*connection)) {
                ++answeredHere;
                if (!writeSome(connection))
                    return;
                continue;
            }
            watch(connection, 0);
            startWork(connection);
            return;
        }
        break;
    }
    if (connection->peerClosed) {
        drop(connection);
        return;
    }
    if (!input.empty() && connection->deadline == 0)
        setDeadline(connection, nowMs() + options.frameTimeoutMs);
    watch(connection, EPOLLIN);
}

void ServiceLoop::startWork(Connection *connection)
{
    connection->busy = true;
    connection->replyFd = connection->fd;
    {
        std::lock_guard<std::mutex> guard(workMutex);
        todo.push_back(connection);
    }
    workReady.notify_one();
}

void ServiceLoop::writeOutput(Connection *connection)
{
    if (writeSome(connection))
        takeRequest(connection);
}

bool ServiceLoop::writeSome(Connection *connection)
{
    std::string &output = connection->output;
    while (connection->outputAt < output.size()) {
        const ssize_t put = ::send(connection->fd, output.data() + connection->outputAt,
                                   output.size() - connection->outputAt, MSG_NOSIGNAL);
        if (put > 0) {
            connection->outputAt += std::size_t(put);
            connection->lastActive = nowMs();
            continue;
        }
        if (put < 0 && errno == EINTR)
            continue;
        if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (connection->deadline == 0)
                setDeadline(connection, nowMs() + options.writeTimeoutMs);
            watch(connection, EPOLLOUT);
            return false;
        }
        drop(connection);
        return false;
    }
    output.clear();
    output.shrink_to_fit();
    connection->outputAt = 0;
    setDeadline(connection, 0);
    return true;
}

void ServiceLoop::finishWorks()
{
    std::vector<Connection *> finished;
    {
        std::lock_guard<std::mutex> guard(workMutex);
        finished.swap(done);
    }
    for (Connection *connection : finished) {
        connection->busy = false;
        if (connection->fd < 0) {
            ::close(connection->replyFd);
            connections.erase(connection);
            continue;
        }
        if (connection->failed) {
            drop(connection);
            continue;
        }
        // The worker wrote what the socket took at once.
        if (connection->outputAt > 0)
            connection->lastActive = nowMs();
        setDeadline(connection, nowMs() + options.writeTimeoutMs);
        writeOutput(connection);
    }
}

void ServiceLoop::answerParkedHellos()
{
    if (!service.waitReady(0))
        return;
    std::vector<Connection *> waiting;
    waiting.swap(parked);
    for (Connection *connection : waiting) {
        connection->waitsForIndex = false;
        startWork(connection);
    }
}

void ServiceLoop::expireDeadlines()
{
    const std::int64_t now = nowMs();
    while (!deadlines.empty() && deadlines.begin()->first <= now)
        drop(deadlines.begin()->second);
}

void ServiceLoop::drop(Connection *connection)
{
    if (connection->fd < 0)
        return;
    // A worker may be writing its reply: the descriptor stays open, out of the loop's sight,
    // until the worker is done, so that its number cannot go to a new connection meanwhile.
    if (connection->busy)
        ::epoll_ctl(epollFd, EPOLL_CTL_DEL, connection->fd, nullptr);
    else
        ::close(connection->fd);
    connection->fd = -1;
    setDeadline(connection, 0);
    if (connection->waitsForIndex) {
        parked.erase(std::remove(parked.begin(), parked.end(), connection), parked.end());
        connection->waitsForIndex = false;
    }
    --liveCount;
    // A worker still answering it frees it when done; events of this round may still name it.
    if (connection->busy)
        return;
    auto found = connections.find(connection);
    graveyard.push_back(std::move(found->second));
    connections.erase(found);
}

void ServiceLoop::setDeadline(Connection *connection, std::int64_t deadline)
{
    if (connection->deadline == deadline)
        return;
    if (connection->deadline != 0)
        deadlines.erase({connection->deadline, connection});
    connection->deadline = deadline;
    if (deadline != 0)
        deadlines.insert({deadline, connection});
}

void ServiceLoop::watch(Connection *connection, std::uint32_t events)
{
    if (connection->events == events)
        return;
    epoll_event event {};
    event.events = events;
    event.data.ptr = connection;
    if (::epoll_ctl(epollFd, EPOLL_CTL_MOD, connection->fd, &event) == 0)
        connection->events = events;
}

void ServiceLoop::work()
{
    for (;;) {
        Connection *connection;
        {
            std::unique_lock<std::mutex> guard(workMutex);
            workReady.wait(guard, [this] { return stopping || !todo.empty(); });
            if (stopping)
                return;
            connection = todo.front();
            todo.pop_front();
        }
        std::string reply;
        connection->failed = !answer(*connection, &reply);
        connection->output = std::move(reply);
        connection->outputAt = 0;
        // Most replies fit the socket whole: the client has its answer without waiting for the
        // loop, which writes the rest, if any.
        if (!connection->failed)
            connection->outputAt = sendNow(connection->replyFd, connection->output);
        {
            std::lock_guard<std::mutex> guard(workMutex);
            done.push_back(connection);
        }
        const std::uint64_t one = 1;
        while (::write(wakeFd, &one, sizeof one) < 0 && errno == EINTR) { }
    }
}

bool ServiceLoop::answerAtOnce(Connection &connection)
{
    int known = 0;
    if (Message(std::uint8_t(connection.request[0])) != Message::Count || connection.request.size() != 1
        || !connection.session.knownCount(&known))
        return false;
    connection.output = countReply(known);
    connection.outputAt = 0;
    return true;
}

bool ServiceLoop::answer(Connection &connection, std::string *reply)
{
    SearchSession &session = connection.session;
    FrameReader in(connection.request.data(), connection.request.size());
    const auto type = Message(in.u8());
    switch (type) {
    case Message::Hello: {
        const std::uint32_t version = in.u32();
        if (!in.ok() || version != protocolVersion)
            return false;
        FrameWriter out(Message::Hello);
        out.u32(protocolVersion);
        *reply = out.finish();
        return true;
    }
    case Message::Search: {
        const std::string_view fileType = in.bytes();
        const std::string_view text = in.bytes();
        if (!in.ok())
            return false;
        session.search(text, fileType);
        FrameWriter out(Message::Search);
        *reply = out.finish();
        return true;
    }
    case Message::Count:
        *reply = countReply(session.count());
        return true;
    case Message::Results: {
        const auto index = std::int32_t(in.u32());
        const auto range = std::int32_t(in.u32());
        if (!in.ok())
            return false;
        const std::vector<SearchSession::Hit> hits = session.results(index, range);
        FrameWriter out(Message::Results);
        out.u32(std::uint32_t(hits.size()));
        for (const SearchSession::Hit &hit : hits) {
            out.bytes(hit.name);
            out.bytes(hit.folder);
            out.i64(hit.size);
            out.i64(hit.fileTime);
        }
        if (out.size() - 4 > maxReplySize)
            return false;
        *reply = out.finish();
        return true;
    }
    case Message::SortByDate: {
        FrameWriter out(Message::SortByDate);
        out.u8(session.sortByDate() ? 1 : 0);
        *reply = out.finish();
        return true;
    }
    case Message::FilterPath: {
        const std::string_view folder = in.bytes();
        if (!in.ok())
            return false;
        FrameWriter out(Message::FilterPath);
        out.u8(session.filterPath(folder) ? 1 : 0);
        *reply = out.finish();
        return true;
    }
    }
    return false;
}

} // namespace tarvoseek
