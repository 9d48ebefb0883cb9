/*
 * Keeps a tree of files and folders as parallel arrays indexed by entry id, with names packed into
 * byte arenas and a hash table leading from parent and name to id. Additions go to the end and
 * removals only mark entries dead, so an id keeps its meaning until compacted() copies the live
 * entries into a new index. Child lists, dead count and lookup table have to change together,
 * which append(), appendIndex() and removeSubtree() see to.
 */
#include "nameindex.h"

#include <algorithm>
#include <cstring>

namespace tarvoseek {

namespace {

// Marks a slot whose entry was erased. A probe goes on past it, while an empty slot ends the
// probe.
constexpr std::uint32_t tombstone = 0xfffffffeu;

// Room kept beyond what is asked for: a quarter of what is there, at least a few thousand entries.
std::size_t roomFor(std::size_t size, std::size_t wanted, std::size_t least)
{
    // With 100000 there, 10 wanted and a least of 4096 this gives 25010.
    return wanted + std::max(size / 4, least);
}

template<typename T> void copyWithRoom(std::vector<T> *to, const std::vector<T> &from, std::size_t room)
{
    to->clear();
    to->reserve(from.size() + room);
    to->assign(from.begin(), from.end());
}

template<typename T> void makeRoom(std::vector<T> *vector, std::size_t room)
{
    if (vector->capacity() - vector->size() >= room)
        return;
    std::vector<T> bigger;
    copyWithRoom(&bigger, *vector, room);
    vector->swap(bigger);
}

} // namespace

NameIndex::NameIndex()
{
    // Entry id owns the bytes from offsets[id] up to offsets[id + 1], so both offset arrays are
    // one longer than the others; this zero is where entry 0 begins.
    foldOffsets.push_back(0);
    nameOffsets.push_back(0);
}

// Placing and finding an entry both depend on this, so they must pass the same parent and the
// exact, unfolded name. An 11-byte name takes one full word and a tail of 3 bytes.
std::uint64_t NameIndex::hashOf(std::uint32_t parent, std::string_view name) const
{
    constexpr std::uint64_t multiplier = 0x9e3779b97f4a7c15ull;
    std::uint64_t hash = 0xcbf29ce484222325ull ^ (std::uint64_t(parent) * multiplier);
    const char *bytes = name.data();
    std::size_t left = name.size();
    // Eight bytes at a time; the length goes in with the last few.
    for (; left >= 8; bytes += 8, left -= 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes, 8);
        hash = (hash ^ word) * multiplier;
        hash ^= hash >> 32;
    }
    std::uint64_t tail = 0;
    std::memcpy(&tail, bytes, left);
    hash = (hash ^ tail ^ (std::uint64_t(name.size()) << 56)) * multiplier;
    return hash ^ (hash >> 29);
}

// A file's folded name is stored with a closing NUL, and its real name only if the two differ; a
// folder has just the real name. File "Ab.txt" adds 7 and 6 bytes, file "ab.txt" 7 and 0, folder
// "Ab" 0 and 2. The views must not point into this index's own arenas, which may move as they
// grow. With lookup false, child() misses the entry until buildLookup() has run.
std::uint32_t NameIndex::append(std::uint32_t parent, std::string_view name, std::string_view folded,
                                std::uint8_t flags, std::uint32_t mtime, std::int64_t size, bool lookup)
{
    const auto id = std::uint32_t(parents.size());
    // Both bits are settled here, not by the caller: compacted() passes on flags that may hold
    // NameIsFolded.
    flags &= std::uint8_t(~(NameIsFolded | Dead));
    if (!(flags & Directory)) {
        foldArena.insert(foldArena.end(), folded.begin(), folded.end());
        foldArena.push_back('\0');
        if (folded == name)
            flags |= NameIsFolded;
    }
    if (!(flags & NameIsFolded))
        nameArena.insert(nameArena.end(), name.begin(), name.end());
    parents.push_back(parent);
    firstChildren.push_back(none);
    nextSiblings.push_back(none);
    link(id);
    foldOffsets.push_back(std::uint32_t(foldArena.size()));
    nameOffsets.push_back(std::uint32_t(nameArena.size()));
    flagBytes.push_back(flags);
    mtimes.push_back(mtime);
    sizes.push_back(size);
    if (lookup)
        insertLookup(id);
    return id;
}

// Puts the entry at the front of its parent's list or of the roots. This overwrites its sibling
// link, so appendIndex() follows the other index's own list while it links the roots.
void NameIndex::link(std::uint32_t id)
{
    std::uint32_t &head = parents[id] == none ? rootList : firstChildren[parents[id]];
    nextSiblings[id] = head;
    head = id;
}

