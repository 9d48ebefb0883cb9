#pragma once

#include <QString>
#include <cstdint>

namespace tavos {

// The full path of the loaded binary that contains the address; empty when none does.
QString modulePathByAddress(const void *address);

// A binary's file version record, as the Windows fixed file information gives it: the most and
// the least significant double words. False when the file has no record or cannot be read.
bool fileVersion(const QString &path, std::uint32_t *mostSignificant, std::uint32_t *leastSignificant);

// Run-time library loading. Paths may use either separator.
void *loadLibrary(const QString &path);
void *resolveSymbol(void *library, const char *name);
void freeLibrary(void *library);
// A symbol exported by the process's main executable, or null.
void *mainModuleSymbol(const char *name);

} // namespace tavos
