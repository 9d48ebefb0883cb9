#pragma once

#include "corvane/vudereruzezproxy.h"

namespace tavos {
struct DelayLoadInfo;
}

// The recent-record proxy the base library asks the module for: each operation is one call of the
// suite's recent-record library "mirelog.dll", and the library's change signals reappear here.
// The library is imported late; constructing the proxy loads it.
class KTavDesktopRecentFile : public VUdererUzezProxy
{
    Q_OBJECT
public:
    explicit KTavDesktopRecentFile(QObject *parent = nullptr);
    ~KTavDesktopRecentFile() override;

    void loadRecentRecords(RecordType type) override;
    bool isRecordLoaded(RecordType type) override;
    void addRecentRecord(const QVariantMap &fields) override;
    void removeRecentRecord(const QString &id) override;
    bool updateRecentRecord(const QVariantMap &fields) override;
    void checkLocalRecordExist(RecordType type) override;
    void clearInvalidRecords(RecordType type) override;
    void setRecordFixed(const QString &id, bool fixed) override;
    bool recordFixedStatus(const QString &id) override;
    bool containsRecord(const QString &id) override;
    void updateRoamingRecords(bool force, const QString &text) override;
    RecordInfoList recentRecordsOfType(RecordType type, int count) override;
};

// The module's delay-load hook: fetches the recent-record library from the base library's
// plug-in folder unless the process has it already; null hands over to the default loading.
void *mirelogDelayLoadHook(unsigned notification, tavos::DelayLoadInfo *info);
