#include "search/ksearchrecordhelper.h"

#include "utility/ktavdesktopsettings.h"

#include <QCoreApplication>
#include <QMap>
#include <QVariant>

namespace {

const char helperProperty[] = "__KTavDesktopSearchHelper__";
const QString recordGroup = QStringLiteral("searchRecord");

} // namespace

KSearchRecordHelper::KSearchRecordHelper(QObject *parent)
    : QObject(parent)
{
}

KSearchRecordHelper *KSearchRecordHelper::instance()
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return nullptr;
    if (auto *existing = qobject_cast<KSearchRecordHelper *>(app->property(helperProperty).value<QObject *>()))
        return existing;
    auto *helper = new KSearchRecordHelper(app);
    app->setProperty(helperProperty, QVariant::fromValue<QObject *>(helper));
    connect(app, &QCoreApplication::aboutToQuit, helper, &KSearchRecordHelper::onAppAboutToQuit);
    return helper;
}

QStringList KSearchRecordHelper::records()
{
    loadRecords();
    return recordList;
}

void KSearchRecordHelper::addRecord(const QString &text)
{
    // The stored list is read before the first change, so that a save never drops it unread.
    loadRecords();
    recordList.removeOne(text);
    recordList.prepend(text);
}

void KSearchRecordHelper::clearRecords()
{
    loadRecords();
    recordList.clear();
}

void KSearchRecordHelper::loadRecords()
{
    if (loaded)
        return;
    loaded = true;
    recordList.clear();

    KTavDesktopSettings settings;
    settings.beginGroup(recordGroup);
    // Keys are list positions: "10" comes after "9", and only positions 1 to 15 count.
    QMap<int, QString> byPosition;
    const QStringList keys = settings.childKeys();
    for (const QString &key : keys) {
        bool numeric = false;
        const int position = key.toInt(&numeric);
        if (numeric && position >= 1 && position <= recordLimit())
            byPosition.insert(position, settings.value(key).toString());
    }
    settings.endGroup();

    for (const QString &text : qAsConst(byPosition)) {
        if (!recordList.contains(text))
            recordList.append(text);
    }
}

void KSearchRecordHelper::onAppAboutToQuit()
{
    loadRecords();
    KTavDesktopSettings settings;
    settings.beginGroup(recordGroup);
    settings.remove(QString());
    for (int i = 1; i <= recordLimit() && i <= recordList.size(); ++i)
        settings.setValue(QString::number(i), recordList.at(i - 1));
    settings.endGroup();
}
