/*
 * Checks when the desktop shortcut is offered, what gets written to the desktop, and what each
 * answer in the dialog does. The tests work on real state: the stored settings, the shortcut file
 * on the desktop and the telemetry records. Settings and shortcut are cleared by init() before
 * each test and each data row, while telemetry keeps growing and is compared by difference.
 * Written entries are read back with desktopEntry() or handed to the external tools gio and
 * desktop-file-validate, and those tests are skipped when the tool is not installed. main() has to
 * set up orx and the test mode of QStandardPaths before it builds the application.
 */
#include "core/ktavdesktopapplication.h"
#include "search/ktavdesktopshortcut.h"
#include "search/ktavdesktopshortcutdlg.h"
#include "utility/ktavdesktopsettings.h"

#include "../common/telemetryreader.h"
#include "corvane/klitestyle.h"
#include "corvane/orx.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>

namespace {

QString desktop()
{
    return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
}

// Uses the untranslated name, which is also the one the offer looks for on the desktop.
QString shortcutPath()
{
    return desktop() + QStringLiteral("/TAV Search.desktop");
}

// The entries of a desktop file's main group, unescaped.
QHash<QString, QString> desktopEntry(const QString &path)
{
    QFile file(path);
    QHash<QString, QString> entries;
    // An unreadable file or a wrong first line gives an empty hash, so the comparisons in the
    // callers fail on empty values.
    if (!file.open(QIODevice::ReadOnly))
        return entries;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    if (lines.value(0) != QLatin1String("[Desktop Entry]"))
        return entries;
    for (const QString &line : lines.mid(1)) {
        // Splits at the first equals sign only. A line such as "Exec=/x /app_id=y" gives the key
        // Exec and the value "/x /app_id=y", which matters because the launcher's arguments
        // contain equals signs themselves.
        const int eq = line.indexOf(QLatin1Char('='));
        // Skips lines without an equals sign and lines with nothing before it.
        if (eq > 0)
            entries.insert(line.left(eq), line.mid(eq + 1));
    }
    return entries;
}

QStringList telemetryActions()
{
    return telemetryParamValues(QStringLiteral("feature_search_desk"), QStringLiteral("action"));
}

void resetSettings()
{
    KTavDesktopSettings settings;
    settings.remove(QString());
}

// Compares the whole caption. An empty text finds the button without a caption, which is how
// dialogAnswers reaches the close button; null means no button matches.
QPushButton *button(QWidget *dialog, const QString &text)
{
    const auto buttons = dialog->findChildren<QPushButton *>();
    for (QPushButton *candidate : buttons) {
        if (candidate->text() == text)
            return candidate;
    }
    return nullptr;
}

// Translates just the shortcut's file name. For other texts it returns a null string, and Qt then
// falls back to the source text.
class GlobalTranslator : public QTranslator
{
public:
    QString translate(const char *context, const char *source, const char *, int) const override
    {
        if (qstrcmp(context, "Global") == 0 && qstrcmp(source, "TAV Search.desktop") == 0)
            return QStringLiteral("TAV 搜索.desktop");
        return {};
    }
    // A translator that has loaded no file reports itself as empty by default, and
    // installTranslator treats that as a failed installation.
    bool isEmpty() const override { return false; }
};

} // namespace

