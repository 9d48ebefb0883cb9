/*
 * Exercises one live KTavDesktopApplication from construction to shutdown messages. Qt Test runs
 * the slots in declared order and they share that object: the window opened by
 * startsOnceWithRelaunchIdentity serves the slots after it, so moving or singling out a slot can
 * take away what it relies on. Messages are injected by emitting the IPC signal, and effects are
 * read back from settings, shell properties, the log and the telemetry file. Process end is caught
 * by a seam, so the run survives it.
 */
#include "fakehost.h"

#include "core/kmoduleinfo.h"
#include "core/ktavdesktopapplication.h"
#include "core/ktavdesktopcloudsvr.h"
#include "core/ktavdesktopcollectinfomgr.h"
#include "core/ktavdesktopipc.h"
#include "core/ktavdesktoprecentfile.h"
#include "search/ktavdesktopsearch.h"
#include "search/reveroduzdlgmgr.h"

#include "../common/telemetryreader.h"
#include "corvane/kpluginssettings.h"
#include "corvane/orx.h"
#include "tavos/delayload.h"
#include "tavos/keyboard.h"
#include "tavos/module.h"
#include "tavos/process.h"
#include "tavos/shellproperties.h"

#include <QImageReader>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QtTest>

namespace {

// The cast is unchecked and relies on main having built this very type.
KTavDesktopApplication *app()
{
    return static_cast<KTavDesktopApplication *>(QCoreApplication::instance());
}

// Reads one window property back through the shell library, as a taskbar would. A missing function
// gives a marker text that matches no expected value, while a negative result from the call gives
// an empty string.
QString shellValue(WId window, const char *key)
{
    // Static, so the library is loaded on the first call and the handle is kept for the later
    // ones.
    static void *shell
        = tavos::loadLibrary(KTavDesktopApplication::systemDirectoryPath() + QStringLiteral("\\Shell32.dll"));
    auto get = reinterpret_cast<tavos::TavShellGetPropertyFunction>(tavos::resolveSymbol(shell, "TavShellGetProperty"));
    if (!get)
        return QStringLiteral("<no shell>");
    char16_t buffer[1024];
    return get(std::uintptr_t(window), key, buffer, 1024) < 0 ? QString() : QString::fromUtf16(buffer);
}

} // namespace

class TestApplication : public QObject
{
    Q_OBJECT
private slots:
    void constructionMarksClientRecordRunning();
    void constructionBuildsTheServices();
    void setsProcessIdentity();
    void startsOnceWithRelaunchIdentity();
    void iconCopyFollowsTheModulesIcon();
    void activeWindowRereadsStartSource_data();
    void activeWindowRereadsStartSource();
    void exitEndsProcessOnlyWithVersion_data();
    void exitEndsProcessOnlyWithVersion();
    void swallowsAltF4Only_data();
    void swallowsAltF4Only();
    void telemetryCarriesOwnSourceAndVersion();
    void withoutTelemetryClientNothingIsPosted();
};

// Runs first, while the record still comes from construction alone.
void TestApplication::constructionMarksClientRecordRunning()
{
    // Written in the background: read afresh until it is there.
    const auto record = [](const char *key) {
        // A new settings object for each poll, so that a value written meanwhile is not hidden by
        // one read earlier.
        KPluginsSettings settings;
        settings.beginGroup(QStringLiteral("tarvoseek/client"));
        return settings.value(QLatin1String(key));
    };
    // Polls until the flag appears or the Qt Test timeout ends. The values below are read once,
    // after the flag has shown up.
    QTRY_COMPARE(record("running").toBool(), true);
    QCOMPARE(record("version").toString(), moduleFileVersion());
    QCOMPARE(record("serverPath").toString(), tarvoseekServerPath());
    QCOMPARE(app()->productName(), QStringLiteral("Reduzi"));
    QCOMPARE(app()->productVersion(), QStringLiteral("6.0"));
}

void TestApplication::constructionBuildsTheServices()
{
    // The casts check the concrete class behind each proxy interface, and the parent checks show
    // that the application deletes the services with itself.
    QVERIFY(qobject_cast<KTavDesktopCloudSvr *>(app()->cloudServiceProxy()));
    QCOMPARE(app()->cloudServiceProxy()->parent(), app());
    QVERIFY(qobject_cast<KTavDesktopRecentFile *>(app()->recentFileProxy()));
    QCOMPARE(app()->recentFileProxy()->parent(), app());
    QVERIFY(app()->feedbackDialogMgr());
    QCOMPARE(app()->feedbackDialogMgr()->parent(), app());
    // The recent-record proxy loaded its library from the base library's plug-in folder.
    void *mirelog = tavos::loadedModuleHandle(QStringLiteral("mirelog.dll"));
    QVERIFY(mirelog);
    // Takes the library's real location from the address of one of its functions. The expected
    // folder is made canonical so that a symbolic link in the plug-in path does not cause a
    // mismatch.
    QCOMPARE(QFileInfo(tavos::modulePathByAddress(tavos::resolveSymbol(mirelog, "InitRecentFile"))).absolutePath(),
             QFileInfo(orx::getPluginPath(QStringLiteral("mirelog"))).canonicalFilePath());
    tavos::freeLibrary(mirelog);
}

