/*
 * Keeps the outcome of one search as packed sort keys and serves counts, pages, date order and a
 * folder filter from them. A search holds only its best keys; paging past those, or filtering,
 * scans again for all of them, and these are then sorted a growing prefix at a time. Work on the
 * index runs under the service's read lock, after a scan or refresh, so that the ids in the keys
 * are used against the generation they came from.
 */
#include "searchsession.h"

#include "namefold.h"
#include "protocol.h"

#include <QDir>
#include <QFile>

#include <algorithm>

namespace tarvoseek {

namespace {

// Sorting is done lazily, a growing prefix at a time: a page near the top costs no full sort.
constexpr std::size_t firstSortedBlock = 256;

// Strictly inside: the folder itself does not count, and the slash check keeps /a/bc out of /a/b.
bool isInsideFolder(const std::string &path, const std::string &folder)
{
    if (folder == "/")
        return path.size() > 1 && path[0] == '/';
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

} // namespace

SearchSession::SearchSession(IndexService &service)
    : service(service)
{
}

std::int64_t SearchSession::toFileTime(std::uint32_t unixSeconds)
{
    // Widened before the sum, as the offset alone exceeds 32 bits: 0 gives 116444736000000000, and
    // each further second adds 10000000.
    return (std::int64_t(unixSeconds) + 11644473600ll) * 10000000ll;
}

void SearchSession::search(std::string_view text, std::string_view fileType)
{
    query.words = foldWords(text);
    query.kind = kindFilterFromName(fileType);
    query.byDate = false;
    filtered = false;
    filterFolder.clear();
    auto read = service.readLock();
    scan();
}

void SearchSession::scan()
{
    // The caller holds the read lock, so this number belongs to the index scanned next.
    generation = service.generation();
    hitCount = scanTopNames(service.index(), query, service.scanPool(), buffers, firstHits, &keys);
    // The count covers every hit, but keys stops at firstHits; they differ when hits were left
    // out.
    listed = hitCount == keys.size();
    sorted = keys.size();
}

void SearchSession::scanAll()
{
    generation = service.generation();
    scanNames(service.index(), query, service.scanPool(), buffers, &keys);
    hitCount = keys.size();
    listed = true;
    sorted = 0;
}

void SearchSession::refresh()
{
    if (generation == service.generation())
        return;
    if (!filtered) {
        scan();
        return;
    }
    // A filter needs every key: the best hits of the whole index may all lie outside the folder.
    scanAll();
    applyFilter();
}

int SearchSession::count()
{
    auto read = service.readLock();
    refresh();
    return clampedCount();
}

bool SearchSession::knownCount(int *count) const
{
    // Neither locks nor scans; a stale result leaves *count untouched, and count() does the
    // refresh.
    if (generation != service.generation())
        return false;
    *count = clampedCount();
    return true;
}

int SearchSession::clampedCount() const
{
    return int(std::min<std::size_t>(hitCount, 0x7fffffff));
}

void SearchSession::sortUpTo(std::size_t end)
{
    end = std::min(end, keys.size());
    if (end <= sorted)
        return;
    // The prefix at least doubles: a first page ending at 50 sorts 256 keys, a later one ending at
    // 300 sorts up to 512. nth_element first moves the smallest remaining keys forward, so the
    // sorted part never changes.
    const std::size_t target = std::min(keys.size(), std::max({end, sorted * 2, firstSortedBlock}));
    if (target < keys.size())
        std::nth_element(keys.begin() + std::ptrdiff_t(sorted), keys.begin() + std::ptrdiff_t(target), keys.end());
    std::sort(keys.begin() + std::ptrdiff_t(sorted), keys.begin() + std::ptrdiff_t(target));
    sorted = target;
}

std::vector<SearchSession::Hit> SearchSession::results(int index, int range)
{
    std::vector<Hit> hits;
    auto read = service.readLock();
    refresh();
    if (index < 0 || range <= 0 || std::size_t(index) >= hitCount)
        return hits;
    const std::size_t begin = std::size_t(index);
    std::size_t end = std::min(hitCount, begin + std::size_t(std::min(range, maxPageSize)));
    // Keys are partial only while no filter is set, so this full scan cannot undo one.
    if (!listed && end > keys.size()) {
        scanAll();
        end = std::min(end, keys.size());
        if (begin >= end)
            return hits;
    }
    sortUpTo(end);
    const NameIndex &names = service.index();
    hits.reserve(end - begin);
    for (std::size_t i = begin; i < end; ++i) {
        const std::uint32_t id = hitId(keys[i]);
        Hit hit;
        hit.name = std::string(names.name(id));
        hit.folder = names.path(names.parent(id));
        hit.size = names.fileSize(id);
        hit.fileTime = toFileTime(names.mtime(id));
        hits.push_back(std::move(hit));
    }
    return hits;
}

void SearchSession::applySort()
{
    const NameIndex &names = service.index();
    for (std::uint64_t &key : keys) {
        const std::uint32_t id = hitId(key);
        // One group for all, the same key a scan with byDate would build.
        key = hitKey(false, names.mtime(id), id);
    }
    sorted = 0;
}

bool SearchSession::sortByDate()
{
    auto read = service.readLock();
    refresh();
    query.byDate = true;
    // Partial keys are the best of the old order and may lack the newest files, so they cannot
    // just be rekeyed.
    if (listed)
        applySort();
    else
        scan();
    return true;
}

bool SearchSession::applyFilter()
{
    const NameIndex &names = service.index();
    // The folders whose contents stay: the folder's own entry, or the roots inside it.
    std::vector<std::uint32_t> anchors;
    for (std::uint32_t root = 0; root < names.size(); ++root) {
        if (names.parent(root) != NameIndex::none || !names.isLive(root))
            continue;
        const std::string rootPath(names.name(root));
        if (rootPath == filterFolder || isInsideFolder(rootPath, filterFolder)) {
            anchors.push_back(root);
        } else if (isInsideFolder(filterFolder, rootPath)) {
            std::uint32_t at = root;
            // Walks down one name at a time: root /home and filter /home/a/b start at 6, look up
            // "a", then "b", and stop at 10, past the end. A missing name gives none and ends the
            // walk.
            std::size_t from = rootPath == "/" ? 1 : rootPath.size() + 1;
            while (at != NameIndex::none && from <= filterFolder.size()) {
                std::size_t slash = filterFolder.find('/', from);
                if (slash == std::string::npos)
                    slash = filterFolder.size();
                at = names.child(at, std::string_view(filterFolder).substr(from, slash - from));
                from = slash + 1;
            }
            if (at != NameIndex::none && names.isDirectory(at))
                anchors.push_back(at);
        }
    }
    keys.erase(std::remove_if(keys.begin(), keys.end(),
                              [&](std::uint64_t key) { return !names.liesUnder(hitId(key), anchors); }),
               keys.end());
    hitCount = keys.size();
    sorted = 0;
    // Tells whether the folder was found in the index, not whether hits remain.
    return !anchors.empty();
}

bool SearchSession::filterPath(std::string_view folder)
{
    auto read = service.readLock();
    refresh();
    const QString given = QString::fromUtf8(folder.data(), int(folder.size()));
    if (!QDir::isAbsolutePath(given)) {
        keys.clear();
        hitCount = 0;
        listed = true;
        sorted = 0;
        filtered = false;
        return false;
    }
    // Cleaning drops trailing and doubled slashes, which would otherwise give empty names in the
    // walk and break the comparison with root paths.
    const QByteArray clean = QDir::cleanPath(given).toUtf8();
    filterFolder.assign(clean.constData(), std::size_t(clean.size()));
    if (!listed)
        scanAll();
    filtered = true;
    return applyFilter();
}

} // namespace tarvoseek