class TestShortcut : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(QDir().mkpath(desktop())); }

    // Runs before each data row too. The path may hold a folder or a file from the row before;
    // removeRecursively clears only the folder and QFile::remove only the file, so both calls are
    // needed.
    void init()
    {
        resetSettings();
        QDir(shortcutPath()).removeRecursively();
        QFile::remove(shortcutPath());
    }

    void offerIsDueOnlyUnderItsConditions_data()
    {
        QTest::addColumn<QVariant>("openTime");
        QTest::addColumn<QVariant>("closeTime");
        QTest::addColumn<QVariant>("never");
        QTest::addColumn<QString>("onDesktop");
        QTest::addColumn<bool>("due");
        // An invalid variant means that the key is not written at all, which differs from storing
        // 0.
        const QVariant absent;
        QTest::newRow("nothing stored yet") << absent << absent << absent << "" << false;
        // One opening is too few and two are enough, as this row and the next show.
        QTest::newRow("opened once today") << QVariant(1) << QVariant(0) << absent << "" << false;
        QTest::newRow("opened twice today") << QVariant(2) << QVariant(0) << absent << "" << true;
        // A missing closeTime counts like 0, so the offer is still due.
        QTest::newRow("opened often, close not counted") << QVariant(9) << absent << absent << "" << true;
        QTest::newRow("already offered today") << QVariant(2) << QVariant(1) << absent << "" << false;
        QTest::newRow("declined for good") << QVariant(2) << QVariant(0) << QVariant(1) << "" << false;
        // The stored value decides, not the mere presence of the key.
        QTest::newRow("decline written as false") << QVariant(2) << QVariant(0) << QVariant(false) << "" << true;
        QTest::newRow("shortcut file on the desktop") << QVariant(2) << QVariant(0) << absent << "file" << false;
        // Only a file of that name holds the offer back; a folder does not.
        QTest::newRow("folder of that name") << QVariant(2) << QVariant(0) << absent << "folder" << true;
    }
    void offerIsDueOnlyUnderItsConditions()
    {
        QFETCH(QVariant, openTime);
        QFETCH(QVariant, closeTime);
        QFETCH(QVariant, never);
        QFETCH(QString, onDesktop);
        QFETCH(bool, due);
        {
            // The inner scope ends this object before shouldShowDesktopShortcutDlg() is asked, so
            // the answer does not depend on a settings object the test still holds open.
            KTavDesktopSettings settings;
            if (openTime.isValid())
                settings.setValue(QStringLiteral("OpenTime"), openTime);
            if (closeTime.isValid())
                settings.setValue(QStringLiteral("closeTime"), closeTime);
            if (never.isValid())
                settings.setValue(QStringLiteral("never_create_shortcut"), never);
        }
        if (onDesktop == QLatin1String("file")) {
            QFile file(shortcutPath());
            QVERIFY(file.open(QIODevice::WriteOnly));
        } else if (onDesktop == QLatin1String("folder")) {
            QVERIFY(QDir().mkpath(shortcutPath()));
        }
        QCOMPARE(shouldShowDesktopShortcutDlg(), due);
    }

    // Declining the offer for good must not block the menu entry, and a file already at the path
    // is replaced rather than kept.
    void menuEntryWritesTheShortcutWhateverTheOffer()
    {
        setNeverCreateShortcut();
        {
            QFile old(shortcutPath());
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("[Desktop Entry]\nExec=/somewhere/else\n");
        }
        createDesktopSearchShortcut();
        const QHash<QString, QString> entry = desktopEntry(shortcutPath());
        const QString launcher = orx::dirs::compactLaunchExePath();
        QCOMPARE(entry.value(QStringLiteral("Type")), QStringLiteral("Application"));
        QCOMPARE(entry.value(QStringLiteral("Name")), QStringLiteral("TAV Search"));
        QCOMPARE(entry.value(QStringLiteral("Comment")), QStringLiteral("TAV Reduzi Desktop Search"));
        // The Exec comparison below expects the launcher's path without quotes, which holds only
        // while the path has no blank.
        QVERIFY(!launcher.contains(QLatin1Char(' ')));
        QCOMPARE(entry.value(QStringLiteral("Exec")),
                 launcher + QStringLiteral(" /tavcloudlaunch /run_app /app_id=ktavdesktop /src=shortcut"));
        QCOMPARE(entry.value(QStringLiteral("Path")), QFileInfo(launcher).absolutePath());
        QCOMPARE(entry.value(QStringLiteral("Icon")), KTavDesktopApplication::searchShortcutIconPath());
        // The entry has to be executable for its owner.
        QVERIFY(QFileInfo(shortcutPath()).permissions() & QFileDevice::ExeOwner);
        // The offer's settings are left as they were.
        QCOMPARE(KTavDesktopSettings().value(QStringLiteral("never_create_shortcut")).toInt(), 1);
    }

    // The desktop's own checker accepts the launcher, and GIO is asked to mark it trusted.
    void launcherValidatesAndIsMarkedTrusted()
    {
        const QString validate = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
        if (validate.isEmpty())
            QSKIP("desktop-file-validate is not installed (package desktop-file-utils)");
        QTemporaryDir fakeBin;
        const QString record = fakeBin.filePath(QStringLiteral("gio-args"));
        {
            // Stands in for the real gio and writes each argument it gets on a line of its own to
            // the record file.
            QFile gio(fakeBin.filePath(QStringLiteral("gio")));
            QVERIFY(gio.open(QIODevice::WriteOnly));
            gio.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" > '%1'\n").arg(record).toUtf8());
            gio.setPermissions(gio.permissions() | QFileDevice::ExeOwner);
        }
        const QByteArray path = qgetenv("PATH");
        // Putting the folder first makes the lookup find the fake gio before an installed one. The
        // old PATH is put back straight after the call, so later tests see the real tools.
        qputenv("PATH", QFile::encodeName(fakeBin.path()) + ':' + path);
        createDesktopSearchShortcut();
        qputenv("PATH", path);

        QProcess check;
        check.start(validate, {shortcutPath()});
        QVERIFY(check.waitForFinished(10000));
        QVERIFY2(check.exitCode() == 0, check.readAllStandardOutput().constData());
        QVERIFY(check.readAllStandardOutput().isEmpty());
        // Polls, because the fake gio may still be running when createDesktopSearchShortcut()
        // returns.
        QTRY_VERIFY(QFileInfo(record).size() > 0);
        QFile args(record);
        QVERIFY(args.open(QIODevice::ReadOnly));
        // The text ends in a newline, so the split leaves an empty fifth piece; mid(0, 4) drops
        // it.
        QCOMPARE(QString::fromUtf8(args.readAll()).split(QLatin1Char('\n')).mid(0, 4),
                 (QStringList {"set", shortcutPath(), "metadata::trusted", "true"}));
    }

    void iconIsTheApplicationsCopy()
    {
        // The application copies the icon when the search window gets its taskbar identity.
        auto *app = static_cast<KTavDesktopApplication *>(QCoreApplication::instance());
        QWidget window;
        // winId() makes Qt create the native window, so there is an identity to attach the
        // relaunch information to although the window is never shown.
        app->setTaskbarRelaunchInfo(window.winId());
        createDesktopSearchShortcut();
        // The copy is written in the background; a desktop reads it later than any test can.
        app->awaitIconCopy();
        const QString icon = desktopEntry(shortcutPath()).value(QStringLiteral("Icon"));
        // An icon whose file is missing or unreadable offers no sizes.
        QCOMPARE(QIcon(icon).availableSizes().isEmpty(), false);
    }

    // A desktop reading the entry starts the launcher with exactly the link's arguments, whatever
    // characters the paths hold.
    void launchGivesTheProgramItsArguments()
    {
        const QString gio = QStandardPaths::findExecutable(QStringLiteral("gio"));
        if (gio.isEmpty())
            QSKIP("gio is not installed");
        QTemporaryDir root;
        // Holds characters that are special to a shell or to the Exec line: blanks, both kinds of
        // quotes, a dollar sign, backquotes, a backslash and a semicolon.
        const QString folder = root.filePath(QStringLiteral("a b \"q\" $x `y` \\z; 'w'"));
        QVERIFY(QDir().mkpath(folder));
        const QString program = folder + QStringLiteral("/launch me");
        const QString record = root.filePath(QStringLiteral("args"));
        {
            QFile script(program);
            QVERIFY(script.open(QIODevice::WriteOnly));
            // Writes the working directory first and then one argument per line. The target comes
            // from ARGS_FILE, so the script needs no path written into it.
            script.write("#!/bin/sh\nprintf '%s\\n' \"$PWD\" \"$@\" > \"$ARGS_FILE\"\n");
            script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
        }
        const QString link = root.filePath(QStringLiteral("x.desktop"));
        // The argument string holds four arguments: /src=shortcut, the quoted "two words" as one,
        // 100% with its percent sign intact, and $HOME;id without expansion or splitting. With the
        // working directory in front, the record has five lines.
        const tavos::HResult result
            = createShellLink(program, QStringLiteral("/src=shortcut \"two words\" 100% $HOME;id"), folder, QString(),
                              QStringLiteral("d"), link);
        QCOMPARE(result, tavos::ResultOk);
        QProcess launch;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("ARGS_FILE"), record);
        launch.setProcessEnvironment(environment);
        launch.start(gio, {QStringLiteral("launch"), link});
        QVERIFY(launch.waitForFinished(10000));
        QVERIFY2(launch.exitCode() == 0, launch.readAllStandardError().constData());
        // gio may finish before the program it launched has written its record.
        QTRY_VERIFY(QFileInfo(record).size() > 0);
        QFile file(record);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
        QCOMPARE(lines.mid(0, 5),
                 (QStringList {folder, QStringLiteral("/src=shortcut"), QStringLiteral("two words"),
                               QStringLiteral("100%"), QStringLiteral("$HOME;id")}));
    }

    // The link's folder does not exist, so saving has to fail; the result must say so and no file
    // may appear.
    void failedSaveIsReportedAndLeavesNoFile()
    {
        const QString link = desktop() + QStringLiteral("/missing folder/TAV Search.desktop");
        QVERIFY(!tavos::succeeded(createShellLink(QStringLiteral("/bin/true"), QString(), QStringLiteral("/bin"),
                                                  QString(), QString(), link)));
        QVERIFY(!QFileInfo::exists(link));
    }

    void translatedNameIsWrittenButNotLookedFor()
    {
        GlobalTranslator translator;
        // Installed only around the call, so that the offer check below runs without the
        // translation.
        QCoreApplication::installTranslator(&translator);
        createDesktopSearchShortcut();
        QCoreApplication::removeTranslator(&translator);
        QVERIFY(QFileInfo::exists(desktop() + QStringLiteral("/TAV 搜索.desktop")));
        QVERIFY(!QFileInfo::exists(shortcutPath()));
        KTavDesktopSettings().setValue(QStringLiteral("OpenTime"), 2);
        // The shortcut exists under its translated name, yet the offer is still due, because the
        // check looks for the untranslated one.
        QVERIFY(shouldShowDesktopShortcutDlg());
        // init() clears only the untranslated path, so this test removes its own file.
        QFile::remove(desktop() + QStringLiteral("/TAV 搜索.desktop"));
    }

    void dialogAnswers_data()
    {
        QTest::addColumn<QString>("buttonText");
        QTest::addColumn<bool>("created");
        QTest::addColumn<bool>("never");
        QTest::newRow("OK") << "OK" << true << false;
        QTest::newRow("No more prompts") << "No more prompts" << false << true;
        // The close button has no caption. It creates nothing and stores no refusal, so it only
        // puts the question off.
        QTest::newRow("close button") << "" << false << false;
    }
    void dialogAnswers()
    {
        QFETCH(QString, buttonText);
        QFETCH(bool, created);
        QFETCH(bool, never);
        // Telemetry from earlier tests may already hold this action, so only the increase is
        // compared.
        const int before = telemetryActions().count(QStringLiteral("set_shortcut"));
        KTavDesktopShortcutDlg dialog(nullptr);
        dialog.show();
        // The click is sent only once the window is really on screen.
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QPushButton *answer = button(&dialog, buttonText);
        QVERIFY(answer);
        QTest::mouseClick(answer, Qt::LeftButton);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(QFileInfo::exists(shortcutPath()), created);
        QCOMPARE(KTavDesktopSettings().value(QStringLiteral("never_create_shortcut"), false).toBool(), never);
        // The action is recorded just for OK; refusing or closing adds nothing.
        QCOMPARE(telemetryActions().count(QStringLiteral("set_shortcut")) - before, created ? 1 : 0);
    }

    void dialogHoldsEveryPartAtEachScale_data()
    {
        QTest::addColumn<qreal>("factor");
        QTest::newRow("1.0") << 1.0;
        QTest::newRow("1.5") << 1.5;
    }
    void dialogHoldsEveryPartAtEachScale()
    {
        QFETCH(qreal, factor);
        KLiteStyle::setScaleFactorSeam(factor);
        KTavDesktopShortcutDlg dialog(nullptr);
        // The factor is set back before the dialog is shown, so the layout must take it in the
        // constructor.
        KLiteStyle::setScaleFactorSeam(0);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // At 1.5 the width is int(350 * 1.5), which is 525.
        QCOMPARE(dialog.width(), int(350 * factor));
        QCOMPARE(dialog.windowFlags() & (Qt::Dialog | Qt::FramelessWindowHint), Qt::Dialog | Qt::FramelessWindowHint);
        const QRect inside = dialog.rect();
        const auto parts = dialog.findChildren<QWidget *>();
        for (QWidget *part : parts) {
            if (!qobject_cast<QPushButton *>(part) && !qobject_cast<QLabel *>(part))
                continue;
            // A part may sit inside a nested widget, so its position is first converted to the
            // dialog's coordinates.
            const QRect placed(part->mapTo(&dialog, QPoint(0, 0)), part->size());
            QVERIFY2(inside.contains(placed), qPrintable(part->metaObject()->className()));
        }
        QLabel *text = dialog.findChild<QLabel *>();
        QVERIFY(text);
        QCOMPARE(text->text(), QStringLiteral("Create shortcuts to make it easier to start"));
    }
};

// The order matters: orx and the test mode are set before the application object exists, and orx
// is cleared only after the last test has run.
int main(int argc, char **argv)
{
    orx::init(QStringLiteral("Harlwick"), QStringLiteral("Reduzi"), QStringLiteral("6.0"),
              QStringLiteral("tavdesktop"));
    QStandardPaths::setTestModeEnabled(true);
    // Has to be this class and not a plain QApplication, because iconIsTheApplicationsCopy casts
    // the running instance to it.
    KTavDesktopApplication application(argc, argv);
    TestShortcut test;
    const int result = QTest::qExec(&test, argc, argv);
    orx::clear();
    return result;
}

#include "tst_ktavdesktopshortcut.moc"
