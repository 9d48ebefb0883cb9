#pragma once

#include <QObject>
#include <QTimer>

// Gives the idle process's memory back to the system at the interval of the setting
// "Application Settings/WorkingSetInterval" (seconds, default 1800), first one interval after start.
class KWorkingSetSizeHelper : public QObject
{
    Q_OBJECT
public:
    explicit KWorkingSetSizeHelper(QObject *parent = nullptr);

    // The trim interval in milliseconds.
    int interval() const { return timer.interval(); }

private slots:
    void onTimeout();

private:
    QTimer timer;
};
