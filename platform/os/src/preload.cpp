#include "tavos/preload.h"

#include "x11display.h"

#include <QDBusConnection>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>

#include <fontconfig/fontconfig.h>
#include <pthread.h>
#include <pwd.h>
#include <sched.h>
#include <unistd.h>

#include <cstdlib>

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace tavos {

namespace {

// A thread placed off the CPU of the thread that starts it: the scheduler queues a new thread beside
// its parent, and behind a busy start it waits there until the load balancer moves it, 2-3 ms on a
// virtual machine. It stays off that CPU for its life.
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

// Runs what it is handed in that order on threads of its own: with one thread, each piece after
// the one before.
class BackgroundThreads
{
public:
    explicit BackgroundThreads(int count)
    {
        for (int i = 0; i < count; ++i)
            startThread([this] { run(); }).detach();
    }

    std::shared_future<void> hand(std::function<void()> work)
    {
        std::packaged_task<void()> task(std::move(work));
        std::shared_future<void> done = task.get_future().share();
        const std::lock_guard<std::mutex> lock(mutex);
        queue.push_back(std::move(task));
        wake.notify_one();
        return done;
    }

private:
    void run()
    {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            wake.wait(lock, [this] { return !queue.empty(); });
            std::packaged_task<void()> task = std::move(queue.front());
            queue.pop_front();
            lock.unlock();
            task();
            lock.lock();
        }
    }

    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::packaged_task<void()>> queue;
};

// All begun together, with the session bus or at the first use of either, so that none waits for
// the loader's lock later. Never destroyed, their threads never joined: work handed by destructors
// that run as the process ends still finds them.
struct Background
{
    // The start's images decode while its libraries load.
    BackgroundThreads preloading {2};
    BackgroundThreads writing {1};
};

Background &background()
{
    static auto *threads = new Background;
    return *threads;
}

std::mutex preloadMutex;
// Never destroyed: a process that ends through exit() before awaitPreloads (the toolkit's own end
// on a lost display) would otherwise destroy threads not joined, which aborts it.
std::vector<std::thread> &preloadThreads()
{
    static auto *threads = new std::vector<std::thread>;
    return *threads;
}

std::vector<std::shared_future<void>> &handedPreloads()
{
    static auto *handed = new std::vector<std::shared_future<void>>;
    return *handed;
}

// The font configuration, the session bus and a font database begun without the configuration each
// take a thread of their own: they wait for the application object's first text font, for the bus,
// or fill the database for milliseconds, and none holds up the work handed to the background.
void preloadOnThread(std::function<void()> work)
{
    const std::lock_guard<std::mutex> lock(preloadMutex);
    preloadThreads().push_back(startThread(std::move(work)));
}

// The font configuration's thread goes on to fill the font database as soon as the application
// object has set up its platform, which its start routine tells, and then waits for the description
// of the first text's font, or for an empty one when no window is built. Set once, under
// preloadMutex.
struct FirstTextFont
{
    std::promise<bool> platform;
    std::shared_future<bool> platformUp = platform.get_future().share();
    std::promise<QString> description;
    std::shared_future<QString> awaited = description.get_future().share();
    bool awaiting = false;
    bool platformTold = false;
    bool given = false;
};

FirstTextFont &firstTextFont()
{
    static auto *font = new FirstTextFont;
    return *font;
}

// Fills the database where that is not done yet and lays out a line in the first text's font.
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

// Tells the waiting thread whether the database can be filled now; once. Under preloadMutex.
void tellPlatform(bool up)
{
    FirstTextFont &font = firstTextFont();
    if (!font.awaiting || font.platformTold)
        return;
    font.platformTold = true;
    font.platform.set_value(up);
}

// Gives the waiting thread its font; false when no thread waits for one (any more). Under
// preloadMutex.
bool giveFirstTextFont(const QString &description)
{
    FirstTextFont &font = firstTextFont();
    if (!font.awaiting || font.given)
        return false;
    tellPlatform(!description.isEmpty());
    font.given = true;
    font.description.set_value(description);
    return true;
}

// Run by each application object as it starts, once its platform is set up, which is before the
// rest of it and the caller's own start are built. An application without a window system fills
// no database.
void onApplicationStart()
{
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return;
    const std::lock_guard<std::mutex> lock(preloadMutex);
    tellPlatform(true);
}

// The machine's id as D-Bus reads it: its own file first, then the system's.
QByteArray machineId()
{
    for (const char *path : {"/var/lib/dbus/machine-id", "/etc/machine-id"}) {
        QFile file(QString::fromLatin1(path));
        if (file.open(QIODevice::ReadOnly)) {
            const QByteArray id = file.readLine(64).trimmed();
            if (!id.isEmpty())
                return id;
        }
    }
    return {};
}

QByteArray userName()
{
    std::vector<char> buffer(16384);
    passwd entry {};
    passwd *found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return {};
    return QByteArray(found->pw_name);
}

// The address of the bus that D-Bus's launcher keeps on the display for this user and machine:
// the owner of the selection "_DBUS_SESSION_BUS_SELECTION_<user>_<machine id>" holds it in its
// property "_DBUS_SESSION_BUS_ADDRESS". Empty where no launcher has put one there.
QByteArray displaySessionBusAddress()
{
    tavx11::Display *d = tavx11::display();
    const QByteArray user = userName();
    const QByteArray machine = machineId();
    if (!d || user.isEmpty() || machine.isEmpty())
        return {};
    xcb_connection_t *c = d->connection;
    const QByteArray selectionName = "_DBUS_SESSION_BUS_SELECTION_" + user + '_' + machine;
    const QByteArray propertyName = "_DBUS_SESSION_BUS_ADDRESS";
    // Asked only if they exist: without them no launcher has been here.
    const xcb_intern_atom_cookie_t selectionCookie
        = xcb_intern_atom(c, 1, std::uint16_t(selectionName.size()), selectionName.constData());
    const xcb_intern_atom_cookie_t propertyCookie
        = xcb_intern_atom(c, 1, std::uint16_t(propertyName.size()), propertyName.constData());
    xcb_intern_atom_reply_t *selection = xcb_intern_atom_reply(c, selectionCookie, nullptr);
    xcb_intern_atom_reply_t *property = xcb_intern_atom_reply(c, propertyCookie, nullptr);
    const xcb_atom_t selectionAtom = selection ? selection->atom : xcb_atom_t(XCB_ATOM_NONE);
    const xcb_atom_t propertyAtom = property ? property->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(selection);
    std::free(property);
    if (selectionAtom == XCB_ATOM_NONE || propertyAtom == XCB_ATOM_NONE)
        return {};
    xcb_get_selection_owner_reply_t *owner
        = xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selectionAtom), nullptr);
    const xcb_window_t window = owner ? owner->owner : xcb_window_t(XCB_NONE);
    std::free(owner);
    if (window == XCB_NONE)
        return {};
    // An address is far shorter than the 1 KB asked for.
    xcb_get_property_reply_t *value = xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, propertyAtom, XCB_ATOM_STRING, 0, 256), nullptr);
    QByteArray address;
    if (value && value->format == 8 && value->bytes_after == 0)
        address = QByteArray(static_cast<const char *>(xcb_get_property_value(value)),
                             xcb_get_property_value_length(value));
    std::free(value);
    // The launcher's own value ends with a zero byte.
    const int end = address.indexOf('\0');
    return end < 0 ? address : address.left(end);
}

} // namespace