// The other index's ids move up by base: its entry 3 becomes 103 when 100 are here. Dead entries
// come along to keep that sum right. Names the parent already has are not looked for.
std::uint32_t NameIndex::appendIndex(const NameIndex &other, std::uint32_t parentForRoots)
{
    const std::uint32_t base = size();
    const std::uint32_t count = other.size();
    const auto foldBase = std::uint32_t(foldArena.size());
    const auto nameBase = std::uint32_t(nameArena.size());
    foldArena.insert(foldArena.end(), other.foldArena.begin(), other.foldArena.end());
    nameArena.insert(nameArena.end(), other.nameArena.begin(), other.nameArena.end());
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t p = other.parents[i];
        parents.push_back(p == none ? parentForRoots : base + p);
        const std::uint32_t child = other.firstChildren[i];
        firstChildren.push_back(child == none ? none : base + child);
        const std::uint32_t sibling = other.nextSiblings[i];
        nextSiblings.push_back(sibling == none ? none : base + sibling);
        // The other's leading zero is left out, as the last offset here marks the same spot. With
        // 900 bytes here, an end at 7 becomes 907.
        foldOffsets.push_back(foldBase + other.foldOffsets[i + 1]);
        nameOffsets.push_back(nameBase + other.nameOffsets[i + 1]);
        flagBytes.push_back(other.flagBytes[i]);
        mtimes.push_back(other.mtimes[i]);
        sizes.push_back(other.sizes[i]);
    }
    // The other index's roots join the parent's children (or the roots).
    for (std::uint32_t root = other.rootList; root != none; root = other.nextSiblings[root])
        link(base + root);
    dead += other.dead;
    // Done last, when size() counts all the new entries, so that the table grows at most once.
    for (std::uint32_t i = 0; i < count; ++i) {
        if (!(flagBytes[base + i] & Dead))
            insertLookup(base + i);
    }
    return base;
}

// Relies on a parent having a lower id than its children, so that its new id is known when they
// are copied. If entry 1 of three is dead and entry 2 lies under entry 0, oldToNew becomes 0,
// none, 1.
NameIndex NameIndex::compacted(std::vector<std::uint32_t> *oldToNew) const
{
    NameIndex copy;
    const std::uint32_t count = size();
    const std::uint32_t live = count - dead;
    std::size_t foldedBytes = 0;
    std::size_t nameBytes = 0;
    for (std::uint32_t id = 0; id < count; ++id) {
        if (flagBytes[id] & Dead)
            continue;
        foldedBytes += foldOffsets[id + 1] - foldOffsets[id];
        nameBytes += nameOffsets[id + 1] - nameOffsets[id];
    }
    // Sized once, with the room that changes need, so that no array is copied a second time.
    const std::size_t room = roomFor(live, 0, 4096);
    copy.parents.reserve(live + room);
    copy.firstChildren.reserve(live + room);
    copy.nextSiblings.reserve(live + room);
    copy.foldOffsets.reserve(live + 1 + room);
    copy.nameOffsets.reserve(live + 1 + room);
    copy.flagBytes.reserve(live + room);
    copy.mtimes.reserve(live + room);
    copy.sizes.reserve(live + room);
    copy.foldArena.reserve(roomFor(foldedBytes, foldedBytes, 64 * 1024));
    copy.nameArena.reserve(roomFor(nameBytes, nameBytes, 16 * 1024));
    oldToNew->assign(count, none);
    for (std::uint32_t id = 0; id < count; ++id) {
        if (flagBytes[id] & Dead)
            continue;
        const std::uint32_t p = parents[id];
        (*oldToNew)[id] = copy.append(p == none ? none : (*oldToNew)[p], name(id), folded(id), flagBytes[id],
                                      mtimes[id], sizes[id], false);
    }
    copy.buildLookup(room);
    return copy;
}

// The room in parents stands for that of all arrays with one element per entry, and foldedBytes
// must include each file's NUL. With 5 of 16 slots used, 5 more entries fit (110 against 112), 6
// do not.
bool NameIndex::hasRoom(std::size_t entries, std::size_t foldedBytes, std::size_t nameBytes) const
{
    return parents.capacity() - parents.size() >= entries && foldArena.capacity() - foldArena.size() >= foldedBytes
        && nameArena.capacity() - nameArena.size() >= nameBytes && (slotsUsed + entries + 1) * 10 <= slots.size() * 7;
}

