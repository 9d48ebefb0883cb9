#pragma once

#include "ktarvoseekhelper.h"

#include <QIcon>
#include <QModelIndex>
#include <QObject>
#include <QString>
#include <QVector>

class KSearchProxy;
class KTavDesktopSearchListModel;
class QTimer;

// Runs the local desktop search for the whole process: the page's widgets ask it to search, to
// search again, for further pages and to open a row; it drives the local-search proxy, fills the
// result model page by page and announces its progress through the search state.
class KTavdesktopSearchCtrl : public QObject
{
    Q_OBJECT
public:
    static KTavdesktopSearchCtrl *instance();
    ~KTavdesktopSearchCtrl() override;

    QString keyword() const;
    KTavDesktopSearchListModel *localModel() const;
    int localRowCount() const;
    bool isLocalInitPending() const;
    bool isLocalServiceConnected() const;
    KSearchProxy *searchProxy() const;
    void setDesktopFilter(bool on);

    void startLocalSearch();
    QIcon fileIconFor(const QString &folder, const QString &fileName) const;

Q_SIGNALS:
    void setRecordToSearch(QString text);
    void onAddSearchRecord(QString text);
    void setFileNumber(int count);

public Q_SLOTS:
    void onStartSearch(QString sKeyWord, bool isSaveRecord);
    void onStartReSearch();
    void onStartReSearchAndSortByDate();
    void onFetchMoreLocalData(int fetchCount);
    void onItemIconClick(QModelIndex index);
    void onItemActived(QModelIndex index);
    void onSearchWidgetInitFinish();
    void onChangeFileType(QString fileType);
    void onTryInitTarvoseek(bool force = false);
    void onSearchInitialized();
    void onSearchInitializedError();
    void onSearchDataChanged();
    void onSortByFileDateFinished(bool result);
    void onSetFilterByPathFinished(bool result);
    void onGetSearchFileCountFinished(int count);
    void onGetSearchFileResultFinished(QVector<KSearchResult> result);
    void onSetRecordToSearch(QString text);
    void onClearSearchRecord();
    void onLocalSearchStatusChanged(bool isConnected);

private Q_SLOTS:
    void onSearchStateChanged(int state);

private:
    KTavdesktopSearchCtrl();

    void requestInit(bool force);
    void requestPage(int count);
    void finishLocalSearch();
    void setStateBits(int orMask);

    QString keywordText;
    bool initPending = false;
    bool pagePending = false;
    int offset = 0;
    KSearchProxy *proxy;
    KTavDesktopSearchListModel *model;
    QTimer *reSearchTimer;
    QString fileType = QStringLiteral("all");
    bool desktopFilter = false;
};

// The size of a hit as the result rows show it: "%1 B" up to 1024 bytes, else KB, MB or GB with
// two decimals.
QString searchResultSizeText(qint64 size);
