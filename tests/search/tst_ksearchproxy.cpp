/*
 * Tests KSearchProxy, which stands between the search page and a search client: it makes the
 * client on demand, repeats the last search after initialisation and drops answers that belong to
 * a replaced result set. The application object here supplies recording clients, or none, and
 * notes each request for one. A test calls the proxy, emits the client's signals in its place, and
 * compares what reached the client with what the proxy emitted. Each test gets a new proxy, while
 * the application object is shared and reset in init().
 */
#include "../core/fakehost.h"
#include "core/ktavdesktopapplication.h"
#include "search/ksearchproxy.h"

#include "recordingsearchclient.h"

#include <corvane/orx.h>

#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QtTest>

#include <memory>

namespace {

using FakeClient = RecordingSearchClient;

// The module's application object with the client library replaced by fake clients.
class ProxyTestApplication : public KTavDesktopApplication
{
public:
    using KTavDesktopApplication::KTavDesktopApplication;
    // The request is noted before the outcome is decided, so attempts that yield no client are
    // counted too.
    KTarvoseekHelper *tarvoseekHelper(QObject *owner, int argument) override
    {
        requests << qMakePair(owner, argument);
        return makeClients ? new FakeClient(owner) : nullptr;
    }
    // When false, the factory returns null, as if no client could be made.
    bool makeClients = true;
    QList<QPair<QObject *, int>> requests;
};

// The cast relies on main() having created a ProxyTestApplication.
ProxyTestApplication *app()
{
    return static_cast<ProxyTestApplication *>(QCoreApplication::instance());
}

// main() points the debug output at this path and logLines() reads it back, so both have to take
// it from here.
QString debugFile()
{
    return QDir::temp().filePath(QStringLiteral("proxy-debug.txt"));
}

// All hits are equal copies, because the tests using them tell pages apart by size alone.
QVector<KSearchResult> hits(int count)
{
    KSearchResult hit;
    hit.fileName = QStringLiteral("a.txt");
    hit.folderPath = QStringLiteral("/home/u/");
    return QVector<KSearchResult>(count, hit);
}

// Reduces a spy to the first argument of each emission, so that one comparison checks number,
// order and values of the answers.
QList<int> counts(const QSignalSpy &spy)
{
    QList<int> values;
    for (const QList<QVariant> &arguments : spy)
        values << arguments.at(0).toInt();
    return values;
}

// Emissions of 2 hits and then 1 hit give {2, 1}.
QList<int> pageSizes(const QSignalSpy &spy)
{
    QList<int> values;
    for (const QList<QVariant> &arguments : spy)
        values << arguments.at(0).value<QVector<KSearchResult>>().size();
    return values;
}

} // namespace

class TestSearchProxy : public QObject
{
    Q_OBJECT

private:
    // Replaced before each test, so no client, search text or count of open requests carries over.
    std::unique_ptr<KSearchProxy> proxy;
    // Valid only once the proxy has made a client. The cast holds because the application object
    // here makes no other kind.
    FakeClient *fake() const { return static_cast<FakeClient *>(proxy->client()); }

    // The link flag is set before the signals, so that a proxy asking isConnected() while handling
    // them gets the answer of a connected client.
    void connectProxy()
    {
        proxy->init(false);
        fake()->linked = true;
        Q_EMIT fake()->connected();
        Q_EMIT fake()->initialized();
    }

    // A request that makes a new result set.
    void newResultSet(const QString &request)
    {
        // Any name other than "search" and "sort" falls through to the folder filter.
        if (request == QLatin1String("search"))
            proxy->searchAll(QStringLiteral("next"));
        else if (request == QLatin1String("sort"))
            proxy->sortByFileDate();
        else
            proxy->setFilterPath(QStringLiteral("/home/u/Desktop"));
    }

private Q_SLOTS:
    // The application object outlives the single test, so its switch and its list are reset before
    // the new proxy can use them.
    void init()
    {
        app()->makeClients = true;
        app()->requests.clear();
        proxy = std::make_unique<KSearchProxy>();
    }

