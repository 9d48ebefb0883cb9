#pragma once

#include <QMetaType>
#include <QObject>
#include <QString>
#include <QVector>

// One hit of the local file search.
struct KSearchResult
{
    QString fileName;
    QString folderPath;
    qint64 size = 0;
    // Windows file time: 100 ns units since 1601-01-01 UTC.
    qint64 lastWriteTime = 0;
};
Q_DECLARE_METATYPE(KSearchResult)

// The client object of the local file search service. Every answer arrives later as a signal on
// the thread the object lives in; no operation waits for the service.
class KTarvoseekHelper : public QObject
{
    Q_OBJECT
public:
    explicit KTarvoseekHelper(QObject *parent = nullptr);
    ~KTarvoseekHelper() override;

    // Connects to the service, starting it first when force is set; answered by initialized() or
    // initializedError().
    virtual void init(bool force) = 0;
    virtual bool isConnected() const = 0;
    // Makes the hits of the text the current result set; answered by searchDataChanged().
    virtual void search(const QString &text) = 0;
    virtual void getSearchFileCount() = 0;
    virtual void getSearchFileResult(int index, int range) = 0;
    virtual void sortByFileDate() = 0;
    virtual void setFilterPath(const QString &folder) = 0;
    // "ALL FILE", "DOCUMENT FILE", "PICTURE FILE" or "DESKTOP"; applies to the searches that follow.
    virtual void setFileType(const QString &type, int reserved) = 0;

Q_SIGNALS:
    void initialized();
    void initializedError();
    void connected();
    void disconnected();
    void searchDataChanged();
    void sigFilesCount(int count);
    void sigFileResults(const QVector<KSearchResult> &results);
    void sigSortByFileDateFinished(bool result);
    void sigSetFilterByPathFinished(bool result);
};

// The client library's factory export "CreateKTarvoseekHelper": the parent object and a 32-bit
// truth value (non-zero when the user asked to start the service).
using CreateKTarvoseekHelperFunction = KTarvoseekHelper *(*)(QObject *parent, int force);
