// The search controller against a client object that records its requests and answers when told.

#include "core/ktavdesktopapplication.h"
#include "search/ksearchproxy.h"
#include "search/ksearchstatemanager.h"
#include "search/ktavdesktopsearchctrl.h"
#include "search/ktavdesktopsearchlistmodel.h"

#include "../common/telemetryreader.h"
#include "recordingsearchclient.h"

#include <corvane/orx.h>

#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

namespace {

using FakeClient = RecordingSearchClient;

// The application object doubles as the factory for the search client: the override hands out a
// recording client in place of a real one and keeps the pointer, so a test can read the requests
// and emit the answers itself.
class ControllerTestApplication : public KTavDesktopApplication
{
public:
    using KTavDesktopApplication::KTavDesktopApplication;
    KTarvoseekHelper *tarvoseekHelper(QObject *owner, int) override
    {
        client = new FakeClient(owner);
        return client;
    }
    // Null until a helper has been asked for, which happens while the controller is being built.
    // initTestCase checks it before the tests use fake().
    FakeClient *client = nullptr;
};

FakeClient *fake()
{
    // The cast is unchecked. It relies on main() creating a ControllerTestApplication as the
    // application object.
    return static_cast<ControllerTestApplication *>(QCoreApplication::instance())->client;
}

// Stands in for the result view: the controller reads "from" off the sender.
class FakeView : public QObject
{
    Q_OBJECT
public:
    FakeView()
    {
        // Keyboard is the resting value. The controller puts it back after an opening, so a click
        // has to be marked anew each time.
        setProperty("from", QStringLiteral("keyboard"));
        // Text-based connections are matched at run time, so the slot names must be spelled
        // exactly as the controller declares them; a mismatch gives a warning and no call, not a
        // build error.
        connect(this, SIGNAL(activated(QModelIndex)), KTavdesktopSearchCtrl::instance(),
                SLOT(onItemActived(QModelIndex)));
        connect(this, SIGNAL(itemIconClicked(QModelIndex)), KTavdesktopSearchCtrl::instance(),
                SLOT(onItemIconClick(QModelIndex)));
    }
Q_SIGNALS:
    void activated(QModelIndex index);
    void itemIconClicked(QModelIndex index);
};

using Pages = QList<QPair<int, int>>;

int state()
{
    return KSearchStateManager::instance()->state();
}

QList<QJsonObject> telemetryParams()
{
    // The leading :: is needed: inside this namespace the plain name finds the function without
    // parameters and hides the shared reader that takes the event name.
    return ::telemetryParams(QStringLiteral("feature_search_desk"));
}

// Both main(), which points the debug sink here, and stepsAreLogged(), which reads it back, take
// the path from this function, so the two cannot drift apart.
QString debugFile()
{
    return QDir::temp().filePath(QStringLiteral("ctrl-debug.txt"));
}

} // namespace

// The slots share one controller, one model and one client for the whole run, so what a test
// leaves behind reaches the next unless init() resets it. Answers are emitted by hand and checked
// on the following line, which works because the controller handles them within the emit. Timers
// and the opener process need waiting instead.
class TestSearchCtrl : public QObject
{
    Q_OBJECT

private:
    // Holds the files that count as existing, the opener script and its record. The directory is
    // removed together with the test object.
    QTemporaryDir tree;
    // Path of the file to which the opener script appends one line per opening.
    QString opened;
    KTavdesktopSearchCtrl *ctrl = nullptr;
    KTavDesktopSearchListModel *model = nullptr;
    // Makes each generated keyword differ from the one before. A repeated keyword would be
    // searched after a pause instead of at once, and the helpers expect the immediate search.
    int keywordSerial = 0;

    // The files of a page: "name" exists in the tree, "-name" does not.
    QVector<KSearchResult> page(const QStringList &names, const QString &folder = QString()) const
    {
        QVector<KSearchResult> records;
        for (const QString &name : names) {
            KSearchResult hit;
            hit.fileName = name.startsWith(QLatin1Char('-')) ? name.mid(1) : name;
            // A null folder means the test tree, with its trailing slash. A folder that is passed
            // in is used exactly as given, with or without a slash.
            hit.folderPath = folder.isNull() ? tree.path() + QLatin1Char('/') : folder;
            hit.size = 2048;
            hit.lastWriteTime = 133000000000000000LL;
            records << hit;
        }
        return records;
    }

    QVector<KSearchResult> existing(int count) const
    {
        // The same file repeated: the model does not merge equal records, so existing(3) gives
        // three rows.
        return page(QVector<QString>(count, QStringLiteral("a.txt")).toList());
    }
    QVector<KSearchResult> missing(int count) const
    {
        // gone.txt is never created in the tree, so the records look complete but yield no rows.
        return page(QVector<QString>(count, QStringLiteral("-gone.txt")).toList());
    }