    void cleanup() { proxy.reset(); }

    // An empty text must not even cause a client to be requested.
    void emptyTextDoesNothing()
    {
        proxy->searchAll(QString());
        QVERIFY(app()->requests.isEmpty());
        QCOMPARE(proxy->client(), nullptr);
        QVERIFY(!proxy->isConnected());
    }

    // The text goes to the client at once, though it is not yet connected, and again when the
    // client reports that it is initialised.
    void firstSearchMakesClientAndSearchesTwice()
    {
        QSignalSpy ready(proxy.get(), SIGNAL(searchInitialized()));
        proxy->searchAll(QStringLiteral("report"));
        QCOMPARE(app()->requests.size(), 1);
        // The proxy passes itself as owner, and the client ends up as its child, as the parent
        // check below confirms.
        QCOMPARE(app()->requests.first(), qMakePair(static_cast<QObject *>(proxy.get()), 0));
        QVERIFY(fake());
        QCOMPARE(fake()->parent(), proxy.get());
        QCOMPARE(fake()->inits, QList<bool> {false});
        QCOMPARE(fake()->searches, QStringList {"report"});
        fake()->linked = true;
        Q_EMIT fake()->initialized();
        QCOMPARE(fake()->searches, (QStringList {"report", "report"}));
        QCOMPARE(ready.count(), 1);
    }

    // An empty search leaves the remembered text alone, so initialisation repeats "report" and not
    // an empty text.
    void emptyTextKeepsTheLastText()
    {
        proxy->searchAll(QStringLiteral("report"));
        proxy->searchAll(QString());
        Q_EMIT fake()->initialized();
        QCOMPARE(fake()->searches.last(), QStringLiteral("report"));
    }

    // A client initialised again has forgotten its filter: it gets the one the page shows, from
    // the start "ALL FILE".
    void everyInitialisationSetsTheChosenFileType()
    {
        proxy->init(false);
        Q_EMIT fake()->initialized();
        QCOMPARE(fake()->types, (QList<QPair<QString, int>> {{QStringLiteral("ALL FILE"), 0}}));
        proxy->setFileType(QStringLiteral("PICTURE FILE"));
        Q_EMIT fake()->initialized();
        // One entry comes from the first initialisation, one from the direct change and one from
        // the second initialisation.
        QCOMPARE(fake()->types.size(), 3);
        QCOMPARE(fake()->types.last(), qMakePair(QStringLiteral("PICTURE FILE"), 0));
        // Without a text nothing is searched on initialisation.
        QVERIFY(fake()->searches.isEmpty());
    }

    // If the proxy connected its slots anew at each initialisation, every signal below would
    // arrive more than once and the counts of 1 would fail.
    void repeatedInitialisationConnectsOnce()
    {
        proxy->init(false);
        Q_EMIT fake()->initialized();
        Q_EMIT fake()->initialized();
        QSignalSpy changed(proxy.get(), SIGNAL(searchDataChanged()));
        QSignalSpy counted(proxy.get(), SIGNAL(getSearchFileCountFinished(int)));
        QSignalSpy paged(proxy.get(), SIGNAL(getSearchFileResultFinished(QVector<KSearchResult>)));
        QSignalSpy sorted(proxy.get(), SIGNAL(sortByFileDateFinished(bool)));
        QSignalSpy filtered(proxy.get(), SIGNAL(setFilterByPathFinished(bool)));
        QSignalSpy initError(proxy.get(), SIGNAL(searchInitializedError()));
        Q_EMIT fake()->searchDataChanged();
        Q_EMIT fake()->sigFilesCount(12345);
        KSearchResult hit;
        hit.fileName = QStringLiteral("a.txt");
        hit.folderPath = QStringLiteral("/home/u");
        hit.size = 3;
        hit.lastWriteTime = 116444736000000000LL;
        Q_EMIT fake()->sigFileResults({hit});
        // Sorting reports true and filtering false, so a mix-up of the two answers would be
        // noticed.
        Q_EMIT fake()->sigSortByFileDateFinished(true);
        Q_EMIT fake()->sigSetFilterByPathFinished(false);
        Q_EMIT fake()->initializedError();
        QCOMPARE(changed.count(), 1);
        QCOMPARE(counted.count(), 1);
        QCOMPARE(counted.first().at(0).toInt(), 12345);
        QCOMPARE(paged.count(), 1);
        const auto hits = paged.first().at(0).value<QVector<KSearchResult>>();
        QCOMPARE(hits.size(), 1);
        QCOMPARE(hits.first().folderPath, QStringLiteral("/home/u"));
        QCOMPARE(sorted.count(), 1);
        QCOMPARE(sorted.first().at(0).toBool(), true);
        QCOMPARE(filtered.count(), 1);
        QCOMPARE(filtered.first().at(0).toBool(), false);
        QCOMPARE(initError.count(), 1);
    }

