#include "search/ksearchrecordhelper.h"

#include "utility/ktavdesktopsettings.h"

#include <QCoreApplication>
#include <QMap>
#include <QTimer>
#include <QVariant>

namespace {

const char helperProperty[] = "__KTavDesktopSearchHelper__";
const QString recordGroup = QStringLiteral("searchRecord");

} // namespace

KSearchRecordHelper::KSearchRecordHelper(QObject *parent)
    : QObject(parent)
    , saveTimer(new QTimer(this))
{
    saveTimer->setSingleShot(true);
    saveTimer->setInterval(0);
    connect(saveTimer, &QTimer::timeout, this, [this] {
        if (recordList.mid(0, recordLimit()) != storedList)
            saveRecords();
    });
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
    scheduleSave();
}

void KSearchRecordHelper::clearRecords()
{
    loadRecords();
    recordList.clear();
    scheduleSave();
}

void KSearchRecordHelper::scheduleSave()
{
    // Written as soon as the event loop runs again, so that a process that never quits in order (a
    // kill, a lost session) keeps it; changes made in one go (the panel filling itself) write once.
    saveTimer->start();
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
    storedList = recordList;
}

void KSearchRecordHelper::onAppAboutToQuit()
{
    saveRecords();
}

void KSearchRecordHelper::saveRecords()
{
    loadRecords();
    saveTimer->stop();
    storedList = recordList.mid(0, recordLimit());
    KTavDesktopSettings settings;
    settings.beginGroup(recordGroup);
    settings.remove(QString());
    for (int i = 1; i <= recordLimit() && i <= recordList.size(); ++i)
        settings.setValue(QString::number(i), recordList.at(i - 1));
    settings.endGroup();
}
