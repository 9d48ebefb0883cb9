#pragma once

#include "corvane/kcloudsvrproxy.h"

#include <QObject>
#include <QString>

// Follows the cloud sign-in state for the search window: announces each change and, while a user
// is signed in, keeps the id and folder of that user's "special" group.
class KVellUtil : public QObject
{
    Q_OBJECT
public:
    // The process-wide helper; the first call builds it and starts following the sign-in state.
    static KVellUtil *instance();

    QString currentUserId() const;
    QString groupId() const { return specialGroupId; }
    QString groupFolder() const { return specialGroupFolder; }

signals:
    void userLoginStatusChange(bool signedIn);

public slots:
    void onLoginStatusChanged();
    void onGetGroupInfoListFinished(bool ok, const QString &requestId, const GetGroupInfoListResult &result);

private:
    KVellUtil() = default;

    QString specialGroupId;
    QString specialGroupFolder;
    QString groupListRequestId;
};
