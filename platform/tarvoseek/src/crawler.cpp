#include "crawler.h"

#include "namefold.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvoseek {

namespace {

struct Work
{
    std::string path;
    std::uint32_t id;
};

struct Found
{
    std::string name;
    std::string folded;
    std::uint8_t flags;
    std::uint32_t mtime;
    std::int64_t size;
};

} // namespace

std::uint8_t Crawler::kindFlags(std::string_view folded)
{
    switch (fileKind(folded)) {
    case FileKind::Document:
        return NameIndex::Document;
    case FileKind::Picture:
        return NameIndex::Picture;
    case FileKind::Other:
        break;
    }
    return 0;
}

std::string Crawler::joinPath(const std::string &folder, std::string_view name)
{
    std::string out = folder;
    if (out.empty() || out.back() != '/')
        out.push_back('/');
    out.append(name);
    return out;
}

Crawler::Crawler(const std::unordered_set<std::string> &excluded, int inotifyFd, unsigned threads,
                 long long watchBudget)
    : excluded(excluded)
    , inotifyFd(inotifyFd)
    , threads(threads == 0 ? 1 : threads)
    , watchBudget(watchBudget)
{
}

std::uint32_t Crawler::watchMask()
{
    return IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE | IN_ATTRIB | IN_DELETE_SELF
        | IN_MOVE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW | IN_EXCL_UNLINK;
}

std::uint32_t Crawler::clampTime(long long seconds)
{
    if (seconds < 0)
        return 0;
    if (seconds > 0xffffffffll)
        return 0xffffffffu;
    return std::uint32_t(seconds);
}

Crawler::Result Crawler::crawl(const std::vector<Root> &roots) const
{
    Result result;
    std::mutex mutex;
    std::condition_variable wake;
    std::vector<Work> pending;
    unsigned busy = 0;
    std::atomic<long long> budget {watchBudget};

    for (const Root &root : roots) {
        struct stat st
        {
        };
        // A root may be a link to a folder; below it links are never followed.
        if (::stat(root.path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || excluded.count(root.path))
            continue;
        const std::uint32_t id = result.index.append(NameIndex::none, root.name, {}, NameIndex::Directory,
                                                     clampTime(st.st_mtime), 0, false);
        pending.push_back({root.path, id});
    }

    auto visit = [&](const Work &work, std::vector<Found> &found) {
        int wd = -1;
        if (inotifyFd >= 0 && (watchBudget < 0 || budget.fetch_sub(1) > 0))
            wd = ::inotify_add_watch(inotifyFd, work.path.c_str(), watchMask() & ~std::uint32_t(IN_DONT_FOLLOW));
        const int fd = ::open(work.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        DIR *dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
        if (!dir && fd >= 0)
            ::close(fd);
        if (dir) {
            while (const dirent *entry = ::readdir(dir)) {
                const char *name = entry->d_name;
                if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
                    continue;
                struct stat st
                {
                };
                if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                    continue;
                Found item;
                item.name = name;
                item.mtime = clampTime(st.st_mtime);
                if (S_ISDIR(st.st_mode)) {
                    item.flags = NameIndex::Directory;
                    item.size = 0;
                } else if (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) {
                    item.folded = foldName(item.name);
                    item.flags = kindFlags(item.folded);
                    item.size = st.st_size;
                } else {
                    continue;
                }
                found.push_back(std::move(item));
            }
            ::closedir(dir);
        }
        std::lock_guard<std::mutex> lock(mutex);
        if (wd >= 0)
            result.watches.emplace_back(wd, work.id);
        else if (inotifyFd >= 0)
            result.index.setFlag(work.id, NameIndex::Unwatched, true);
        for (Found &item : found) {
            if ((item.flags & NameIndex::Directory)) {
                std::string childPath = joinPath(work.path, item.name);
                if (excluded.count(childPath))
                    continue;
                const std::uint32_t id = result.index.append(work.id, item.name, {}, item.flags, item.mtime, 0, false);
                pending.push_back({std::move(childPath), id});
            } else {
                result.index.append(work.id, item.name, item.folded, item.flags, item.mtime, item.size, false);
            }
        }
        found.clear();
    };

    auto worker = [&] {
        std::vector<Found> found;
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            wake.wait(lock, [&] { return !pending.empty() || busy == 0; });
            if (pending.empty())
                break;
            Work work = std::move(pending.back());
            pending.pop_back();
            ++busy;
            lock.unlock();
            visit(work, found);
            lock.lock();
            --busy;
            if (!pending.empty() || busy == 0)
                wake.notify_all();
        }
    };

    std::vector<std::thread> pool;
    for (unsigned i = 1; i < threads; ++i)
        pool.emplace_back(worker);
    worker();
    for (std::thread &thread : pool)
        thread.join();

    result.index.buildLookup();
    result.index.shrink();
    return result;
}

} // namespace tarvoseek
