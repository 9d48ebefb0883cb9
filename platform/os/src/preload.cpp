#include "tavos/preload.h"

#include <QDBusConnection>
#include <QFontDatabase>

#include <fontconfig/fontconfig.h>

#include <mutex>
#include <thread>
#include <vector>

namespace tavos {

namespace {

std::mutex preloadMutex;
std::vector<std::thread> &preloads()
{
    static std::vector<std::thread> threads;
    return threads;
}

void begin(void (*work)())
{
    const std::lock_guard<std::mutex> lock(preloadMutex);
    preloads().emplace_back(work);
}

} // namespace

void preloadFontConfiguration()
{
    // FcInit keeps the configuration as the process's current one, which the toolkit then uses.
    begin([] { FcInit(); });
}

void preloadFontDatabase()
{
    // The database is the process's one and guarded by the toolkit: a look-up from the main thread
    // meanwhile waits for it instead of filling it a second time.
    begin([] { QFontDatabase().families(); });
}

void preloadSessionBus()
{
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return;
    // The connection is the toolkit's shared one: the bridge's own request returns it.
    begin([] { QDBusConnection::sessionBus(); });
}

void awaitPreloads()
{
    const std::lock_guard<std::mutex> lock(preloadMutex);
    for (std::thread &thread : preloads())
        thread.join();
    preloads().clear();
}

} // namespace tavos
