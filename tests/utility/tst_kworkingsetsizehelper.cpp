#include "ktavdesktopsettings.h"
#include "kworkingsetsizehelper.h"
#include "testapplication.h"

#include <corvane/orx.h>
#include <tavos/memory.h>

#include <QStandardPaths>
#include <QtTest>

// The trim interval comes from the module's settings; each trim is logged and rearms the timer.
class TestWorkingSetSizeHelper : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void cleanup();
    void readsIntervalFromSettings_data();
    void readsIntervalFromSettings();
    void trimsEveryInterval();
};

namespace {

void storeInterval(const QVariant &seconds)
{
    KTavDesktopSettings settings;
    settings.beginGroup(QStringLiteral("Application Settings"));
    if (seconds.isValid())
        settings.setValue(QStringLiteral("WorkingSetInterval"), seconds);
    else
        settings.remove(QStringLiteral("WorkingSetInterval"));
}

} // namespace

void TestWorkingSetSizeHelper::cleanup()
{
    tavos::setTrimWorkingSetSeam({});
    storeInterval(QVariant());
}

void TestWorkingSetSizeHelper::readsIntervalFromSettings_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<int>("milliseconds");
    QTest::newRow("absent") << QVariant() << 1800000;
    QTest::newRow("one minute") << QVariant(60) << 60000;
    // A timer of zero would trim without pause; a wrapped one would fire at once.
    QTest::newRow("zero") << QVariant(0) << 1800000;
    QTest::newRow("negative") << QVariant(-5) << 1800000;
    QTest::newRow("beyond an int of milliseconds") << QVariant(3000000) << std::numeric_limits<int>::max();
}

void TestWorkingSetSizeHelper::readsIntervalFromSettings()
{
    QFETCH(QVariant, stored);
    storeInterval(stored);
    KWorkingSetSizeHelper helper;
    QTEST(helper.interval(), "milliseconds");
}

void TestWorkingSetSizeHelper::trimsEveryInterval()
{
    // When each trim came, so that a busy machine's late look at them proves nothing wrong.
    QList<qint64> trims;
    QElapsedTimer clock;
    tavos::setTrimWorkingSetSeam([&trims, &clock] { trims << clock.elapsed(); });
    storeInterval(1);
    clock.start();
    KWorkingSetSizeHelper helper;
    QTRY_VERIFY_WITH_TIMEOUT(trims.size() >= 2, 10000);
    // The timer is a coarse one: it may fire some 5 % early, and a little more where its wake-up is
    // rounded to the toolkit's boundaries (949 ms has been seen).
    QVERIFY2(trims.at(0) >= 900, qPrintable(QString::number(trims.at(0))));
    QVERIFY2(trims.at(1) - trims.at(0) >= 900, qPrintable(QString::number(trims.at(1) - trims.at(0))));

    orx::flushLines();
    QFile log(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
              + QStringLiteral("/Harlwick/log.txt"));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), trims.size());
    for (const QString &line : lines)
        QVERIFY(line.endsWith(QStringLiteral("\tktavdesktop\tKWorkingSetSizeHelper::arrangeProcessMemory")));
}

TAV_TEST_MAIN(TestWorkingSetSizeHelper)
#include "tst_kworkingsetsizehelper.moc"
