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

// The font configuration's thread goes on to fill the font database once the application object
// is there: it waits for the description of the first text's font, or for an empty one when no
// window is built. Set once, under preloadMutex.
struct FirstTextFont
{
    std::promise<QString> description;
    std::shared_future<QString> awaited = description.get_future().share();
    bool awaiting = false;
    bool given = false;
};

FirstTextFont &firstTextFont()
{
    static auto *font = new FirstTextFont;
    return *font;
}

// Fills the database and lays out a line in the first text's font.
// The database is the process's one and guarded by the toolkit: a look-up from the main thread
// meanwhile waits for it instead of filling it a second time.
// The font goes over as its description: a copy would share the caller's font data, in which the
// toolkit keeps, unguarded, the loaded font of the thread that used it last.
void fillFontDatabase(const QString &description)
{
    QFontDatabase().families();
    // The font loaded here stays this thread's (the toolkit keeps one cache of them per thread);
    // what the main thread's first text finds done is the rest: the font's fallback families, the
    // first calls into the font and shaping libraries, their code paged in.
    QFont font;
    font.fromString(description);
    QFontMetrics(font).horizontalAdvance(QStringLiteral("Search file"));
}

// Gives the waiting thread its font; false when no thread waits for one (any more).
bool giveFirstTextFont(const QString &description)
{
    FirstTextFont &font = firstTextFont();
    if (!font.awaiting || font.given)
        return false;
    font.given = true;
    font.description.set_value(description);
    return true;
}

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
    std::shared_future<QString> description;
    {
        const std::lock_guard<std::mutex> lock(preloadMutex);
        if (firstTextFont().awaiting)
            return;
        firstTextFont().awaiting = true;
        description = firstTextFont().awaited;
    }
    // FcInit keeps the configuration as the process's current one, which the toolkit then uses;
    // the database is then filled from it, on this thread, without a thread to start for it.
    preload([description] {
        FcInit();
        const QString font = description.get();
        if (!font.isEmpty())
            fillFontDatabase(font);
    });
}

void preloadFontDatabase(const QFont &firstText)
{
    const QString description = firstText.toString();
    {
        const std::lock_guard<std::mutex> lock(preloadMutex);
        if (giveFirstTextFont(description))
            return;
    }
    preload([description] { fillFontDatabase(description); });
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
    // A configuration read without a window to build fills no database.
    giveFirstTextFont(QString());
    for (std::thread &thread : preloads())
        thread.join();
    preloads().clear();
}

} // namespace tavos
