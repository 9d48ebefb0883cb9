#include "tavos/module.h"

#include <QFile>

#include <cstring>
#include <elf.h>

namespace tavos {

namespace {

constexpr char versionSection[] = ".tav_version";
constexpr char versionMagic[16] = "TAV_FILEVERSION";

struct VersionRecord
{
    char magic[16];
    std::uint16_t fields[4];
};

template<typename T> bool readAt(QFile &file, qint64 offset, T *out)
{
    return file.seek(offset) && file.read(reinterpret_cast<char *>(out), sizeof(T)) == qint64(sizeof(T));
}

// Finds the version record's section in a 64-bit ELF file by the section name table.
bool findRecord(QFile &file, VersionRecord *record)
{
    Elf64_Ehdr header {};
    if (!readAt(file, 0, &header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0
        || header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_shentsize != sizeof(Elf64_Shdr)
        || header.e_shstrndx == SHN_UNDEF || header.e_shstrndx >= header.e_shnum)
        return false;
    const qint64 fileSize = file.size();
    auto sectionAt = [&](unsigned index, Elf64_Shdr *section) {
        return readAt(file, qint64(header.e_shoff) + qint64(index) * qint64(sizeof(Elf64_Shdr)), section);
    };
    Elf64_Shdr names {};
    if (!sectionAt(header.e_shstrndx, &names) || names.sh_offset > quint64(fileSize)
        || names.sh_size > quint64(fileSize) - names.sh_offset)
        return false;
    for (unsigned i = 0; i < header.e_shnum; ++i) {
        Elf64_Shdr section {};
        if (!sectionAt(i, &section) || section.sh_name + sizeof versionSection > names.sh_size)
            continue;
        char name[sizeof versionSection] = {};
        if (!file.seek(qint64(names.sh_offset + section.sh_name)) || file.read(name, sizeof name) != qint64(sizeof name)
            || std::memcmp(name, versionSection, sizeof versionSection) != 0)
            continue;
        if (section.sh_type == SHT_NOBITS || section.sh_size < sizeof(VersionRecord)
            || !readAt(file, qint64(section.sh_offset), record))
            return false;
        return std::memcmp(record->magic, versionMagic, sizeof versionMagic) == 0;
    }
    return false;
}

} // namespace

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