    // A new keyword, searched and counted: the first page has been asked for.
    void searchAndCount(int count)
    {
        // The three steps follow the service's protocol: the keyword starts the search, the data
        // change makes the controller ask for the count, and the count makes it ask for the first
        // page. That page is left unanswered, so a reply is still owed when this returns. With the
        // Desktop filter on, the data change asks for the filter first and the count answers
        // nothing.
        ctrl->onStartSearch(QStringLiteral("keyword %1").arg(++keywordSerial), false);
        Q_EMIT fake()->searchDataChanged();
        Q_EMIT fake()->sigFilesCount(count);
    }

    static void replacementRows()
    {
        QTest::addColumn<bool>("sort");
        QTest::newRow("new keyword") << false;
        QTest::newRow("sort by date") << true;
    }

    // A new keyword or a sort by date: the result set asked about so far is replaced.
    void replaceResultSet(bool sort)
    {
        if (sort)
            ctrl->onStartReSearchAndSortByDate();
        else
            ctrl->onStartSearch(QStringLiteral("keyword %1").arg(++keywordSerial), false);
    }

    // The service's answer that the new set is ready.
    void resultSetReady(bool sort)
    {
        // The two replacements are announced by different signals, but both lead to a new request
        // for the count.
        if (sort)
            Q_EMIT fake()->sigSortByFileDateFinished(true);
        else
            Q_EMIT fake()->searchDataChanged();
    }

