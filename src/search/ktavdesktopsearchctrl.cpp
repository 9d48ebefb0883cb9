/*
 * Runs the local file search through a KSearchProxy whose answers come back as signals. A search
 * empties the model and sends the keyword; the data change that follows leads to a request for the
 * hit count, and the count to the first page of hits. Later pages are fetched when the model asks
 * for them. offset counts the hits asked for so far, and pagePending holds back further fetches
 * while an answer is due. Progress is published as bits in KSearchStateManager, which
 * finishLocalSearch takes back when a page is in or the search has failed.
 */
#include "search/ktavdesktopsearchctrl.h"

#include "core/kdebuglog.h"
#include "core/ktavdesktopapplication.h"
#include "core/ktavdesktopcollectinfomgr.h"
#include "search/ksearchproxy.h"
#include "search/ksearchstatemanager.h"
#include "search/ktavdesktopsearchlistmodel.h"
#include "utility/kconvertutil.h"
#include "utility/kfileiconprovider.h"
#include "utility/kfileopener.h"
#include "utility/kvellutil.h"

#include <corvane/i18n.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcessEnvironment>
#include <QStandardItem>
#include <QStandardPaths>
#include <QTimer>
#include <QVariant>

#include <algorithm>

namespace {

// Limits what the model pages through, not the number reported: for 12000 hits setFileNumber
// carries 12000 while the model's total becomes 5000.
constexpr int maxLocalHits = 5000;
constexpr int localPageSize = 50;
constexpr int reSearchDelayMs = 500;
// The state bits that survive the end of a search: 0x1111 becomes 0x1101. A bit that has to
// outlast a search must be part of this mask.
constexpr int finishedStateMask = 0x1101;
constexpr int searchStartBits = KSearchStateManager::SearchActive | KSearchStateManager::LocalSearching;

const QString telemetryEvent = QStringLiteral("feature_search_desk");
const QString fromProperty = QStringLiteral("from");
const QString keyboardSource = QStringLiteral("keyboard");

// The event is dropped when the application object is of another type or has no collector.
void postTelemetry(QHash<QString, QString> params)
{
    auto *application = qobject_cast<KTavDesktopApplication *>(QCoreApplication::instance());
    if (application && application->collectInfoMgr())
        application->collectInfoMgr()->postEvent(params, telemetryEvent);
}

// The cloud client keeps its users' roaming documents under this cache folder.
QString cloudCacheFolder()
{
    const QString localAppData = QProcessEnvironment::systemEnvironment().value(QStringLiteral("LOCALAPPDATA"));
    // The result is compared with hit folders by a case-sensitive contains(), so a folder matches
    // only when it is spelled with forward slashes too.
    return QStringLiteral("%1\\Harlwick\\TAV Cloud Files\\userdata\\vell\\filecache")
        .arg(localAppData)
        .replace(QLatin1Char('\\'), QLatin1Char('/'));
}

QString hitPath(const QModelIndex &index)
{
    const QString name = index.data(KTavDesktopSearchListModel::FileNameRole).toString();
    return QDir(index.data(KTavDesktopSearchListModel::FolderRole).toString()).absoluteFilePath(name);
}

} // namespace

// The limits differ at the edges: exactly 1024 bytes gives "1024 B" and exactly 1 MiB gives
// "1024.00KB", but exactly 1 GiB already gives "1.00GB". In between, 1536 gives "1.50KB". A
// negative size is printed as plain bytes.
QString searchResultSizeText(qint64 size)
{
    constexpr qint64 kib = 1024;
    constexpr qint64 mib = kib * 1024;
    constexpr qint64 gib = mib * 1024;
    const auto scaled = [size](qint64 unit, const char *name) -> QString {
        return QString::number(static_cast<double>(size) / static_cast<double>(unit), 'f', 2) + QLatin1String(name);
    };
    if (size < 0)
        return QStringLiteral("%1 B").arg(size);
    if (size >= gib)
        return scaled(gib, "GB");
    if (size > mib)
        return scaled(mib, "MB");
    if (size > kib)
        return scaled(kib, "KB");
    return QStringLiteral("%1 B").arg(size);
}

KTavdesktopSearchCtrl *KTavdesktopSearchCtrl::instance()
{
    // Lives until the process ends.
    static KTavdesktopSearchCtrl *controller = new KTavdesktopSearchCtrl;
    return controller;
}