// Ids, offsets and dead entries stay as they are; only the lookup table is made anew, which leaves
// the tombstones behind.
NameIndex NameIndex::withRoom(std::size_t entries, std::size_t foldedBytes, std::size_t nameBytes) const
{
    NameIndex copy;
    const std::size_t room = roomFor(size(), entries, 4096);
    copyWithRoom(&copy.parents, parents, room);
    copyWithRoom(&copy.firstChildren, firstChildren, room);
    copyWithRoom(&copy.nextSiblings, nextSiblings, room);
    copyWithRoom(&copy.foldOffsets, foldOffsets, room);
    copyWithRoom(&copy.nameOffsets, nameOffsets, room);
    copyWithRoom(&copy.flagBytes, flagBytes, room);
    copyWithRoom(&copy.mtimes, mtimes, room);
    copyWithRoom(&copy.sizes, sizes, room);
    copyWithRoom(&copy.foldArena, foldArena, roomFor(foldArena.size(), foldedBytes, 64 * 1024));
    copyWithRoom(&copy.nameArena, nameArena, roomFor(nameArena.size(), nameBytes, 16 * 1024));
    copy.rootList = rootList;
    copy.dead = dead;
    copy.buildLookup(room);
    return copy;
}

// Works in place and may move the arrays, so views from name() and folded() do not outlast it.
void NameIndex::reserve(std::size_t entries, std::size_t foldedBytes, std::size_t nameBytes)
{
    const std::size_t room = roomFor(size(), entries, 4096);
    makeRoom(&parents, room);
    makeRoom(&firstChildren, room);
    makeRoom(&nextSiblings, room);
    makeRoom(&foldOffsets, room);
    makeRoom(&nameOffsets, room);
    makeRoom(&flagBytes, room);
    makeRoom(&mtimes, room);
    makeRoom(&sizes, room);
    makeRoom(&foldArena, roomFor(foldArena.size(), foldedBytes, 64 * 1024));
    makeRoom(&nameArena, roomFor(nameArena.size(), nameBytes, 16 * 1024));
    if ((slotsUsed + room + 1) * 10 > slots.size() * 7)
        growLookup(room);
}

// The capacity is a power of two, so that a mask can wrap the probes. 1000 live entries and room
// for 4096 ask for 7660 slots and get 8192.
void NameIndex::buildLookup(std::size_t room)
{
    std::size_t capacity = 16;
    while (capacity < (std::size_t(size() - dead) + room) * 3 / 2 + 16)
        capacity *= 2;
    slots.assign(capacity, none);
    slotsUsed = 0;
    const std::size_t mask = capacity - 1;
    // Each entry's slot is fetched a few entries ahead of its placing: the table is far larger
    // than the caches.
    constexpr std::uint32_t ahead = 8;
    std::uint64_t hashes[ahead];
    const std::uint32_t count = size();
    // Runs 8 past the end to place the last entries too. Placing comes before hashing, because the
    // new hash overwrites the cell of the entry 8 back.
    for (std::uint32_t id = 0; id < count + ahead; ++id) {
        if (id >= ahead && !(flagBytes[id - ahead] & Dead)) {
            std::size_t at = hashes[(id - ahead) % ahead] & mask;
            while (slots[at] != none)
                at = (at + 1) & mask;
            slots[at] = id - ahead;
            ++slotsUsed;
        }
        if (id < count && !(flagBytes[id] & Dead)) {
            const std::uint64_t hash = hashOf(parents[id], name(id));
            hashes[id % ahead] = hash;
            __builtin_prefetch(slots.data() + (hash & mask), 1);
        }
    }
}

// Tombstones are dropped on the way, so a table filled mostly by them may keep its size.
void NameIndex::growLookup(std::size_t room)
{
    std::size_t capacity = std::max<std::size_t>(16, slots.size());
    const std::size_t live = size() - dead + room;
    while (capacity < live * 3 / 2 + 16)
        capacity *= 2;
    std::vector<std::uint32_t> old;
    old.swap(slots);
    slots.assign(capacity, none);
    slotsUsed = 0;
    const std::size_t mask = capacity - 1;
    for (const std::uint32_t id : old) {
        if (id == none || id == tombstone)
            continue;
        std::size_t at = hashOf(parents[id], name(id)) & mask;
        while (slots[at] != none)
            at = (at + 1) & mask;
        slots[at] = id;
        ++slotsUsed;
    }
}