// The identity is read back before any slot has opened the window, so it must have been set for
// the process during construction.
void TestApplication::setsProcessIdentity()
{
    void *shell = tavos::loadLibrary(KTavDesktopApplication::systemDirectoryPath() + QStringLiteral("\\Shell32.dll"));
    auto get = reinterpret_cast<tavos::TavShellGetAppUserModelIdFunction>(
        tavos::resolveSymbol(shell, "TavShellGetAppUserModelId"));
    QVERIFY(get);
    char16_t buffer[128];
    get(buffer, 128);
    QCOMPARE(QString::fromUtf16(buffer), QStringLiteral("Harlwick.Reduzi.DesktopSearch"));
}

// The first start opens the window and fixes the start source; a second one must change neither.
void TestApplication::startsOnceWithRelaunchIdentity()
{
    app()->startApplication(u"/src=first");
    KTavDesktopSearch *window = app()->searchWindow();
    QVERIFY(window);
    QVERIFY(window->isVisible());
    QCOMPARE(app()->collectInfoMgr()->from(), QStringLiteral("first"));
    QCOMPARE(app()->collectInfoMgr()->version(), moduleFileVersion());

    // The path is quoted so that blanks in it do not split the command. The source here is fixed
    // to taskbar_shortcut and does not repeat the "first" of this start.
    const QString command = QLatin1Char('"') + orx::dirs::compactLaunchExePath()
        + QStringLiteral("\" /tavcloudlaunch /run_app /app_id=ktavdesktop /src=taskbar_shortcut");
    QCOMPARE(app()->relaunchCommand, command);
    // The window carries the same identity as the process, together with the command, name and
    // icon for starting it again.
    QCOMPARE(shellValue(window->winId(), tavos::appUserModelIdKey.name),
             QStringLiteral("Harlwick.Reduzi.DesktopSearch"));
    QCOMPARE(shellValue(window->winId(), tavos::relaunchCommandKey.name), command);
    QCOMPARE(shellValue(window->winId(), tavos::relaunchDisplayNameKey.name), QStringLiteral("TAV Search"));
    QCOMPARE(shellValue(window->winId(), tavos::relaunchIconKey.name),
             KTavDesktopApplication::searchShortcutIconPath());

    // The same window pointer and the source still being "first" show that the second command line
    // was not taken over.
    app()->startApplication(u"/src=second");
    QCOMPARE(app()->searchWindow(), window);
    QCOMPARE(app()->collectInfoMgr()->from(), QStringLiteral("first"));
}

// Takes the target through three states: different content, equal content and no file. Each time
// setTaskbarRelaunchInfo starts the copy and awaitIconCopy waits for it, without which the checks
// would race the background work.
void TestApplication::iconCopyFollowsTheModulesIcon()
{
    const QString target = KTavDesktopApplication::searchShortcutIconPath();
    // Not raced by the copy of the window's start.
    app()->awaitIconCopy();
    // A lasting place of the user's own, not the shared temporary folder.
    QVERIFY(
        target.startsWith(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QLatin1Char('/')));
    QFile source(QFileInfo(modulePath()).absolutePath()
                 + QStringLiteral("/mui/default/icon/png/desktopsearch_shortcut.png"));
    QVERIFY(source.open(QIODevice::ReadOnly));
    const QByteArray icon = source.readAll();
    // Opens the file anew on each call, so it sees the present content; a file that cannot be
    // opened reads as empty and so fails against the icon.
    const auto copied = [&target] {
        QFile file(target);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };

    // A copy that differs, for example one put there before, is written afresh.
    QVERIFY(QDir().mkpath(KTavDesktopApplication::pluginsIconDir()));
    QFile::remove(target);
    {
        QFile file(target);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("mine");
    }
    app()->setTaskbarRelaunchInfo(app()->searchWindow()->winId());
    app()->awaitIconCopy();
    QCOMPARE(copied(), icon);
    // The content decides the format here, so this also shows that the source is a real PNG image.
    QCOMPARE(QImageReader(target).format(), QByteArray("png"));

    // An equal copy is left as it is.
    const QDateTime old = QDateTime::currentDateTime().addDays(-3);
    {
        QFile file(target);
        QVERIFY(file.open(QIODevice::ReadWrite));
        // The old date is the marker: a rewrite with the same bytes would go unnoticed by content
        // but would move the time to now.
        QVERIFY(file.setFileTime(old, QFileDevice::FileModificationTime));
    }
    app()->setTaskbarRelaunchInfo(app()->searchWindow()->winId());
    app()->awaitIconCopy();
    // Compared in whole seconds, as a file system may keep the time less finely than QDateTime
    // does.
    QCOMPARE(QFileInfo(target).lastModified().toSecsSinceEpoch(), old.toSecsSinceEpoch());

    QFile::remove(target);
    app()->setTaskbarRelaunchInfo(app()->searchWindow()->winId());
    app()->awaitIconCopy();
    QCOMPARE(copied(), icon);
}