KTavdesktopSearchCtrl::KTavdesktopSearchCtrl()
    : proxy(new KSearchProxy(this))
    , model(new KTavDesktopSearchListModel(this))
    , reSearchTimer(new QTimer(this))
{
    model->setPageSize(localPageSize);
    reSearchTimer->setSingleShot(true);
    reSearchTimer->setInterval(reSearchDelayMs);

    connect(proxy, SIGNAL(searchInitialized()), this, SLOT(onSearchInitialized()));
    connect(proxy, SIGNAL(searchInitializedError()), this, SLOT(onSearchInitializedError()));
    connect(proxy, SIGNAL(searchDataChanged()), this, SLOT(onSearchDataChanged()));
    connect(proxy, SIGNAL(sortByFileDateFinished(bool)), this, SLOT(onSortByFileDateFinished(bool)));
    connect(proxy, SIGNAL(setFilterByPathFinished(bool)), this, SLOT(onSetFilterByPathFinished(bool)));
    connect(proxy, SIGNAL(getSearchFileCountFinished(int)), this, SLOT(onGetSearchFileCountFinished(int)));
    connect(proxy, SIGNAL(getSearchFileResultFinished(QVector<KSearchResult>)), this,
            SLOT(onGetSearchFileResultFinished(QVector<KSearchResult>)));
    connect(proxy, SIGNAL(searchStatusChanged(bool)), this, SLOT(onLocalSearchStatusChanged(bool)));
    connect(model, SIGNAL(fetchMoreData(int)), this, SLOT(onFetchMoreLocalData(int)));
    connect(reSearchTimer, SIGNAL(timeout()), this, SLOT(onStartReSearch()));
    connect(KSearchStateManager::instance(), SIGNAL(StateChange(int)), this, SLOT(onSearchStateChanged(int)));

    // The connections above come first so that an answer given during init() is not lost. When
    // instance() creates the controller, its static is still being initialised here, so nothing
    // triggered from this call may use instance() again.
    if (!proxy->isConnected())
        requestInit(false);
}

KTavdesktopSearchCtrl::~KTavdesktopSearchCtrl() = default;

QString KTavdesktopSearchCtrl::keyword() const
{
    return keywordText;
}

KTavDesktopSearchListModel *KTavdesktopSearchCtrl::localModel() const
{
    return model;
}

int KTavdesktopSearchCtrl::localRowCount() const
{
    return model->rowCount();
}

bool KTavdesktopSearchCtrl::isLocalInitPending() const
{
    return initPending;
}

bool KTavdesktopSearchCtrl::isLocalServiceConnected() const
{
    return proxy->isConnected();
}

KSearchProxy *KTavdesktopSearchCtrl::searchProxy() const
{
    return proxy;
}

// Only stores the flag. It is read in onSearchDataChanged, so it takes effect with the next data
// change and does not refresh the list by itself.
void KTavdesktopSearchCtrl::setDesktopFilter(bool on)
{
    desktopFilter = on;
}

void KTavdesktopSearchCtrl::requestInit(bool force)
{
    // Raised before init(): if the proxy answered inside that call, raising the flag afterwards
    // would leave it set for good.
    initPending = true;
    proxy->init(force);
    KSearchStateManager::instance()->onCallStateChange();
}

void KTavdesktopSearchCtrl::setStateBits(int orMask)
{
    KSearchStateManager *state = KSearchStateManager::instance();
    state->setState(state->state() | orMask);
}

void KTavdesktopSearchCtrl::finishLocalSearch()
{
    KSearchStateManager *state = KSearchStateManager::instance();
    state->setState(state->state() & finishedStateMask);
}

// offset moves on when the page is requested, not when it arrives. After the first request for 50
// hits it is 50, and the next page starts there however many hits came back.
void KTavdesktopSearchCtrl::requestPage(int count)
{
    proxy->getSearchFileResult(offset, count);
    offset += count;
}

void KTavdesktopSearchCtrl::startLocalSearch()
{
    // A missing connection does not end the search. The state bits are still set, and
    // onLocalSearchStatusChanged runs the search again once the service is connected.
    if (!proxy->isConnected())
        requestInit(false);
    offset = 0;
    model->clearAll();
    // Keeps onFetchMoreLocalData from asking for rows of the emptied model before the hit count is
    // known.
    pagePending = true;
    setStateBits(searchStartBits);
    proxy->searchAll(keywordText);
}

// Joins the two by plain concatenation, so the folder has to come with its trailing separator.
QIcon KTavdesktopSearchCtrl::fileIconFor(const QString &folder, const QString &fileName) const
{
    return fileIcon(QFileInfo(folder + fileName), false, false, true);
}

