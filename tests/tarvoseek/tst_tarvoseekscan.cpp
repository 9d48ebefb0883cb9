// The first page of a search from the bounded per-chunk scan against the whole ordering, the scan
// pool's jobs, and the index lock's fairness to readers and writers.

#include "indexlock.h"
#include "indexservice.h"
#include "namescan.h"
#include "scanpool.h"
#include "searchsession.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <memory>
#include <random>
#include <shared_mutex>
#include <thread>

using namespace tarvoseek;

namespace {

// One file of the test tree as it was written to disk. expected() works from these records alone,
// so its answers do not depend on the index.
struct FixtureFile
{
    QString folder; // relative to the tree
    QString name;
    // Seconds since the epoch.
    qint64 mtime = 0;
};

// Gives session and service the UTF-8 bytes of a Qt string, with the length passed explicitly.
std::string bytes(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    return std::string(utf8.constData(), std::size_t(utf8.size()));
}

} // namespace

class TestTarvoseekScan : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir tree;
    // Filled once in initTestCase() and only read afterwards. expected() keeps pointers into it
    // while it sorts.
    std::vector<FixtureFile> files;
    std::unique_ptr<IndexService> service;

    // What the service must answer, worked out from the files alone: every word in the name,
    // the kind by suffix, the folder and below; names that start with the first word first (not
    // when sorting by date), newest first. Every file has its own time, so the order is total.
    QStringList expected(const QString &text, const QString &type, bool byDate, const QString &folder) const
    {
        // Words are lowercased and repeats dropped, so "alpha Alpha" asks for one word. With no
        // word left, the loop below skips every file.
        QStringList words;
        for (const QString &word : text.toLower().split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            if (!words.contains(word))
                words << word;
        }
        std::vector<const FixtureFile *> hits;
        for (const FixtureFile &file : files) {
            const QString name = file.name.toLower();
            if (words.isEmpty()
                || !std::all_of(words.begin(), words.end(), [&](const QString &w) { return name.contains(w); }))
                continue;
            if (type == QLatin1String("DOCUMENT FILE") && !name.endsWith(QLatin1String(".txt")))
                continue;
            if (type == QLatin1String("PICTURE FILE") && !name.endsWith(QLatin1String(".png")))
                continue;
            // The slash is added before the prefix test so that "two" takes in "two/inner" but
            // would not take in a sibling such as "twofold".
            if (!folder.isEmpty() && file.folder != folder && !file.folder.startsWith(folder + QLatin1Char('/')))
                continue;
            hits.push_back(&file);
        }
        // True for a name that belongs in the second group, after those starting with the first
        // word. When sorting by date it is false for all, so the time alone decides. words.first()
        // is safe here, as a hit needs at least one word.
        auto later = [&](const FixtureFile *file) {
            return !byDate && !file->name.toLower().startsWith(words.first());
        };
        std::sort(hits.begin(), hits.end(), [&](const FixtureFile *a, const FixtureFile *b) {
            // If the two are in different groups, a goes first exactly when b is the one in the
            // later group.
            if (later(a) != later(b))
                return later(b);
            return a->mtime > b->mtime;
        });
        QStringList names;
        for (const FixtureFile *file : hits)
            names << file->name;
        return names;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(tree.isValid());
        // Small chunks: even this tree is cut into several, each with more hits than a search keeps in order.
        setScanChunkBytes(12 * 1024);
        const QStringList vocabulary {"alpha", "bravo", "cedar", "delta", "ember", "fjord", "gamma", "harbor"};
        const QStringList folders {"one", "two", "two/inner", "three/deep/er"};
        const QStringList suffixes {".txt", ".png", ".bin"};
        // The fixed seed draws the same names, folders and ages on each run, so a failure can be
        // repeated.
        std::mt19937 random(11);
        // The ages are multiples of 61 seconds, from 0 to 109739, so no two files share a time.
        // Shuffling them keeps the order of creation from matching the order by date.
        std::vector<qint64> ages(1800);
        for (std::size_t i = 0; i < ages.size(); ++i)
            ages[i] = qint64(i) * 61;
        std::shuffle(ages.begin(), ages.end(), random);
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        for (std::size_t i = 0; i < ages.size(); ++i) {
            FixtureFile file;
            file.folder = folders[int(random() % 4)];
            // The running number makes each name unique, so comparing lists of names is enough to
            // tell the files apart. The same word may be drawn twice, as in "alpha alpha 12.png".
            file.name = vocabulary[int(random() % 8)] + QLatin1Char(' ') + vocabulary[int(random() % 8)]
                + QStringLiteral(" %1").arg(i) + suffixes[int(random() % 3)];
            // Times lie between 100000 and 209739 seconds before now, so none is in the future.
            file.mtime = now - 100000 - ages[i];
            const QString path = tree.filePath(file.folder + QLatin1Char('/') + file.name);
            QDir().mkpath(QFileInfo(path).absolutePath());
            QFile out(path);
            QVERIFY(out.open(QIODevice::WriteOnly));
            // The time is set on the open file, and before the service starts, so the index is
            // built from files that already have their final dates.
            QVERIFY(out.setFileTime(QDateTime::fromSecsSinceEpoch(file.mtime), QFileDevice::FileModificationTime));
            files.push_back(file);
        }
        IndexService::Options options;
        options.roots.push_back(bytes(tree.path()));
        options.scanThreads = 3;
        service = std::make_unique<IndexService>(options);
        service->start();
        QVERIFY(service->waitReady(10000));
    }

    void cleanupTestCase()
    {
        // The service goes first, then the chunk size that the tests changed is set again.
        service.reset();
        setScanChunkBytes(512 * 1024);
    }

    // Each row is one search: index and range are the offset and size of the page to compare, and
    // folder is relative to the tree, empty for no filter.
    void firstPageMatchesWholeOrdering_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("byDate");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("range");
        QTest::addColumn<int>("chunkBytes");
        const QString all = QStringLiteral("ALL FILE");
        // This is 1048576 bytes. The longest names, such as "harbor harbor 1799.txt", take 22
        // bytes, so all 1800 names together stay below 39600.
        const int wholeTree = 1 << 20;
        const int smallChunks = 12 * 1024;
        // Words match anywhere in a name, so "bravo alpha 1170.png" is a hit too, though it comes
        // after the names that start with "alpha".
        QTest::newRow("selective") << "alpha bravo 17" << all << false << QString() << 0 << 50 << smallChunks;
        QTest::newRow("common, first page") << "alpha" << all << false << QString() << 0 << 50 << smallChunks;
        QTest::newRow("common, second page") << "alpha" << all << false << QString() << 50 << 50 << smallChunks;
        QTest::newRow("common, page across the kept hits")
            << "alpha" << all << false << QString() << 230 << 50 << smallChunks;
        QTest::newRow("common, deep page") << "alpha" << all << false << QString() << 300 << 50 << smallChunks;
        QTest::newRow("one letter, first page") << "a" << all << false << QString() << 0 << 50 << smallChunks;
        // Six of the eight words contain an "a", so most files are hits, but there are only 1800.
        // A page from 1200 to 2200 therefore runs off the end and must come back short.
        QTest::newRow("one letter, at the end") << "a" << all << false << QString() << 1200 << 1000 << smallChunks;
        // The offset lies beyond all 1800 files, so the page must be empty while the count stays
        // that of the whole set.
        QTest::newRow("one letter, past the end") << "a" << all << false << QString() << 5000 << 50 << smallChunks;
        QTest::newRow("two words, any order") << "gamma delta" << all << false << QString() << 0 << 50 << smallChunks;
        QTest::newRow("date sort, first page") << "e" << all << true << QString() << 0 << 50 << smallChunks;
        QTest::newRow("date sort, deep page") << "e" << all << true << QString() << 400 << 50 << smallChunks;
        QTest::newRow("documents") << "r"
                                   << "DOCUMENT FILE" << false << QString() << 0 << 50 << smallChunks;
        QTest::newRow("pictures, deep") << "r"
                                        << "PICTURE FILE" << false << QString() << 260 << 50 << smallChunks;
        // Files in "two" and in "two/inner" both belong to the answer.
        QTest::newRow("folder filter") << "a" << all << false << "two" << 0 << 50 << smallChunks;
        QTest::newRow("folder filter, deep") << "a" << all << false << "two" << 300 << 50 << smallChunks;
        // No file lies directly in "three", only in "three/deep/er", so a filter that looked at
        // the folder alone would find nothing.
        QTest::newRow("folder filter and date") << "a" << all << true << "three" << 0 << 50 << smallChunks;
        QTest::newRow("no hit") << "zulu" << all << false << QString() << 0 << 50 << smallChunks;
        // One chunk for the whole tree: far more hits in it than it keeps before narrowing them down.
        QTest::newRow("one chunk, one letter") << "a" << all << false << QString() << 0 << 50 << wholeTree;
        QTest::newRow("one chunk, across the kept hits") << "e" << all << false << QString() << 200 << 100 << wholeTree;
        QTest::newRow("one chunk, date sort") << "r" << all << true << QString() << 0 << 50 << wholeTree;
        // Both words are single letters that may sit in the same word, as in "cedar". Only the
        // first, "a", decides which names are put in front.
        QTest::newRow("one chunk, two words") << "a e" << all << false << QString() << 0 << 50 << wholeTree;
    }

    // Compares one session with the full ordering from expected(): the count, the page of the row,
    // then the first page and the count once more.
    void firstPageMatchesWholeOrdering()
    {
        QFETCH(QString, text);
        QFETCH(QString, type);
        QFETCH(bool, byDate);
        QFETCH(QString, folder);
        QFETCH(int, index);
        QFETCH(int, range);
        QFETCH(int, chunkBytes);
        // Set for each row before its search, as the rows share one running service.
        setScanChunkBytes(std::size_t(chunkBytes));
        const QStringList whole = expected(text, type, byDate, folder);
        SearchSession session(*service);
        // The search comes first, and the date sort and folder filter are then applied to that
        // session.
        session.search(bytes(text), bytes(type));
        if (byDate)
            QVERIFY(session.sortByDate());
        if (!folder.isEmpty())
            QVERIFY(session.filterPath(bytes(tree.filePath(folder))));
        auto page = [&](int at, int size) {
            QStringList names;
            for (const SearchSession::Hit &hit : session.results(at, size))
                names << QString::fromStdString(hit.name);
            return names;
        };
        // Asked before any page is fetched, so the count has to be right without results() having
        // run.
        QCOMPARE(session.count(), whole.size());
        QCOMPARE(page(index, range), whole.mid(index, range));
        // The first page again, after whatever the deeper page made of the set.
        QCOMPARE(page(0, 50), whole.mid(0, 50));
        // Fetching pages must not change how many hits the session reports.
        QCOMPARE(session.count(), whole.size());
    }

    // Jobs of tiny tasks, one after another: the calling thread is often done before a pool thread
    // has woken, and a thread that wakes after its job ended must not take a task of the next.
    void everyTaskOfEveryJobRunsOnce()
    {
        ScanPool pool(4);
        constexpr std::size_t tasks = 6;
        for (int job = 0; job < 20000; ++job) {
            // The counters belong to one job and are gone when the pass ends, so run() must not
            // return while a task is still using them. Tasks may run on several threads, hence the
            // atomics.
            std::atomic<int> runs[tasks] {};
            pool.run(tasks, [&](std::size_t i) { ++runs[i]; });
            for (std::size_t i = 0; i < tasks; ++i) {
                // A 0 means a task was left out, and 2 or more that it was handed out again.
                if (runs[i] != 1)
                    QFAIL(qPrintable(QStringLiteral("job %1, task %2 ran %3 times").arg(job).arg(i).arg(runs[i])));
            }
        }
    }

    // The writer has to take the lock five times while readers keep coming, which fails with a
    // lock that lets new readers in for as long as one is holding it.
    void waitingWriterGetsInBetweenReaders()
    {
        IndexLock lock;
        std::atomic<bool> stop {false};
        std::vector<std::thread> readers;
        // Overlapping readers: at every moment one of them holds the lock.
        for (int i = 0; i < 4; ++i) {
            readers.emplace_back([&] {
                while (!stop) {
                    // Held through the sleep and released at the end of each pass, after which the
                    // thread asks for it again at once.
                    std::shared_lock<IndexLock> read(lock);
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                }
            });
        }
        // Gives the readers time to start and overlap before the writer asks for the lock.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::atomic<int> writes {0};
        std::thread writer([&] {
            for (int i = 0; i < 5; ++i) {
                std::unique_lock<IndexLock> write(lock);
                ++writes;
            }
        });
        // The readers are still running here, since stop is set only afterwards, so the five
        // writes cannot be put down to the readers having finished.
        QTRY_COMPARE_WITH_TIMEOUT(writes.load(), 5, 10000);
        // Must be set before the joins, because the readers loop until they see it.
        stop = true;
        writer.join();
        for (std::thread &reader : readers)
            reader.join();
    }

    // The opposite case: readers must get their turn while one writer keeps taking the lock.
    void readersGetInBetweenWrites()
    {
        IndexLock lock;
        std::atomic<bool> stop {false};
        // A writer that takes the lock again as soon as it has let it go.
        std::thread writer([&] {
            while (!stop) {
                std::unique_lock<IndexLock> write(lock);
                // The sleep is inside the lock, so the lock is free only for the brief moment
                // between two passes.
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
        // Lets the writer get into its loop before the first reader asks.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::atomic<int> reads {0};
        std::vector<std::thread> readers;
        for (int i = 0; i < 3; ++i) {
            readers.emplace_back([&] {
                for (int r = 0; r < 5; ++r) {
                    std::shared_lock<IndexLock> read(lock);
                    ++reads;
                }
            });
        }
        // Three readers with five reads each make 15. The writer is still looping at this point,
        // so each read was let in between two writes.
        QTRY_COMPARE_WITH_TIMEOUT(reads.load(), 15, 10000);
        stop = true;
        writer.join();
        for (std::thread &reader : readers)
            reader.join();
    }
};

// Runs the tests under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestTarvoseekScan)
#include "tst_tarvoseekscan.moc"
