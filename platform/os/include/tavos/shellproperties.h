#pragma once

#include <cstdint>

namespace tavos {

// The shell's per-window property store, as the system's "Shell32.dll" hands it out.
struct PropertyKey
{
    const char *name;
};

inline constexpr PropertyKey appUserModelIdKey {"AppUserModel.ID"};
inline constexpr PropertyKey relaunchCommandKey {"AppUserModel.RelaunchCommand"};
inline constexpr PropertyKey relaunchDisplayNameKey {"AppUserModel.RelaunchDisplayNameResource"};
inline constexpr PropertyKey relaunchIconKey {"AppUserModel.RelaunchIconResource"};

class IPropertyStore
{
public:
    virtual long SetValue(const PropertyKey &key, const char16_t *value) = 0;
    virtual unsigned long Release() = 0;

protected:
    ~IPropertyStore() = default;
};

using SetCurrentProcessExplicitAppUserModelIDFunction = long (*)(const char16_t *appId);
using SHGetPropertyStoreForWindowFunction = long (*)(std::uintptr_t window, IPropertyStore **store);
// Reads back what was stored (the system's own tools; tests use it). Returns the value's length,
// or -1 when the window has no such value.
using TavShellGetPropertyFunction = int (*)(std::uintptr_t window, const char *key, char16_t *out, int capacity);
using TavShellGetAppUserModelIdFunction = int (*)(char16_t *out, int capacity);

} // namespace tavos
