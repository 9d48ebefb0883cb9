/*
 * Runs posted callables on a pool of at most two threads until stop() refuses new ones, drops
 * those not started and waits for the rest.
 */
#include "corvane/kasyncscheduler.h"

#include <QRunnable>

KAsyncScheduler::KAsyncScheduler(QObject *parent)
    : QObject(parent)
{
    pool.setMaxThreadCount(2);
    pool.setExpiryTimeout(30000);
}

KAsyncScheduler::~KAsyncScheduler()
{
    stop();
}

bool KAsyncScheduler::post(std::function<void()> task)
{
    if (stopped || !task)
        return false;
    pool.start(QRunnable::create(std::move(task)));
    return true;
}

void KAsyncScheduler::stop()
{
    stopped = true;
    pool.clear();
    pool.waitForDone();
}
