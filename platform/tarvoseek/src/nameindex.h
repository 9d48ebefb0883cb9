#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarvoseek {

// The names under the service's roots, kept compact: packed per-entry arrays and two byte arenas.
// The folded names of files lie back to back in one arena, each followed by a NUL, so that a
// search is one linear scan; a name whose folded form equals it is stored only once. Entries are
// only appended, a parent always before its children, each linked into its parent's list of
// children; removed entries are marked dead and dropped by compaction. Roots are entries without
// parent whose name is their full path. The arrays keep room to grow, so that changes seldom copy
// them; a copy with more room is made aside while readers go on with the old one.
class NameIndex
{
public:
    static constexpr std::uint32_t none = 0xffffffffu;
    enum Flag : std::uint8_t {
        Directory = 0x01,
        Dead = 0x02,
        Document = 0x04,
        Picture = 0x08,
        NameIsFolded = 0x10,
        Unwatched = 0x20,
    };

    NameIndex();

    std::uint32_t size() const { return std::uint32_t(parents.size()); }
    std::uint32_t deadCount() const { return dead; }

    // Appends an entry whose parent is already in the index (or none for a root). Folders keep
    // no folded name: they are never hits. Without lookup the entry is found by child() only
    // after buildLookup().
    std::uint32_t append(std::uint32_t parent, std::string_view name, std::string_view folded, std::uint8_t flags,
                         std::uint32_t mtime, std::int64_t size, bool lookup = true);
    void buildLookup(std::size_t room = 0);
    // Appends the entries of another index; its roots become children of the parent (or roots).
    // Returns the id that the other index's first entry got.
    std::uint32_t appendIndex(const NameIndex &other, std::uint32_t parentForRoots);
    // Whether this many entries and bytes of names fit without a copy of the arrays or a new
    // lookup table; withRoom() is a copy that has room for them and a share more.
    bool hasRoom(std::size_t entries, std::size_t foldedBytes, std::size_t nameBytes) const;
    NameIndex withRoom(std::size_t entries, std::size_t foldedBytes, std::size_t nameBytes) const;
    void reserve(std::size_t entries, std::size_t foldedBytes, std::size_t nameBytes);
    // A copy without the dead entries; oldToNew maps every old id to its new one or none.
    NameIndex compacted(std::vector<std::uint32_t> *oldToNew) const;

    std::uint32_t child(std::uint32_t parent, std::string_view name) const;
    // Marks the entry and everything below it dead; the folders among them go to removedFolders.
    void removeSubtree(std::uint32_t id, std::vector<std::uint32_t> *removedFolders);
    void setTimes(std::uint32_t id, std::uint32_t mtime, std::int64_t size);
    void setFlag(std::uint32_t id, std::uint8_t flag, bool on);

    std::uint32_t parent(std::uint32_t id) const { return parents[id]; }
    // The children of a folder, dead ones included, as a list: firstChild, then nextSibling
    // until none. The roots are listed the same way from firstRoot().
    std::uint32_t firstChild(std::uint32_t id) const { return firstChildren[id]; }
    std::uint32_t nextSibling(std::uint32_t id) const { return nextSiblings[id]; }
    std::uint32_t firstRoot() const { return rootList; }
    std::size_t foldedSize() const { return foldArena.size(); }
    std::size_t nameSize() const { return nameArena.size(); }
    std::uint8_t flags(std::uint32_t id) const { return flagBytes[id]; }
    bool isLive(std::uint32_t id) const { return id < size() && !(flagBytes[id] & Dead); }
    bool isDirectory(std::uint32_t id) const { return flagBytes[id] & Directory; }
    std::uint32_t mtime(std::uint32_t id) const { return mtimes[id]; }
    std::int64_t fileSize(std::uint32_t id) const { return sizes[id]; }
    std::string_view name(std::uint32_t id) const;
    std::string_view folded(std::uint32_t id) const;
    // The full path of the entry, its folders joined with "/".
    std::string path(std::uint32_t id) const;
    // Whether the entry lies in one of the folders marked in the given per-id table, or below it.
    bool liesUnder(std::uint32_t id, const std::vector<std::uint32_t> &anchors) const;

    // The folded arena and the offsets of each entry's span in it (size() + 1 of them).
    const char *foldedBytes() const { return foldArena.data(); }
    const std::uint32_t *foldedOffsets() const { return foldOffsets.data(); }
    // The flags and times of all entries, by id.
    const std::uint8_t *flagTable() const { return flagBytes.data(); }
    const std::uint32_t *mtimeTable() const { return mtimes.data(); }

    std::size_t memoryBytes() const;

private:
    std::uint64_t hashOf(std::uint32_t parent, std::string_view name) const;
    void insertLookup(std::uint32_t id);
    void eraseLookup(std::uint32_t id);
    void growLookup(std::size_t room = 0);
    void link(std::uint32_t id);

    std::vector<std::uint32_t> parents;
    std::vector<std::uint32_t> firstChildren;
    std::vector<std::uint32_t> nextSiblings;
    std::uint32_t rootList = none;
    std::vector<std::uint32_t> foldOffsets;
    std::vector<std::uint32_t> nameOffsets;
    std::vector<std::uint8_t> flagBytes;
    std::vector<std::uint32_t> mtimes;
    std::vector<std::int64_t> sizes;
    std::vector<char> foldArena;
    std::vector<char> nameArena;
    // Open addressing over (parent, name) of the live entries.
    std::vector<std::uint32_t> slots;
    std::size_t slotsUsed = 0;
    std::uint32_t dead = 0;
};

} // namespace tarvoseek
