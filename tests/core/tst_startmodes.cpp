/*
 * Runs tavDesktopMain() inside the test process and checks which way a start goes: write the
 * plugin record, wait for an older instance, or hand its line over. A NamedMutex held by the test
 * plays the running instance, FakeHost collects the requests sent, and two seams supply the
 * process command line and replace the sleep, so waits are recorded instead of spent. init()
 * resets this shared state before each case and cleanup() takes the seams out again. The one path
 * that builds an application object runs in a child process, started from this same executable
 * with a switch that main() checks first.
 */
#include "fakehost.h"

#include "core/kmoduleinfo.h"
#include "core/ktavdesktopmain.h"

#include "corvane/kpluginssettings.h"
#include "tavos/commandline.h"
#include "tavos/namedmutex.h"
#include "tavos/process.h"

#include <QProcess>
#include <QTimer>
#include <QtTest>

#include <cstdio>

namespace {

// Has to be the very name tavDesktopMain() uses: holding it makes a start in this process believe
// that another instance runs.
const QString mutexName = QStringLiteral("__#_TAVDESKTOP_APP_INSTANCE_KEY_#__");

// The first instance's event loop ends as soon as it has started.
void quitSoonAfterStart()
{
    // A zero timer fires on the first pass of the event loop, so the loop starts properly and then
    // returns at once.
    QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
}
// Qt calls the function from the constructor of whichever QCoreApplication is built, which is how
// it reaches the one made inside tavDesktopMain().
Q_COREAPP_STARTUP_FUNCTION(quitSoonAfterStart)

QVariant clientValue(const QString &key)
{
    KPluginsSettings settings;
    return settings.value(QStringLiteral("tarvoseek/client/") + key);
}

const char firstInstanceSwitch[] = "--checkupdate-first-instance";

// The start that becomes the first instance builds the module's application object, and one
// process holds one application object: this part runs in a process of its own, without the
// test's, and reports what it saw on standard output.
int checkupdateAsFirstInstance()
{
    auto *other = new tavos::NamedMutex;
    // Code 2 makes the parent test fail on its exit code check before it compares any output.
    if (other->create(mutexName) != tavos::NamedMutex::Result::Created)
        return 2;
    int sleeps = 0;
    // The third sleep frees the mutex, so the start finds it taken three times and can take it on
    // its next look. No real time passes.
    tavos::setSleepSeam([&](unsigned) {
        if (++sleeps == 3)
            other->close();
    });
    tavos::setProcessCommandLineSeam([] { return QStringLiteral("tavhost /src=checkupdate"); });
    const int result = tavDesktopMain(u"/src=checkupdate");
    // This handle is gone before the mutex is looked up below, so mutex=1 can come only from the
    // start itself.
    delete other;
    // The parent compares the whole line as text, so a change to the fields or their order has to
    // be made there too.
    std::printf("result=%d sleeps=%d sent=%d listener=%s mutex=%d\n", result, sleeps,
                int(FakeHost::instance().sent.size()), qPrintable(FakeHost::instance().listenerChannel),
                int(tavos::NamedMutex::exists(mutexName)));
    return 0;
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
    void modesComeFromTheProcessLine_data();
    void modesComeFromTheProcessLine();
    void losingStartRetriesWhileTheTargetIsNotServed_data();
    void losingStartRetriesWhileTheTargetIsNotServed();
    void checkupdateStartsOnceTheOlderInstanceEnds();

private:
    // The length in milliseconds of each wait the code under test asked for, in order; the seam
    // set in init() fills it.
    QList<unsigned> sleeps;
};

void TestStartModes::init()
{
    KPluginsSettings settings;
    // Records of an earlier case would otherwise satisfy the isValid() checks, which tell "never
    // written" from a stored value.
    settings.clear();
    sleeps.clear();
    FakeHost::instance().sent.clear();
    FakeHost::instance().sendResult = 1;
    FakeHost::instance().nextSendResults.clear();
    FakeHost::instance().sendDelayMs = 0;
    tavos::setSleepSeam([this](unsigned ms) { sleeps << ms; });
}

void TestStartModes::cleanup()
{
    // The sleep seam captures this object and a command line seam belongs to one case, so neither
    // may stay behind.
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
    // The mixed case of /SRC=Plugin_Ini shows that the switch is matched without regard to case.
    tavos::setProcessCommandLineSeam([] { return QStringLiteral("tavhost /tavcloudlaunch /SRC=Plugin_Ini"); });
    QCOMPARE(tavDesktopMain(u"/src=plugin_ini"), 0);
    QCOMPARE(clientValue(QStringLiteral("latestPlg/version")).toString(), moduleFileVersion());
    QCOMPARE(clientValue(QStringLiteral("latestPlg/path")).toString(), modulePath());
    QVERIFY(!clientValue(QStringLiteral("running")).isValid());
    // The record is written without touching the mutex: none is left behind when alone, and the
    // other instance's stays.
    QCOMPARE(tavos::NamedMutex::exists(mutexName), otherInstance);
    QVERIFY(FakeHost::instance().sent.isEmpty());
}

void TestStartModes::serverTaskSkipsBothModes()
{
    tavos::NamedMutex other;
    QCOMPARE(other.create(mutexName), tavos::NamedMutex::Result::Created);
    // The server task word stands here in capitals and with an x behind it, and still has to
    // switch off both modes. No record and no wait follow, and the start goes on as a normal one
    // that hands its line over.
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
    // Ten waits of 1000 ms make the ten seconds; the mutex is still held after them, so the start
    // gives up and hands its line over.
    QCOMPARE(sleeps, QVector<unsigned>(10, 1000).toList());
    QCOMPARE(FakeHost::instance().sent.size(), 1);
    QCOMPARE(FakeHost::instance().sent.first().request, QStringLiteral("tavdesktop_active_window?=/src=checkupdate"));
}

void TestStartModes::secondStartHandsOverItsOwnLine()
{
    tavos::NamedMutex other;
    QCOMPARE(other.create(mutexName), tavos::NamedMutex::Result::Created);
    // The two lines differ on purpose, so the request shows which of them was sent.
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

void TestStartModes::losingStartRetriesWhileTheTargetIsNotServed_data()
{
    QTest::addColumn<int>("failures");
    QTest::addColumn<int>("sendDelayMs");
    QTest::addColumn<int>("sends");
    // The winner of the mutex registers its listener a moment later: the send fails at once.
    QTest::newRow("served after three tries") << 3 << 0 << 4;
    // Sixty failures are more than the 40 tries, so the time limit ends the loop and not a late
    // success: 40 tries at 50 ms are two seconds.
    QTest::newRow("never served: two seconds of tries") << 60 << 0 << 40;
    // A target that took the request and failed only after the time-out is not tried again.
    QTest::newRow("served, no answer") << 60 << 2100 << 1;
}

void TestStartModes::losingStartRetriesWhileTheTargetIsNotServed()
{
    QFETCH(int, failures);
    QFETCH(int, sendDelayMs);
    QFETCH(int, sends);
    FakeHost::instance().nextSendResults = QVector<int>(failures, 0).toList();
    FakeHost::instance().sendDelayMs = sendDelayMs;
    tavos::NamedMutex other;
    QCOMPARE(other.create(mutexName), tavos::NamedMutex::Result::Created);
    tavos::setProcessCommandLineSeam([] { return QStringLiteral("tavhost /app_id=ktavdesktop"); });
    QCOMPARE(tavDesktopMain(u"/src=second"), 0);
    QCOMPARE(FakeHost::instance().sent.size(), sends);
    for (const FakeHost::Sent &sent : qAsConst(FakeHost::instance().sent))
        QCOMPARE(sent.request, QStringLiteral("tavdesktop_active_window?=/src=second"));
    // Waits lie between sends, none after the last: 4 sends give 3 waits of 50 ms, 40 give 39, and
    // a single send gives an empty list.
    QCOMPARE(sleeps, QVector<unsigned>(sends - 1, 50).toList());
}

void TestStartModes::modesComeFromTheProcessLine_data()
{
    QTest::addColumn<QString>("processLine");
    QTest::addColumn<QString>("moduleLine");
    QTest::addColumn<bool>("recordWritten");
    QTest::addColumn<int>("waits");
    QTest::addColumn<int>("handOvers");
    const QString plain = QStringLiteral("tavhost /tavcloudlaunch /run_app /app_id=ktavdesktop");
    // Another instance runs, so a normal start hands its line over instead of building one.
    QTest::newRow("plugin_ini only in the module's line") << plain << "/src=plugin_ini" << false << 0 << 1;
    QTest::newRow("checkupdate only in the module's line") << plain << "/src=checkupdate" << false << 0 << 1;
    // The process line alone decides: its plugin_ini writes the record and ends the start,
    // although the module's line names a server task.
    QTest::newRow("server task only in the module's line")
        << QStringLiteral("tavhost /src=plugin_ini") << "createStartupTaskForServer /src=x" << true << 0 << 0;
    QTest::newRow("checkupdate in the process line")
        << QStringLiteral("tavhost /src=CheckUpdate") << "/src=x" << false << 10 << 1;
}

void TestStartModes::modesComeFromTheProcessLine()
{
    QFETCH(QString, processLine);
    QFETCH(QString, moduleLine);
    QFETCH(bool, recordWritten);
    QFETCH(int, waits);
    QFETCH(int, handOvers);
    tavos::NamedMutex other;
    QCOMPARE(other.create(mutexName), tavos::NamedMutex::Result::Created);
    tavos::setProcessCommandLineSeam([processLine] { return processLine; });
    // utf16() is zero-terminated and points into moduleLine, which stays alive and unchanged
    // during the call.
    QCOMPARE(tavDesktopMain(reinterpret_cast<const char16_t *>(moduleLine.utf16())), 0);
    QCOMPARE(clientValue(QStringLiteral("latestPlg/version")).isValid(), recordWritten);
    QCOMPARE(sleeps.size(), waits);
    QCOMPARE(FakeHost::instance().sent.size(), handOvers);
    // first() must not be called on an empty list, as in the row without a hand-over.
    if (handOvers)
        QCOMPARE(FakeHost::instance().sent.first().request, QStringLiteral("tavdesktop_active_window?=") + moduleLine);
}

void TestStartModes::checkupdateStartsOnceTheOlderInstanceEnds()
{
    QProcess start;
    start.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(firstInstanceSwitch)});
    QVERIFY(start.waitForFinished(30000));
    QCOMPARE(start.exitStatus(), QProcess::NormalExit);
    QCOMPARE(start.exitCode(), 0);
    // It became the first instance after three waits: listened, ran its loop, sent nothing, and
    // left the record as not running; the mutex stays with it until its process ends.
    QCOMPARE(QString::fromLatin1(start.readAllStandardOutput()).trimmed(),
             QStringLiteral("result=0 sleeps=3 sent=0 listener=_TRANSMISSION_ mutex=1"));
    QCOMPARE(clientValue(QStringLiteral("running")).toBool(), false);
    // A missing value also converts to false, so the comparison above proves nothing without this
    // check.
    QVERIFY(clientValue(QStringLiteral("running")).isValid());
    QVERIFY(!tavos::NamedMutex::exists(mutexName));
}

int main(int argc, char **argv)
{
    // This has to come before the application object below, since tavDesktopMain() builds its own
    // in this mode.
    if (argc > 1 && qstrcmp(argv[1], firstInstanceSwitch) == 0)
        return checkupdateAsFirstInstance();
    QCoreApplication application(argc, argv);
    TestStartModes test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_startmodes.moc"
