/*
 * Walks folder trees on several threads and turns what they read into one NameIndex. crawl() puts
 * the roots into the calling thread's queue; work() takes folders and visits them, visit() hands
 * subfolders back through give(), and merge() joins the parts once outstanding is back at zero.
 * Entries are named across parts by a 64-bit ref, slot above and position below. During a crawl a
 * part's arrays belong to its own thread and only its task queue is locked, so the parts may be
 * cleared or merged only while no visit is running.
 */
#include "crawler.h"

#include "namefold.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <new>
#include <type_traits>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvoseek {

namespace {

// Stands for no place at all; merge() puts it on folders before it learns which visit read them.
constexpr std::uint64_t noRef = ~std::uint64_t(0);

// Slot 2 and entry 5 give 0x200000005; merge() takes the two apart again with a shift by 32 and a
// mask of the low half. The low half also carries visit positions.
std::uint64_t refOf(std::size_t slot, std::size_t entry)
{
    return (std::uint64_t(slot) << 32) | std::uint64_t(entry);
}

// A growing array of plain values. Its blocks grow through realloc, which moves a large block's
// own mapping instead of copying it: a part that grows to many megabytes is neither copied nor
// its pages touched anew at every step.
template<typename T> class GrowingArray
{
    // realloc moves raw bytes and runs no constructors, which only trivially copyable types allow.
    static_assert(std::is_trivially_copyable<T>::value, "plain values only");

public:
    GrowingArray() = default;
    GrowingArray(const GrowingArray &) = delete;
    GrowingArray &operator=(const GrowingArray &) = delete;
    ~GrowingArray() { std::free(items); }

    std::size_t size() const { return count; }
    const T *data() const { return items; }
    T &operator[](std::size_t i) { return items[i]; }
    const T &operator[](std::size_t i) const { return items[i]; }
    T *begin() { return items; }
    T *end() { return items + count; }
    // The value must not lie in this same array: grow() may move the block before it is copied.
    void push_back(const T &value)
    {
        if (count == room)
            grow(count + 1);
        items[count++] = value;
    }
    void append(const T *values, std::size_t n)
    {
        // A folder's empty folded name arrives with a null pointer, which memcpy must not get even
        // for zero bytes.
        if (n == 0)
            return;
        if (count + n > room)
            grow(count + n);
        std::memcpy(items + count, values, n * sizeof(T));
        count += n;
    }
    // Gives the memory back.
    void release()
    {
        std::free(items);
        items = nullptr;
        count = room = 0;
    }

private:
    void grow(std::size_t needed)
    {
        // With 4096 items in place, one more asks for 4097 and gets 8192; doubling keeps the
        // number of moves small.
        const std::size_t next = std::max({needed, room * 2, std::size_t(4096)});
        // On failure realloc leaves the old block alone, so items is overwritten only after the
        // check and the destructor can still free it.
        void *moved = std::realloc(items, next * sizeof(T));
        if (!moved)
            throw std::bad_alloc();
        items = static_cast<T *>(moved);
        room = next;
    }

    T *items = nullptr;
    std::size_t count = 0;
    std::size_t room = 0;
};

} // namespace

// A folder to read, and the entry it has in some thread's part.
struct Crawler::Task
{
    std::string path;
    // Lets merge() tie the visit of this folder to the entry its parent's visit made.
    std::uint64_t ref = noRef;
};

// What one thread read: its entries, their names back to back, and per folder read the span of
// its children among the entries.
struct Crawler::Part
{
    // A folder's size holds, once the crawl is over, where its children were read.
    struct Entry
    {
        std::int64_t size;
        // An offset into text rather than a pointer, because text moves as it grows.
        std::uint32_t name; // the folded name follows the name when it differs
        std::uint32_t mtime;
        std::uint16_t nameLength;
        // Zero for folders, which are added with an empty folded name.
        std::uint16_t foldedLength;
        std::uint8_t flags;
        bool foldedApart;
    };
    struct Visit
    {
        std::uint64_t ref;
        // -1 when the folder got no watch.
        int wd;
        // One visit adds all its children without another visit of the same thread in between, so
        // a start and a count describe them.
        std::uint32_t first;
        std::uint32_t count;
    };

    GrowingArray<Entry> entries;
    GrowingArray<char> text;
    GrowingArray<Visit> visits;
    // Guards tasks only.
    std::mutex mutex;
    // The owner works at the back, other threads take from the front.
    std::deque<Task> tasks;
    // Kept between names so that its memory is used again instead of being allocated for each
    // file.
    std::string folded; // the name at hand, folded

