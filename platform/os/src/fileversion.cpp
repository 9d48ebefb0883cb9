/*
 * Reads a file's version numbers from a tagged record in one named section of a 64-bit ELF file.
 * fileVersion opens the file, and findRecord goes from the ELF header to the section table, the
 * name table and then the section itself. The offsets and sizes of both tables are checked against
 * the file's size before memory is taken for them. A failure at any step gives false and leaves
 * the caller's outputs untouched.
 */
#include "tavos/module.h"

#include <QFile>

#include <cstring>
#include <elf.h>
#include <vector>

namespace tavos {

namespace {

constexpr char versionSection[] = ".tav_version";
constexpr char versionMagic[16] = "TAV_FILEVERSION";

struct VersionRecord
{
    char magic[16];
    std::uint16_t fields[4];
};

// A short read counts as failure, so out is either filled whole or not to be used.
template<typename T> bool readAt(QFile &file, qint64 offset, T *out, qint64 count = 1)
{
    const qint64 size = qint64(sizeof(T)) * count;
    return file.seek(offset) && file.read(reinterpret_cast<char *>(out), size) == size;
}

// A section name table larger than this is no compiler's: the file is not read further.
constexpr quint64 maxNameTableSize = 1 << 20;

// Finds the version record's section in a 64-bit ELF file by the section name table. The section
// table and the name table are read whole, in one read each.
bool findRecord(QFile &file, VersionRecord *record)
{
    Elf64_Ehdr header {};
    if (!readAt(file, 0, &header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0
        || header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_shentsize != sizeof(Elf64_Shdr)
        || header.e_shstrndx == SHN_UNDEF || header.e_shstrndx >= header.e_shnum)
        return false;
    const quint64 fileSize = quint64(file.size());
    // Subtracting after the first test avoids adding offset and size, a sum that could wrap past
    // 64 bits.
    if (header.e_shoff > fileSize || quint64(header.e_shnum) * sizeof(Elf64_Shdr) > fileSize - header.e_shoff)
        return false;
    std::vector<Elf64_Shdr> sections(header.e_shnum);
    if (!readAt(file, qint64(header.e_shoff), sections.data(), qint64(sections.size())))
        return false;
    const Elf64_Shdr &names = sections[header.e_shstrndx];
    if (names.sh_offset > fileSize || names.sh_size > fileSize - names.sh_offset || names.sh_size > maxNameTableSize)
        return false;
    std::vector<char> nameTable(names.sh_size);
    if (!readAt(file, qint64(names.sh_offset), nameTable.data(), qint64(nameTable.size())))
        return false;
    for (const Elf64_Shdr &section : sections) {
        // The size counts the closing zero, 13 bytes in all, so a longer name that begins the same
        // does not match.
        if (section.sh_name + sizeof versionSection > nameTable.size()
            || std::memcmp(nameTable.data() + section.sh_name, versionSection, sizeof versionSection) != 0)
            continue;
        // A SHT_NOBITS section states a size but has no bytes in the file.
        if (section.sh_type == SHT_NOBITS || section.sh_size < sizeof(VersionRecord)
            || !readAt(file, qint64(section.sh_offset), record))
            return false;
        return std::memcmp(record->magic, versionMagic, sizeof versionMagic) == 0;
    }
    return false;
}

} // namespace

// Record fields 1, 2, 3, 4 come out as 0x00010002 and 0x00030004.
bool fileVersion(const QString &path, std::uint32_t *mostSignificant, std::uint32_t *leastSignificant)
{
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return false;
    VersionRecord record {};
    if (!findRecord(file, &record))
        return false;
    *mostSignificant = (std::uint32_t(record.fields[0]) << 16) | record.fields[1];
    *leastSignificant = (std::uint32_t(record.fields[2]) << 16) | record.fields[3];
    return true;
}

} // namespace tavos
