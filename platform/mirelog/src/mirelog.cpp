// The recent-record library: records live in memory while the library is initialised and in
// "mirelog/records.json" under the suite's data folder between runs.

#include "mirelog/mirelog.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>

#define MIRELOG_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Callers outside this source receive a plain QObject and must connect by signature text, so
// renaming a signal or its parameter type breaks them. Being declared in a source file, the class
// needs the moc include at the end.
class RecentFileEvents : public QObject
{
    Q_OBJECT
signals:
    void sigRecentRecordsAdded(const RecordInfoList &records);
    void sigRecentRecordsRemoved(const RecordInfoList &records);
    void sigRecentRecordsInfoChanged(const RecordInfoList &records);
    void sigRecentFileListChanged();
    void sigInitFinished();
    void sigLocalRecords(const QString &kind, const RecordInfoList &records);
};

// All state between calls. InitRecentFile has to come first, because save() writes whatever the
// list holds over the stored file.
struct Store
{
    bool initialised = false;
    WorkMode mode = WorkModeNormal;
    // AddRecentRecord puts its record at the front; the other functions leave the order of those
    // that remain.
    QList<RecordInfo> records;
    // Types that were asked for through LoadRecentRecords. It says nothing about whether records
    // of that type exist.
    QList<RecordType> loaded;
};

Store &store()
{
    static Store value;
    return value;
}

RecentFileEvents &events()
{
    // Separate from the store, so connections made by callers survive UninitRecentFile and a later
    // InitRecentFile.
    static RecentFileEvents object;
    return object;
}

QString storePath()
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // With no data location the path is empty, and then load() finds nothing and save() gives up.
    return data.isEmpty() ? QString() : data + QStringLiteral("/Harlwick/mirelog/records.json");
}

QJsonObject toJson(const RecordInfo &record)
{
    // The exists flag is left out: it describes the disk at the last check and starts as true in
    // each run.
    return {{QStringLiteral("id"), record.id},
            {QStringLiteral("path"), record.path},
            {QStringLiteral("name"), record.name},
            {QStringLiteral("type"), int(record.type)},
            {QStringLiteral("time"), record.time.toUTC().toString(Qt::ISODateWithMs)},
            {QStringLiteral("fixed"), record.fixed}};
}

bool validType(int type)
{
    // RecordTypeAll is a filter for queries, so no record may carry it.
    return type == RecordTypeLocal || type == RecordTypeRoaming;
}

// Missing or wrongly typed fields leave the record's own values.
void applyFields(RecordInfo &record, const QVariantMap &fields)
{
    // A key that is present with an empty text clears the path, whereas an absent key keeps it.
    if (fields.contains(QStringLiteral("path")))
        record.path = fields.value(QStringLiteral("path")).toString();
    if (fields.contains(QStringLiteral("name")))
        record.name = fields.value(QStringLiteral("name")).toString();
    bool ok = false;
    const int type = fields.value(QStringLiteral("type")).toInt(&ok);
    if (ok && validType(type))
        record.type = RecordType(type);
    const QDateTime time = fields.value(QStringLiteral("time")).toDateTime();
    if (time.isValid())
        record.time = time;
    if (fields.contains(QStringLiteral("fixed")))
        record.fixed = fields.value(QStringLiteral("fixed")).toBool();
    // Runs last so that it sees the new path: "/docs/plan.txt" gives "plan.txt". A name already
    // set stays, even when only the path changes.
    if (record.name.isEmpty())
        record.name = QFileInfo(record.path).fileName();
}

void load()
{
    QFile file(storePath());
    if (!file.open(QIODevice::ReadOnly))
        return;
    // Content that is not a JSON array yields an empty array, so the loop adds nothing.
    const QJsonArray array = QJsonDocument::fromJson(file.readAll()).array();
    for (const QJsonValue &value : array) {
        const QJsonObject object = value.toObject();
        RecordInfo record;
        record.id = object.value(QStringLiteral("id")).toString();
        // Lookups go by id, so an entry without one could never be found again.
        if (record.id.isEmpty())
            continue;
        applyFields(record, object.toVariantMap());
        // Relabels the time without shifting it: a text without a zone reading 10:00 becomes 10:00
        // UTC. Times written by toJson are UTC already.
        record.time.setTimeSpec(Qt::UTC);
        store().records << record;
    }
}