    // Gives the memory back: a crawl of the whole tree leaves large buffers.
    void clear()
    {
        entries.release();
        text.release();
        visits.release();
    }
    // Returns the new entry's position, the low half of its ref. If "Foo" folds to "foo", text
    // gains "Foofoo" and both lengths are 3; if the two are equal, the bytes are stored once.
    std::uint32_t add(std::string_view name, std::string_view folded, std::uint8_t flags, std::uint32_t mtime,
                      std::int64_t size)
    {
        const bool apart = folded != name;
        entries.push_back({size, std::uint32_t(text.size()), mtime, std::uint16_t(name.size()),
                           std::uint16_t(folded.size()), flags, apart});
        text.append(name.data(), name.size());
        if (apart)
            text.append(folded.data(), folded.size());
        return std::uint32_t(entries.size() - 1);
    }
    std::string_view nameOf(const Entry &entry) const { return {text.data() + entry.name, entry.nameLength}; }
    std::string_view foldedOf(const Entry &entry) const
    {
        return {text.data() + entry.name + (entry.foldedApart ? entry.nameLength : 0), entry.foldedLength};
    }
};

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

// The slash is added only where it is lacking, so "/" and "etc" give "/etc" and not "//etc".
std::string Crawler::joinPath(const std::string &folder, std::string_view name)
{
    std::string out = folder;
    if (out.empty() || out.back() != '/')
        out.push_back('/');
    out.append(name);
    return out;
}

// IN_ONLYDIR makes the call fail for anything but a folder, and IN_EXCL_UNLINK ends notices for
// names already unlinked. visit() takes IN_DONT_FOLLOW out again, since a root may be a link.
std::uint32_t Crawler::watchMask()
{
    return IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE | IN_ATTRIB | IN_DELETE_SELF
        | IN_MOVE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW | IN_EXCL_UNLINK;
}

// Times are kept in 32 unsigned bits: one before 1970 becomes 0, and one too large becomes the
// highest value instead of wrapping round.
std::uint32_t Crawler::clampTime(long long seconds)
{
    if (seconds < 0)
        return 0;
    if (seconds > 0xffffffffll)
        return 0xffffffffu;
    return std::uint32_t(seconds);
}

Crawler::Crawler(const std::unordered_set<std::string> &excluded, int inotifyFd, unsigned threads, bool indexHidden)
    : excluded(excluded)
    , inotifyFd(inotifyFd)
    , indexHidden(indexHidden)
{
    // Slot 0 is the thread that calls crawl(), so four threads mean three helpers.
    const unsigned count = threads == 0 ? 1 : threads;
    // All parts are made before the first helper starts; the vector itself is never changed while
    // threads read it.
    for (unsigned i = 0; i < count; ++i)
        parts.push_back(std::make_unique<Part>());
    for (unsigned slot = 1; slot < count; ++slot) {
        helpers.emplace_back([this, slot] {
            ::pthread_setname_np(::pthread_self(), "tarvoseek-crawl");
            helper(slot);
        });
    }
}

Crawler::~Crawler()
{
    {
        std::lock_guard<std::mutex> guard(poolMutex);
        // Set under poolMutex, so that a helper cannot test the flag, miss the wake and then sleep
        // for good.
        stopping = true;
    }
    poolWake.notify_all();
    for (std::thread &thread : helpers)
        thread.join();
}

// Sleeps until calls moves on from the value last seen, then works until the crawl has nothing
// outstanding. A helper that wakes only after its crawl has ended finds no task and goes back to
// sleep.
void Crawler::helper(std::size_t slot)
{
    std::uint64_t seen = 0;
    std::unique_lock<std::mutex> guard(poolMutex);
    for (;;) {
        poolWake.wait(guard, [&] { return stopping || calls != seen; });
        if (stopping)
            return;
        seen = calls;
        // Counted before poolMutex is released, so crawl() cannot see zero while this helper is at
        // work.
        ++busyHelpers;
        guard.unlock();
        work(slot);
        guard.lock();
        if (--busyHelpers == 0)
            helpersDone.notify_all();
    }
}

void Crawler::give(std::size_t slot, Task &&task)
{
    Part &part = *parts[slot];
    // Counted before the task can be seen; otherwise another thread could finish it first and take
    // the counter below zero.
    outstanding.fetch_add(1);
    {
        std::lock_guard<std::mutex> guard(part.mutex);
        part.tasks.push_back(std::move(task));
    }
    const std::size_t waiting = queued.fetch_add(1) + 1;
    // A folder with subfolders is worth sharing; one without is read by this thread alone.
    if (waiting >= 2 && !helpers.empty() && !helpersCalled.exchange(true)) {
        {
            // The exchange above lets one thread through per crawl, so calls goes up at most once
            // for each.
            std::lock_guard<std::mutex> guard(poolMutex);
            ++calls;
        }
        poolWake.notify_all();
    }
    if (sleepers.load() > 0)
        idleWake.notify_one();
}

