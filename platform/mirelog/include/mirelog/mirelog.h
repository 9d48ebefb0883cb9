#pragma once

// The suite's recent-record library: the documents a user opened lately, kept per user. Its
// functions are exported by name; modules resolve them at run time.

#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QVariantMap>

enum RecordType {
    RecordTypeAll = 0,
    RecordTypeLocal = 1,
    RecordTypeRoaming = 2,
};

enum WorkMode {
    WorkModeNormal = 0,
    WorkModeReadOnly = 1,
};

// One record. Its fields travel as a map too ("id", "path", "name", "type", "time", "fixed").
struct RecordInfo
{
    QString id;
    QString path;
    QString name;
    RecordType type = RecordTypeLocal;
    QDateTime time;
    bool fixed = false;
    bool exists = true;
};
using RecordInfoList = QList<RecordInfo>;

Q_DECLARE_METATYPE(RecordInfo)
Q_DECLARE_METATYPE(RecordInfoList)

// The library's exported functions.
using InitRecentFileFunction = void (*)(WorkMode mode);
using UninitRecentFileFunction = void (*)();
// The object whose signals announce every change: sigRecentRecordsAdded(RecordInfoList),
// sigRecentRecordsRemoved(RecordInfoList), sigRecentRecordsInfoChanged(RecordInfoList),
// sigRecentFileListChanged(), sigInitFinished(), sigLocalRecords(QString, RecordInfoList).
using RecentFileEventObjectFunction = QObject *(*)();
using LoadRecentRecordsFunction = void (*)(RecordType type);
using IsRecordLoadedFunction = bool (*)(RecordType type);
using AddRecentRecordFunction = void (*)(const QVariantMap &fields);
using RemoveRecentRecordFunction = void (*)(const QString &id, bool notify);
using UpdateRecentRecordFunction = bool (*)(const QVariantMap &fields);
using CheckLocalRecordExistFunction = void (*)(RecordType type);
using ClearInvalidRecordsFunction = void (*)(RecordType type);
using SetRecordFixedFunction = void (*)(const QString &id, bool fixed, bool notify);
using RecordFixedStatusFunction = bool (*)(const QString &id);
using ContainsRecordFunction = bool (*)(const QString &id);
using UpdateRecentRoamingFilesFunction = void (*)(bool force, const QString &text);
using RecentRecordsFunction = RecordInfoList (*)(RecordType type, int count);
