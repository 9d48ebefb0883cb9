#include "indexservice.h"

#include "namefold.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <chrono>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvoseek {

namespace {

unsigned defaultThreads(unsigned wanted, unsigned cap)
{
    if (wanted)
        return wanted;
    const unsigned cores = std::thread::hardware_concurrency();
    return std::max(1u, std::min(cores ? cores : 1u, cap));
}

std::string cleanPath(const std::string &path)
{
    const QString clean = QDir::cleanPath(QDir::current().absoluteFilePath(QString::fromUtf8(path.c_str())));
    const QByteArray bytes = clean.toUtf8();
    return std::string(bytes.constData(), std::size_t(bytes.size()));
}

bool isInside(const std::string &path, const std::string &folder)
{
    if (folder == "/")
        return path.size() > 1 && path[0] == '/';
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

} // namespace

IndexService::IndexService(Options givenOptions)
    : options(std::move(givenOptions))
    , roots(normalizedRoots(options.roots))
    , current(std::make_unique<NameIndex>())
    , pool(std::make_unique<ScanPool>(defaultThreads(options.scanThreads, 8)))
{
    for (const std::string &folder : options.excluded) {
        if (!folder.empty())
            excluded.insert(cleanPath(folder));
    }
}

IndexService::~IndexService()
{
    if (thread.joinable()) {
        const char stop = 1;
        while (::write(stopPipe[1], &stop, 1) < 0 && errno == EINTR) { }
        thread.join();
    }
    for (const int fd : {stopPipe[0], stopPipe[1], inotifyFd}) {
        if (fd >= 0)
            ::close(fd);
    }
}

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
    inotifyFd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (::pipe2(stopPipe, O_CLOEXEC) != 0)
        stopPipe[0] = stopPipe[1] = -1;
    thread = std::thread([this] { run(); });
}

bool IndexService::waitReady(int timeoutMs)
{
    std::unique_lock<std::mutex> guard(readyMutex);
    if (timeoutMs < 0) {
        readyChanged.wait(guard, [this] { return ready; });
        return true;
    }
    return readyChanged.wait_for(guard, std::chrono::milliseconds(timeoutMs), [this] { return ready; });
}

void IndexService::build()
{
    std::vector<Crawler::Root> crawlRoots;
    for (const std::string &root : roots)
        crawlRoots.push_back({root, root});
    Crawler::Result result = crawler(true).crawl(crawlRoots);
    auto fresh = std::make_unique<NameIndex>(std::move(result.index));
    {
        std::unique_lock<IndexLock> write(lock);
        current.swap(fresh);
        ++generationCount;
    }
    fresh.reset();
    watches.clear();
    for (const auto &[wd, id] : result.watches)
        watches[wd] = id;
    result.watches = {};
    // The crawl's buffers are gone; give their pages back.
    ::malloc_trim(0);
}

void IndexService::run()
{
    build();
    {
        std::lock_guard<std::mutex> guard(readyMutex);
        ready = true;
    }
    readyChanged.notify_all();

    using Clock = std::chrono::steady_clock;
    auto nextLook = Clock::now() + std::chrono::milliseconds(options.rescanIntervalMs);
    std::vector<char> buffer(64 * 1024);
    for (;;) {
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(nextLook - Clock::now()).count();
        pollfd fds[2] = {{stopPipe[0], POLLIN, 0}, {inotifyFd, POLLIN, 0}};
        const int ready = ::poll(fds, inotifyFd >= 0 ? 2 : 1, int(std::max<long long>(0, wait)));
        if (ready < 0 && errno != EINTR)
            return;
        if (fds[0].revents)
            return;
        if (ready > 0 && fds[1].revents) {
            for (;;) {
                const ssize_t got = ::read(inotifyFd, buffer.data(), buffer.size());
                if (got <= 0)
                    break;
                processEvents(buffer.data(), std::size_t(got));
            }
        }
        if (Clock::now() >= nextLook) {
            periodic();
            nextLook = Clock::now() + std::chrono::milliseconds(options.rescanIntervalMs);
        }
    }
}

void IndexService::processEvents(const char *buffer, std::size_t size)
{
    std::size_t at = 0;
    while (at + sizeof(inotify_event) <= size) {
        inotify_event event {};
        std::memcpy(&event, buffer + at, sizeof event);
        const std::size_t length = sizeof(inotify_event) + event.len;
        if (at + length > size)
            break;
        std::string name;
        if (event.len > 0)
            name.assign(buffer + at + sizeof(inotify_event), ::strnlen(buffer + at + sizeof(inotify_event), event.len));
        at += length;

        if (event.mask & IN_Q_OVERFLOW) {
            // Notices were lost: read everything again; queries keep the old index meanwhile.
            build();
            return;
        }
        const auto found = watches.find(event.wd);
        if (found == watches.end())
            continue;
        const std::uint32_t folder = found->second;
        if (event.mask & IN_IGNORED) {
            watches.erase(found);
            continue;
        }
        if (!current->isLive(folder))
            continue;
        if (event.mask & (IN_DELETE_SELF | IN_MOVE_SELF)) {
            // Folders below a root are handled through their parent's notices.
            if (current->parent(folder) == NameIndex::none)
                removeEntry(folder);
            continue;
        }
        if (name.empty())
            continue;
        reconcile(folder, name, event.mask & (IN_CREATE | IN_MOVED_TO));
    }
}