    // With the link up, init() is not passed on to the client: its list keeps the one entry from
    // searchAll(). The proxy reports readiness itself and repeats the last search.
    void initWhileConnectedSkipsClientInit()
    {
        proxy->searchAll(QStringLiteral("report"));
        fake()->linked = true;
        QSignalSpy ready(proxy.get(), SIGNAL(searchInitialized()));
        proxy->init(true);
        QCOMPARE(fake()->inits, QList<bool> {false});
        QCOMPARE(ready.count(), 1);
        QCOMPARE(fake()->searches, (QStringList {"report", "report"}));
        QCOMPARE(app()->requests.size(), 1);
    }

    void clientKeptAfterFailureAndDisconnection()
    {
        QSignalSpy status(proxy.get(), SIGNAL(searchStatusChanged(bool)));
        QSignalSpy failed(proxy.get(), SIGNAL(searchInitializedError()));
        proxy->init(false);
        FakeClient *first = fake();
        Q_EMIT first->initializedError();
        QCOMPARE(failed.count(), 1);
        proxy->init(true);
        // Neither a failed initialisation nor a lost link makes the proxy ask for another client.
        QCOMPARE(fake(), first);
        QCOMPARE(first->inits, (QList<bool> {false, true}));
        Q_EMIT first->connected();
        Q_EMIT first->disconnected();
        QCOMPARE(status.count(), 2);
        QCOMPARE(status.at(0).at(0).toBool(), true);
        QCOMPARE(status.at(1).at(0).toBool(), false);
        // A search after the disconnection initialises the same client again.
        proxy->searchAll(QStringLiteral("again"));
        QCOMPARE(fake(), first);
        // The entries come from init(false), init(true) and the search, which initialises with
        // false because the fake's link flag was never set.
        QCOMPARE(first->inits, (QList<bool> {false, true, false}));
        QCOMPARE(app()->requests.size(), 1);
    }

    // Only init() and searchAll() ask for a client and report a failure. The four requests between
    // the two searches do neither, so both counts stop at 2.
    void withoutClientEveryRequestTriesAgain()
    {
        app()->makeClients = false;
        QSignalSpy failed(proxy.get(), SIGNAL(searchInitializedError()));
        proxy->searchAll(QStringLiteral("report"));
        QCOMPARE(failed.count(), 1);
        proxy->getSearchFileCount();
        proxy->getSearchFileResult(0, 50);
        proxy->sortByFileDate();
        proxy->setFilterPath(QStringLiteral("/home/u/Desktop"));
        QVERIFY(!proxy->isConnected());
        proxy->searchAll(QStringLiteral("report"));
        QCOMPARE(failed.count(), 2);
        QCOMPARE(app()->requests.size(), 2);
        // Once a client can be made, the kept text is searched.
        app()->makeClients = true;
        proxy->init(false);
        QVERIFY(fake());
        Q_EMIT fake()->initialized();
        // The text is searched once, on initialisation; init() alone does not send it.
        QCOMPARE(fake()->searches, QStringList {"report"});
    }

