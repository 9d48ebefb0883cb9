#pragma once

#include <QString>

namespace tavos {

// Delayed imports: a library named by its file name is loaded at the first call of one of its
// functions, and a hook of the importing module may supply the library itself.
enum DelayLoadNotification : unsigned {
    DelayLoadStartProcessing = 0,
    DelayLoadPreLoadLibrary = 1,
    DelayLoadPreGetProcAddress = 2,
    DelayLoadFailLoadLibrary = 3,
    DelayLoadFailGetProcAddress = 4,
    DelayLoadEndProcessing = 5,
};

struct DelayLoadInfo
{
    const char *dllName; // as the import names it
    const char *procName; // the function being resolved
    void *module; // the library's handle once loaded
};

// Returns a library handle for DelayLoadPreLoadLibrary, or null to have the default loading run.
using DelayLoadHook = void *(*)(unsigned notification, DelayLoadInfo *info);

// One delay-loaded library. The library is loaded on the first resolve: the hook is asked first,
// then the library is looked up by its name in the default library search. Unlike the system's
// helper, a library or function that cannot be found gives null instead of ending the process.
class DelayLoadedLibrary
{
public:
    DelayLoadedLibrary(const char *dllName, DelayLoadHook hook);
    DelayLoadedLibrary(const DelayLoadedLibrary &) = delete;
    DelayLoadedLibrary &operator=(const DelayLoadedLibrary &) = delete;

    void *resolve(const char *procName);
    void *handle() const { return module; }

private:
    const char *dllName;
    DelayLoadHook hook;
    void *module = nullptr;
    bool tried = false;
};

// The handle of a library already loaded in the process whose file name (without folder) equals
// the name, ignoring letter case, or null. It loads nothing; the handle counts as one more load.
void *loadedModuleHandle(const QString &fileName);

} // namespace tavos
