#pragma once

#include <QList>
#include <QString>
#include <QVariant>

// The cloud service as tests drive it. Without these calls the service reports its connection
// ready once per proxy and keeps the user signed out.
namespace corvane::cloudseam {

struct Call
{
    QString requestId;
    QString method;
    QString argTypeName;
    QVariant argument;
};

// Signs the user in (non-empty id) or out; every proxy emits loginStatusChanged.
void setLogin(const QString &userId, const QString &userName = QString());
// Every proxy emits userInfoChanged.
void changeUserInfo();
// Every proxy reports its connection ready again.
void reportInited();
// The calls sent so far, oldest first, and forgetting them.
QList<Call> calls();
void clearCalls();
// Delivers the reply to the request; false when the request is unknown or was answered.
bool reply(const QString &requestId, bool ok, const QVariant &result);

} // namespace corvane::cloudseam
