#include "tavos/preload.h"

#include <QDBusConnection>
#include <QFontDatabase>

#include <fontconfig/fontconfig.h>

#include <functional>
#include <future>
#include <memory>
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

void begin(std::function<void()> work)
{
    const std::lock_guard<std::mutex> lock(preloadMutex);
    preloads().emplace_back(std::move(work));
}

// Ready once the font configuration has been read, or at once when nobody began reading it.
std::shared_future<void> fontConfiguration;

} // namespace

void preloadFontConfiguration()
{
    // FcInit keeps the configuration as the process's current one, which the toolkit then uses.
    auto read = std::make_shared<std::promise<void>>();
    fontConfiguration = read->get_future().share();
    begin([read] {
        FcInit();
        read->set_value();
    });
}

void preloadFontDatabase()
{
    // The database is the process's one and guarded by the toolkit: a look-up from the main thread
    // meanwhile waits for it instead of filling it a second time. It is filled from the
    // configuration read above, not from a second reading.
    begin([configuration = fontConfiguration] {
        if (configuration.valid())
            configuration.wait();
        QFontDatabase().families();
    });
}

void preloadSessionBus()
{
    // The connection is the toolkit's shared one: the bridge's own request returns it, or waits for
    // it while it is being made.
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