void save()
{
    // In read-only mode changes still reach memory and listeners, but end with the process or
    // UninitRecentFile.
    if (store().mode == WorkModeReadOnly)
        return;
    const QString path = storePath();
    if (path.isEmpty() || !QDir().mkpath(QFileInfo(path).absolutePath()))
        return;
    QJsonArray array;
    for (const RecordInfo &record : qAsConst(store().records))
        array.append(toJson(record));
    // The data goes to a temporary file that replaces the old one on commit, so a failed write
    // leaves the previous records intact.
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(QJsonDocument(array).toJson(QJsonDocument::Compact));
        file.commit();
    }
}

int indexOf(const QString &id)
{
    const auto &records = store().records;
    for (int i = 0; i < records.size(); ++i) {
        if (records.at(i).id == id)
            return i;
    }
    return -1;
}

bool ofType(const RecordInfo &record, RecordType type)
{
    return type == RecordTypeAll || record.type == type;
}

QString idForPath(const QString &path)
{
    // The same path text gives the same id, so adding a document again finds its record. Another
    // spelling of the path makes a separate record.
    return QString::fromLatin1(QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha1).toHex());
}

} // namespace

MIRELOG_EXPORT void InitRecentFile(WorkMode mode)
{
    // Queued connections can carry these types only once they are registered by name.
    qRegisterMetaType<RecordInfo>("RecordInfo");
    qRegisterMetaType<RecordInfoList>("RecordInfoList");
    // A repeated call keeps the first mode and does not append the file's records a second time.
    if (store().initialised)
        return;
    store().initialised = true;
    store().mode = mode;
    load();
    // Announced from the event loop, once the caller has connected.
    QMetaObject::invokeMethod(&events(), "sigInitFinished", Qt::QueuedConnection);
}

MIRELOG_EXPORT void UninitRecentFile()
{
    if (!store().initialised)
        return;
    // Must precede the reset, which would otherwise have an empty list written and the read-only
    // mode forgotten.
    save();
    store() = Store();
}

MIRELOG_EXPORT QObject *RecentFileEventObject()
{
    return &events();
}

MIRELOG_EXPORT void LoadRecentRecords(RecordType type)
{
    // Reads no file: InitRecentFile already brought in every record, so this notes the request and
    // hands out the local ones.
    if (!store().loaded.contains(type))
        store().loaded << type;
    if (type == RecordTypeLocal || type == RecordTypeAll) {
        RecordInfoList local;
        for (const RecordInfo &record : qAsConst(store().records)) {
            if (record.type == RecordTypeLocal)
                local << record;
        }
        emit events().sigLocalRecords(QStringLiteral("local"), local);
    }
}

MIRELOG_EXPORT bool IsRecordLoaded(RecordType type)
{
    // Asking for RecordTypeAll covers each type, but asking for local and roaming separately does
    // not make RecordTypeAll count as loaded.
    return store().loaded.contains(type) || store().loaded.contains(RecordTypeAll);
}

MIRELOG_EXPORT void AddRecentRecord(const QVariantMap &fields)
{
    const QString path = fields.value(QStringLiteral("path")).toString();
    QString id = fields.value(QStringLiteral("id")).toString();
    if (id.isEmpty() && path.isEmpty())
        return;
    if (id.isEmpty())
        id = idForPath(path);
    const int at = indexOf(id);
    // Taking the old record out and prepending it later moves it to the front, keeping fields the
    // caller omits, such as the pin.
    RecordInfo record = at >= 0 ? store().records.takeAt(at) : RecordInfo();
    record.id = id;
    // Set before applyFields so that a valid time from the caller replaces it.
    record.time = QDateTime::currentDateTimeUtc();
    applyFields(record, fields);
    store().records.prepend(record);
    // Saved before the signals, so a listener that reacts at once finds the list and the file
    // already updated.
    save();
    if (at >= 0)
        emit events().sigRecentRecordsInfoChanged({record});
    else
        emit events().sigRecentRecordsAdded({record});
    emit events().sigRecentFileListChanged();
}

