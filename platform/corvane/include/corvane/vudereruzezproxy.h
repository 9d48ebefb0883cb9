/*
 * Defines the abstract channel through which recent records are requested and changed. Calls go in
 * through pure virtuals, by record type, by id or with a map of fields. Those that return nothing
 * can tell the outcome only through the signals or a later query, and the implementing class has
 * to emit the signals itself.
 */
#pragma once

#include <mirelog/mirelog.h>

#include <QObject>

// What a module hands the base library for the suite's recent records: the base library reaches
// the records through it and listens to its change signals.
class VUdererUzezProxy : public QObject
{
    Q_OBJECT
public:
    explicit VUdererUzezProxy(QObject *parent = nullptr);
    ~VUdererUzezProxy() override;

    virtual void loadRecentRecords(RecordType type) = 0;
    virtual bool isRecordLoaded(RecordType type) = 0;
    virtual void addRecentRecord(const QVariantMap &fields) = 0;
    virtual void removeRecentRecord(const QString &id) = 0;
    virtual bool updateRecentRecord(const QVariantMap &fields) = 0;
    virtual void checkLocalRecordExist(RecordType type) = 0;
    virtual void clearInvalidRecords(RecordType type) = 0;
    virtual void setRecordFixed(const QString &id, bool fixed) = 0;
    virtual bool recordFixedStatus(const QString &id) = 0;
    virtual bool containsRecord(const QString &id) = 0;
    virtual void updateRoamingRecords(bool force, const QString &text) = 0;
    virtual RecordInfoList recentRecordsOfType(RecordType type, int count) = 0;

signals:
    // Across threads Qt queues a copy of the arguments, which works only when RecordInfoList is
    // registered with its meta-type system.
    void sigRecentRecordsAdded(const RecordInfoList &records);
    void sigRecentRecordsRemoved(const RecordInfoList &records);
    void sigRecentRecordsInfoChanged(const RecordInfoList &records);
    void sigRecentFileListChanged();
    void sigInitFinished();
    void sigLocalRecords(const QString &kind, const RecordInfoList &records);
};
