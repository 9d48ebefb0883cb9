/*
 * Keeps a NameIndex in step with the disk. One thread moves raw inotify notices into a bounded
 * queue; the index thread in run() crawls the roots, then applies queued notices, control commands
 * and periodic looks. The index is changed on the index thread alone, which reads it without a
 * lock and takes the write lock in short spells through beginWrite() and endWrite(). watches and
 * watchOfFolder map descriptors to folder entries and back, and are made anew whenever entries are
 * renumbered. Slow work such as crawls, copies and kernel calls belongs outside the write lock.
 */
#include "indexservice.h"

#include "namefold.h"

#include <QDir>
#include <QFile>

#include <algorithm>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <pthread.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvoseek {

namespace {

using Clock = std::chrono::steady_clock;

// Change notices read from the kernel and not yet applied, at most (about 700,000 notices).
constexpr std::size_t maxQueuedNoticeBytes = 32 * 1024 * 1024;

// How long the writer keeps queries waiting at most while it applies a run of changes.
constexpr auto maxWriteHold = std::chrono::milliseconds(2);

// Commands are single bytes sent through a pipe, so that a thread sleeping in poll() wakes for
// them.
constexpr char stopCommand = 's';
constexpr char holdCommand = 'h';
constexpr char loseCommand = 'l';

// A wanted number is taken as it is, even above the cap. Otherwise 16 cores with a cap of 4 give
// 4, and an unknown core count, reported as 0, gives 1.
unsigned defaultThreads(unsigned wanted, unsigned cap)
{
    if (wanted)
        return wanted;
    const unsigned cores = std::thread::hardware_concurrency();
    return std::max(1u, std::min(cores ? cores : 1u, cap));
}

// Relative paths are taken from the current folder, and "/home//a/../b/" becomes "/home/b". This
// works on the text alone; links are not resolved.
std::string cleanPath(const std::string &path)
{
    const QString clean = QDir::cleanPath(QDir::current().absoluteFilePath(QString::fromUtf8(path.c_str())));
    const QByteArray bytes = clean.toUtf8();
    return std::string(bytes.constData(), std::size_t(bytes.size()));
}

// The slash after the prefix matters: "/database" is not inside "/data". A path is not inside
// itself, and "/" needs its own case because it already ends in the slash.
bool isInside(const std::string &path, const std::string &folder)
{
    if (folder == "/")
        return path.size() > 1 && path[0] == '/';
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

// Only an interrupted write is tried again; any other failure, such as a full non-blocking pipe,
// drops the byte.
void writeCommand(int fd, char command)
{
    while (::write(fd, &command, 1) < 0 && errno == EINTR) { }
}

} // namespace

IndexService::IndexService(Options givenOptions)
    : options(std::move(givenOptions))
    , current(std::make_unique<NameIndex>())
    , pool(std::make_unique<ScanPool>(defaultThreads(options.scanThreads, 8)))
{
    for (const std::string &path : normalizedRoots(options.roots)) {
        Root root;
        root.path = path;
        // For "/srv/docs" this is "docs", the name that notices from the parent folder carry;
        // processEvents() looks for it in rootNames.
        root.name = path.substr(path.rfind('/') + 1);
        rootNames.insert(root.name);
        roots.push_back(std::move(root));
    }
    // The crawler keeps a reference to this set, so it is filled before start() makes the crawler.
    for (const std::string &folder : options.excluded) {
        if (!folder.empty())
            excluded.insert(cleanPath(folder));
    }
}

IndexService::~IndexService()
{
    // The index thread goes first, as it uses the crawler, the pipes and the inotify descriptor.
    if (thread.joinable()) {
        writeCommand(controlPipe[1], stopCommand);
        thread.join();
    }
    if (noticeThread.joinable()) {
        writeCommand(readerStopPipe[1], stopCommand);
        noticeThread.join();
    }
    // Joins the crawl threads before the descriptor they add watches to is closed.
    crawler.reset();
    for (const int fd : {controlPipe[0], controlPipe[1], noticePipe[0], noticePipe[1], readerStopPipe[0],
                         readerStopPipe[1], inotifyFd}) {
        if (fd >= 0)
            ::close(fd);
    }
}

// Drops empty, repeated and nested roots, so that no folder is indexed twice: "/a/", "/a" and
// "/a/b" leave just "/a".
std::vector<std::string> IndexService::normalizedRoots(const std::vector<std::string> &given)
{
    std::vector<std::string> clean;
    for (const std::string &root : given) {
        if (!root.empty())
            clean.push_back(cleanPath(root));
    }
    std::sort(clean.begin(), clean.end());
    clean.erase(std::unique(clean.begin(), clean.end()), clean.end());
    std::vector<std::string> kept;
    for (const std::string &root : clean) {
        const bool nested
            = std::any_of(clean.begin(), clean.end(), [&](const std::string &other) { return isInside(root, other); });
        if (!nested)
            kept.push_back(root);
    }
    return kept;
}

void IndexService::start()
{
    // Non-blocking, because readNotices() reads until nothing is left and must then return to
    // poll().
    inotifyFd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (::pipe2(controlPipe, O_CLOEXEC) != 0)
        controlPipe[0] = controlPipe[1] = -1;
    // Non-blocking for the same reason: takeNotices() empties it by reading until a read fails.
    if (::pipe2(noticePipe, O_CLOEXEC | O_NONBLOCK) != 0)
        noticePipe[0] = noticePipe[1] = -1;
    if (::pipe2(readerStopPipe, O_CLOEXEC) != 0)
        readerStopPipe[0] = readerStopPipe[1] = -1;
    if (inotifyFd >= 0) {
        // Started ahead of the first crawl, so that notices arriving during it are taken out of
        // the kernel's limited queue.
        noticeThread = std::thread([this] {
            ::pthread_setname_np(::pthread_self(), "tarvoseek-notes");
            readNotices();
        });
    }
    // Past a few threads a crawl gets little faster and costs more: they contend in the kernel
    // for the watch list and the directory caches.
    crawler
        = std::make_unique<Crawler>(excluded, inotifyFd, defaultThreads(options.crawlThreads, 4), options.indexHidden);
    // Last, since run() uses the crawler at once.
    thread = std::thread([this] {
        ::pthread_setname_np(::pthread_self(), "tarvoseek-index");
        run();
    });
}

bool IndexService::waitReady(int timeoutMs)
{
    std::unique_lock<std::mutex> guard(readyMutex);
    // A negative timeout waits without limit; 0 only asks whether the first build is done.
    if (timeoutMs < 0) {
        readyChanged.wait(guard, [this] { return ready; });
        return true;
    }
    return readyChanged.wait_for(guard, std::chrono::milliseconds(timeoutMs), [this] { return ready; });
}

void IndexService::holdNotices()
{
    std::unique_lock<std::mutex> guard(readyMutex);
    // The mutex is held from here until the wait, so control() cannot count this command before
    // the target is set.
    const std::uint64_t target = controlsDone + 1;
    writeCommand(controlPipe[1], holdCommand);
    readyChanged.wait(guard, [&] { return controlsDone >= target; });
}

void IndexService::loseHeldNotices()
{
    std::unique_lock<std::mutex> guard(readyMutex);
    const std::uint64_t target = controlsDone + 1;
    writeCommand(controlPipe[1], loseCommand);
    // control() counts the command after the rebuild, so the caller returns to an index already
    // read again.
    readyChanged.wait(guard, [&] { return controlsDone >= target; });
}

// Takes the write lock, or keeps it if already held, so that a run of small changes shares one
// hold. After 2 ms the lock is given up and asked for again. Queries may therefore run between two
// calls, and the index must be whole at each of them.
void IndexService::beginWrite()
{
    if (writing.owns_lock()) {
        if (Clock::now() - writingSince < maxWriteHold)
            return;
        // The queries that wait for the lock go first.
        writing.unlock();
    }
    writing.lock();
    writingSince = Clock::now();
}

// Does nothing when the lock is not held, so it can stand before any slow step whatever came
// earlier.
void IndexService::endWrite()
{
    if (writing.owns_lock())
        writing.unlock();
}

// Makes sure an append fits. When it has to grow, it returns with the write lock released, so
// callers take the lock afterwards. They go on using entry numbers they had before, which the copy
// must therefore keep.
void IndexService::makeRoom(std::size_t entries, std::size_t foldedBytes, std::size_t nameBytes)
{
    if (current->hasRoom(entries, foldedBytes, nameBytes))
        return;
    // Readers go on with the old arrays while the copy is made.
    endWrite();
    auto bigger = std::make_unique<NameIndex>(current->withRoom(entries, foldedBytes, nameBytes));
    beginWrite();
    current.swap(bigger);
    // Given back before the old arrays are freed at the end of the function, so that freeing them
    // holds up no query.
    endWrite();
}

// With a limit of 100 and 40 watches in use, 60 are left; a fresh build gets the full 100, as it
// replaces the old set. -1 means no limit.
long long IndexService::watchBudget(bool fresh) const
{
    if (options.watchLimit <= 0)
        return -1;
    return std::max(0LL, options.watchLimit - (fresh ? 0LL : (long long)watches.size()));
}

void IndexService::recordWatch(int wd, std::uint32_t folder)
{
    // inotify gives a folder that is already watched the same descriptor again, so the descriptor
    // may be here under an older entry.
    const auto [at, added] = watches.emplace(wd, folder);
    if (!added && at->second != folder) {
        // The same folder, read again under a new entry.
        watchOfFolder.erase(at->second);
        at->second = folder;
    }
    // Both maps must agree, or dropWatch() on an old entry could end the watch of the new one.
    watchOfFolder[folder] = wd;
}

void IndexService::dropWatch(std::uint32_t folder)
{
    const auto found = watchOfFolder.find(folder);
    if (found == watchOfFolder.end())
        return;
    const int wd = found->second;
    watchOfFolder.erase(found);
    const auto watch = watches.find(wd);
    // The descriptor may have passed to a newer entry meanwhile; then the watch stays.
    if (watch != watches.end() && watch->second == folder) {
        // A folder moved out of the roots keeps its watch unless it is dropped; that may take a
        // while in the kernel, so it is done once the write lock is given back.
        watches.erase(watch);
        staleWatches.push_back(wd);
    }
}

void IndexService::dropStaleWatches()
{
    for (const int wd : staleWatches) {
        // Unless the same folder was read again meanwhile, which gives the same descriptor.
        if (!watches.count(wd))
            ::inotify_rm_watch(inotifyFd, wd);
    }
    staleWatches.clear();
}

void IndexService::build()
{
    std::vector<Crawler::Root> crawlRoots;
    for (Root &root : roots) {
        struct stat st
        {
        };
        if (::stat(root.path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            // Noted before the crawl, so that checkRoots() can tell when another folder has taken
            // the root's path.
            root.device = st.st_dev;
            root.inode = st.st_ino;
        }
        // A root's entry is named by its full path, which is how rootEntry() finds it.
        crawlRoots.push_back({root.path, root.path});
        watchAncestors(root);
    }
    // Done without the write lock: queries go on with the old index until the swap.
    Crawler::Result result = crawler->crawl(crawlRoots, watchBudget(true));
    auto fresh = std::make_unique<NameIndex>(std::move(result.index));
    beginWrite();
    current.swap(fresh);
    // Entry numbers from before the swap mean nothing in the new index.
    ++generationCount;
    endWrite();
    fresh.reset();
    std::unordered_map<int, std::uint32_t> old;
    // The old descriptors are set aside and compared with the new ones below; those the crawl did
    // not get again are removed from the kernel.
    old.swap(watches);
    watchOfFolder.clear();
    for (const auto &[wd, id] : result.watches)
        recordWatch(wd, id);
    // Watches of folders that left the roots while notices were lost.
    for (const auto &[wd, id] : old) {
        if (!watches.count(wd))
            ::inotify_rm_watch(inotifyFd, wd);
    }
    std::vector<std::pair<int, std::uint32_t>>().swap(result.watches);
    // The crawl's buffers are gone; give their pages back.
    ::malloc_trim(0);
}

void IndexService::watchAncestors(const Root &root)
{
    if (inotifyFd < 0)
        return;
    // The parent also tells when the root's own name comes or goes (a link root removed).
    std::uint32_t mask = IN_MOVE_SELF | IN_DELETE_SELF | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO
        | IN_ONLYDIR | IN_MASK_ADD;
    // For "/a/b/c" this watches "/a/b" and then "/a"; it stops before "/".
    for (std::size_t slash = root.path.rfind('/'); slash != std::string::npos && slash > 0;
         slash = root.path.rfind('/', slash - 1)) {
        const std::string folder = root.path.substr(0, slash);
        const int wd = ::inotify_add_watch(inotifyFd, folder.c_str(), mask);
        if (wd >= 0)
            ancestorWatches.insert(wd);
        // Higher folders matter only when they themselves move or go. IN_MASK_ADD keeps what was
        // asked for earlier: with roots "/a/b" and "/a/c/d", the second would otherwise cut "/a"
        // down to this smaller mask and lose the notices about "b".
        mask = IN_MOVE_SELF | IN_DELETE_SELF | IN_ONLYDIR | IN_MASK_ADD;
    }
}

void IndexService::readNotices()
{
    std::vector<char> buffer(256 * 1024);
    for (;;) {
        pollfd fds[2] = {{readerStopPipe[0], POLLIN, 0}, {inotifyFd, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // The stop pipe comes first, so a steady stream of notices cannot put off the end once
        // poll() is reached.
        if (fds[0].revents)
            return;
        for (;;) {
            const ssize_t got = ::read(inotifyFd, buffer.data(), buffer.size());
            if (got <= 0)
                break;
            bool wake = false;
            {
                std::lock_guard<std::mutex> guard(noticeMutex);
                // At this point the queue is emptied and only the loss is remembered, since a
                // rebuild will read everything anyway.
                if (queuedNoticeBytes + std::size_t(got) > maxQueuedNoticeBytes) {
                    // Even this queue is full: as good as the kernel's overflowing.
                    noticeChunks.clear();
                    queuedNoticeBytes = 0;
                    noticesOverflowed = true;
                }
                // After an overflow nothing more is queued until takeNotices() has fetched the
                // flag.
                if (!noticesOverflowed) {
                    noticeChunks.emplace_back(buffer.data(), std::size_t(got));
                    queuedNoticeBytes += std::size_t(got);
                }
                // One byte stands for all chunks queued since the last take, so the pipe does not
                // fill up while the index thread is busy.
                wake = !noticeSignalled;
                noticeSignalled = true;
            }
            if (wake)
                writeCommand(noticePipe[1], 'n');
        }
    }
}

// Hands over all queued chunks and tells whether any were lost. The deque passed in must be empty,
// because the swap puts its contents into the queue.
bool IndexService::takeNotices(std::deque<std::string> *chunks)
{
    char drained[64];
    // Emptied before the flag is cleared. The other way round, the byte for newer notices could be
    // swallowed here and they would lie unseen; this way the worst is a wake for nothing.
    while (::read(noticePipe[0], drained, sizeof drained) > 0) { }
    std::lock_guard<std::mutex> guard(noticeMutex);
    chunks->swap(noticeChunks);
    queuedNoticeBytes = 0;
    noticeSignalled = false;
    const bool lost = noticesOverflowed;
    noticesOverflowed = false;
    return lost;
}

void IndexService::processLostNotices()
{
    // Handled as the kernel's own overflow notice would be.
    inotify_event overflow {};
    overflow.wd = -1;
    overflow.mask = IN_Q_OVERFLOW;
    processEvents(reinterpret_cast<const char *>(&overflow), sizeof overflow);
}

void IndexService::control(char command)
{
    if (command == holdCommand) {
        // From now on run() polls the control pipe alone, while the reader thread goes on
        // queueing.
        noticesHeld = true;
    } else if (command == loseCommand) {
        // Whatever was noted while held is thrown away, also what the reader has yet to take.
        std::vector<char> buffer(64 * 1024);
        while (::read(inotifyFd, buffer.data(), buffer.size()) > 0) { }
        std::deque<std::string> dropped;
        takeNotices(&dropped);
        noticesHeld = false;
        processLostNotices();
        endWrite();
        dropStaleWatches();
    }
    {
        std::lock_guard<std::mutex> guard(readyMutex);
        // Counted last, so that whoever waits finds the command's work done.
        ++controlsDone;
    }
    readyChanged.notify_all();
}

void IndexService::run()
{
    // The first build is finished before waitReady() lets anyone through.
    build();
    {
        std::lock_guard<std::mutex> guard(readyMutex);
        ready = true;
    }
    readyChanged.notify_all();

    auto nextLook = Clock::now() + std::chrono::milliseconds(options.rescanIntervalMs);
    std::deque<std::string> chunks;
    for (;;) {
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(nextLook - Clock::now()).count();
        pollfd fds[2] = {{controlPipe[0], POLLIN, 0}, {noticePipe[0], POLLIN, 0}};
        // poll() is given just the first descriptor while notices are held or when there is no
        // notice pipe.
        const int watched = noticePipe[0] >= 0 && !noticesHeld ? 2 : 1;
        const int ready = ::poll(fds, nfds_t(watched), int(std::max<long long>(0, wait)));
        if (ready < 0 && errno != EINTR) {
            endWrite();
            return;
        }
        if (ready > 0 && fds[0].revents) {
            // Preset to stop, so a failed read ends the thread as the command itself would.
            char command = stopCommand;
            if (::read(controlPipe[0], &command, 1) != 1 || command == stopCommand) {
                endWrite();
                return;
            }
            control(command);
            continue;
        }
        if (ready > 0 && watched == 2 && fds[1].revents) {
            // After a loss the chunks come back empty, as the overflow cleared them and let no
            // more in; the rebuild stands in for them.
            if (takeNotices(&chunks))
                processLostNotices();
            for (const std::string &chunk : chunks)
                processEvents(chunk.data(), chunk.size());
            chunks.clear();
            // Given back before the kernel calls that remove watches.
            endWrite();
            dropStaleWatches();
        }
        // Checked on every round, so that a steady flow of notices does not put the periodic look
        // off.
        if (Clock::now() >= nextLook) {
            periodic();
            endWrite();
            dropStaleWatches();
            // Counted from the end of the look, so a long one is not followed at once by the next.
            nextLook = Clock::now() + std::chrono::milliseconds(options.rescanIntervalMs);
        }
    }
}

namespace {

struct Notice
{
    int wd;
    std::uint32_t mask;
    std::string name;
    // A later notice of the same name in this batch is covered by this one's look at the disk.
    bool covered = false;
    // Set when any notice of this name in the batch was a creation or a move in: a folder must
    // then be read again even if an entry for it exists.
    bool recrawl = false;
};

} // namespace

// Works in three steps: it unpacks the batch, looks at the disk once per name without the lock,
// and then applies the notices in order. An overflow notice ends the batch early, because build()
// reads everything again.
void IndexService::processEvents(const char *buffer, std::size_t size)
{
    std::vector<Notice> notices;
    for (std::size_t at = 0; at + sizeof(inotify_event) <= size;) {
        inotify_event event {};
        // Copied out, since the bytes need not be aligned for the struct.
        std::memcpy(&event, buffer + at, sizeof event);
        const std::size_t length = sizeof(inotify_event) + event.len;
        if (at + length > size)
            break;
        Notice notice {event.wd, event.mask, {}};
        // The kernel pads names with null bytes up to event.len; strnlen() cuts them off.
        if (event.len > 0)
            notice.name.assign(buffer + at + sizeof(inotify_event),
                               ::strnlen(buffer + at + sizeof(inotify_event), event.len));
        at += length;
        if (event.mask & IN_Q_OVERFLOW) {
            // Notices were lost: read everything again; queries keep the old index meanwhile.
            std::fprintf(stderr, "tarvoseekserver: change notices were lost; reading the roots again\n");
            endWrite();
            build();
            return;
        }
        notices.push_back(std::move(notice));
    }

    // The disk is looked at after the whole batch was read, so one look at a name answers every
    // notice of that name in the batch; the looks are made before the write lock is taken.
    struct Look
    {
        // The entry the watch stood for when the look was made; a notice applied earlier in the
        // batch may change that.
        std::uint32_t folder;
        bool present;
        struct stat st;
    };
    std::unordered_map<std::string, std::size_t> firstOfName;
    std::unordered_map<std::size_t, Look> looks;
    endWrite();
    for (std::size_t i = 0; i < notices.size(); ++i) {
        Notice &notice = notices[i];
        if (notice.name.empty() || (notice.mask & IN_IGNORED))
            continue;
        const bool recrawl = notice.mask & (IN_CREATE | IN_MOVED_TO);
        // The key is like "7/a.txt"; a name holds no slash, so two pairs never give the same key.
        const auto [first, added] = firstOfName.emplace(std::to_string(notice.wd) + '/' + notice.name, i);
        if (!added) {
            notice.covered = true;
            // For a folder deleted and made again, the first notice is the deletion; it takes over
            // the need to read the folder anew.
            notices[first->second].recrawl |= recrawl;
            continue;
        }
        notice.recrawl = recrawl;
        const auto found = watches.find(notice.wd);
        // No look is made for these; the apply step below sorts them out itself.
        if (found == watches.end() || !current->isLive(found->second) || crawler->skips(notice.name))
            continue;
        Look look {found->second, false, {}};
        const std::string path = Crawler::joinPath(current->path(found->second), notice.name);
        look.present = ::lstat(path.c_str(), &look.st) == 0;
        looks.emplace(i, look);
    }

    bool rootsMoved = false;
    for (std::size_t i = 0; i < notices.size(); ++i) {
        const Notice &notice = notices[i];
        if (ancestorWatches.count(notice.wd)) {
            if (notice.mask & IN_IGNORED)
                ancestorWatches.erase(notice.wd);
            // Only noted here; the roots are checked once after the batch, however many notices
            // point to them.
            if ((notice.mask & (IN_MOVE_SELF | IN_DELETE_SELF | IN_UNMOUNT)) || rootNames.count(notice.name))
                rootsMoved = true;
        }
        const auto found = watches.find(notice.wd);
        if (found == watches.end())
            continue;
        const std::uint32_t folder = found->second;
        const bool isRoot = current->parent(folder) == NameIndex::none;
        if (notice.mask & IN_IGNORED) {
            // The folder is gone, or its file system: what the index holds of it is stale.
            watchOfFolder.erase(folder);
            // The kernel has already dropped this watch, so the maps are cleared without a call to
            // remove it. A folder below a root keeps its entry until its parent's notice is
            // handled.
            watches.erase(found);
            if (current->isLive(folder) && isRoot)
                removeEntry(folder);
            continue;
        }
        if (!current->isLive(folder))
            continue;
        if (notice.mask & IN_UNMOUNT) {
            // What lies below is the folder the file system was mounted on.
            if (isRoot) {
                removeEntry(folder);
            } else {
                // Parent and name are fetched before the entry goes, as reconcile() needs them to
                // look at the path again.
                const std::uint32_t parent = current->parent(folder);
                const std::string folderName(current->name(folder));
                removeEntry(folder);
                reconcile(parent, folderName, true);
            }
            continue;
        }
        if (notice.mask & (IN_DELETE_SELF | IN_MOVE_SELF)) {
            // Folders below a root are handled through their parent's notices.
            if (isRoot)
                rootsMoved = true;
            continue;
        }
        if (notice.name.empty() || notice.covered)
            continue;
        // The look counts only if the watch still stands for the same entry; otherwise the path
        // may differ and reconcile() looks for itself.
        const auto look = looks.find(i);
        if (look != looks.end() && look->second.folder == folder)
            reconcile(folder, notice.name, notice.recrawl, look->second.present ? &look->second.st : nullptr, true);
        else
            reconcile(folder, notice.name, notice.recrawl);
    }
    if (rootsMoved)
        checkRoots();
}

// Removes the entry of each root whose path now leads nowhere or to another folder. Device and
// inode are compared because a folder renamed into place has the same path.
void IndexService::checkRoots()
{
    for (const Root &root : roots) {
        const std::uint32_t id = rootEntry(root.path);
        if (id == NameIndex::none)
            continue;
        struct stat st
        {
        };
        const bool same = ::stat(root.path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_dev == root.device
            && st.st_ino == root.inode;
        // A root found again at its path is read on the next periodic look.
        if (!same)
            removeEntry(id);
    }
}

void IndexService::findRoot(Root &root)
{
    struct stat st
    {
    };
    if (::stat(root.path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return;
    root.device = st.st_dev;
    root.inode = st.st_ino;
    // The folders above may be new as well, so their watches are asked for again.
    watchAncestors(root);
    endWrite();
    mergeCrawl(crawler->crawl({{root.path, root.path}}, watchBudget(false)), NameIndex::none);
}

// Brings one name in a folder into line with the disk by adding, updating, replacing or removing
// its entry. With looked set, a null known means the name was absent; without it, the disk is
// looked at here. It may return with the write lock held, so the caller ends with endWrite().
void IndexService::reconcile(std::uint32_t folder, const std::string &name, bool recrawl, const struct stat *known,
                             bool looked)
{
    const std::uint32_t existing = current->child(folder, name);
    // Hidden names have no place in the index, whatever the disk says.
    if (crawler->skips(name)) {
        if (existing != NameIndex::none)
            removeEntry(existing);
        return;
    }
    const std::string path = Crawler::joinPath(current->path(folder), name);
    struct stat st
    {
    };
    bool present = false;
    if (looked) {
        present = known != nullptr;
        if (present)
            st = *known;
    } else {
        present = ::lstat(path.c_str(), &st) == 0;
    }
    const bool isFolder = present && S_ISDIR(st.st_mode);
    const bool isFile = present && (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode));
    if ((!isFolder && !isFile) || excluded.count(path)) {
        if (existing != NameIndex::none)
            removeEntry(existing);
        return;
    }
    const std::uint32_t mtime = Crawler::clampTime(st.st_mtime);
    if (isFolder) {
        // A known folder only gets its new time; changes of its contents are not looked for here.
        if (existing != NameIndex::none && current->isDirectory(existing) && !recrawl) {
            beginWrite();
            current->setTimes(existing, mtime, 0);
            return;
        }
        // The old entry goes first: its watch, dropped with it, may be the folder's own.
        if (existing != NameIndex::none)
            removeEntry(existing);
        endWrite();
        // The crawl makes the folder's entry under its bare name, and mergeCrawl() hangs the whole
        // tree below the parent.
        mergeCrawl(crawler->crawl({{path, name}}, watchBudget(false)), folder);
        return;
    }
    if (existing != NameIndex::none && !current->isDirectory(existing)) {
        beginWrite();
        current->setTimes(existing, mtime, st.st_size);
        return;
    }
    // What was a folder is now a file, so the old subtree goes before the new entry is made.
    if (existing != NameIndex::none)
        removeEntry(existing);
    const std::string folded = foldName(name);
    // The extra byte per folded name matches what merge() reserves. The lock is taken after this
    // call, which may have released it.
    makeRoom(1, folded.size() + 1, name.size());
    beginWrite();
    current->append(folder, name, folded, Crawler::kindFlags(folded), mtime, st.st_size);
}

// Removes an entry with all below it and lets go of the watches of the folders handed back. Leaves
// the write lock held; the kernel's side waits for dropStaleWatches().
void IndexService::removeEntry(std::uint32_t id)
{
    std::vector<std::uint32_t> folders;
    beginWrite();
    current->removeSubtree(id, &folders);
    for (const std::uint32_t folder : folders)
        dropWatch(folder);
}

void IndexService::mergeCrawl(Crawler::Result &&result, std::uint32_t parent)
{
    // Empty when the folder vanished before the crawl or is excluded.
    if (result.index.size() == 0)
        return;
    makeRoom(result.index.size(), result.index.foldedSize(), result.index.nameSize());
    beginWrite();
    // The crawl numbers its entries from 0: with a base of 500, its entry 3 becomes 503, and the
    // watches are moved by the same amount.
    const std::uint32_t base = current->appendIndex(result.index, parent);
    for (const auto &[wd, id] : result.watches)
        recordWatch(wd, base + id);
}

std::uint32_t IndexService::rootEntry(const std::string &path) const
{
    return current->child(NameIndex::none, path);
}

void IndexService::periodic()
{
    // Comes first, so that a root replaced by another folder loses its entry here and is read
    // again in the loop below.
    checkRoots();
    for (Root &root : roots) {
        if (rootEntry(root.path) == NameIndex::none)
            findRoot(root);
    }

    // Folders that got no watch (the user's watch limit was reached) are compared with the disk.
    std::vector<std::uint32_t> unwatched;
    // Collected before any work is done, because reconciling adds entries and may swap the index.
    for (std::uint32_t id = 0; id < current->size(); ++id) {
        const std::uint8_t flags = current->flags(id);
        if ((flags & NameIndex::Unwatched) && (flags & NameIndex::Directory) && !(flags & NameIndex::Dead))
            unwatched.push_back(id);
    }
    for (const std::uint32_t folder : unwatched)
        reconcileFolder(folder);
    // Last, as it renumbers the entries and would make the collected numbers useless.
    compactIfNeeded();
}

void IndexService::reconcileFolder(std::uint32_t folder)
{
    // Work on a folder earlier in the list may have removed this one.
    if (!current->isLive(folder))
        return;
    const std::string path = current->path(folder);
    const bool allowed = options.watchLimit <= 0 || (long long)watches.size() < options.watchLimit;
    // The watch comes before the listing, so a change made after the listing brings a notice.
    const int wd = inotifyFd >= 0 && allowed ? ::inotify_add_watch(inotifyFd, path.c_str(), Crawler::watchMask()) : -1;
    if (wd >= 0) {
        recordWatch(wd, folder);
        beginWrite();
        current->setFlag(folder, NameIndex::Unwatched, false);
    }
    std::unordered_set<std::string> listed;
    if (DIR *dir = ::opendir(path.c_str())) {
        while (const dirent *entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..")
                listed.insert(name);
        }
        ::closedir(dir);
    }
    // Gathered first and removed afterwards, so that the chain of siblings is not changed while it
    // is walked.
    std::vector<std::uint32_t> gone;
    for (std::uint32_t child = current->firstChild(folder); child != NameIndex::none;
         child = current->nextSibling(child)) {
        if (current->isLive(child) && !listed.count(std::string(current->name(child))))
            gone.push_back(child);
    }
    for (const std::uint32_t child : gone)
        removeEntry(child);
    // Subfolders already known are not crawled again; one that has no watch is on the periodic
    // list itself.
    for (const std::string &name : listed)
        reconcile(folder, name, false);
}

void IndexService::compactIfNeeded()
{
    const std::uint32_t dead = current->deadCount();
    // Compacts from 4096 dead entries on, and only when they make up at least a third: 30,000
    // entries need 10,000 dead. The product is taken in 64 bits so that it cannot overflow.
    if (dead < 4096 || std::uint64_t(dead) * 3 < current->size())
        return;
    endWrite();
    std::vector<std::uint32_t> oldToNew;
    // The copy is made while queries still use the old index; only the swap needs the lock.
    auto fresh = std::make_unique<NameIndex>(current->compacted(&oldToNew));
    beginWrite();
    current.swap(fresh);
    ++generationCount;
    endWrite();
    fresh.reset();
    std::unordered_map<int, std::uint32_t> old;
    // The kernel's watches stay as they are; only the entry numbers they lead to are translated,
    // and those of entries that were dropped are left out.
    old.swap(watches);
    watchOfFolder.clear();
    for (const auto &[wd, id] : old) {
        const std::uint32_t moved = id < oldToNew.size() ? oldToNew[id] : NameIndex::none;
        if (moved != NameIndex::none)
            recordWatch(wd, moved);
    }
    ::malloc_trim(0);
}

} // namespace tarvoseek