void IndexService::reconcile(std::uint32_t folder, const std::string &name, bool recrawl)
{
    const std::string path = Crawler::joinPath(current->path(folder), name);
    const std::uint32_t existing = current->child(folder, name);
    struct stat st
    {
    };
    const bool present = ::lstat(path.c_str(), &st) == 0;
    const bool isFolder = present && S_ISDIR(st.st_mode);
    const bool isFile = present && (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode));
    if ((!isFolder && !isFile) || excluded.count(path)) {
        if (existing != NameIndex::none)
            removeEntry(existing);
        return;
    }
    const std::uint32_t mtime = Crawler::clampTime(st.st_mtime);
    if (isFolder) {
        if (existing != NameIndex::none && current->isDirectory(existing) && !recrawl) {
            std::unique_lock<IndexLock> write(lock);
            current->setTimes(existing, mtime, 0);
            return;
        }
        // The old entry goes first: its watch, dropped with it, may be the folder's own.
        if (existing != NameIndex::none)
            removeEntry(existing);
        mergeCrawl(crawler(false).crawl({{path, name}}), folder);
        return;
    }
    if (existing != NameIndex::none && !current->isDirectory(existing)) {
        std::unique_lock<IndexLock> write(lock);
        current->setTimes(existing, mtime, st.st_size);
        return;
    }
    if (existing != NameIndex::none)
        removeEntry(existing);
    const std::string folded = foldName(name);
    std::unique_lock<IndexLock> write(lock);
    current->append(folder, name, folded, Crawler::kindFlags(folded), mtime, st.st_size);
}

void IndexService::removeEntry(std::uint32_t id)
{
    std::vector<std::uint32_t> folders;
    {
        std::unique_lock<IndexLock> write(lock);
        current->removeSubtree(id, &folders);
    }
    if (folders.empty())
        return;
    const std::unordered_set<std::uint32_t> gone(folders.begin(), folders.end());
    for (auto it = watches.begin(); it != watches.end();) {
        if (gone.count(it->second)) {
            // A folder moved out of the roots keeps its watch unless it is dropped here.
            ::inotify_rm_watch(inotifyFd, it->first);
            it = watches.erase(it);
        } else {
            ++it;
        }
    }
}

void IndexService::mergeCrawl(Crawler::Result &&result, std::uint32_t parent)
{
    if (result.index.size() == 0)
        return;
    std::uint32_t base = 0;
    {
        std::unique_lock<IndexLock> write(lock);
        base = current->appendIndex(result.index, parent);
    }
    for (const auto &[wd, id] : result.watches)
        watches[wd] = base + id;
}

Crawler IndexService::crawler(bool fresh) const
{
    long long budget = -1;
    if (options.watchLimit > 0)
        budget = std::max(0LL, options.watchLimit - (fresh ? 0LL : (long long)watches.size()));
    return Crawler(excluded, inotifyFd, defaultThreads(options.crawlThreads, 16), budget);
}

std::uint32_t IndexService::rootEntry(const std::string &path) const
{
    return current->child(NameIndex::none, path);
}

void IndexService::periodic()
{
    for (const std::string &root : roots) {
        if (rootEntry(root) != NameIndex::none)
            continue;
        struct stat st
        {
        };
        if (::stat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            continue;
        mergeCrawl(crawler(false).crawl({{root, root}}), NameIndex::none);
    }

    // Folders that got no watch (the user's watch limit was reached) are compared with the disk.
    std::unordered_map<std::uint32_t, std::vector<std::uint32_t>> unwatched;
    for (std::uint32_t id = 0; id < current->size(); ++id) {
        const std::uint8_t flags = current->flags(id);
        if ((flags & NameIndex::Unwatched) && (flags & NameIndex::Directory) && !(flags & NameIndex::Dead))
            unwatched[id];
    }
    if (!unwatched.empty()) {
        for (std::uint32_t id = 0; id < current->size(); ++id) {
            const std::uint32_t p = current->parent(id);
            if (p != NameIndex::none && current->isLive(id)) {
                const auto found = unwatched.find(p);
                if (found != unwatched.end())
                    found->second.push_back(id);
            }
        }
        for (const auto &[folder, children] : unwatched)
            reconcileFolder(folder, children);
    }
    compactIfNeeded();
}

void IndexService::reconcileFolder(std::uint32_t folder, const std::vector<std::uint32_t> &children)
{
    if (!current->isLive(folder))
        return;
    const std::string path = current->path(folder);
    const bool allowed = options.watchLimit <= 0 || (long long)watches.size() < options.watchLimit;
    const int wd = inotifyFd >= 0 && allowed ? ::inotify_add_watch(inotifyFd, path.c_str(), Crawler::watchMask()) : -1;
    if (wd >= 0) {
        watches[wd] = folder;
        std::unique_lock<IndexLock> write(lock);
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
    for (const std::uint32_t child : children) {
        if (current->isLive(child) && !listed.count(std::string(current->name(child))))
            removeEntry(child);
    }
    for (const std::string &name : listed)
        reconcile(folder, name, false);
}

void IndexService::compactIfNeeded()
{
    const std::uint32_t dead = current->deadCount();
    if (dead < 4096 || std::uint64_t(dead) * 3 < current->size())
        return;
    std::vector<std::uint32_t> oldToNew;
    auto fresh = std::make_unique<NameIndex>(current->compacted(&oldToNew));
    {
        std::unique_lock<IndexLock> write(lock);
        current.swap(fresh);
        ++generationCount;
    }
    fresh.reset();
    for (auto it = watches.begin(); it != watches.end();) {
        const std::uint32_t moved = it->second < oldToNew.size() ? oldToNew[it->second] : NameIndex::none;
        if (moved == NameIndex::none) {
            it = watches.erase(it);
        } else {
            it->second = moved;
            ++it;
        }
    }
    ::malloc_trim(0);
}

} // namespace tarvoseek