    // Sorted: each opening runs an opener of its own, and a later one may write first.
    QStringList openedArguments() const
    {
        QFile file(opened);
        // A missing file means that nothing has been opened yet. Returning an empty list lets
        // QTRY_COMPARE keep polling until the opener has written.
        if (!file.open(QIODevice::ReadOnly))
            return {};
        // Each record ends in a newline, so the split leaves an empty last part that must not
        // count as an opening.
        QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        lines.sort();
        return lines;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(tree.isValid());
        for (const char *name : {"a.txt", "report.txt", "漫游文档 b.txt"}) {
            QFile file(tree.filePath(QString::fromUtf8(name)));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        // Opening and showing files goes to a recorder instead of the desktop.
        opened = tree.filePath(QStringLiteral("opened.txt"));
        const QString opener = tree.filePath(QStringLiteral("opener"));
        QFile script(opener);
        QVERIFY(script.open(QIODevice::WriteOnly));
        // Appending matters, as each opening is a process of its own and must not overwrite the
        // previous record. arg() replaces %1 with the path of the record and leaves %s for the
        // shell's printf; $1 is the file or folder to open.
        script.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '%1'\n").arg(opened).toUtf8());
        // Closing flushes the text, so the script is complete before anything runs it.
        script.close();
        // A newly created file has no execute permission, and the opener is started as a program.
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("TAV_SHELL_OPEN", QFile::encodeName(opener));
        // With an unusable bus address no file manager can be reached, so showing a file takes the
        // fallback that folderIconShowsTheFile() checks.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");

        ctrl = KTavdesktopSearchCtrl::instance();
        model = ctrl->localModel();
        QCOMPARE(KTavdesktopSearchCtrl::instance(), ctrl);
        // The expected requests further down are built on this size: 120 hits are asked for as 50,
        // 50 and 20.
        QCOMPARE(model->pageSize(), 50);
        // Building the controller asks the proxy to initialise the client.
        QVERIFY(fake());
        // One initialisation, with the flag false. It stays pending until the client answers with
        // initialized() or an error.
        QCOMPARE(fake()->inits, QList<bool> {false});
        QVERIFY(ctrl->isLocalInitPending());
        QVERIFY(!ctrl->isLocalServiceConnected());
    }

    // Has to stay the first test. Qt Test runs the slots in the order of declaration, and the
    // controller keeps its keyword even across a disconnection, so once another test has searched
    // there is no state without a keyword to return to.
    void nothingIsAskedBeforeAKeyword()
    {
        fake()->linked = true;
        Q_EMIT fake()->initialized();
        QVERIFY(!ctrl->isLocalInitPending());
        QVERIFY(ctrl->isLocalServiceConnected());

        // Neither sorting nor the Desktop filter asks anything without a keyword.
        fake()->forget();
        // Each of these calls leads to a request once a keyword is set: a sort, a path filter on
        // the data change, and a new search.
        ctrl->onStartReSearchAndSortByDate();
        ctrl->setDesktopFilter(true);
        Q_EMIT fake()->searchDataChanged();
        ctrl->onStartReSearch();
        ctrl->setDesktopFilter(false);
        QCOMPARE(fake()->sortRequests, 0);
        QVERIFY(fake()->filters.isEmpty());
        QVERIFY(fake()->searches.isEmpty());
    }

    // Runs before each test. The order counts: a disconnection during a search leaves the state at
    // 0x1000, so the state is cleared after it, and the recorder is emptied after the file type is
    // set, as that call is itself recorded.
    void init()
    {
        fake()->linked = true;
        Q_EMIT fake()->disconnected(); // resets the search as the service going away does
        KSearchStateManager::instance()->setState(0);
        ctrl->setDesktopFilter(false);
        ctrl->onChangeFileType(QStringLiteral("ALL FILE"));
        fake()->forget();
        // A file that is not there reads as no openings.
        QFile::remove(opened);
        clearTelemetry();
    }

    // Neither spaces nor a null string may start a search, enter the history or change the state.
    void blankKeywordDoesNothing()
    {
        QSignalSpy records(ctrl, SIGNAL(onAddSearchRecord(QString)));
        ctrl->onStartSearch(QStringLiteral("   "), true);
        ctrl->onStartSearch(QString(), true);
        QVERIFY(fake()->searches.isEmpty());
        QCOMPARE(records.count(), 0);
        QCOMPARE(state(), 0);
    }

    void newKeywordSearchesAtOnceKeptAsTyped()
    {
        QSignalSpy records(ctrl, SIGNAL(onAddSearchRecord(QString)));
        // These answers come without a search, simply to fill the model, so that the new keyword
        // has rows and a total to clear.
        Q_EMIT fake()->sigFilesCount(3);
        Q_EMIT fake()->sigFileResults(existing(3));
        QCOMPARE(model->rowCount(), 3);

        ctrl->onStartSearch(QStringLiteral("  Quarterly report "), true);
        QCOMPARE(fake()->searches, QStringList {"  Quarterly report "});
        QCOMPARE(ctrl->keyword(), QStringLiteral("  Quarterly report "));
        QCOMPARE(model->rowCount(), 0);
        QCOMPARE(model->totalCount(), 0);
        // 0x1000 marks the search as active and 0x10 as running. Once a page with rows is in, or
        // there is nothing to find, 0x10 goes and 0x1000 stays.
        QCOMPARE(state(), 0x1010);
        QCOMPARE(records.count(), 1);
        QCOMPARE(records.at(0).at(0).toString(), QStringLiteral("  Quarterly report "));
    }

    void sameKeywordSearchesAgainAfterThePause()
    {
        ctrl->onStartSearch(QStringLiteral("Report"), false);
        fake()->forget();
        QSignalSpy records(ctrl, SIGNAL(onAddSearchRecord(QString)));

        ctrl->onStartSearch(QStringLiteral("Report"), true);
        // The history entry is made at once; the request to the client is what waits for the
        // pause.
        QCOMPARE(records.count(), 1);
        QVERIFY(fake()->searches.isEmpty());
        // Most of the pause goes by outside the event loop, so that however busy the machine is,
        // it cannot end before the second Enter.
        QThread::msleep(300);
        // A second Enter within the pause restarts it.
        QElapsedTimer sinceSecond;
        // Started before the call, so the measured time cannot be shorter than the timer's own.
        // With a pause of 500 ms, 5 % less is 475. Had the second Enter not restarted it, the
        // search would come about 200 ms from here, 500 - 300, and fail the check below.
        sinceSecond.start();
        ctrl->onStartSearch(QStringLiteral("Report"), false);
        QTRY_COMPARE_WITH_TIMEOUT(fake()->searches, QStringList {"Report"}, 5000);
        // The timer is a coarse one: it may fire up to 5 % early.
        QVERIFY2(sinceSecond.elapsed() >= 475, qPrintable(QString::number(sinceSecond.elapsed())));
        // Longer than the pause, so a second search from the first Enter would show up by now.
        QTest::qWait(600);
        QCOMPARE(fake()->searches.size(), 1);

        // Case matters: another keyword, searched at once.
        ctrl->onStartSearch(QStringLiteral("report"), false);
        QCOMPARE(fake()->searches, (QStringList {"Report", "report"}));
    }

    void leavingTheSearchDropsAPendingReSearch()
    {
        ctrl->onStartSearch(QStringLiteral("budget"), false);
        fake()->forget();
        ctrl->onStartSearch(QStringLiteral("budget"), true);
        // State 0 means that the search has been left. The delayed search must then neither be
        // sent nor set the state again when its time comes.
        KSearchStateManager::instance()->setState(0);
        // Well past the 500 ms pause, so the absence of a request means it was dropped and not
        // merely late.
        QTest::qWait(800);
        QVERIFY(fake()->searches.isEmpty());
        QCOMPARE(state(), 0);
    }

    void countDecidesTheFirstPage_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<Pages>("requests");
        QTest::addColumn<int>("total");
        QTest::newRow("seven") << 7 << Pages {{0, 7}} << 7;
        QTest::newRow("exactly a page") << 50 << Pages {{0, 50}} << 50;
        // The reported count and the usable total part ways here: the button gets 12345, while the
        // model stops at 5000, and the first request is one page.
        QTest::newRow("many, capped") << 12345 << Pages {{0, 50}} << 5000;
        QTest::newRow("none") << 0 << Pages {} << 0;
        // Treated like no hits for paging, yet still passed on to the button as -1.
        QTest::newRow("negative") << -1 << Pages {} << 0;
    }