bool nameDisplaySessionBus()
{
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return false;
    // The bus library takes the user's bus in the runtime folder before it runs its launcher.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus")))
        return false;
    const QByteArray address = displaySessionBusAddress();
    if (address.isEmpty())
        return false;
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    return true;
}

std::shared_future<void> runInBackground(std::function<void()> work)
{
    return background().writing.hand(std::move(work));
}

std::shared_future<void> preload(std::function<void()> work)
{
    std::shared_future<void> done = background().preloading.hand(std::move(work));
    const std::lock_guard<std::mutex> lock(preloadMutex);
    handedPreloads().push_back(done);
    return done;
}

void preloadFontConfiguration()
{
    std::shared_future<bool> platformUp;
    std::shared_future<QString> description;
    {
        const std::lock_guard<std::mutex> lock(preloadMutex);
        if (firstTextFont().awaiting)
            return;
        firstTextFont().awaiting = true;
        platformUp = firstTextFont().platformUp;
        description = firstTextFont().awaited;
    }
    // Called at once where the application object is there already.
    qAddPreRoutine(onApplicationStart);
    // FcInit keeps the configuration as the process's current one, which the toolkit then uses;
    // the database is then filled from it, on this thread, without a thread to start for it.
    preloadOnThread([platformUp, description] {
        FcInit();
        if (platformUp.get())
            QFontDatabase().families();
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
    preloadOnThread([description] { fillFontDatabase(description); });
}

void preloadSessionBus()
{
    nameDisplaySessionBus();
    // The connection is the toolkit's shared one: the bridge's own request returns it, or waits for
    // it while it is being made.
    preloadOnThread([] {
        // The background threads are begun here, off the window's thread, before the application
        // object hands them their first work.
        background();
        QDBusConnection::sessionBus();
    });
}

void awaitPreloads()
{
    std::vector<std::thread> threads;
    std::vector<std::shared_future<void>> handed;
    {
        const std::lock_guard<std::mutex> lock(preloadMutex);
        // A configuration read without a window to build fills no database.
        giveFirstTextFont(QString());
        threads.swap(preloadThreads());
        handed.swap(handedPreloads());
    }
    for (std::thread &thread : threads)
        thread.join();
    for (const std::shared_future<void> &done : handed)
        done.wait();
}

} // namespace tavos
