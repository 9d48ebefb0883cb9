#pragma once

#include "indexservice.h"
#include "searchsession.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tarvoseek {

// Serves the service's clients: one thread waits on every connection (epoll) and moves the frames,
// a few workers answer the requests. An idle connection costs a descriptor and no thread; a peer
// that leaves a frame unfinished or does not take its reply is dropped after a deadline, and at
// the connection limit the longest idle connection makes room for a new one.
class ServiceLoop
{
public:
    struct Options
    {
        int frameTimeoutMs = 5000; // from a request's first byte until it is whole
        int writeTimeoutMs = 5000; // from a reply being ready until it is written
        std::size_t maxConnections = 4096;
        unsigned workers = 4;
    };

    ServiceLoop(IndexService &service, Options options);
    ~ServiceLoop();
    ServiceLoop(const ServiceLoop &) = delete;
    ServiceLoop &operator=(const ServiceLoop &) = delete;

    // Serves the listening socket until stopFd becomes readable; false when waiting fails.
    bool run(int listenFd, int stopFd);

private:
    struct Connection
    {
        explicit Connection(int fd, IndexService &service)
            : fd(fd)
            , session(service)
        {
        }
        int fd; // -1 once dropped
        int replyFd = -1; // the descriptor while a worker has the request
        std::string input; // bytes read and not yet taken as a request
        std::string request; // the payload a worker answers
        std::string output; // the reply, written from outputAt on
        std::size_t outputAt = 0;
        bool failed = false; // set by the worker: the request was malformed
        bool busy = false; // a worker has the request
        bool waitsForIndex = false; // a hello parked until the first index is built
        bool peerClosed = false; // the peer sends no more; what it sent is still answered
        std::int64_t deadline = 0; // 0: none
        std::int64_t lastActive = 0;
        std::uint32_t events = 0; // what epoll waits for
        SearchSession session;
    };

    void accept(int listenFd);
    bool makeRoom();
    void onEvents(Connection *connection, std::uint32_t events);
    void readInput(Connection *connection);
    void takeRequest(Connection *connection);
    void startWork(Connection *connection);
    void writeOutput(Connection *connection);
    // Writes what it can of the reply; true when all of it is written.
    bool writeSome(Connection *connection);
    void finishWorks();
    void answerParkedHellos();
    void expireDeadlines();
    void drop(Connection *connection);
    void setDeadline(Connection *connection, std::int64_t deadline);
    void watch(Connection *connection, std::uint32_t events);
    int waitTimeoutMs() const;

    void work();
    // The reply frame to one request; false for a malformed one, which ends the connection.
    static bool answer(Connection &connection, std::string *reply);
    // Fills in the reply to a request that needs neither the index nor a worker; false for others.
    static bool answerAtOnce(Connection &connection);
    static constexpr int maxAnsweredHere = 8;

    IndexService &service;
    Options options;
    int epollFd = -1;
    int wakeFd = -1; // workers and the index's readiness wake the loop
    // A dropped connection keeps its entry while a worker answers it (its descriptor is -1 then).
    std::unordered_map<Connection *, std::unique_ptr<Connection>> connections;
    std::size_t liveCount = 0;
    // Dropped in this round of events, freed at its end.
    std::vector<std::unique_ptr<Connection>> graveyard;
    std::set<std::pair<std::int64_t, Connection *>> deadlines;
    std::vector<Connection *> parked;

    std::mutex workMutex;
    std::condition_variable workReady;
    std::deque<Connection *> todo;
    std::vector<Connection *> done;
    bool stopping = false;
    std::vector<std::thread> workers;
};

} // namespace tarvoseek