// Tombstones count as used, so at least three in ten slots stay empty and every probe comes to an
// end. Reusing one therefore leaves slotsUsed as it is.
void NameIndex::insertLookup(std::uint32_t id)
{
    if ((slotsUsed + 1) * 10 > slots.size() * 7)
        growLookup();
    const std::size_t mask = slots.size() - 1;
    std::size_t at = hashOf(parents[id], name(id)) & mask;
    while (slots[at] != none && slots[at] != tombstone)
        at = (at + 1) & mask;
    if (slots[at] == none)
        ++slotsUsed;
    slots[at] = id;
}

void NameIndex::eraseLookup(std::uint32_t id)
{
    if (slots.empty())
        return;
    const std::size_t mask = slots.size() - 1;
    std::size_t at = hashOf(parents[id], name(id)) & mask;
    while (slots[at] != none) {
        if (slots[at] == id) {
            // Emptying the slot would hide entries placed further along: with A in slot 5 and B,
            // of the same hash, in 6, child() would stop at 5 and miss B.
            slots[at] = tombstone;
            return;
        }
        at = (at + 1) & mask;
    }
}

// Names are compared byte for byte, so "A" and "a" are different children. A parent of none finds
// roots.
std::uint32_t NameIndex::child(std::uint32_t parent, std::string_view childName) const
{
    if (slots.empty())
        return none;
    const std::size_t mask = slots.size() - 1;
    std::size_t at = hashOf(parent, childName) & mask;
    while (slots[at] != none) {
        const std::uint32_t id = slots[at];
        if (id != tombstone && parents[id] == parent && name(id) == childName)
            return id;
        at = (at + 1) & mask;
    }
    return none;
}

// Dead entries stay in their parent's list, so whoever walks one has to skip them; here that also
// keeps them from being counted twice.
void NameIndex::removeSubtree(std::uint32_t id, std::vector<std::uint32_t> *removedFolders)
{
    if (!isLive(id))
        return;
    std::vector<std::uint32_t> pending {id};
    while (!pending.empty()) {
        const std::uint32_t at = pending.back();
        pending.pop_back();
        if (flagBytes[at] & Dead)
            continue;
        eraseLookup(at);
        flagBytes[at] |= Dead;
        ++dead;
        if (!(flagBytes[at] & Directory))
            continue;
        if (removedFolders)
            removedFolders->push_back(at);
        for (std::uint32_t child = firstChildren[at]; child != none; child = nextSiblings[child])
            pending.push_back(child);
    }
}

void NameIndex::setTimes(std::uint32_t id, std::uint32_t mtime, std::int64_t size)
{
    mtimes[id] = mtime;
    sizes[id] = size;
}

// Not meant for Dead, which also needs the count and the table changed, nor for NameIsFolded,
// which decides the arena name() reads.
void NameIndex::setFlag(std::uint32_t id, std::uint8_t flag, bool on)
{
    if (on)
        flagBytes[id] |= flag;
    else
        flagBytes[id] &= std::uint8_t(~flag);
}

std::string_view NameIndex::name(std::uint32_t id) const
{
    if (flagBytes[id] & NameIsFolded)
        return folded(id);
    return std::string_view(nameArena.data() + nameOffsets[id], nameOffsets[id + 1] - nameOffsets[id]);
}

std::string_view NameIndex::folded(std::uint32_t id) const
{
    const std::uint32_t begin = foldOffsets[id];
    const std::uint32_t end = foldOffsets[id + 1];
    // A folder's range is empty, with no NUL to take off.
    if (end == begin)
        return {};
    return std::string_view(foldArena.data() + begin, end - begin - 1);
}

std::string NameIndex::path(std::uint32_t id) const
{
    std::vector<std::uint32_t> chain;
    for (std::uint32_t at = id; at != none; at = parents[at])
        chain.push_back(at);
    std::string out;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        // Under a root named "/", "etc" gives "/etc" and not "//etc".
        if (!out.empty() && out.back() != '/')
            out.push_back('/');
        out.append(name(*it));
    }
    return out;
}

// Starts at the parent, so an anchor does not lie under itself.
bool NameIndex::liesUnder(std::uint32_t id, const std::vector<std::uint32_t> &anchors) const
{
    for (std::uint32_t at = parents[id]; at != none; at = parents[at]) {
        if (std::find(anchors.begin(), anchors.end(), at) != anchors.end())
            return true;
    }
    return false;
}

std::size_t NameIndex::memoryBytes() const
{
    return parents.capacity() * 4 + firstChildren.capacity() * 4 + nextSiblings.capacity() * 4
        + foldOffsets.capacity() * 4 + nameOffsets.capacity() * 4 + flagBytes.capacity() + mtimes.capacity() * 4
        + sizes.capacity() * 8 + foldArena.capacity() + nameArena.capacity() + slots.capacity() * 4;
}

} // namespace tarvoseek
