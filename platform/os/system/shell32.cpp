// The system's shell library: the process's app identity and each window's property store.

#include "tavos/shellproperties.h"

#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace {

// Guards both processAppId and windowValues; copyOut takes no lock itself and relies on its caller
// holding this one.
std::mutex lock;
std::u16string processAppId;
std::map<std::pair<std::uintptr_t, std::string>, std::u16string> windowValues;

// Returns the value's full length in UTF-16 units even when less was copied, so a caller can pass
// null or capacity 0 to learn the size. With capacity 4, a value of 5 units gives 3 units and the
// terminator, and still returns 5.
int copyOut(const std::u16string &value, char16_t *out, int capacity)
{
    if (out && capacity > 0) {
        const size_t n = std::min(value.size(), size_t(capacity - 1));
        value.copy(out, n);
        out[n] = u'\0';
    }
    return int(value.size());
}

class WindowPropertyStore final : public tavos::IPropertyStore
{
public:
    explicit WindowPropertyStore(std::uintptr_t window)
        : window(window)
    {
    }
    long SetValue(const tavos::PropertyKey &key, const char16_t *value) override
    {
        if (!key.name || !value)
            return -1;
        std::lock_guard<std::mutex> guard(lock);
        // Kept by window and name outside the object, so the value outlives this store, and a
        // later store for the same window replaces it.
        windowValues[{window, key.name}] = value;
        return 0;
    }
    unsigned long Release() override
    {
        // No count is kept: the first Release ends the object, and the pointer is dead afterwards.
        delete this;
        return 0;
    }

private:
    std::uintptr_t window;
};

} // namespace

extern "C" {

__attribute__((visibility("default"))) long SetCurrentProcessExplicitAppUserModelID(const char16_t *appId)
{
    if (!appId)
        return -1;
    std::lock_guard<std::mutex> guard(lock);
    processAppId = appId;
    return 0;
}

__attribute__((visibility("default"))) long SHGetPropertyStoreForWindow(std::uintptr_t window,
                                                                        tavos::IPropertyStore **store)
{
    if (!store || window == 0)
        return -1;
    *store = new WindowPropertyStore(window);
    return 0;
}

__attribute__((visibility("default"))) int TavShellGetProperty(std::uintptr_t window, const char *key, char16_t *out,
                                                               int capacity)
{
    std::lock_guard<std::mutex> guard(lock);
    const auto it = windowValues.find({window, key ? key : ""});
    // -1 means the pair was never set, as distinct from 0 for a value set to empty text.
    return it == windowValues.end() ? -1 : copyOut(it->second, out, capacity);
}

__attribute__((visibility("default"))) int TavShellGetAppUserModelId(char16_t *out, int capacity)
{
    std::lock_guard<std::mutex> guard(lock);
    return copyOut(processAppId, out, capacity);
}
}