    void countDecidesTheFirstPage()
    {
        QFETCH(int, count);
        QFETCH(Pages, requests);
        QFETCH(int, total);
        QSignalSpy number(ctrl, SIGNAL(setFileNumber(int)));
        searchAndCount(count);
        QCOMPARE(fake()->countRequests, 1);
        QCOMPARE(number.count(), 1);
        QCOMPARE(number.at(0).at(0).toInt(), count); // the button shows the count as reported
        QCOMPARE(fake()->pages, requests);
        QCOMPARE(model->totalCount(), total);
        // Without hits the search is over at once; the search stays active.
        QCOMPARE(state(), count > 0 ? 0x1010 : 0x1000);
    }

    void pagesStopAtTheCap()
    {
        searchAndCount(12345);
        Q_EMIT fake()->sigFileResults(existing(50));
        QCOMPARE(state(), 0x1000);
        QCOMPARE(model->loadedCount(), 50);
        // The first page came with the count, so the loop asks for the other 99, at offsets 50 to
        // 4950. Together that makes the 100 requests of 50 that fill the cap of 5000.
        for (int loaded = 50; loaded < 5000; loaded += 50) {
            QVERIFY(model->canFetchMore(QModelIndex()));
            model->fetchMore(QModelIndex());
            QCOMPARE(fake()->pages.last(), qMakePair(loaded, 50));
            Q_EMIT fake()->sigFileResults(existing(50));
        }
        QCOMPARE(fake()->pages.size(), 100);
        QCOMPARE(model->rowCount(), 5000);
        QCOMPARE(model->loadedCount(), 5000);
        QVERIFY(!model->canFetchMore(QModelIndex()));
    }

    void furtherPageIsAskedOnceAtATime()
    {
        searchAndCount(120);
        Q_EMIT fake()->sigFileResults(existing(50));
        model->fetchMore(QModelIndex());
        model->fetchMore(QModelIndex()); // dropped: a page is outstanding
        QCOMPARE(fake()->pages, (Pages {{0, 50}, {50, 50}}));
        Q_EMIT fake()->sigFileResults(existing(50));
        QCOMPARE(model->loadedCount(), 100);
        model->fetchMore(QModelIndex());
        // The last request is cut to what remains: 120 - 100 = 20.
        QCOMPARE(fake()->pages.last(), qMakePair(100, 20));
        Q_EMIT fake()->sigFileResults(existing(20));
        QCOMPARE(model->rowCount(), 120);
        QVERIFY(!model->canFetchMore(QModelIndex()));
    }

    // A view asks for more as its rows are scrolled. A page without a single row gives it nothing
    // to scroll, so the controller has to ask for the next page itself until a row turns up or the
    // total is reached.
    void pageOfVanishedFilesAsksTheNextAtOnce()
    {
        searchAndCount(120);
        Q_EMIT fake()->sigFileResults(missing(50));
        QCOMPARE(fake()->pages, (Pages {{0, 50}, {50, 50}}));
        QCOMPARE(state(), 0x1010); // still searching: nothing to show yet
        Q_EMIT fake()->sigFileResults(missing(50));
        QCOMPARE(fake()->pages.last(), qMakePair(100, 20));
        Q_EMIT fake()->sigFileResults(missing(20));
        // The total is reached: the search ends empty.
        QCOMPARE(fake()->pages.size(), 3);
        QCOMPARE(model->rowCount(), 0);
        QCOMPARE(state(), 0x1000);
    }

    // One row is enough to end the running state and leave the next request to the view.
    void pageWithSomeRowsWaitsForTheView()
    {
        searchAndCount(120);
        Q_EMIT fake()->sigFileResults(page({"-gone.txt", "a.txt", "-gone.txt"}));
        QCOMPARE(model->rowCount(), 1);
        QCOMPARE(fake()->pages.size(), 1);
        // Progress is counted in records asked for, neither in records received (3) nor in rows
        // (1). Counting rows would ask for the same records again.
        QCOMPARE(model->loadedCount(), 50);
        QCOMPARE(state(), 0x1000);
    }

    void rowsCarryTheirRoles()
    {
        searchAndCount(3);
        QVector<KSearchResult> records = page({"report.txt"});
        // One byte above the limit for plain bytes: 1025 / 1024 rounds to 1.00KB.
        records[0].size = 1025;
        KSearchResult noFolder = records[0];
        noFolder.folderPath.clear();
        KSearchResult noName = records[0];
        noName.fileName.clear();
        // A record without a folder or without a name has no path to check, so three records give
        // one row.
        records << noFolder << noName;
        Q_EMIT fake()->sigFileResults(records);
        QCOMPARE(model->rowCount(), 1);
        const QModelIndex row = model->index(0, 0);
        QCOMPARE(row.data(257).toString(), QStringLiteral("report.txt"));
        QCOMPARE(row.data(258).toString(), tree.path() + QLatin1Char('/'));
        QCOMPARE(row.data(262).toString(), QStringLiteral("1.00KB"));
        QVERIFY(!row.data(261).toString().isEmpty());
        QCOMPARE(row.data(265), QVariant(false));
        QVERIFY(!row.data(256).value<QIcon>().isNull());
        // Role 259 carries the cloud tag and is invalid for an ordinary file, not an empty text.
        QVERIFY(!row.data(259).isValid());
        QCOMPARE(row.data(Qt::ToolTipRole).toString(), tree.filePath(QStringLiteral("report.txt")));
    }

