/*
 * Checks that a session signal ends the event loop, and that a process announces its quit exactly
 * once however it ends. The signal test raises signals in its own process and counts aboutToQuit.
 * The other test starts this same executable again with two environment variables set, which makes
 * main() call runChild() instead of running the tests. The child appends a line to a marker file
 * on each aboutToQuit, and the parent compares that file and the exit code.
 */
#include "core/kterminationwatcher.h"

#include "tavos/termination.h"

#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <csignal>
#include <cstdlib>

namespace {

// How a child process ends, once its application announced that it quits into the marker file.
enum class ChildEnd { Exit, QuitThenReturn, QuitThenExit };

int runChild(ChildEnd end, const QString &marker)
{
    // The application keeps references to argc and argv, so they must outlive it; std::exit() does
    // not unwind this frame, so they stay valid then too.
    int argc = 1;
    char name[] = "child";
    char *argv[] = {name, nullptr};
    auto *app = new QCoreApplication(argc, argv);
    new KTerminationWatcher(app);
    QObject::connect(app, &QCoreApplication::aboutToQuit, [marker] {
        // Appending makes a second announcement visible as a second line, which the parent's
        // comparison rejects.
        QFile file(marker);
        if (file.open(QIODevice::Append))
            file.write("quit\n");
    });
    // The toolkit's way of ending a process whose display went away: exit() inside its event handling.
    if (end == ChildEnd::Exit) {
        QTimer::singleShot(0, [] { std::exit(1); });
        app->exec();
        // Reached only if the loop returns without the exit() above; 2 differs from the 1 the
        // parent expects.
        return 2;
    }
    // Quitting has to wait for the loop, because quit() before exec() has no effect.
    QTimer::singleShot(0, app, &QCoreApplication::quit);
    app->exec();
    if (end == ChildEnd::QuitThenExit)
        std::exit(0);
    // Takes the watcher with it as its child; in the two std::exit() cases the application is
    // still alive while exit handlers run.
    delete app;
    return 0;
}

} // namespace

class TestTerminationWatcher : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sessionSignalsQuitTheLoopOnce_data()
    {
        QTest::addColumn<int>("signalNumber");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGHUP") << int(SIGHUP);
        QTest::newRow("SIGINT") << int(SIGINT);
    }
    void sessionSignalsQuitTheLoopOnce()
    {
        QFETCH(int, signalNumber);
        tavos::takeTerminationRequests();
        KTerminationWatcher watcher;
        QSignalSpy quitting(QCoreApplication::instance(), &QCoreApplication::aboutToQuit);
        // The fallback's own quit would also emit aboutToQuit once, so only this flag tells a
        // time-out from a signal that worked.
        bool timedOut = false;
        QTimer fallback;
        fallback.setSingleShot(true);
        connect(&fallback, &QTimer::timeout, [&timedOut] {
            timedOut = true;
            QCoreApplication::quit();
        });
        fallback.start(5000);
        // Two requests before the loop runs and one while it ends: the process lives on to quit once.
        std::raise(signalNumber);
        std::raise(signalNumber);
        QTimer::singleShot(0, [signalNumber] { std::raise(signalNumber); });
        QCoreApplication::exec();
        QVERIFY(!timedOut);
        QCOMPARE(quitting.count(), 1);
    }

    void processEndAnnouncesQuitOnce_data()
    {
        QTest::addColumn<int>("end");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("exit inside the loop") << int(ChildEnd::Exit) << 1;
        QTest::newRow("quit, then return") << int(ChildEnd::QuitThenReturn) << 0;
        QTest::newRow("quit, then exit") << int(ChildEnd::QuitThenExit) << 0;
    }
    void processEndAnnouncesQuitOnce()
    {
        QFETCH(int, end);
        QFETCH(int, exitCode);
        QTemporaryDir dir;
        const QString marker = dir.filePath(QStringLiteral("marker"));
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The enum travels as its number: QuitThenReturn is sent as "1" and main() turns it back
        // into ChildEnd(1).
        environment.insert(QStringLiteral("KTAV_TERMINATION_CHILD"), QString::number(end));
        environment.insert(QStringLiteral("KTAV_TERMINATION_MARKER"), marker);
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForFinished(30000));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), exitCode);
        QFile file(marker);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("quit\n"));
    }
};

int main(int argc, char **argv)
{
    // Decided before an application object exists, since runChild() makes its own and a process
    // may hold only one.
    if (qEnvironmentVariableIsSet("KTAV_TERMINATION_CHILD"))
        return runChild(ChildEnd(qEnvironmentVariableIntValue("KTAV_TERMINATION_CHILD")),
                        qEnvironmentVariable("KTAV_TERMINATION_MARKER"));
    QCoreApplication app(argc, argv);
    TestTerminationWatcher test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_terminationwatcher.moc"