    void requestsReachTheClient()
    {
        proxy->init(false);
        fake()->linked = true;
        QVERIFY(proxy->isConnected());
        proxy->getSearchFileCount();
        proxy->getSearchFileResult(50, 20);
        proxy->sortByFileDate();
        proxy->setFilterPath(QStringLiteral("/home/u/Desktop"));
        QCOMPARE(fake()->countRequests, 1);
        // Start index and page length differ, so swapped arguments would be noticed.
        QCOMPARE(fake()->pages, (QList<QPair<int, int>> {{50, 20}}));
        QCOMPARE(fake()->sortRequests, 1);
        QCOMPARE(fake()->filters, QStringList {"/home/u/Desktop"});
    }

    void answersForAReplacedSetAreDropped_data()
    {
        QTest::addColumn<QStringList>("requests");
        QTest::newRow("new search") << QStringList {"search"};
        QTest::newRow("sort by date") << QStringList {"sort"};
        QTest::newRow("folder filter") << QStringList {"filter"};
        // Two replacements in a row must not count the same open requests twice, or answers for
        // the final set would be swallowed too.
        QTest::newRow("search, then filter") << QStringList {"search", "filter"};
    }

    // One count and two pages are open when the set is replaced, so the proxy must drop exactly
    // one count and two pages before letting answers through.
    void answersForAReplacedSetAreDropped()
    {
        QFETCH(QStringList, requests);
        connectProxy();
        QSignalSpy counted(proxy.get(), SIGNAL(getSearchFileCountFinished(int)));
        QSignalSpy paged(proxy.get(), SIGNAL(getSearchFileResultFinished(QVector<KSearchResult>)));
        proxy->getSearchFileCount();
        proxy->getSearchFileResult(0, 50);
        proxy->getSearchFileResult(50, 50);
        for (const QString &request : qAsConst(requests))
            newResultSet(request);
        // Asked after the replacement: these two requests belong to the new set and their answers
        // must arrive.
        proxy->getSearchFileCount();
        proxy->getSearchFileResult(0, 2);

        // The client answers in request order: first what the old set owed.
        Q_EMIT fake()->sigFilesCount(120);
        Q_EMIT fake()->sigFileResults(hits(50));
        Q_EMIT fake()->sigFileResults(hits(50));
        QVERIFY(counted.isEmpty());
        QVERIFY(paged.isEmpty());
        Q_EMIT fake()->sigFilesCount(2);
        Q_EMIT fake()->sigFileResults(hits(2));
        QCOMPARE(counts(counted), QList<int> {2});
        QCOMPARE(pageSizes(paged), QList<int> {2});
        // Nothing is owed any more: answers pass unchanged.
        Q_EMIT fake()->sigFilesCount(9);
        Q_EMIT fake()->sigFileResults(hits(1));
        QCOMPARE(counts(counted), (QList<int> {2, 9}));
        QCOMPARE(pageSizes(paged), (QList<int> {2, 1}));
    }