    // Both parts of the path are required: lying in the cache folder and lying in the roaming
    // folder. The last two rows each lack one of them.
    void cloudCacheFilesGetTheTag_data()
    {
        QTest::addColumn<QString>("subfolder");
        QTest::addColumn<bool>("tagged");
        const QString cache = QStringLiteral("/Harlwick/TAV Cloud Files/userdata/vell/filecache");
        QTest::newRow("cache and roaming") << cache + QStringLiteral("/漫游文档") << true;
        QTest::newRow("cache only") << cache + QStringLiteral("/other") << false;
        QTest::newRow("roaming only") << QStringLiteral("/elsewhere/漫游文档") << false;
    }

    void cloudCacheFilesGetTheTag()
    {
        QFETCH(QString, subfolder);
        QFETCH(bool, tagged);
        // The cache folder is written with backslashes and compared with forward ones.
        qputenv("LOCALAPPDATA", QFile::encodeName(tree.path() + QStringLiteral("\\local")));
        // No slash at the end, unlike the default folder of page(), so joining folder and name has
        // to supply it for the file to be found.
        const QString folder = tree.path() + QStringLiteral("/local") + subfolder;
        QVERIFY(QDir().mkpath(folder));
        QFile file(folder + QStringLiteral("/c.txt"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        searchAndCount(1);
        Q_EMIT fake()->sigFileResults(page({"c.txt"}, folder));
        QCOMPARE(model->rowCount(), 1);
        // An untagged row returns an invalid value, which reads as an empty string here.
        QCOMPARE(model->index(0, 0).data(259).toString(), tagged ? QStringLiteral("云端备份") : QString());
        qunsetenv("LOCALAPPDATA");
    }

    // The rows sit on the edges of the units. 1024 and 1048576 still belong to the smaller unit
    // and the next byte moves up, whereas 1073741824 itself already counts as GB. One byte less
    // rounds to 1024.00MB. A negative size is printed as plain bytes.
    void sizeTexts_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << qint64(0) << "0 B";
        QTest::newRow("1024") << qint64(1024) << "1024 B";
        QTest::newRow("1025") << qint64(1025) << "1.00KB";
        QTest::newRow("1 MiB") << qint64(1048576) << "1024.00KB";
        QTest::newRow("1 MiB + 1") << qint64(1048577) << "1.00MB";
        QTest::newRow("1 GiB - 1") << qint64(1073741823) << "1024.00MB";
        QTest::newRow("1 GiB") << qint64(1073741824) << "1.00GB";
        QTest::newRow("5.5 GiB") << qint64(5905580032) << "5.50GB";
        QTest::newRow("minus one") << qint64(-1) << "-1 B";
    }

    void sizeTexts()
    {
        QFETCH(qint64, size);
        QFETCH(QString, text);
        QCOMPARE(searchResultSizeText(size), text);
    }

    void sortByDateRunsCountAndPage()
    {
        searchAndCount(3);
        Q_EMIT fake()->sigFileResults(existing(3));
        fake()->forget();
        ctrl->onStartReSearchAndSortByDate();
        QCOMPARE(fake()->sortRequests, 1);
        QCOMPARE(model->rowCount(), 0);
        // 0x10000000 marks the sort. The running bit 0x10 is absent because the page before had
        // already come in.
        QCOMPARE(state(), 0x10001000);
        // Counting waits for the service to finish sorting; a count asked for now would belong to
        // the old order.
        QCOMPARE(fake()->countRequests, 0);
        Q_EMIT fake()->sigSortByFileDateFinished(true);
        QCOMPARE(fake()->countRequests, 1);
        Q_EMIT fake()->sigFilesCount(3);
        QCOMPARE(fake()->pages, (Pages {{0, 3}}));
        Q_EMIT fake()->sigFileResults(existing(3));
        QCOMPARE(model->rowCount(), 3);
        QCOMPARE(state(), 0x1000);
    }

    void stalePageAddsNoRow_data() { replacementRows(); }

    // The page signal carries records and nothing that says which request they answer. The
    // controller therefore has to remember that a page of the replaced set is still owed, drop
    // exactly that one and accept the next.
    void stalePageAddsNoRow()
    {
        QFETCH(bool, sort);
        searchAndCount(120);
        replaceResultSet(sort);
        // The first page of the old set, asked for before, arrives now.
        Q_EMIT fake()->sigFileResults(existing(50));
        QCOMPARE(model->rowCount(), 0);
        // The dropped page must not end the new search either, or the state would show it as
        // finished before its results came.
        QCOMPARE(state() & KSearchStateManager::LocalSearching, int(KSearchStateManager::LocalSearching));
        fake()->forget();
        resultSetReady(sort);
        Q_EMIT fake()->sigFilesCount(3);
        QCOMPARE(fake()->pages, (Pages {{0, 3}}));
        // The same file twice gives two rows, so three records make three rows and a loaded count
        // of 3.
        Q_EMIT fake()->sigFileResults(page({"report.txt", "a.txt", "report.txt"}));
        QCOMPARE(model->rowCount(), 3);
        QCOMPARE(model->loadedCount(), 3);
        QCOMPARE(state(), 0x1000);
    }

    void staleCountSetsNoTotal_data() { replacementRows(); }

    void staleCountSetsNoTotal()
    {
        QFETCH(bool, sort);
        ctrl->onStartSearch(QStringLiteral("keyword %1").arg(++keywordSerial), false);
        Q_EMIT fake()->searchDataChanged();
        // This count is left unanswered, so it is the reply still owed when the set is replaced.
        QCOMPARE(fake()->countRequests, 1);
        replaceResultSet(sort);
        QSignalSpy number(ctrl, SIGNAL(setFileNumber(int)));
        fake()->forget();
        // The count of the old set arrives after the new set was asked for.
        Q_EMIT fake()->sigFilesCount(120);
        QCOMPARE(number.count(), 0);
        QCOMPARE(model->totalCount(), 0);
        QVERIFY(fake()->pages.isEmpty());
        resultSetReady(sort);
        Q_EMIT fake()->sigFilesCount(3);
        QCOMPARE(number.count(), 1);
        QCOMPARE(number.at(0).at(0).toInt(), 3);
        QCOMPARE(model->totalCount(), 3);
        QCOMPARE(fake()->pages, (Pages {{0, 3}}));
    }

    // Replies owed by a lost connection never arrive. If the controller went on waiting for them,
    // it would take the first answers of the new connection for old ones and throw them away.
    void reconnectionForgetsRepliesOwedBefore()
    {
        searchAndCount(120); // the first page is owed when the link goes down
        fake()->linked = false;
        Q_EMIT fake()->disconnected();
        fake()->linked = true;
        Q_EMIT fake()->connected(); // the active search runs again
        fake()->forget();
        Q_EMIT fake()->searchDataChanged();
        Q_EMIT fake()->sigFilesCount(3);
        QCOMPARE(model->totalCount(), 3);
        QCOMPARE(fake()->pages, (Pages {{0, 3}}));
        // Sorting before that page is in: the page is stale, the one after the sort is not.
        ctrl->onStartReSearchAndSortByDate();
        Q_EMIT fake()->sigFileResults(existing(3));
        QCOMPARE(model->rowCount(), 0);
        Q_EMIT fake()->sigSortByFileDateFinished(true);
        Q_EMIT fake()->sigFilesCount(3);
        // One page was owed at the sort and the emission before has settled it, so this one
        // counts. Had the page from before the disconnection still been on the books, this one
        // would be dropped too and the model would stay empty.
        Q_EMIT fake()->sigFileResults(existing(3));
        QCOMPARE(model->rowCount(), 3);
        QCOMPARE(state(), 0x1000);
    }

    void sortNeedsTheService()
    {
        searchAndCount(3);
        fake()->linked = false;
        fake()->forget();
        ctrl->onStartReSearchAndSortByDate();
        QCOMPARE(fake()->sortRequests, 0);
    }

    void desktopFilterNarrowsBeforeCounting()
    {
        ctrl->setDesktopFilter(true);
        searchAndCount(5); // the count here answers nothing asked for yet
        fake()->forget();
        Q_EMIT fake()->searchDataChanged();
        // The path filter goes out before the count, so that the number shown covers the Desktop
        // alone.
        QCOMPARE(fake()->filters, QStringList {QStandardPaths::writableLocation(QStandardPaths::DesktopLocation)});
        QCOMPARE(fake()->countRequests, 0);
        QCOMPARE(model->rowCount(), 0);
        Q_EMIT fake()->sigSetFilterByPathFinished(false); // the flag is not looked at
        QCOMPARE(fake()->countRequests, 1);
        Q_EMIT fake()->sigFilesCount(2);
        QCOMPARE(fake()->pages, (Pages {{0, 2}}));

        // Without the filter the data change leads straight to the count, with no path request in
        // between.
        ctrl->setDesktopFilter(false);
        fake()->forget();
        Q_EMIT fake()->searchDataChanged();
        QVERIFY(fake()->filters.isEmpty());
        QCOMPARE(fake()->countRequests, 1);
    }

    void fileTypeGoesToTheClientAndTheTelemetry_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("item");
        QTest::newRow("all") << "ALL FILE"
                             << "tab_all";
        QTest::newRow("desktop") << "DESKTOP"
                                 << "tab_desktop";
        QTest::newRow("document") << "DOCUMENT FILE"
                                  << "tab_document";
        QTest::newRow("picture") << "PICTURE FILE"
                                 << "tab_picture";
    }