// Takes the newest folder of its own queue, else the oldest of another's; slot 1 of 4 tries 2, 3
// and then 0. False means only that each queue was empty when looked at: a folder still being read
// may add more.
bool Crawler::take(std::size_t slot, Task *task)
{
    {
        Part &own = *parts[slot];
        std::lock_guard<std::mutex> guard(own.mutex);
        if (!own.tasks.empty()) {
            *task = std::move(own.tasks.back());
            own.tasks.pop_back();
            queued.fetch_sub(1);
            return true;
        }
    }
    for (std::size_t i = 1; i < parts.size(); ++i) {
        Part &other = *parts[(slot + i) % parts.size()];
        std::lock_guard<std::mutex> guard(other.mutex);
        if (!other.tasks.empty()) {
            *task = std::move(other.tasks.front());
            other.tasks.pop_front();
            queued.fetch_sub(1);
            return true;
        }
    }
    return false;
}

void Crawler::work(std::size_t slot)
{
    Task task;
    for (;;) {
        if (take(slot, &task)) {
            visit(slot, task);
            // fetch_sub gives the value before, so 1 means this was the last folder. It is counted
            // off after the visit, when its subfolders are already counted in.
            if (outstanding.fetch_sub(1) == 1) {
                std::lock_guard<std::mutex> guard(idleMutex);
                idleWake.notify_all();
            }
            continue;
        }
        // Empty queues are not enough to stop, as another thread may yet give subfolders.
        if (outstanding.load() == 0)
            return;
        std::unique_lock<std::mutex> guard(idleMutex);
        sleepers.fetch_add(1);
        // give() notifies without holding idleMutex, so a notice can fall between the test and the
        // sleep; the limit of 1 ms bounds the delay.
        idleWake.wait_for(guard, std::chrono::milliseconds(1),
                          [this] { return outstanding.load() == 0 || queued.load() > 0; });
        sleepers.fetch_sub(1);
    }
}