void KTavdesktopSearchCtrl::onStartSearch(QString sKeyWord, bool isSaveRecord)
{
    if (sKeyWord.trimmed().isEmpty())
        return;
    // A repeated keyword is recorded at once but searched through the timer, so several requests
    // within 500 ms cost one search. keywordText outlives a closed page, so the same word entered
    // later takes this way too. The comparison is untrimmed: "a" and "a " are different keywords.
    if (sKeyWord == keywordText) {
        if (isSaveRecord)
            Q_EMIT onAddSearchRecord(keywordText);
        reSearchTimer->start();
        return;
    }
    keywordText = sKeyWord;
    startLocalSearch();
    if (isSaveRecord)
        Q_EMIT onAddSearchRecord(keywordText);
}

void KTavdesktopSearchCtrl::onStartReSearch()
{
    if (!keywordText.trimmed().isEmpty())
        startLocalSearch();
}

void KTavdesktopSearchCtrl::onStartReSearchAndSortByDate()
{
    // Checked before the model is cleared, so the list is not emptied when no service is there to
    // refill it.
    if (keywordText.trimmed().isEmpty() || !proxy->isConnected())
        return;
    model->clearAll();
    setStateBits(KSearchStateManager::LocalReSearching);
    offset = 0;
    // The proxy reorders the hits without a new searchAll; onSortByFileDateFinished then fetches
    // count and rows again from offset 0.
    proxy->sortByFileDate();
}

void KTavdesktopSearchCtrl::onFetchMoreLocalData(int fetchCount)
{
    // One page at a time: a second request while the first is open would move offset on again and
    // mix the answers.
    if (pagePending)
        return;
    pagePending = true;
    requestPage(fetchCount);
}

void KTavdesktopSearchCtrl::onItemIconClick(QModelIndex index)
{
    if (!index.isValid())
        return;
    showInExplorer(QDir::toNativeSeparators(hitPath(index)));
    postTelemetry({{QStringLiteral("action"), QStringLiteral("click_file_position")}});
}

void KTavdesktopSearchCtrl::onItemActived(QModelIndex index)
{
    QObject *source = sender();
    // The sending object says in its "from" property how the item was opened; a direct call
    // without a sender counts as keyboard.
    const QString from = source ? source->property("from").toString() : keyboardSource;
    if (!index.isValid())
        return;
    openLocalFile(hitPath(index));
    postTelemetry({{QStringLiteral("action"), QStringLiteral("%1_file_open").arg(from)},
                   {QStringLiteral("item"), QStringLiteral("tab_%1").arg(fileType)}});
    // Back to the default after use, so a source other than the keyboard has to set the property
    // before each activation.
    if (source)
        source->setProperty("from", keyboardSource);
}

void KTavdesktopSearchCtrl::onSearchWidgetInitFinish()
{
    // From now on the cloud sign-in state is followed.
    KVellUtil::instance();
}

void KTavdesktopSearchCtrl::onChangeFileType(QString type)
{
    // The proxy gets the full text before remove() changes the local copy. "IMAGE FILE" is passed
    // on as it is and kept as "image", which onItemActived reports as "tab_image".
    proxy->setFileType(type);
    fileType = type.remove(QStringLiteral(" FILE")).toLower();
}

void KTavdesktopSearchCtrl::onTryInitTarvoseek(bool force)
{
    if (proxy->isConnected())
        return;
    requestInit(force);
}

// Starts no search; one that is waiting for the service is run by onLocalSearchStatusChanged.
void KTavdesktopSearchCtrl::onSearchInitialized()
{
    KTAV_DEBUG_LOG(u"Local Search Initialized Success");
    initPending = false;
}

void KTavdesktopSearchCtrl::onSearchInitializedError()
{
    KTAV_DEBUG_LOG(u"Local Search Initialized Error");
    initPending = false;
    // A search may already have set its bits and pagePending while the service was starting. No
    // page will come to end it, so that is done here.
    offset = 0;
    model->clearAll();
    finishLocalSearch();
    pagePending = false;
}

void KTavdesktopSearchCtrl::onSearchDataChanged()
{
    KTAV_DEBUG_LOG(u"Local Search Data Change");
    if (!desktopFilter) {
        proxy->getSearchFileCount();
        return;
    }
    if (keywordText.trimmed().isEmpty() || !proxy->isConnected())
        return;
    model->clearAll();
    offset = 0;
    // The path filter is one more round trip: the count is asked for in onSetFilterByPathFinished,
    // not here.
    proxy->setFilterPath(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation));
}

// The result flag is ignored: the rows were cleared before sorting, so the count has to be fetched
// again even if sorting failed.
void KTavdesktopSearchCtrl::onSortByFileDateFinished(bool)
{
    KTAV_DEBUG_LOG(u"Local Sort By Date Finished");
    proxy->getSearchFileCount();
}

