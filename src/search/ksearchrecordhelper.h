#pragma once

#include <QObject>
#include <QStringList>

class QTimer;

// The search history of the process: keywords searched with Enter or from the history, most recent
// first. Read from the settings once, written back (at most 15) on every change and when the
// application quits.
class KSearchRecordHelper : public QObject
{
    Q_OBJECT
public:
    // The helper kept on the running application, created on first use.
    static KSearchRecordHelper *instance();

    QStringList records();
    void addRecord(const QString &text);
    void clearRecords();
    static int recordLimit() { return 15; }

protected Q_SLOTS:
    void onAppAboutToQuit();

private:
    explicit KSearchRecordHelper(QObject *parent);
    void loadRecords();
    void saveRecords();
    void scheduleSave();

    QStringList recordList;
    // What the settings hold, as far as this process knows.
    QStringList storedList;
    QTimer *saveTimer;
    bool loaded = false;
};
