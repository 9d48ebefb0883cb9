#pragma once

#include <QObject>
#include <QThreadPool>

#include <functional>

// Runs the suite's background work off the GUI thread until it is stopped.
class KAsyncScheduler : public QObject
{
    Q_OBJECT
public:
    explicit KAsyncScheduler(QObject *parent = nullptr);
    ~KAsyncScheduler() override;

    // False once stopped: the task is dropped.
    bool post(std::function<void()> task);
    // Waits for the running tasks and accepts no further ones.
    void stop();
    bool isStopped() const { return stopped; }

private:
    QThreadPool pool;
    bool stopped = false;
};