    void fileTypeGoesToTheClientAndTheTelemetry()
    {
        QFETCH(QString, type);
        QFETCH(QString, item);
        ctrl->onChangeFileType(type);
        // One entry, because init() emptied the record after setting its own type.
        QCOMPARE(fake()->types, (QList<QPair<QString, int>> {{type, 0}}));
        searchAndCount(1);
        Q_EMIT fake()->sigFileResults(page({"report.txt"}));
        // The signal has to come from an object with the "from" property, as the controller looks
        // at the sender; calling the slot directly would leave it without one.
        FakeView view;
        Q_EMIT view.activated(model->index(0, 0));
        const QList<QJsonObject> events = telemetryParams();
        QCOMPARE(events.size(), 1);
        QCOMPARE(events.at(0).value(QStringLiteral("item")).toString(), item);
        QTRY_COMPARE(openedArguments().size(), 1); // the opener is done before the next test
    }

    void openingPostsWhereItCameFrom()
    {
        searchAndCount(2);
        Q_EMIT fake()->sigFileResults(page({"report.txt", "a.txt"}));
        FakeView view;
        // The value becomes the front part of the action: "click" gives click_file_open. The
        // second opening is not marked and so posts keyboard_file_open.
        view.setProperty("from", QStringLiteral("click"));
        Q_EMIT view.activated(model->index(0, 0));
        QCOMPARE(view.property("from").toString(), QStringLiteral("keyboard"));
        Q_EMIT view.activated(model->index(1, 0));
        Q_EMIT view.activated(QModelIndex()); // opens and posts nothing

        const QList<QJsonObject> events = telemetryParams();
        QCOMPARE(events.size(), 2);
        QCOMPARE(events.at(0).value(QStringLiteral("action")).toString(), QStringLiteral("click_file_open"));
        QCOMPARE(events.at(1).value(QStringLiteral("action")).toString(), QStringLiteral("keyboard_file_open"));
        QCOMPARE(events.at(1).value(QStringLiteral("item")).toString(), QStringLiteral("tab_all"));
        QTRY_COMPARE(
            openedArguments(),
            (QStringList {tree.filePath(QStringLiteral("a.txt")), tree.filePath(QStringLiteral("report.txt"))}));
    }