void Crawler::visit(std::size_t slot, const Task &task)
{
    Part &part = *parts[slot];
    int wd = -1;
    // With a budget of 2 the visits see 2, 1, 0: the third and later ones go without a watch. The
    // counter may run below zero.
    if (inotifyFd >= 0 && (!limited || budget.fetch_sub(1) > 0))
        wd = ::inotify_add_watch(inotifyFd, task.path.c_str(), watchMask() & ~std::uint32_t(IN_DONT_FOLLOW));
    const auto first = std::uint32_t(part.entries.size());
    const int fd = ::open(task.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // From here the stream owns the descriptor and closedir() closes it; it is closed by hand only
    // when fdopendir() fails.
    DIR *dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
    if (!dir && fd >= 0)
        ::close(fd);
    if (dir) {
        std::string &folded = part.folded;
        while (const dirent *entry = ::readdir(dir)) {
            const char *name = entry->d_name;
            // "." and ".." are skipped in any case, other names with a dot in front only when
            // hidden names are not wanted.
            if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0') || !indexHidden))
                continue;
            struct stat st
            {
            };
            // A name that vanished since readdir() gave it is left out. Links are looked at
            // themselves, not their targets.
            if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            const std::string_view nameView(name);
            if (S_ISDIR(st.st_mode)) {
                std::string childPath = joinPath(task.path, nameView);
                if (excluded.count(childPath))
                    continue;
                // The entry comes before the task, which needs its ref.
                const std::uint32_t id = part.add(nameView, {}, NameIndex::Directory, clampTime(st.st_mtime), 0);
                give(slot, Task {std::move(childPath), refOf(slot, id)});
            } else if (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) {
                // Links are entered like files, even those that point to folders. Sockets, pipes
                // and devices get no entry.
                foldNameInto(nameView, &folded);
                part.add(nameView, folded, kindFlags(folded), clampTime(st.st_mtime), st.st_size);
            }
        }
        ::closedir(dir);
    }
    // Recorded even when the folder could not be opened, with a count of 0, so that its watch
    // still reaches merge().
    part.visits.push_back({task.ref, wd, first, std::uint32_t(part.entries.size() - first)});
}

Crawler::Result Crawler::crawl(const std::vector<Root> &roots, long long watchBudget)
{
    {
        // A helper called by the last crawl may only now be leaving it.
        std::unique_lock<std::mutex> guard(poolMutex);
        helpersDone.wait(guard, [this] { return busyHelpers == 0; });
        for (auto &part : parts)
            part->clear();
    }
    budget.store(watchBudget);
    limited = watchBudget >= 0;
    helpersCalled.store(false);

    Part &own = *parts[0];
    std::size_t rootCount = 0;
    for (const Root &root : roots) {
        struct stat st
        {
        };
        // A root may be a link to a folder; below it links are never followed.
        if (::stat(root.path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || excluded.count(root.path))
            continue;
        // Only this thread adds to part 0, and it visits nothing until the loop is over. The roots
        // therefore hold positions 0 to rootCount - 1, which merge() relies on.
        const std::uint32_t id = own.add(root.name, {}, NameIndex::Directory, clampTime(st.st_mtime), 0);
        give(0, Task {root.path, refOf(0, id)});
        ++rootCount;
    }
    work(0);
    {
        std::unique_lock<std::mutex> guard(poolMutex);
        // work(0) returns when all visits are recorded, but helpers may still be on their way out.
        helpersDone.wait(guard, [this] { return busyHelpers == 0; });
    }
    Result result = merge(rootCount);
    for (auto &part : parts)
        part->clear();
    return result;
}

Crawler::Result Crawler::merge(std::size_t rootCount)
{
    Result result;
    std::size_t entries = 0;
    std::size_t bytes = 0;
    for (const auto &part : parts) {
        entries += part->entries.size();
        bytes += part->text.size();
        for (auto &entry : part->entries) {
            // add() stored 0 here, which would read as visit 0 of slot 0.
            if (entry.flags & NameIndex::Directory)
                entry.size = std::int64_t(noRef);
        }
    }
    // Each folder's entry learns where its children were read: the part and the visit.
    for (std::size_t slot = 0; slot < parts.size(); ++slot) {
        const auto &visits = parts[slot]->visits;
        for (std::size_t v = 0; v < visits.size(); ++v) {
            const std::uint64_t ref = visits[v].ref;
            // If the folder at slot 1, entry 7 was read as visit 3 of slot 2, that entry's size
            // becomes the ref of slot 2, position 3.
            parts[ref >> 32]->entries[ref & 0xffffffffu].size = std::int64_t(refOf(slot, v));
        }
    }
    // A quarter is kept spare for later changes: 1000 entries get room for 1250. The folded text
    // has one more byte per entry.
    result.index.reserve(entries + entries / 4, bytes + entries + (bytes + entries) / 4, bytes + bytes / 4);

    struct Folder
    {
        std::uint64_t ref;
        std::uint32_t id;
    };
    std::vector<Folder> folders;
    const Part &own = *parts[0];
    for (std::size_t r = 0; r < rootCount; ++r) {
        const Part::Entry &root = own.entries[r];
        const std::uint32_t id
            = result.index.append(NameIndex::none, own.nameOf(root), {}, root.flags, root.mtime, 0, false);
        folders.push_back({refOf(0, r), id});
    }
    // Breadth first: a folder's entry is made before its children's.
    for (std::size_t next = 0; next < folders.size(); ++next) {
        // A copy, since the push_back below may move the vector.
        const Folder folder = folders[next];
        const auto where = std::uint64_t(parts[folder.ref >> 32]->entries[folder.ref & 0xffffffffu].size);
        if (where == noRef)
            continue;
        const Part &part = *parts[where >> 32];
        const Part::Visit &visit = part.visits[where & 0xffffffffu];
        // A folder without a watch is flagged for the service's periodic look; when there is no
        // inotify at all, no flag is set.
        if (visit.wd >= 0)
            result.watches.emplace_back(visit.wd, folder.id);
        else if (inotifyFd >= 0)
            result.index.setFlag(folder.id, NameIndex::Unwatched, true);
        for (std::uint32_t i = visit.first; i < visit.first + visit.count; ++i) {
            const Part::Entry &entry = part.entries[i];
            const bool isFolder = entry.flags & NameIndex::Directory;
            // A folder's size holds a ref by now and must not reach the index, so 0 goes in
            // instead.
            const std::uint32_t id = result.index.append(folder.id, part.nameOf(entry), part.foldedOf(entry),
                                                         entry.flags, entry.mtime, isFolder ? 0 : entry.size, false);
            if (isFolder)
                folders.push_back({refOf(where >> 32, i), id});
        }
    }
    result.index.buildLookup(entries / 4);
    return result;
}

} // namespace tarvoseek
