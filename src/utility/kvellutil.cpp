/*
 * Finds the signed-in user's "special" group through an asynchronous cloud call. A login change
 * clears the stored group, announces the state and, when signed in, requests the group list; the
 * reply arrives in onGetGroupInfoListFinished(). Until then groupId() and groupFolder() are empty.
 */
#include "utility/kvellutil.h"

#include "utility/kconvertutil.h"

#include "corvane/kcoreapplication.h"

namespace {

KCloudSvrProxy *cloudClient()
{
    auto *app = qobject_cast<KCoreApplication *>(QCoreApplication::instance());
    return app ? app->cloudServiceProxy() : nullptr;
}

} // namespace

KVellUtil *KVellUtil::instance()
{
    static KVellUtil *util = [] {
        auto *created = new KVellUtil;
        // Only changes from now on are followed: for a user already signed in, the group is not
        // requested until the signal comes or the slot is called.
        if (KCloudSvrProxy *cloud = cloudClient())
            connect(cloud, &KCloudSvrProxy::loginStatusChanged, created, &KVellUtil::onLoginStatusChanged);
        return created;
    }();
    return util;
}

QString KVellUtil::currentUserId() const
{
    KVellIpcLoginCache cache;
    if (KCloudSvrProxy *cloud = cloudClient())
        cloud->getUserLoginInfo(cache);
    return cache.userId;
}

void KVellUtil::onLoginStatusChanged()
{
    // Cleared before the signal goes out, so that a slot reading groupId() cannot get the previous
    // user's group.
    specialGroupId.clear();
    specialGroupFolder.clear();
    KCloudSvrProxy *cloud = cloudClient();
    const bool signedIn = cloud && cloud->isLogined();
    emit userLoginStatusChange(signedIn);
    if (!signedIn) {
        // A reply still on its way belongs to the user who left.
        groupListRequestId.clear();
        return;
    }
    const std::string userId = toUtf8StdString(currentUserId());
    // The reply slot is named in a string, so renaming it means changing this line too.
    groupListRequestId = cloud->asynCallEx(QStringLiteral("getGroupInfoList"), QStringLiteral("std::string"),
                                           QVariant::fromValue(userId), this, "onGetGroupInfoListFinished");
}

void KVellUtil::onGetGroupInfoListFinished(bool ok, const QString &requestId, const GetGroupInfoListResult &result)
{
    // Only the latest request counts: after two quick sign-ins the first reply no longer matches.
    // The empty test keeps a reply without an id from matching when nothing is awaited.
    if (groupListRequestId.isEmpty() || requestId != groupListRequestId)
        return;
    specialGroupId.clear();
    specialGroupFolder.clear();
    if (!ok || result.status != 0)
        return;
    for (const KVellGroupInfo &group : result.groups) {
        if (utf8ToQString(group.type) == QLatin1String("special")) {
            specialGroupId = utf8ToQString(group.id);
            specialGroupFolder = utf8ToQString(group.folder);
            break;
        }
    }
}