// A parsed line without /src clears the source, while an empty line leaves it alone: from "first",
// "/other /x" gives "" and "" gives "first".
void TestApplication::activeWindowRereadsStartSource_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("after");
    QTest::newRow("new source") << "/src=first"
                                << "/src=shortcut"
                                << "shortcut";
    QTest::newRow("no src switch: empty") << "/src=first"
                                          << "/other /x"
                                          << "";
    QTest::newRow("unparsable line keeps the old source") << "/src=first"
                                                          << ""
                                                          << "first";
}

void TestApplication::activeWindowRereadsStartSource()
{
    QFETCH(QString, before);
    QFETCH(QString, message);
    QFETCH(QString, after);
    // Sets the starting value for each row, so a row does not depend on what the row before left
    // behind.
    app()->cmdNotify(before);
    // Hidden first, so that being visible afterwards can be credited to the message.
    app()->searchWindow()->hide();
    emit KTavDesktopIpc::instance()->ipcTransmission(QStringLiteral("tavdesktop_active_window"), message);
    QCOMPARE(app()->collectInfoMgr()->from(), after);
    QVERIFY(app()->searchWindow()->isVisible());

    // Log lines are written in the background; without the flush the last one might not be in the
    // file yet.
    orx::flushLines();
    QFile log(orx::dirs::harlwickHome() + QStringLiteral("/log.txt"));
    QVERIFY(log.open(QIODevice::ReadOnly));
    // The line must be the last in the log, so it also fails when something else is logged after
    // the source.
    QVERIFY(QString::fromUtf8(log.readAll())
                .endsWith(QStringLiteral("\tKTavDesktopApplication\tKTavDesktopApplication::cmdNotify: StartFrom: ")
                          + after + QLatin1Char('\n')));
}

void TestApplication::exitEndsProcessOnlyWithVersion_data()
{
    QTest::addColumn<QString>("node");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("ends");
    // The version is four numbers: there is no letter whose case the comparison could ignore.
    const QString version = moduleFileVersion();
    // Backs the remark above: if the version ever gained a letter, this check would fail and a row
    // on case would be due.
    QVERIFY(QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+\\.\\d+$")).match(version).hasMatch());
    QTest::newRow("version") << "tavdesktop_exit" << version << true;
    QTest::newRow("empty text") << "tavdesktop_exit"
                                << "" << false;
    QTest::newRow("other version") << "tavdesktop_exit"
                                   << "6.0.1.1025" << false;
    // One trailing blank is enough to refuse the message, so the text is compared whole and
    // untrimmed.
    QTest::newRow("version with blank") << "tavdesktop_exit" << version + QLatin1Char(' ') << false;
    // The node name must match in case too, even though the version is right.
    QTest::newRow("node in other case") << "TAVDESKTOP_EXIT" << version << false;
    QTest::newRow("empty node") << "" << version << false;
}

void TestApplication::exitEndsProcessOnlyWithVersion()
{
    QFETCH(QString, node);
    QFETCH(QString, message);
    QFETCH(bool, ends);
    QList<int> codes;
    // Replaces the real process end by noting the exit code, so the test can go on after a
    // matching message.
    tavos::setTerminateSeam([&](int code) { codes << code; });
    // Shown for each row, because a row that ends the process leaves the window hidden.
    app()->searchWindow()->showSearchWindow();
    emit KTavDesktopIpc::instance()->ipcTransmission(node, message);
    // Taken out before the checks: a failing QCOMPARE returns at once, and the seam holds a
    // reference to the local list.
    tavos::setTerminateSeam({});
    // A match must end the process exactly once with code 0; the other rows must leave the list
    // empty.
    QCOMPARE(codes, ends ? QList<int> {0} : QList<int> {});
    QCOMPARE(app()->searchWindow()->isVisible(), !ends);
}

// Starts from the one swallowed combination and then changes the modifier, the direction, the key
// and the event type one at a time, so each condition is shown to matter.
void TestApplication::swallowsAltF4Only_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("keycode");
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("swallowed");
    QTest::newRow("Alt+F4 down") << int(tavos::XcbKeyPress) << int(tavos::XcbKeycodeF4) << int(tavos::XcbModMask1)
                                 << true;
    QTest::newRow("F4 alone") << int(tavos::XcbKeyPress) << int(tavos::XcbKeycodeF4) << 0 << false;
    QTest::newRow("Alt+F4 up") << int(tavos::XcbKeyRelease) << int(tavos::XcbKeycodeF4) << int(tavos::XcbModMask1)
                               << false;
    QTest::newRow("Alt+other key") << int(tavos::XcbKeyPress) << 38 << int(tavos::XcbModMask1) << false;
    // Keeps the F4 code and the Alt state in place, so the type alone must turn the event down.
    QTest::newRow("not a key event") << 4 << int(tavos::XcbKeycodeF4) << int(tavos::XcbModMask1) << false;
}

