#include "tavos/preload.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <pwd.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

using Preload = void (*)();
Q_DECLARE_METATYPE(Preload)

// The start's preloads run on threads of their own or on the background threads; the application
// object waits for them as it ends.
class TestPreload : public QObject
{
    Q_OBJECT
private slots:
    void awaitOutlastsEveryPreload_data();
    void awaitOutlastsEveryPreload();
    void awaitOutlastsHandedPreloads();
    void backgroundWorkRunsInOrderHandedOffTheCaller();
    void preloadsRunBesideEachOther();
    void namesTheDisplaysSessionBus_data();
    void namesTheDisplaysSessionBus();
};

namespace {

QByteArray threadName(const QString &task)
{
    QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(task));
    return comm.open(QIODevice::ReadOnly) ? comm.readAll().trimmed() : QByteArray();
}

// Threads that carry the program's own name: the main thread and plain threads started from it,
// as the preloads are (the toolkit names its own threads).
int unnamedThreads()
{
    const QByteArray own = threadName(QString::number(::getpid()));
    int count = 0;
    for (const QString &task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        count += threadName(task) == own ? 1 : 0;
    return count;
}

xcb_atom_t internAtom(xcb_connection_t *connection, const QByteArray &name)
{
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, std::uint16_t(name.size()), name.constData()), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

QByteArray launcherSelection()
{
    QByteArray machine;
    for (const char *path : {"/var/lib/dbus/machine-id", "/etc/machine-id"}) {
        QFile file(QString::fromLatin1(path));
        if (machine.isEmpty() && file.open(QIODevice::ReadOnly))
            machine = file.readLine().trimmed();
    }
    const passwd *user = ::getpwuid(::getuid());
    if (machine.isEmpty() || !user)
        return {};
    return "_DBUS_SESSION_BUS_SELECTION_" + QByteArray(user->pw_name) + '_' + machine;
}

} // namespace

void TestPreload::awaitOutlastsEveryPreload_data()
{
    QTest::addColumn<Preload>("preload");
    QTest::newRow("font configuration") << &tavos::preloadFontConfiguration;
    QTest::newRow("font database") << static_cast<Preload>([] { tavos::preloadFontDatabase(QFont()); });
    QTest::newRow("session bus") << &tavos::preloadSessionBus;
}

void TestPreload::awaitOutlastsEveryPreload()
{
    QFETCH(Preload, preload);
    // The background threads stay for the process; none of the preloads' own may.
    tavos::runInBackground([] {}).wait();
    const int kept = unnamedThreads();
    preload();
    tavos::awaitPreloads();
    QCOMPARE(unnamedThreads(), kept);
    // Nothing left to wait for.
    tavos::awaitPreloads();
}

void TestPreload::awaitOutlastsHandedPreloads()
{
    std::atomic<bool> done {false};
    tavos::preload([&done] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        done = true;
    });
    tavos::awaitPreloads();
    QVERIFY(done);
}

