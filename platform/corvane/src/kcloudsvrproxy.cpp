/*
 * Keeps the login, the live proxies and the recorded calls in one process-wide record that all
 * proxies share. asynCallEx only records a call and returns its id; the answer comes when reply()
 * is given that id and invokes the receiver's member. setLogin, changeUserInfo and reportInited
 * make the registered proxies emit the matching signal.
 */
#include "corvane/kcloudsvrproxy.h"
#include "corvane/kcloudserviceseam.h"

#include <QPointer>
#include <QTimer>
#include <QUuid>

namespace {

struct PendingCall
{
    corvane::cloudseam::Call call;
    // Turns null when the receiver is destroyed, so a late reply meets no dangling pointer.
    QPointer<QObject> receiver;
    QByteArray member;
    // An answered call stays in the list, so calls() still reports it until clearCalls(); a second
    // reply to its id returns false.
    bool answered = false;
};

struct Service
{
    QList<KCloudSvrProxy *> proxies;
    QString userId;
    QString userName;
    QList<PendingCall> calls;
};

Service &service()
{
    static Service value;
    return value;
}

void registerTypes()
{
    qRegisterMetaType<std::string>("std::string");
    qRegisterMetaType<NotifyFileCreationArg>("NotifyFileCreationArg");
    qRegisterMetaType<GetGroupInfoListResult>("GetGroupInfoListResult");
}

} // namespace

KCloudSvrProxy::KCloudSvrProxy(QObject *parent)
    : QObject(parent)
{
    registerTypes();
    service().proxies << this;
    // The local service answers at once; the report comes from the event loop, once the
    // subclass has connected.
    QTimer::singleShot(0, this, &KCloudSvrProxy::vellInited);
}

KCloudSvrProxy::~KCloudSvrProxy()
{
    service().proxies.removeAll(this);
}

KVellEventObject *KCloudSvrProxy::vellEventObject()
{
    static KVellEventObject object;
    return &object;
}

bool KCloudSvrProxy::checkVellLogined()
{
    return isLogined();
}

bool KCloudSvrProxy::isLogined() const
{
    return !service().userId.isEmpty();
}

bool KCloudSvrProxy::getUserLoginInfo(KVellIpcLoginCache &cache) const
{
    if (!isLogined())
        return false;
    cache.userId = service().userId;
    cache.userName = service().userName;
    return true;
}

QString KCloudSvrProxy::asynCallEx(const QString &method, const QString &argTypeName, const QVariant &argument,
                                   QObject *receiver, const char *replyMember)
{
    PendingCall pending;
    pending.call = {QUuid::createUuid().toString(QUuid::WithoutBraces), method, argTypeName, argument};
    pending.receiver = receiver;
    pending.member = replyMember;
    service().calls << pending;
    return pending.call.requestId;
}

namespace corvane::cloudseam {

void setLogin(const QString &userId, const QString &userName)
{
    service().userId = userId;
    service().userName = userName;
    // Walks a copy, since a slot that creates a proxy changes the shared list.
    const auto proxies = service().proxies;
    for (KCloudSvrProxy *proxy : proxies)
        emit proxy->loginStatusChanged();
}

void changeUserInfo()
{
    const auto proxies = service().proxies;
    for (KCloudSvrProxy *proxy : proxies)
        emit proxy->userInfoChanged();
}

void reportInited()
{
    const auto proxies = service().proxies;
    for (KCloudSvrProxy *proxy : proxies)
        emit proxy->vellInited();
}

QList<Call> calls()
{
    QList<Call> result;
    for (const PendingCall &pending : qAsConst(service().calls))
        result << pending.call;
    return result;
}

void clearCalls()
{
    service().calls.clear();
}

bool reply(const QString &requestId, bool ok, const QVariant &result)
{
    for (PendingCall &pending : service().calls) {
        if (pending.call.requestId != requestId || pending.answered)
            continue;
        pending.answered = true;
        // With the receiver gone the call still counts as answered: true is returned and nothing
        // is invoked.
        if (!pending.receiver)
            return true;
        // The member is a bare method name that must take (bool, QString, the type held in
        // result). If none matches, this returns false although the call is already marked
        // answered. For a receiver in another thread the call is queued, which needs the result's
        // type registered.
        return QMetaObject::invokeMethod(pending.receiver, pending.member.constData(), Qt::AutoConnection,
                                         Q_ARG(bool, ok), Q_ARG(QString, requestId),
                                         QGenericArgument(result.typeName(), result.constData()));
    }
    return false;
}

} // namespace corvane::cloudseam