    // Showing a file posts a fixed action and no file type tab, unlike opening it.
    void folderIconShowsTheFile()
    {
        searchAndCount(1);
        Q_EMIT fake()->sigFileResults(page({"report.txt"}));
        FakeView view;
        Q_EMIT view.itemIconClicked(model->index(0, 0));
        const QList<QJsonObject> events = telemetryParams();
        QCOMPARE(events.size(), 1);
        QCOMPARE(events.at(0).value(QStringLiteral("action")).toString(), QStringLiteral("click_file_position"));
        QVERIFY(!events.at(0).contains(QStringLiteral("item")));
        // Without a file manager on the bus the folder is opened.
        QTRY_COMPARE(openedArguments(), QStringList {tree.path()});
    }

    void disconnectionEndsTheSearch()
    {
        searchAndCount(120);
        Q_EMIT fake()->sigFileResults(existing(50));
        // Leaves a page outstanding, so the disconnection has a pending request to forget.
        model->fetchMore(QModelIndex());
        fake()->linked = false;
        Q_EMIT fake()->disconnected();
        QCOMPARE(model->rowCount(), 0);
        QCOMPARE(model->totalCount(), 0);
        // The search stops running but stays active, which is what lets a reconnection run it
        // again.
        QCOMPARE(state(), 0x1000);
        QVERIFY(!ctrl->isLocalInitPending());
        // The page outstanding before is forgotten: a further page may be asked again.
        fake()->forget();
        model->setTotalCount(120);
        model->setLoadedCount(50);
        model->fetchMore(QModelIndex());
        // The request starts at 0 although the model was told that 50 are loaded, so the offset
        // does not come from the model's loaded count.
        QCOMPARE(fake()->pages, (Pages {{0, 50}}));
    }

    void reconnectionSearchesAgainWhileActive()
    {
        searchAndCount(1);
        fake()->forget();
        fake()->linked = true;
        Q_EMIT fake()->connected();
        QCOMPARE(fake()->searches, QStringList {ctrl->keyword()});
        QCOMPARE(state(), 0x1010);

        // The keyword is still known, but with no active search a reconnection must not start one.
        KSearchStateManager::instance()->setState(0);
        fake()->forget();
        Q_EMIT fake()->connected();
        QVERIFY(fake()->searches.isEmpty());
    }

    void initialisationFailureEndsTheSearch()
    {
        searchAndCount(120);
        Q_EMIT fake()->sigFileResults(existing(50));
        // Without this the controller would take the service as connected and skip the
        // initialisation, as the second half shows.
        fake()->linked = false;
        ctrl->onTryInitTarvoseek(true);
        QCOMPARE(fake()->inits, QList<bool> {true});
        QVERIFY(ctrl->isLocalInitPending());
        Q_EMIT fake()->initializedError();
        // A failure ends the wait just as success does; otherwise the controller would stay
        // pending for good.
        QVERIFY(!ctrl->isLocalInitPending());
        QCOMPARE(model->rowCount(), 0);
        QCOMPARE(state(), 0x1000);

        // A connected service is not initialised again.
        fake()->linked = true;
        fake()->forget();
        ctrl->onTryInitTarvoseek(true);
        QVERIFY(fake()->inits.isEmpty());
        QVERIFY(!ctrl->isLocalInitPending());
    }

