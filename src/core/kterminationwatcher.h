#pragma once

#include <QObject>

// Ends the process in order when the session asks it to end: a termination signal quits the event
// loop, so that everything the application does when it quits runs. When the toolkit ends the
// process itself (it exits once its display connection is lost), the application's announcement
// that it quits is made on the way out. Either way that announcement is made once.
class KTerminationWatcher : public QObject
{
    Q_OBJECT
public:
    explicit KTerminationWatcher(QObject *parent = nullptr);
    ~KTerminationWatcher() override;

private:
    void onTerminationRequested();
    static void onProcessExit();

    bool quitRequested = false;
    bool quitAnnounced = false;
};
