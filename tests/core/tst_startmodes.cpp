#include "fakehost.h"

#include "core/kmoduleinfo.h"
#include "core/ktavdesktopmain.h"

#include "corvane/kpluginssettings.h"
#include "tavos/commandline.h"
#include "tavos/namedmutex.h"
#include "tavos/process.h"

#include <QTimer>
#include <QtTest>

namespace {

const QString mutexName = QStringLiteral("__#_TAVDESKTOP_APP_INSTANCE_KEY_#__");

// The first instance's event loop ends as soon as it has started.
void quitSoonAfterStart()
{
    QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
}
Q_COREAPP_STARTUP_FUNCTION(quitSoonAfterStart)

QVariant clientValue(const QString &key)
{
    KPluginsSettings settings;
    return settings.value(QStringLiteral("tarvoseek/client/") + key);
}

} // namespace

class TestStartModes : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void pluginIniWritesOnlyTheLatestRecord_data();
    void pluginIniWritesOnlyTheLatestRecord();
    void serverTaskSkipsBothModes();
    void checkupdateWaitsAtMostTenSeconds();
    void secondStartHandsOverItsOwnLine();
    void checkupdateStartsOnceTheOlderInstanceEnds();

private:
    QList<unsigned> sleeps;
};

void TestStartModes::init()
{
    KPluginsSettings settings;
    settings.clear();
    sleeps.clear();
    FakeHost::instance().sent.clear();
    tavos::setSleepSeam([this](unsigned ms) { sleeps << ms; });
}

void TestStartModes::cleanup()
{
    tavos::setSleepSeam({});
    tavos::setProcessCommandLineSeam({});
}

void TestStartModes::pluginIniWritesOnlyTheLatestRecord_data()
{
    QTest::addColumn<bool>("otherInstance");
    QTest::newRow("alone") << false;
    QTest::newRow("while another instance runs") << true;
}

void TestStartModes::pluginIniWritesOnlyTheLatestRecord()
{
    QFETCH(bool, otherInstance);
    tavos::NamedMutex other;
    if (otherInstance)
        QCOMPARE(other.create(mutexName), tavos::NamedMutex::Result::Created);
    tavos::setProcessCommandLineSeam([] { return QStringLiteral("tavhost /tavcloudlaunch /SRC=Plugin_Ini"); });
    QCOMPARE(tavDesktopMain(u"/src=plugin_ini"), 0);
    QCOMPARE(clientValue(QStringLiteral("latestPlg/version")).toString(), moduleFileVersion());
    QCOMPARE(clientValue(QStringLiteral("latestPlg/path")).toString(), modulePath());
    QVERIFY(!clientValue(QStringLiteral("running")).isValid());
    QCOMPARE(tavos::NamedMutex::exists(mutexName), otherInstance);
    QVERIFY(FakeHost::instance().sent.isEmpty());
}

void TestStartModes::serverTaskSkipsBothModes()
{
    tavos::NamedMutex other;
    QCOMPARE(other.create(mutexName), tavos::NamedMutex::Result::Created);
    tavos::setProcessCommandLineSeam(
        [] { return QStringLiteral("tavhost REMOVESTARTUPTASKFORSERVERx /src=plugin_ini /src=checkupdate"); });
    QCOMPARE(tavDesktopMain(u"/src=startup"), 0);
    QVERIFY(!clientValue(QStringLiteral("latestPlg/version")).isValid());
    QVERIFY(sleeps.isEmpty());
    QCOMPARE(FakeHost::instance().sent.size(), 1);
}

void TestStartModes::checkupdateWaitsAtMostTenSeconds()
{
    tavos::NamedMutex other;
    QCOMPARE(other.create(mutexName), tavos::NamedMutex::Result::Created);
    tavos::setProcessCommandLineSeam([] { return QStringLiteral("tavhost /src=checkupdate"); });
    QCOMPARE(tavDesktopMain(u"/src=checkupdate"), 0);
    QCOMPARE(sleeps, QVector<unsigned>(10, 1000).toList());
    QCOMPARE(FakeHost::instance().sent.size(), 1);
    QCOMPARE(FakeHost::instance().sent.first().request, QStringLiteral("tavdesktop_active_window?=/src=checkupdate"));
}

void TestStartModes::secondStartHandsOverItsOwnLine()
{
    tavos::NamedMutex other;
    QCOMPARE(other.create(mutexName), tavos::NamedMutex::Result::Created);
    tavos::setProcessCommandLineSeam(
        [] { return QStringLiteral("tavhost /tavcloudlaunch /run_app /app_id=ktavdesktop"); });
    // The host's line for the module, not the process line, is handed over unchanged.
    QCOMPARE(tavDesktopMain(u"/src=shortcut \"a b\""), 0);
    QCOMPARE(FakeHost::instance().sent.size(), 1);
    QCOMPARE(FakeHost::instance().sent.first().request,
             QStringLiteral("tavdesktop_active_window?=/src=shortcut \"a b\""));
    QCOMPARE(FakeHost::instance().sent.first().target, QStringLiteral("tavdesktop"));
    QVERIFY(sleeps.isEmpty());
}

void TestStartModes::checkupdateStartsOnceTheOlderInstanceEnds()
{
    auto *other = new tavos::NamedMutex;
    QCOMPARE(other->create(mutexName), tavos::NamedMutex::Result::Created);
    tavos::setSleepSeam([&](unsigned ms) {
        sleeps << ms;
        if (sleeps.size() == 3)
            other->close();
    });
    tavos::setProcessCommandLineSeam([] { return QStringLiteral("tavhost /src=checkupdate"); });
    QCOMPARE(tavDesktopMain(u"/src=checkupdate"), 0);
    delete other;
    QCOMPARE(sleeps.size(), 3);
    // It became the first instance: listened, ran its loop and left the record as not running.
    QVERIFY(FakeHost::instance().sent.isEmpty());
    QCOMPARE(FakeHost::instance().listenerChannel, QStringLiteral("_TRANSMISSION_"));
    QCOMPARE(clientValue(QStringLiteral("running")).toBool(), false);
    QVERIFY(tavos::NamedMutex::exists(mutexName));
}

QTEST_GUILESS_MAIN(TestStartModes)
#include "tst_startmodes.moc"