MIRELOG_EXPORT void RemoveRecentRecord(const QString &id, bool notify)
{
    const int at = indexOf(id);
    if (at < 0)
        return;
    const RecordInfo record = store().records.takeAt(at);
    save();
    // Without notify the record is still removed and saved; just the signals are left out.
    if (notify) {
        emit events().sigRecentRecordsRemoved({record});
        emit events().sigRecentFileListChanged();
    }
}

MIRELOG_EXPORT bool UpdateRecentRecord(const QVariantMap &fields)
{
    // An absent id reads as empty and matches nothing, since neither load() nor AddRecentRecord
    // stores an empty id.
    const int at = indexOf(fields.value(QStringLiteral("id")).toString());
    if (at < 0)
        return false;
    RecordInfo &record = store().records[at];
    applyFields(record, fields);
    const RecordInfo changed = record;
    save();
    emit events().sigRecentRecordsInfoChanged({changed});
    return true;
}

MIRELOG_EXPORT void CheckLocalRecordExist(RecordType type)
{
    RecordInfoList changed;
    for (RecordInfo &record : store().records) {
        if (record.type != RecordTypeLocal || !ofType(record, type))
            continue;
        const bool exists = QFileInfo::exists(record.path);
        // Reports changes alone. As the flag starts as true, the first check announces just the
        // missing files, and a later one those that came back. Nothing is saved because the flag
        // is not stored.
        if (exists != record.exists) {
            record.exists = exists;
            changed << record;
        }
    }
    if (!changed.isEmpty())
        emit events().sigRecentRecordsInfoChanged(changed);
}

MIRELOG_EXPORT void ClearInvalidRecords(RecordType type)
{
    RecordInfoList removed;
    auto &records = store().records;
    // Runs backwards so that takeAt does not shift entries still to be visited; prepend restores
    // list order. If 1 and 3 of four are missing, 3 goes first, then 1, and the signal lists 1, 3.
    for (int i = records.size() - 1; i >= 0; --i) {
        const RecordInfo &record = records.at(i);
        if (record.type == RecordTypeLocal && ofType(record, type) && !QFileInfo::exists(record.path))
            removed.prepend(records.takeAt(i));
    }
    if (removed.isEmpty())
        return;
    save();
    emit events().sigRecentRecordsRemoved(removed);
    emit events().sigRecentFileListChanged();
}

MIRELOG_EXPORT void SetRecordFixed(const QString &id, bool fixed, bool notify)
{
    const int at = indexOf(id);
    // An unchanged pin causes neither a write nor a signal.
    if (at < 0 || store().records.at(at).fixed == fixed)
        return;
    store().records[at].fixed = fixed;
    save();
    if (notify)
        emit events().sigRecentRecordsInfoChanged({store().records.at(at)});
}

MIRELOG_EXPORT bool RecordFixedStatus(const QString &id)
{
    const int at = indexOf(id);
    // An unknown id gives the same answer as an unpinned record; ContainsRecord tells them apart.
    return at >= 0 && store().records.at(at).fixed;
}

MIRELOG_EXPORT bool ContainsRecord(const QString &id)
{
    return indexOf(id) >= 0;
}

MIRELOG_EXPORT void UpdateRecentRoamingFiles(bool force, const QString &text)
{
    // No roaming store on this system: there is nothing to fetch.
    Q_UNUSED(force);
    Q_UNUSED(text);
}

MIRELOG_EXPORT RecordInfoList RecentRecords(RecordType type, int count)
{
    // Sorting and cutting work on this copy, so the stored order is untouched.
    RecordInfoList result;
    for (const RecordInfo &record : qAsConst(store().records)) {
        if (ofType(record, type))
            result << record;
    }
    // Pinned records first, each group newest first.
    std::stable_sort(result.begin(), result.end(), [](const RecordInfo &a, const RecordInfo &b) {
        if (a.fixed != b.fixed)
            return a.fixed;
        return a.time > b.time;
    });
    // Cut after sorting, so pins take places first: two pinned and five others with count 3 give
    // both pins and the newest other. Zero or a negative count means no limit.
    if (count > 0 && result.size() > count)
        result.erase(result.begin() + count, result.end());
    return result;
}

#include "mirelog.moc"
