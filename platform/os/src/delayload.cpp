/*
 * Loads a library when its first symbol is asked for, and finds libraries that the process already
 * has. An optional hook can supply the module or the address itself, or step in after the normal
 * way fails.
 */
#include "tavos/delayload.h"
#include "tavos/module.h"

#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>
#include <link.h>

namespace tavos {

DelayLoadedLibrary::DelayLoadedLibrary(const char *dllName, DelayLoadHook hook)
    : dllName(dllName)
    , hook(hook)
{
}

void *DelayLoadedLibrary::resolve(const char *procName)
{
    DelayLoadInfo info {dllName, procName, module};
    // The load is tried once per object: after a failure, later calls return null without asking
    // the hook or the loader again.
    if (!module && !tried) {
        tried = true;
        if (hook)
            module = hook(DelayLoadPreLoadLibrary, &info);
        if (!module)
            module = loadLibrary(QString::fromLatin1(dllName));
        if (!module && hook) {
            info.module = nullptr;
            module = hook(DelayLoadFailLoadLibrary, &info);
        }
    }
    if (!module)
        return nullptr;
    info.module = module;
    // The address is not kept, so the hook is asked at each call, and a non-null answer replaces
    // the library's own symbol.
    if (hook) {
        if (void *supplied = hook(DelayLoadPreGetProcAddress, &info))
            return supplied;
    }
    void *address = resolveSymbol(module, procName);
    if (!address && hook)
        address = hook(DelayLoadFailGetProcAddress, &info);
    return address;
}

void *loadedModuleHandle(const QString &fileName)
{
    struct Search
    {
        QString name;
        QByteArray path;
    } search {fileName, {}};
    ::dl_iterate_phdr(
        [](dl_phdr_info *info, size_t, void *data) {
            auto *search = static_cast<Search *>(data);
            if (!info->dlpi_name || !*info->dlpi_name)
                return 0;
            const QString loaded = QFileInfo(QFile::decodeName(info->dlpi_name)).fileName();
            // Only the file name counts, in either case of letters, and the first match ends the
            // walk.
            if (loaded.compare(search->name, Qt::CaseInsensitive) != 0)
                return 0;
            search->path = info->dlpi_name;
            return 1;
        },
        &search);
    if (search.path.isEmpty())
        return nullptr;
    // RTLD_NOLOAD gives a handle only if the library is still loaded; that handle counts as one
    // more reference to it.
    return ::dlopen(search.path.constData(), RTLD_NOW | RTLD_NOLOAD);
}

} // namespace tavos
