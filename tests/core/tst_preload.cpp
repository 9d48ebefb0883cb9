#include "tavos/preload.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <unistd.h>

using Preload = void (*)();
Q_DECLARE_METATYPE(Preload)

// The start's preloads run on threads of their own; the application object waits for them as it ends.
class TestPreload : public QObject
{
    Q_OBJECT
private slots:
    void awaitOutlastsEveryPreload_data();
    void awaitOutlastsEveryPreload();
};

namespace {

QByteArray threadName(const QString &task)
{
    QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(task));
    return comm.open(QIODevice::ReadOnly) ? comm.readAll().trimmed() : QByteArray();
}

// Threads that carry the program's own name: the main thread and plain threads started from it,
// as the preloads are (the toolkit names its own threads).
int unnamedThreads()
{
    const QByteArray own = threadName(QString::number(::getpid()));
    int count = 0;
    for (const QString &task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        count += threadName(task) == own ? 1 : 0;
    return count;
}

} // namespace

void TestPreload::awaitOutlastsEveryPreload_data()
{
    QTest::addColumn<Preload>("preload");
    QTest::newRow("font configuration") << &tavos::preloadFontConfiguration;
    QTest::newRow("font database") << static_cast<Preload>([] { tavos::preloadFontDatabase(QFont()); });
    QTest::newRow("session bus") << &tavos::preloadSessionBus;
}

void TestPreload::awaitOutlastsEveryPreload()
{
    QFETCH(Preload, preload);
    QCOMPARE(unnamedThreads(), 1);
    preload();
    tavos::awaitPreloads();
    QCOMPARE(unnamedThreads(), 1);
    // Nothing left to wait for.
    tavos::awaitPreloads();
}

QTEST_MAIN(TestPreload)
#include "tst_preload.moc"