void TestApplication::swallowsAltF4Only()
{
    QFETCH(int, type);
    QFETCH(int, keycode);
    QFETCH(int, state);
    QFETCH(bool, swallowed);
    // Cleared first, so fields the rows do not set hold no chance values.
    tavos::XcbKeyEvent event {};
    event.responseType = static_cast<unsigned char>(type);
    event.detail = static_cast<unsigned char>(keycode);
    event.state = static_cast<unsigned short>(state);
    long result = 0;
    QCOMPARE(app()->nativeEventFilter("xcb_generic_event_t", &event, &result), swallowed);
    // The same event under the Windows event name must pass, even in the row where it was
    // swallowed above: the filter has to check the name before reading the memory as a key event.
    QCOMPARE(app()->nativeEventFilter("windows_generic_MSG", &event, &result), false);
}

// The caller passes its own from and version, and both must give way to the application's, in the
// map and in the written line alike.
void TestApplication::telemetryCarriesOwnSourceAndVersion()
{
    app()->cmdNotify(QStringLiteral("/src=shortcut"));
    // Counted after cmdNotify, so a line caused by that call would not be mistaken for the posted
    // one.
    const int before = telemetryEvents().size();
    QHash<QString, QString> params {{QStringLiteral("action"), QStringLiteral("open")},
                                    {QStringLiteral("from"), QStringLiteral("caller")},
                                    {QStringLiteral("version"), QStringLiteral("1.2.3.4")}};
    app()->collectInfoMgr()->postEvent(params, QStringLiteral("feature_search_desk"));
    // postEvent changes the map it is given, so the caller sees the replaced values too.
    QCOMPARE(params.value(QStringLiteral("from")), QStringLiteral("shortcut"));
    QCOMPARE(params.value(QStringLiteral("version")), moduleFileVersion());
    const QList<QJsonObject> lines = telemetryEvents();
    // Exactly one new line, which makes last() the event posted here.
    QCOMPARE(lines.size(), before + 1);
    QCOMPARE(lines.last().value(QStringLiteral("event")).toString(), QStringLiteral("feature_search_desk"));
    const QJsonObject posted = lines.last().value(QStringLiteral("params")).toObject();
    QCOMPARE(posted.value(QStringLiteral("action")).toString(), QStringLiteral("open"));
    QCOMPARE(posted.value(QStringLiteral("from")).toString(), QStringLiteral("shortcut"));
    QCOMPARE(posted.value(QStringLiteral("version")).toString(), moduleFileVersion());
}

void TestApplication::withoutTelemetryClientNothingIsPosted()
{
    // Takes the telemetry client away. The call must then leave even the caller's map alone, so
    // "from" stays "caller" and is not replaced as in the slot above.
    orx::clear();
    const int before = telemetryEvents().size();
    QHash<QString, QString> params {{QStringLiteral("action"), QStringLiteral("open")},
                                    {QStringLiteral("from"), QStringLiteral("caller")}};
    const QHash<QString, QString> original = params;
    app()->collectInfoMgr()->postEvent(params, QStringLiteral("feature_search_desk"));
    QCOMPARE(params, original);
    QCOMPARE(telemetryEvents().size(), before);
    // Repeats the set-up of main, because the application object outlives this slot.
    orx::init(QStringLiteral("Harlwick"), QStringLiteral("Reduzi"), QStringLiteral("6.0"),
              QStringLiteral("tavdesktop"));
}

// orx and test mode come before the application, whose construction already writes the client
// record checked by the first slot; otherwise that record could land outside the test folders.
int main(int argc, char **argv)
{
    orx::init(QStringLiteral("Harlwick"), QStringLiteral("Reduzi"), QStringLiteral("6.0"),
              QStringLiteral("tavdesktop"));
    QStandardPaths::setTestModeEnabled(true);
    KTavDesktopApplication application(argc, argv);
    TestApplication test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_application.moc"
