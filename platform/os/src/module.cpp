#include "tavos/module.h"

#include <QFile>

#include <dlfcn.h>
#include <unistd.h>

namespace tavos {

QString modulePathByAddress(const void *address)
{
    Dl_info info {};
    if (::dladdr(address, &info) == 0 || !info.dli_fname || !*info.dli_fname)
        return {};
    // The main executable is reported by the name it was started with; make it absolute.
    char resolved[4096];
    if (::realpath(info.dli_fname, resolved))
        return QFile::decodeName(resolved);
    return QFile::decodeName(info.dli_fname);
}

void *loadLibrary(const QString &path)
{
    QString native = path;
    native.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (native.isEmpty())
        return nullptr;
    // The library's own imports are bound as it loads (it is linked to bind them at once, so a
    // missing one fails here); the toolkit's libraries it brings in bind theirs when first called,
    // as in any program of the toolkit: binding all of theirs here held the start 2 ms.
    return ::dlopen(QFile::encodeName(native).constData(), RTLD_LAZY | RTLD_LOCAL);
}

void *resolveSymbol(void *library, const char *name)
{
    return library ? ::dlsym(library, name) : nullptr;
}

void freeLibrary(void *library)
{
    if (library)
        ::dlclose(library);
}

void *mainModuleSymbol(const char *name)
{
    void *global = ::dlopen(nullptr, RTLD_NOW);
    if (!global)
        return nullptr;
    void *symbol = ::dlsym(global, name);
    ::dlclose(global);
    if (!symbol)
        return nullptr;
    // The global scope also holds the libraries loaded at start: accept only the executable's own.
    char exe[4096];
    const ssize_t length = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (length <= 0)
        return nullptr;
    exe[length] = '\0';
    return modulePathByAddress(symbol) == QFile::decodeName(exe) ? symbol : nullptr;
}

} // namespace tavos
