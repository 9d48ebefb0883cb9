#pragma once

#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <string>
#include <vector>

Q_DECLARE_METATYPE(std::string)

// A file the cloud service has just created for the user.
struct NotifyFileCreationArg
{
    QString fileId;
    QString filePath;
};
Q_DECLARE_METATYPE(NotifyFileCreationArg)

// The signed-in user as the cloud service reports it.
struct KVellIpcLoginCache
{
    QString userId;
    QString userName;
};

// The reply of "getGroupInfoList": the user's groups; byte strings are UTF-8.
struct KVellGroupInfo
{
    std::string id;
    std::string type;
    std::string folder;
};
struct GetGroupInfoListResult
{
    std::int32_t status = 0;
    std::vector<KVellGroupInfo> groups;
};
Q_DECLARE_METATYPE(GetGroupInfoListResult)

// Announces what changes in the user's cloud documents.
class KVellEventObject : public QObject
{
    Q_OBJECT
signals:
    void signal_notifyRecentFileListChanged();
    void signal_notifyFileCreation(const NotifyFileCreationArg &arg);
};

// A module's client of the suite's cloud service: the connection, the sign-in state and
// asynchronous calls whose replies arrive at a named member of a receiver.
class KCloudSvrProxy : public QObject
{
    Q_OBJECT
public:
    explicit KCloudSvrProxy(QObject *parent = nullptr);
    ~KCloudSvrProxy() override;

    // A notice of the service that the base does not handle itself.
    virtual void onServiceNotify(const QString &name, const QVariant &value, int code, const QString &requestId) = 0;

    // The service's event object; lives as long as the process.
    static KVellEventObject *vellEventObject();
    // Asks the service whether a user is signed in.
    bool checkVellLogined();
    // The sign-in state last reported.
    bool isLogined() const;
    // False, and the record untouched, when no one is signed in.
    bool getUserLoginInfo(KVellIpcLoginCache &cache) const;
    // Sends the method with one argument (its type name and value); returns the request id at
    // once. The reply calls receiver->replyMember(bool ok, QString requestId, result) on the
    // receiver's thread; a receiver gone by then gets nothing.
    QString asynCallEx(const QString &method, const QString &argTypeName, const QVariant &argument, QObject *receiver,
                       const char *replyMember);

signals:
    // The connection to the service is ready.
    void vellInited();
    void loginStatusChanged();
    void userInfoChanged();
};
