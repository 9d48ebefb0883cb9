#include "search/ksearchproxy.h"
#include "core/kdebuglog.h"
#include "core/ktavdesktopapplication.h"

#include <QCoreApplication>

KSearchProxy::KSearchProxy(QObject *parent)
    : QObject(parent)
{
}

void KSearchProxy::init(bool force)
{
    ensureClient(force);
}

void KSearchProxy::ensureClient(bool force)
{
    if (searchClient && searchClient->isConnected()) {
        onSearchInitialized();
        return;
    }
    if (!searchClient) {
        auto *application = qobject_cast<KTavDesktopApplication *>(QCoreApplication::instance());
        searchClient = application ? application->tarvoseekHelper(this, force) : nullptr;
        if (!searchClient) {
            Q_EMIT searchInitializedError();
            return;
        }
        connect(searchClient, SIGNAL(initialized()), this, SLOT(onSearchInitialized()), Qt::UniqueConnection);
        connect(searchClient, SIGNAL(initializedError()), this, SLOT(onSearchInitializedError()), Qt::UniqueConnection);
        connect(searchClient, SIGNAL(connected()), this, SLOT(onSearchConnect()));
        connect(searchClient, SIGNAL(disconnected()), this, SLOT(onSearchDisconnect()));
    }
    searchClient->init(force);
}

void KSearchProxy::searchAll(const QString &text)
{
    KTAV_DEBUG_LOG(u"searchText: %s", text);
    if (text.isEmpty())
        return;
    lastSearchText = text;
    if (!searchClient || !searchClient->isConnected())
        ensureClient(false);
    // Searched at once; a client that is only starting gets the same text again when initialised.
    if (searchClient)
        searchClient->search(lastSearchText);
}

void KSearchProxy::getSearchFileCount()
{
    KTAV_DEBUG_LOG(u"");
    if (searchClient)
        searchClient->getSearchFileCount();
}

void KSearchProxy::getSearchFileResult(int index, int range)
{
    KTAV_DEBUG_LOG(u"index: %d, range: %d", index, range);
    if (searchClient)
        searchClient->getSearchFileResult(index, range);
}

void KSearchProxy::sortByFileDate()
{
    if (searchClient)
        searchClient->sortByFileDate();
}

void KSearchProxy::setFilterPath(const QString &folder)
{
    KTAV_DEBUG_LOG(u"KSearchProxy::setFilterPath");
    if (searchClient)
        searchClient->setFilterPath(folder);
}

bool KSearchProxy::isConnected() const
{
    return searchClient && searchClient->isConnected();
}

KTarvoseekHelper *KSearchProxy::client() const
{
    return searchClient;
}

void KSearchProxy::onSearchDataChanged()
{
    Q_EMIT searchDataChanged();
}

void KSearchProxy::onSearchInitialized()
{
    if (!searchClient)
        return;
    connect(searchClient, SIGNAL(searchDataChanged()), this, SLOT(onSearchDataChanged()), Qt::UniqueConnection);
    connect(searchClient, SIGNAL(sigFilesCount(int)), this, SLOT(onGetSearchFileCount(int)), Qt::UniqueConnection);
    connect(searchClient, SIGNAL(sigFileResults(QVector<KSearchResult>)), this,
            SLOT(onGetSearchFileResult(QVector<KSearchResult>)), Qt::UniqueConnection);
    connect(searchClient, SIGNAL(sigSortByFileDateFinished(bool)), this, SLOT(onSortByFileDateFinished(bool)),
            Qt::UniqueConnection);
    connect(searchClient, SIGNAL(sigSetFilterByPathFinished(bool)), this, SLOT(onSetFilterByPathFinished(bool)),
            Qt::UniqueConnection);
    searchClient->setFileType(QStringLiteral("ALL FILE"), 0);
    if (!lastSearchText.isEmpty())
        searchClient->search(lastSearchText);
    Q_EMIT searchInitialized();
}

void KSearchProxy::onSearchInitializedError()
{
    Q_EMIT searchInitializedError();
}

void KSearchProxy::onSearchConnect()
{
    Q_EMIT searchStatusChanged(true);
}

void KSearchProxy::onSearchDisconnect()
{
    Q_EMIT searchStatusChanged(false);
}

void KSearchProxy::onGetSearchFileCount(int count)
{
    KTAV_DEBUG_LOG(u"count: %d", count);
    Q_EMIT getSearchFileCountFinished(count);
}

void KSearchProxy::onGetSearchFileResult(const QVector<KSearchResult> &result)
{
    KTAV_DEBUG_LOG(u"count: %d", result.size());
    Q_EMIT getSearchFileResultFinished(result);
}

void KSearchProxy::onSortByFileDateFinished(bool result)
{
    Q_EMIT sortByFileDateFinished(result);
}

void KSearchProxy::onSetFilterByPathFinished(bool result)
{
    Q_EMIT setFilterByPathFinished(result);
}