    void searchWithoutServiceInitialisesFirst()
    {
        fake()->linked = false;
        // Spied on from before the search, as the notice about the initialisation is sent during
        // the call.
        QSignalSpy announced(KSearchStateManager::instance(), SIGNAL(StateChange(int)));
        ctrl->onStartSearch(QStringLiteral("keyword %1").arg(++keywordSerial), false);
        QVERIFY(ctrl->isLocalInitPending());
        QVERIFY(!fake()->inits.isEmpty());
        QVERIFY(announced.count() >= 2); // the init notice, then the search bits
        // Listeners must be left with the search state, so the notice has to come before it.
        QCOMPARE(announced.last().at(0).toInt(), 0x1010);
        Q_EMIT fake()->initialized();
        QVERIFY(!ctrl->isLocalInitPending());
    }

    // The log covers the whole run. Nothing here emits initialized(), so the first expected line
    // comes from an earlier test and this one has to run after it.
    void stepsAreLogged()
    {
        searchAndCount(7);
        // Two records against a count of 7, so the two logged numbers cannot be mistaken for each
        // other.
        Q_EMIT fake()->sigFileResults(existing(2));
        Q_EMIT fake()->sigSortByFileDateFinished(true);
        Q_EMIT fake()->sigSetFilterByPathFinished(true);
        QFile log(debugFile());
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(log.readAll());
        const QStringList expected {
            "onSearchInitialized\\(\\d+\\),Local Search Initialized Success\n",
            "onSearchDataChanged\\(\\d+\\),Local Search Data Change\n",
            "onGetSearchFileCountFinished\\(\\d+\\),count: 7\n",
            "onGetSearchFileResultFinished\\(\\d+\\),Local search result count: 2\n",
            "onSortByFileDateFinished\\(\\d+\\),Local Sort By Date Finished\n",
            "onSetFilterByPathFinished\\(\\d+\\),Set FilterByPath Finished\n",
        };
        for (const QString &line : expected) {
            // The number in parentheses is matched as digits of whatever value, so the patterns
            // hold when it changes.
            const QRegularExpression pattern(QStringLiteral("\\[KTAVDESKTOP\\]KTavdesktopSearchCtrl::") + line);
            QVERIFY2(text.contains(pattern), qPrintable(line));
        }
    }

    void historyIsPassedOn()
    {
        QSignalSpy toSearch(ctrl, SIGNAL(setRecordToSearch(QString)));
        ctrl->onSetRecordToSearch(QStringLiteral("budget"));
        QCOMPARE(toSearch.count(), 1);
        QCOMPARE(toSearch.at(0).at(0).toString(), QStringLiteral("budget"));
        KSearchStateManager::instance()->setState(0x1000);
        // Clearing the history also leaves the search: the active bit goes as well, not just the
        // running one.
        ctrl->onClearSearchRecord();
        QCOMPARE(state(), 0);
    }

    // A pass that finds nothing ends the local search; bits that are not the local search's stay.
    void endingALocalPassKeepsOtherBits_data()
    {
        QTest::addColumn<int>("before");
        QTest::addColumn<int>("after");
        QTest::newRow("active, running and sorting") << 0x10001010 << 0x1000;
        // 0x10000000 and 0x10 are taken out of 0x10001111, which leaves 0x1101.
        QTest::newRow("cloud and content bits stay") << 0x10001111 << 0x1101;
        // Ending a pass may only remove bits; setting 0x1000 here would make an idle search look
        // active.
        QTest::newRow("idle stays idle") << 0 << 0;
    }
    void endingALocalPassKeepsOtherBits()
    {
        QFETCH(int, before);
        QFETCH(int, after);
        KSearchStateManager::instance()->setState(before);
        // The slot is called directly, so the outcome depends on the state set above and not on a
        // search run beforehand.
        ctrl->onGetSearchFileCountFinished(0);
        QCOMPARE(state(), after);
    }
};

// The order matters: environment and library first, then the application, then the test object,
// which is destroyed before the application because locals go in reverse order.
int main(int argc, char **argv)
{
    // The debug sink is read once, at the first line.
    qputenv("TAV_DEBUG_OUTPUT", QFile::encodeName(debugFile()));
    orx::init(QStringLiteral("Harlwick"), QStringLiteral("Reduzi"), QStringLiteral("6.0"),
              QStringLiteral("tavdesktop"));
    // Switched on before the application exists, so that settings and data written during the run
    // go to Qt's test locations and not to the user's own.
    QStandardPaths::setTestModeEnabled(true);
    ControllerTestApplication application(argc, argv);
    TestSearchCtrl test;
    // The result is kept so that the library can be cleared while the application is still alive,
    // and then becomes the exit code, which is non-zero when tests fail.
    const int result = QTest::qExec(&test, argc, argv);
    orx::clear();
    return result;
}

#include "tst_ktavdesktopsearchctrl.moc"