void TestPreload::backgroundWorkRunsInOrderHandedOffTheCaller()
{
    std::mutex mutex;
    std::vector<int> order;
    std::vector<std::thread::id> threads;
    std::shared_future<void> last;
    for (int i = 0; i < 20; ++i) {
        last = tavos::runInBackground([&, i] {
            // A piece that takes its time is still done before the next one begins.
            if (i % 5 == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            const std::lock_guard<std::mutex> lock(mutex);
            order.push_back(i);
            threads.push_back(std::this_thread::get_id());
        });
    }
    QVERIFY(last.wait_for(std::chrono::seconds(10)) == std::future_status::ready);
    std::vector<int> expected(20);
    for (int i = 0; i < 20; ++i)
        expected[size_t(i)] = i;
    QVERIFY(order == expected);
    QVERIFY(std::all_of(threads.begin(), threads.end(), [&](std::thread::id id) { return id == threads.front(); }));
    QVERIFY(threads.front() != std::this_thread::get_id());
}

void TestPreload::preloadsRunBesideEachOther()
{
    // The first preload runs until the second one has begun: the window's images decode while a
    // library loads.
    std::promise<void> secondBegun;
    std::shared_future<void> begun = secondBegun.get_future().share();
    std::atomic<bool> sawSecond {false};
    tavos::preload(
        [begun, &sawSecond] { sawSecond = begun.wait_for(std::chrono::seconds(10)) == std::future_status::ready; });
    tavos::preload([&secondBegun] { secondBegun.set_value(); });
    tavos::awaitPreloads();
    QVERIFY(sawSecond);
}

void TestPreload::namesTheDisplaysSessionBus_data()
{
    QTest::addColumn<bool>("launcherOnDisplay");
    QTest::addColumn<QByteArray>("sessionBus");
    QTest::addColumn<bool>("userBus");
    QTest::addColumn<QByteArray>("named");
    const QByteArray displayBus = "unix:path=/tmp/launched-bus,guid=0123456789abcdef";
    QTest::newRow("the display's bus") << true << QByteArray() << false << displayBus;
    QTest::newRow("the session's own bus") << true << QByteArray("unix:path=/run/own") << false
                                           << QByteArray("unix:path=/run/own");
    QTest::newRow("the user's bus in the runtime folder") << true << QByteArray() << true << QByteArray();
    QTest::newRow("no launcher on the display") << false << QByteArray() << false << QByteArray();
}

// D-Bus's launcher keeps the bus it started on the display: the owner of a selection named after
// the user and the machine holds the bus's address, which the bus library would fork the launcher
// to read.
void TestPreload::namesTheDisplaysSessionBus()
{
    QFETCH(bool, launcherOnDisplay);
    QFETCH(QByteArray, sessionBus);
    QFETCH(bool, userBus);
    QFETCH(QByteArray, named);
    // Only on a private display: the selection is the user's launcher's on their own.
    if (qgetenv("QT_QPA_PLATFORM") != "xcb")
        QSKIP("runs on a private X server (tst_preload_x11)");
    const QByteArray selectionName = launcherSelection();
    if (selectionName.isEmpty())
        QSKIP("no machine id or user name: the launcher could not name its bus either");
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        QSKIP("needs a display");
    }
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const xcb_window_t launcher = xcb_generate_id(connection);
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, launcher, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    // The launcher's value ends with a zero byte.
    const QByteArray value = QByteArray("unix:path=/tmp/launched-bus,guid=0123456789abcdef") + '\0';
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, launcher, internAtom(connection, "_DBUS_SESSION_BUS_ADDRESS"),
                        XCB_ATOM_STRING, 8, std::uint32_t(value.size()), value.constData());
    xcb_set_selection_owner(connection, launcherOnDisplay ? launcher : xcb_window_t(XCB_NONE),
                            internAtom(connection, selectionName), XCB_CURRENT_TIME);
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));

    QTemporaryDir runtime;
    QVERIFY(runtime.isValid());
    if (userBus) {
        QFile bus(runtime.filePath(QStringLiteral("bus")));
        QVERIFY(bus.open(QIODevice::WriteOnly));
    }
    const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    const QByteArray savedBus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    if (sessionBus.isEmpty())
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    else
        qputenv("DBUS_SESSION_BUS_ADDRESS", sessionBus);

    const bool didName = tavos::nameDisplaySessionBus();
    const QByteArray address = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("XDG_RUNTIME_DIR", savedRuntime);
    qputenv("DBUS_SESSION_BUS_ADDRESS", savedBus);
    xcb_destroy_window(connection, launcher);
    xcb_disconnect(connection);

    QCOMPARE(address, named.isEmpty() ? sessionBus : named);
    QCOMPARE(didName, launcherOnDisplay && sessionBus.isEmpty() && !userBus);
}

QTEST_MAIN(TestPreload)
#include "tst_preload.moc"
