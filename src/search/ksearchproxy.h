#pragma once

#include "ktarvoseekhelper.h"

#include <QObject>
#include <QString>
#include <QVector>

// Stands between the search controller and the local search client: obtains the client through
// the application object, initialises it, runs the last search again whenever it is initialised,
// forwards the controller's requests and re-emits the client's answers.
class KSearchProxy : public QObject
{
    Q_OBJECT
public:
    explicit KSearchProxy(QObject *parent = nullptr);

    void init(bool force);
    void searchAll(const QString &text);
    void getSearchFileCount();
    void getSearchFileResult(int index, int range);
    void sortByFileDate();
    void setFilterPath(const QString &folder);
    bool isConnected() const;
    KTarvoseekHelper *client() const;
    // The file type that the page shows: given to the client now, and again at every initialisation.
    void setFileType(const QString &type);

Q_SIGNALS:
    void searchDataChanged();
    void searchInitialized();
    void searchInitializedError();
    void searchStatusChanged(bool isConnected);
    void getSearchFileCountFinished(int count);
    void getSearchFileResultFinished(QVector<KSearchResult> result);
    void sortByFileDateFinished(bool result);
    void setFilterByPathFinished(bool result);

protected Q_SLOTS:
    void onSearchDataChanged();
    void onSearchInitialized();
    void onSearchInitializedError();
    void onSearchConnect();
    void onSearchDisconnect();
    void onGetSearchFileCount(int count);
    void onGetSearchFileResult(const QVector<KSearchResult> &result);
    void onSortByFileDateFinished(bool result);
    void onSetFilterByPathFinished(bool result);

private:
    // The client answers in request order over one link. Answers still owed when a request
    // replaces the result set belong to the set that is gone and are dropped as they arrive.
    struct OwedAnswers
    {
        int owed = 0;
        int stale = 0; // the oldest of the owed
    };

    void ensureClient(bool force);
    void expectAnswer(OwedAnswers &answers);
    static bool takeAnswer(OwedAnswers &answers);
    void startResultSet();
    void forgetOwedAnswers();

    QString lastSearchText;
    QString fileType = QStringLiteral("ALL FILE");
    KTarvoseekHelper *searchClient = nullptr; // child, kept for the process
    OwedAnswers countAnswers;
    OwedAnswers pageAnswers;
};
