#include "core/kterminationwatcher.h"

#include "tavos/termination.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QThread>

namespace {

KTerminationWatcher *current = nullptr; // the process's, not owned

} // namespace

KTerminationWatcher::KTerminationWatcher(QObject *parent)
    : QObject(parent)
{
    current = this;
    if (QCoreApplication *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, [this] { quitAnnounced = true; });
    const int fd = tavos::terminationRequestDescriptor();
    if (fd >= 0) {
        auto *notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        connect(notifier, &QSocketNotifier::activated, this, &KTerminationWatcher::onTerminationRequested);
    }
    tavos::setProcessExitHandler(&KTerminationWatcher::onProcessExit);
}

KTerminationWatcher::~KTerminationWatcher()
{
    if (current == this) {
        current = nullptr;
        tavos::setProcessExitHandler(nullptr);
    }
}

void KTerminationWatcher::onTerminationRequested()
{
    tavos::takeTerminationRequests();
    // Further requests while the loop ends change nothing.
    if (quitRequested)
        return;
    quitRequested = true;
    QCoreApplication::quit();
}

void KTerminationWatcher::onProcessExit()
{
    // Runs on the thread that called exit(), inside the toolkit's event handling: the application
    // still exists, its loop will never return.
    QCoreApplication *app = QCoreApplication::instance();
    if (!current || !app || current->quitAnnounced || QThread::currentThread() != app->thread())
        return;
    current->quitAnnounced = true;
    QMetaObject::invokeMethod(app, "aboutToQuit", Qt::DirectConnection);
}
