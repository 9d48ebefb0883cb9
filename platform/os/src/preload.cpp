#include "tavos/preload.h"

#include <QDBusConnection>
#include <QFontDatabase>
#include <QFontMetrics>

#include <fontconfig/fontconfig.h>
#include <pthread.h>
#include <sched.h>

#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace tavos {

namespace {

std::mutex preloadMutex;
// Never destroyed: a process that ends through exit() before awaitPreloads (the toolkit's own end
// on a lost display) would otherwise destroy threads not joined, which aborts it.
std::vector<std::thread> &preloads()
{
    static auto *threads = new std::vector<std::thread>;
    return *threads;
}

// Ready once the font configuration has been read, or at once when nobody began reading it.
std::shared_future<void> fontConfiguration;

} // namespace

std::thread startThread(std::function<void()> work)
{
    std::thread thread(std::move(work));
    const int current = sched_getcpu();
    cpu_set_t others;
    if (current >= 0 && sched_getaffinity(0, sizeof others, &others) == 0 && CPU_COUNT(&others) > 1) {
        CPU_CLR(current, &others);
        pthread_setaffinity_np(thread.native_handle(), sizeof others, &others);
    }
    return thread;
}

std::shared_future<void> preload(std::function<void()> work)
{
    auto done = std::make_shared<std::promise<void>>();
    std::shared_future<void> finished = done->get_future().share();
    const std::lock_guard<std::mutex> lock(preloadMutex);
    preloads().push_back(startThread([work = std::move(work), done] {
        work();
        done->set_value();
    }));
    return finished;
}

void preloadFontConfiguration()
{
    // FcInit keeps the configuration as the process's current one, which the toolkit then uses.
    fontConfiguration = preload([] { FcInit(); });
}

void preloadFontDatabase(const QFont &firstText)
{
    // The database is the process's one and guarded by the toolkit: a look-up from the main thread
    // meanwhile waits for it instead of filling it a second time. It is filled from the
    // configuration read above, not from a second reading.
    // The font goes over as its description: a copy would share the caller's font data, in which
    // the toolkit keeps, unguarded, the loaded font of the thread that used it last.
    preload([configuration = fontConfiguration, description = firstText.toString()] {
        if (configuration.valid())
            configuration.wait();
        QFontDatabase().families();
        // The font loaded here stays this thread's (the toolkit keeps one cache of them per
        // thread); what the main thread's first text finds done is the rest: the font's fallback
        // families, the first calls into the font and shaping libraries, their code paged in.
        QFont font;
        font.fromString(description);
        QFontMetrics(font).horizontalAdvance(QStringLiteral("Search file"));
    });
}

void preloadSessionBus()
{
    // The connection is the toolkit's shared one: the bridge's own request returns it, or waits for
    // it while it is being made.
    preload([] { QDBusConnection::sessionBus(); });
}

void awaitPreloads()
{
    const std::lock_guard<std::mutex> lock(preloadMutex);
    for (std::thread &thread : preloads())
        thread.join();
    preloads().clear();
}

} // namespace tavos
