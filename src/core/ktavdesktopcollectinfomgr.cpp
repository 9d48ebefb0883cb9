/*
 * Keeps the start source and module version last set and adds both to each event it posts.
 */
#include "core/ktavdesktopcollectinfomgr.h"

#include "corvane/kdcinfoc.h"

KTavDesktopCollectInfoMgr::KTavDesktopCollectInfoMgr(QObject *parent)
    : QObject(parent)
{
}

void KTavDesktopCollectInfoMgr::setFrom(const QString &value)
{
    fromValue = value;
}

void KTavDesktopCollectInfoMgr::setVersion(const QString &value)
{
    versionValue = value;
}

void KTavDesktopCollectInfoMgr::postEvent(QHash<QString, QString> &params, const QString &eventName)
{
    KDcInfoC *client = KDcInfoC::instance();
    if (!client)
        return;
    // Written into the caller's own hash, replacing its values under these keys; without a client
    // it stays untouched.
    params.insert(QStringLiteral("from"), fromValue);
    params.insert(QStringLiteral("version"), versionValue);
    client->postGeneralEvent(eventName, params, 0, 0, KDcProbability(1), true);
}
