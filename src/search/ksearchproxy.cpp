/*
 * Relays searches, counts and result pages between its callers and one search client, which is
 * fetched on first need and then reused. Before each count or page request it notes that an answer
 * is owed; a new search, sort or folder filter marks the answers still owed as stale, and the
 * answer slots drop those instead of emitting them. The last search text and the file type are
 * remembered, so that onSearchInitialized can send both to a client that has just come up.
 */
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
    // A connected client will not report initialisation again for this call, so the slot is run
    // directly; it sends the file type and the last search again and tells the listeners.
    if (searchClient && searchClient->isConnected()) {
        onSearchInitialized();
        return;
    }
    if (!searchClient) {
        auto *application = qobject_cast<KTavDesktopApplication *>(QCoreApplication::instance());
        searchClient = application ? application->tarvoseekHelper(this, force) : nullptr;
        // The pointer stays null here, so the next call tries to obtain the client again.
        if (!searchClient) {
            Q_EMIT searchInitializedError();
            return;
        }
        connect(searchClient, SIGNAL(initialized()), this, SLOT(onSearchInitialized()), Qt::UniqueConnection);
        connect(searchClient, SIGNAL(initializedError()), this, SLOT(onSearchInitializedError()), Qt::UniqueConnection);
        // These two connections are not unique ones; they are made once because this block runs
        // only while there is no client yet.
        connect(searchClient, SIGNAL(connected()), this, SLOT(onSearchConnect()));
        connect(searchClient, SIGNAL(disconnected()), this, SLOT(onSearchDisconnect()));
    }
    // A client that is not connected answers nothing it was asked before.
    forgetOwedAnswers();
    searchClient->init(force);
}

void KSearchProxy::expectAnswer(OwedAnswers &answers)
{
    // A client that is not connected drops the request unanswered.
    if (searchClient->isConnected())
        ++answers.owed;
}

// Called once for each arriving answer, and returns whether to pass it on. Example: two pages are
// owed when a sort starts, so stale is 2; one more request makes owed 3. The first two answers are
// dropped, leaving owed 1 and stale 0, and the third is passed on.
bool KSearchProxy::takeAnswer(OwedAnswers &answers)
{
    // An answer nobody is owed is passed on as it is.
    if (answers.owed == 0)
        return true;
    --answers.owed;
    if (answers.stale == 0)
        return true;
    --answers.stale;
    return false;
}

void KSearchProxy::startResultSet()
{
    // Assigned, not added: owed still includes answers that an earlier call marked stale. This
    // also keeps stale from exceeding owed.
    countAnswers.stale = countAnswers.owed;
    pageAnswers.stale = pageAnswers.owed;
}

void KSearchProxy::forgetOwedAnswers()
{
    countAnswers = {};
    pageAnswers = {};
}

void KSearchProxy::searchAll(const QString &text)
{
    KTAV_DEBUG_LOG(u"searchText: %s", text);
    if (text.isEmpty())
        return;
    // Stored before the client is looked for, so that the text is searched on a later
    // initialisation even if no client can be had now.
    lastSearchText = text;
    if (!searchClient || !searchClient->isConnected())
        ensureClient(false);
    // Searched at once; a client that is only starting gets the same text again when initialised.
    if (searchClient) {
        // Must come before the request, or answers to questions about the new set could be marked
        // stale too.
        startResultSet();
        searchClient->search(lastSearchText);
    }
}

void KSearchProxy::getSearchFileCount()
{
    KTAV_DEBUG_LOG(u"");
    if (searchClient) {
        // Counted before asking, so that an answer arriving during the call already finds itself
        // owed.
        expectAnswer(countAnswers);
        searchClient->getSearchFileCount();
    }
}

void KSearchProxy::getSearchFileResult(int index, int range)
{
    KTAV_DEBUG_LOG(u"index: %d, range: %d", index, range);
    if (searchClient) {
        expectAnswer(pageAnswers);
        searchClient->getSearchFileResult(index, range);
    }
}

void KSearchProxy::sortByFileDate()
{
    if (searchClient) {
        startResultSet();
        searchClient->sortByFileDate();
    }
}

void KSearchProxy::setFilterPath(const QString &folder)
{
    KTAV_DEBUG_LOG(u"KSearchProxy::setFilterPath");
    if (searchClient) {
        startResultSet();
        searchClient->setFilterPath(folder);
    }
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
    // This slot runs at every initialisation, hence the unique connections: a doubled one would
    // deliver each answer twice and take two off the owed count.
    connect(searchClient, SIGNAL(searchDataChanged()), this, SLOT(onSearchDataChanged()), Qt::UniqueConnection);
    connect(searchClient, SIGNAL(sigFilesCount(int)), this, SLOT(onGetSearchFileCount(int)), Qt::UniqueConnection);
    connect(searchClient, SIGNAL(sigFileResults(QVector<KSearchResult>)), this,
            SLOT(onGetSearchFileResult(QVector<KSearchResult>)), Qt::UniqueConnection);
    connect(searchClient, SIGNAL(sigSortByFileDateFinished(bool)), this, SLOT(onSortByFileDateFinished(bool)),
            Qt::UniqueConnection);
    connect(searchClient, SIGNAL(sigSetFilterByPathFinished(bool)), this, SLOT(onSetFilterByPathFinished(bool)),
            Qt::UniqueConnection);
    // A client started again (the service restarted) forgets its filter; the page still shows it.
    searchClient->setFileType(fileType, 0);
    if (!lastSearchText.isEmpty()) {
        startResultSet();
        searchClient->search(lastSearchText);
    }
    Q_EMIT searchInitialized();
}

void KSearchProxy::setFileType(const QString &type)
{
    // Kept even without a client; onSearchInitialized hands it over later, ahead of the repeated
    // search.
    fileType = type;
    if (searchClient)
        searchClient->setFileType(type, 0);
}

void KSearchProxy::onSearchInitializedError()
{
    Q_EMIT searchInitializedError();
}

void KSearchProxy::onSearchConnect()
{
    // A new link: nothing was asked on it yet, and what the old one owed never comes.
    forgetOwedAnswers();
    Q_EMIT searchStatusChanged(true);
}

void KSearchProxy::onSearchDisconnect()
{
    // Cleared before the signal, so that listeners reacting to it find no old debts.
    forgetOwedAnswers();
    Q_EMIT searchStatusChanged(false);
}

void KSearchProxy::onGetSearchFileCount(int count)
{
    KTAV_DEBUG_LOG(u"count: %d", count);
    if (!takeAnswer(countAnswers)) {
        KTAV_DEBUG_LOG(u"dropped: counts an earlier result set");
        return;
    }
    Q_EMIT getSearchFileCountFinished(count);
}

void KSearchProxy::onGetSearchFileResult(const QVector<KSearchResult> &result)
{
    KTAV_DEBUG_LOG(u"count: %d", result.size());
    if (!takeAnswer(pageAnswers)) {
        KTAV_DEBUG_LOG(u"dropped: a page of an earlier result set");
        return;
    }
    Q_EMIT getSearchFileResultFinished(result);
}

// Sort and filter confirmations are not counted as owed answers, so they are forwarded as they
// come.
void KSearchProxy::onSortByFileDateFinished(bool result)
{
    Q_EMIT sortByFileDateFinished(result);
}

void KSearchProxy::onSetFilterByPathFinished(bool result)
{
    Q_EMIT setFilterByPathFinished(result);
}