    // Each row is a way in which open requests lose their answers for good. If the proxy still
    // waited for them, it would throw away the next real answers.
    void linkChangeForgetsOwedAnswers_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("link down") << "disconnected";
        QTest::newRow("new link") << "connected";
        QTest::newRow("client initialised again") << "init";
        QTest::newRow("asked while not connected") << "unlinked request";
    }

    void linkChangeForgetsOwedAnswers()
    {
        QFETCH(QString, change);
        connectProxy();
        QSignalSpy counted(proxy.get(), SIGNAL(getSearchFileCountFinished(int)));
        QSignalSpy paged(proxy.get(), SIGNAL(getSearchFileResultFinished(QVector<KSearchResult>)));
        // Asked before the change; the answers never come.
        if (change == QLatin1String("unlinked request"))
            fake()->linked = false;
        proxy->getSearchFileCount();
        proxy->getSearchFileResult(0, 50);
        if (change == QLatin1String("disconnected")) {
            Q_EMIT fake()->disconnected();
        } else if (change == QLatin1String("connected")) {
            Q_EMIT fake()->connected();
        } else if (change == QLatin1String("init")) {
            // The link flag is cleared first, because init() on a connected client is not passed
            // on. The size of 2 below includes the call made by connectProxy().
            fake()->linked = false;
            proxy->init(false);
            QCOMPARE(fake()->inits.size(), 2);
        }
        // From here on all rows are alike: a connected client and requests that will be answered.
        fake()->linked = true;

        // Bookkeeping starts afresh: the next answers are the real ones, stale ones still go.
        proxy->searchAll(QStringLiteral("next"));
        proxy->getSearchFileCount();
        proxy->getSearchFileResult(0, 50);
        Q_EMIT fake()->sigFilesCount(7);
        // The count has been answered by now but the page has not. So the page of 50 arriving next
        // is stale and dropped, while the count 3 passes, which shows that the two kinds are
        // tracked separately.
        proxy->searchAll(QStringLiteral("last"));
        proxy->getSearchFileCount();
        Q_EMIT fake()->sigFileResults(hits(50));
        Q_EMIT fake()->sigFilesCount(3);
        QCOMPARE(counts(counted), (QList<int> {7, 3}));
        QVERIFY(paged.isEmpty());
    }

    void logLines()
    {
        // Lines from an earlier run must not satisfy the checks.
        QFile::remove(debugFile());
        proxy->searchAll(QStringLiteral("report"));
        proxy->getSearchFileCount();
        proxy->getSearchFileResult(50, 20);
        proxy->setFilterPath(QStringLiteral("/home/u/Desktop"));
        Q_EMIT fake()->initialized();
        Q_EMIT fake()->sigFilesCount(7);
        // Two default hits are enough, as the log line gives only their number.
        Q_EMIT fake()->sigFileResults(QVector<KSearchResult>(2));
        QFile log(debugFile());
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(log.readAll());
        // These are regular expressions: the brackets are escaped and \d+ accepts whatever number
        // a line carries there.
        const QStringList expected {
            "KSearchProxy::searchAll\\(\\d+\\),searchText: report\n",
            "KSearchProxy::getSearchFileCount\\(\\d+\\),\n",
            "KSearchProxy::getSearchFileResult\\(\\d+\\),index: 50, range: 20\n",
            "KSearchProxy::setFilterPath\\(\\d+\\),KSearchProxy::setFilterPath\n",
            "KSearchProxy::onGetSearchFileCount\\(\\d+\\),count: 7\n",
            "KSearchProxy::onGetSearchFileResult\\(\\d+\\),count: 2\n",
        };
        // Each line is looked for by itself, so the order of the lines in the file is not checked.
        // On failure the whole log is printed.
        for (const QString &line : expected)
            QVERIFY2(text.contains(QRegularExpression(QStringLiteral("\\[KTAVDESKTOP\\]") + line)), qPrintable(text));
    }
};

// Written out instead of using a shared macro, because this test needs its own application class
// and the debug variable set before anything can log.
int main(int argc, char **argv)
{
    // The debug sink is read once, at the first line.
    qputenv("TAV_DEBUG_OUTPUT", QFile::encodeName(debugFile()));
    orx::init(QStringLiteral("Harlwick"), QStringLiteral("Reduzi"), QStringLiteral("6.0"),
              QStringLiteral("tavdesktop"));
    // Switched on before the application is constructed, so that no standard path leads to the
    // user's own data.
    QStandardPaths::setTestModeEnabled(true);
    ProxyTestApplication application(argc, argv);
    TestSearchProxy test;
    const int result = QTest::qExec(&test, argc, argv);
    orx::clear();
    return result;
}

#include "tst_ksearchproxy.moc"