void KTavdesktopSearchCtrl::onSetFilterByPathFinished(bool)
{
    KTAV_DEBUG_LOG(u"Set FilterByPath Finished");
    proxy->getSearchFileCount();
}

void KTavdesktopSearchCtrl::onGetSearchFileCountFinished(int count)
{
    KTAV_DEBUG_LOG(u"count: %d", count);
    Q_EMIT setFileNumber(count);
    if (count > 0) {
        model->setTotalCount(std::min(count, maxLocalHits));
        requestPage(model->nextFetchCount());
        return;
    }
    // No page request follows a count of zero, so the search has to be ended here.
    pagePending = false;
    model->setTotalCount(0);
    model->setLoadedCount(0);
    finishLocalSearch();
}

void KTavdesktopSearchCtrl::onGetSearchFileResultFinished(QVector<KSearchResult> result)
{
    KTAV_DEBUG_LOG(u"Local search result count: %d", result.size());
    pagePending = false;
    const QString cloudFolder = cloudCacheFolder();
    const QString cloudTag = QStringLiteral("云端备份");
    const QString roamingFolder = QStringLiteral("漫游文档");

    QList<QStandardItem *> items;
    for (const KSearchResult &hit : qAsConst(result)) {
        if (hit.folderPath.isEmpty() || hit.fileName.isEmpty())
            continue;
        // Skips hits whose file is gone from the disk by the time the page arrives, so a page can
        // yield fewer rows than were asked for.
        if (!QFile::exists(QDir(hit.folderPath).absoluteFilePath(hit.fileName)))
            continue;
        auto *item = new QStandardItem;
        item->setData(hit.fileName, KTavDesktopSearchListModel::FileNameRole);
        item->setData(hit.folderPath, KTavDesktopSearchListModel::FolderRole);
        item->setData(orx::i18n::getDateTimeString(fileTimeToDateTime(hit.lastWriteTime), 0),
                      KTavDesktopSearchListModel::DateRole);
        item->setData(searchResultSizeText(hit.size), KTavDesktopSearchListModel::SizeRole);
        item->setData(false, KTavDesktopSearchListModel::CloudRowRole);
        item->setData(fileIconFor(hit.folderPath, hit.fileName), KTavDesktopSearchListModel::FileIconRole);
        // Both parts have to occur in the folder path; a hit elsewhere in the cache folder gets no
        // tag.
        if (hit.folderPath.contains(cloudFolder) && hit.folderPath.contains(roamingFolder))
            item->setData(cloudTag, KTavDesktopSearchListModel::TagRole);
        items << item;
    }
    model->appendRows(items);
    // Counts the hits asked for, not the rows added. If 3 of the first 50 files are gone, the
    // model has 47 rows but a loaded count of 50, so skipped hits are not requested again.
    model->setLoadedCount(offset);

    const int next = model->nextFetchCount();
    if (items.isEmpty() && next > 0) {
        // Every hit of this page has gone; the view would not ask again for an empty list.
        pagePending = true;
        // Each round moves offset and the loaded count on, and the chain stops at the first page
        // with a usable hit or when nextFetchCount() has nothing left. The search bits stay set
        // meanwhile.
        requestPage(next);
        return;
    }
    finishLocalSearch();
}

// Passes the keyword to the search field, whose slot shows it and comes back through onStartSearch
// with recording on.
void KTavdesktopSearchCtrl::onSetRecordToSearch(QString text)
{
    Q_EMIT setRecordToSearch(text);
}

void KTavdesktopSearchCtrl::onClearSearchRecord()
{
    KSearchStateManager::instance()->setState(0);
}

void KTavdesktopSearchCtrl::onSearchStateChanged(int state)
{
    // Idle means the page left its search (Esc, a cleared field): a re-search still pending would
    // bring back the results of a keyword that is no longer in the field.
    if (state == 0)
        reSearchTimer->stop();
}

void KTavdesktopSearchCtrl::onLocalSearchStatusChanged(bool isConnected)
{
    if (isConnected) {
        // Also repeats a search that lost its service halfway, as long as its SearchActive bit is
        // still set.
        if (KSearchStateManager::instance()->state() & KSearchStateManager::SearchActive)
            startLocalSearch();
        return;
    }
    // The answers still due from the lost service will not come, so the paging state is reset and
    // the search ended as after a failed start.
    offset = 0;
    model->clearAll();
    initPending = false;
    pagePending = false;
    finishLocalSearch();
}
