#include "tavos/preload.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <unistd.h>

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

QTEST_MAIN(TestPreload)
#include "tst_preload.moc"
