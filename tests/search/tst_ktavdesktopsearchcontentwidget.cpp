/*
 * Exercises the search header through typing, Enter, Down, Escape, its buttons, the input method
 * and its menu. Each edit restarts a single-shot pause, and the end of the pause emits
 * startSearch(). Tests either wait for that or stop the timer to get behind the pause at once. The
 * header is new for each test function, while the controller and the state manager are shared, so
 * tests that depend on the state set it first.
 */
#include "searchtestapplication.h"

#include "core/kmoduleinfo.h"
#include "search/ksearchstatemanager.h"
#include "search/ktavdesktopsearchcontentwidget.h"
#include "search/ktavdesktopsearchctrl.h"
#include "search/ktavsearchlineedit.h"
#include "widgets/ktavdesktopflatbutton.h"

#include <corvane/orx.h>

#include <QDir>
#include <QElapsedTimer>
#include <QInputMethodEvent>
#include <QMenu>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <memory>

class TestContentWidget : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<KTavDesktopSearchContentWidget> header;
    // Looked up on each call because init() replaces the header, so a kept pointer would dangle in
    // the next test function.
    KTavSearchLineEdit *field() const { return header->searchField(); }

    // Types as the user does: every key is an edit that restarts the pause.
    void type(const QString &text) { QTest::keyClicks(field(), text); }

private Q_SLOTS:
    void init()
    {
        clearTelemetry();
        header = std::make_unique<KTavDesktopSearchContentWidget>();
        header->show();
        // Waits until the window is really on screen, since key events and focus are unreliable
        // before that. onFocusIn() then prepares the header for typing.
        QVERIFY(QTest::qWaitForWindowExposed(header.get()));
        header->onFocusIn();
    }
    // Destroying the header also keeps a search still waiting for its pause out of the next test,
    // whose spies watch a new header.
    void cleanup() { header.reset(); }

    void searchesAfterThePause()
    {
        QSignalSpy search(header.get(), SIGNAL(startSearch(QString, bool)));
        type(QStringLiteral("repo"));
        QCOMPARE(header->pauseTimer()->interval(), 500);
        QVERIFY(header->pauseTimer()->isSingleShot());
        QVERIFY(header->pauseTimer()->isActive());
        // Nothing may be emitted while the pause runs. QTRY_COMPARE below keeps the event loop
        // going until the 500 ms are over.
        QVERIFY(search.isEmpty());
        QVERIFY(header->clearButton()->isEnabled());
        QTRY_COMPARE(search.count(), 1);
        QCOMPARE(search.first().at(0).toString(), QStringLiteral("repo"));
        // The flag tells how the search began: false after a pause, true after Enter, as
        // enterWithoutPauseSearchesAndRecords() shows.
        QCOMPARE(search.first().at(1).toBool(), false);
    }

    void furtherTypingMovesThePause()
    {
        QSignalSpy search(header.get(), SIGNAL(startSearch(QString, bool)));
        type(QStringLiteral("re"));
        // With the timer stopped by hand, a running timer after the next keys can only have been
        // started by those keys.
        header->pauseTimer()->stop();
        type(QStringLiteral("port"));
        // The edit started the pause again; nothing was searched for "re".
        QVERIFY(header->pauseTimer()->isActive());
        QVERIFY(search.isEmpty());
        QTRY_COMPARE(search.count(), 1);
        QCOMPARE(search.first().at(0).toString(), QStringLiteral("report"));
    }

    void enterWhilePausePendingRecordsOnly()
    {
        QSignalSpy search(header.get(), SIGNAL(startSearch(QString, bool)));
        QSignalSpy record(header.get(), SIGNAL(setSearchRecord(QString)));
        // The blanks around the word must arrive unchanged in both the record and the search, so
        // trimming in the header would break this test.
        type(QStringLiteral(" report "));
        QTest::keyClick(field(), Qt::Key_Return);
        QCOMPARE(record.count(), 1);
        QCOMPARE(record.first().first().toString(), QStringLiteral(" report "));
        // Enter doesn't cut the pause short. It hands over the record, and the search follows once
        // when the pause ends, with false because the keyword is already recorded. The record
        // count at the end shows that it isn't recorded twice.
        QVERIFY(search.isEmpty());
        QVERIFY(header->pauseTimer()->isActive());
        QTRY_COMPARE(search.count(), 1);
        QCOMPARE(search.first().at(0).toString(), QStringLiteral(" report "));
        QCOMPARE(search.first().at(1).toBool(), false);
        QCOMPARE(record.count(), 1);
    }

    void enterWithoutPauseSearchesAndRecords_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Return") << int(Qt::Key_Return);
        QTest::newRow("Enter") << int(Qt::Key_Enter);
    }
    void enterWithoutPauseSearchesAndRecords()
    {
        QFETCH(int, key);
        type(QStringLiteral("report"));
        // Puts the header where it is after a pause has ended, without the wait and without the
        // search that the pause would emit.
        header->pauseTimer()->stop();
        QSignalSpy search(header.get(), SIGNAL(startSearch(QString, bool)));
        QSignalSpy record(header.get(), SIGNAL(setSearchRecord(QString)));
        QTest::keyClick(field(), Qt::Key(key));
        QCOMPARE(search.count(), 1);
        QCOMPARE(search.first().at(0).toString(), QStringLiteral("report"));
        // Here the flag true carries the wish to record along with the search, so
        // setSearchRecord() must stay silent or the keyword would be recorded twice.
        QCOMPARE(search.first().at(1).toBool(), true);
        QVERIFY(record.isEmpty());
    }

    void blanksNeverSearch()
    {
        // Starts from a state other than 0, so the fall back to 0 below is a visible effect of the
        // blank text.
        KSearchStateManager::instance()->setState(0x1000);
        QSignalSpy search(header.get(), SIGNAL(startSearch(QString, bool)));
        type(QStringLiteral("   "));
        // Enter is tried twice because it takes two paths: here with the pause still running,
        // below with the pause over. Neither may search for blanks.
        QTest::keyClick(field(), Qt::Key_Return);
        QTRY_VERIFY(!header->pauseTimer()->isActive());
        QVERIFY(search.isEmpty());
        QCOMPARE(KSearchStateManager::instance()->state(), 0);
        header->pauseTimer()->stop();
        QTest::keyClick(field(), Qt::Key_Return);
        QVERIFY(search.isEmpty());
    }

    void downMovesToListOnlyWithText()
    {
        QSignalSpy body(header.get(), SIGNAL(setFocusBody()));
        QTest::keyClick(field(), Qt::Key_Down);
        // An empty field has no results to move to, so Down does nothing. One character is enough
        // to let the focus go to the body.
        QVERIFY(body.isEmpty());
        type(QStringLiteral("a"));
        QTest::keyClick(field(), Qt::Key_Down);
        QCOMPARE(body.count(), 1);
    }

    void escapeAndCloseCollapse_data()
    {
        QTest::addColumn<bool>("byKey");
        QTest::addColumn<QString>("action");
        QTest::newRow("Esc in the field") << true << "keyboard_close_result";
        QTest::newRow("close button") << false << "click_close_result";
    }
    void escapeAndCloseCollapse()
    {
        QFETCH(bool, byKey);
        QFETCH(QString, action);
        type(QStringLiteral("report"));
        // Stopped before the collapse, so finding it inactive afterwards shows that emptying the
        // field didn't start a new pause.
        header->pauseTimer()->stop();
        KSearchStateManager::instance()->setState(0x1000);
        QSignalSpy state(header.get(), SIGNAL(stateChanged(bool)));
        // QLineEdit emits textEdited() for edits by the user but not for setText(). It must stay
        // silent here, because an edit would start the pause and lead to a search for the emptied
        // field.
        QSignalSpy edited(field(), SIGNAL(textEdited(QString)));
        if (byKey)
            QTest::keyClick(field(), Qt::Key_Escape);
        else
            header->closeButton()->click();
        QCOMPARE(state.count(), 1);
        QCOMPARE(state.first().first().toBool(), false);
        QVERIFY(field()->text().isEmpty());
        QVERIFY(edited.isEmpty());
        QVERIFY(!header->pauseTimer()->isActive());
        QVERIFY(!header->clearButton()->isEnabled());
        QCOMPARE(KSearchStateManager::instance()->state(), 0);
        QVERIFY(field()->hasFocus());
        // Both ways of closing have the same effects and are told apart only by this one telemetry
        // value.
        QCOMPARE(telemetryValues(), QStringList {action});
    }

    void clearButtonEmptiesWithoutCollapse()
    {
        type(QStringLiteral("report"));
        header->pauseTimer()->stop();
        KSearchStateManager::instance()->setState(0x1000);
        QSignalSpy state(header.get(), SIGNAL(stateChanged(bool)));
        header->clearButton()->click();
        QVERIFY(field()->text().isEmpty());
        QVERIFY(!header->clearButton()->isEnabled());
        // The state goes back to 0 as with Escape, but stateChanged() stays silent and no
        // telemetry is sent: clearing the text leaves the header open.
        QCOMPARE(KSearchStateManager::instance()->state(), 0);
        QVERIFY(state.isEmpty());
        QCOMPARE(telemetryValues(), QStringList());
    }

    void historyPickFillsFieldAndSearchesRecorded()
    {
        QSignalSpy recorded(KTavdesktopSearchCtrl::instance(), SIGNAL(onAddSearchRecord(QString)));
        QSignalSpy search(header.get(), SIGNAL(startSearch(QString, bool)));
        // The signal is emitted on the shared controller, as a pick in the history would do, and
        // the header reacts through its connection to it.
        emit KTavdesktopSearchCtrl::instance()->setRecordToSearch(QStringLiteral("budget"));
        QCOMPARE(field()->text(), QStringLiteral("budget"));
        // Filling the field from code must not start the pause, or the same keyword would be
        // searched a second time 500 ms later.
        QVERIFY(!header->pauseTimer()->isActive());
        QVERIFY(header->clearButton()->isEnabled());
        // Straight to the controller, which records it.
        QVERIFY(search.isEmpty());
        QCOMPARE(KTavdesktopSearchCtrl::instance()->keyword(), QStringLiteral("budget"));
        QCOMPARE(recorded.count(), 1);
    }

    void chineseTextFromInputMethod()
    {
        QSignalSpy search(header.get(), SIGNAL(startSearch(QString, bool)));
        // Text still being composed is not part of text(), so the field counts as composing and
        // empty at the same time.
        QInputMethodEvent compose(QStringLiteral("baogao"), {});
        QCoreApplication::sendEvent(field(), &compose);
        QVERIFY(field()->isComposing());
        QVERIFY(field()->text().isEmpty());
        // An event without composing text ends the composition, and its commit string enters the
        // field as one edit. That edit starts the pause just as typed keys do, which the awaited
        // search shows.
        QInputMethodEvent commit;
        commit.setCommitString(QStringLiteral("报告"));
        QCoreApplication::sendEvent(field(), &commit);
        QVERIFY(!field()->isComposing());
        QCOMPARE(field()->text(), QStringLiteral("报告"));
        QTRY_COMPARE(search.count(), 1);
        QCOMPARE(search.first().first().toString(), QStringLiteral("报告"));
    }

    void hintHiddenDuringComposition()
    {
        // The hint is the only opaque grey of the empty field.
        auto hintPixels = [this] {
            const QImage image = field()->grab().toImage();
            int count = 0;
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    const QColor c = image.pixelColor(x, y);
                    // Counts pixels that are nearly opaque, of medium brightness (red from 151 to
                    // 214) and neutral in colour (red and blue less than 8 apart). The comparison
                    // adds 1 or 0 to the count.
                    count += c.alpha() > 200 && c.red() > 150 && c.red() < 215 && qAbs(c.red() - c.blue()) < 8;
                }
            }
            return count;
        };
        // Shows first that the hint is found at all. Without this the 0 during composition could
        // just mean that the colour limits miss it.
        QVERIFY(hintPixels() > 20);
        QInputMethodEvent compose(QStringLiteral("bao"), {});
        QCoreApplication::sendEvent(field(), &compose);
        QCOMPARE(hintPixels(), 0);
        // An empty event cancels the composition without committing anything. The field is empty
        // again, so the hint has to return.
        QInputMethodEvent cancel;
        QCoreApplication::sendEvent(field(), &cancel);
        QVERIFY(hintPixels() > 20);
    }

    void fieldKeepsFirst1023Characters()
    {
        // insert() goes through the same length limit as typing. Of 1100 characters the last 77
        // are dropped and 1023 stay.
        field()->insert(QString(1100, QLatin1Char('x')));
        QCOMPARE(field()->text().size(), 1023);
    }

    void menuHasShortcutAndFeedback()
    {
        // The order matters as well as the texts: feedbackEntryBranches() triggers the feedback
        // entry by its index 1.
        const QList<QAction *> actions = header->headerMenu()->actions();
        QCOMPARE(actions.size(), 2);
        QCOMPARE(actions.at(0)->text(), QStringLiteral("create desktop shortcut"));
        QCOMPARE(actions.at(1)->text(), QStringLiteral("feedback"));
        QVERIFY(actions.at(0)->shortcut().isEmpty());
    }

    void menuOpensUnderItsButton()
    {
        header->move(120, 90);
        KTavDesktopFlatButton *menuButton = nullptr;
        for (auto *button : header->findChildren<KTavDesktopFlatButton *>(QString(), Qt::FindDirectChildrenOnly)) {
            // The menu button is recognised as the only direct child button without a tooltip.
            // Giving it one, or adding another button without one, would break this search.
            if (button->toolTip().isEmpty())
                menuButton = button;
        }
        QVERIFY(menuButton);
        // The window system may carry out the move later, so the position is waited for. Measuring
        // before that would compare the menu with the old place.
        QTRY_VERIFY(menuButton->mapToGlobal(QPoint(0, 0)).x() >= 120);
        QPoint shownAt;
        // Armed before the click because the check below reads shownAt as soon as click() returns.
        // That relies on click() running the event loop until the popup has closed, so the timer
        // has to both read the position and close it.
        QTimer::singleShot(100, this, [&shownAt] {
            if (QWidget *popup = QApplication::activePopupWidget()) {
                shownAt = popup->pos();
                popup->close();
            }
        });
        menuButton->click();
        // Two pixels below the button's bottom edge, whatever the scale.
        QCOMPARE(shownAt, menuButton->mapToGlobal(QPoint(0, menuButton->height() + 2)));
    }

    void feedbackEntryBranches_data()
    {
        QTest::addColumn<bool>("feature");
        QTest::addColumn<bool>("module");
        QTest::addColumn<QString>("outcome");
        // The module is available in this row, which shows that the switched-off feature alone
        // decides for the support page.
        QTest::newRow("feature off: support page") << false << true << "support page";
        // The manager falls back to the launcher's help page and reports success. Before the
        // module's row: once loaded, the module stays for the life of the process.
        QTest::newRow("feature on, no module: launcher") << true << false << "launcher";
        QTest::newRow("feature on: the module's dialog") << true << true << "dialog";
    }
    void feedbackEntryBranches()
    {
        QFETCH(bool, feature);
        QFETCH(bool, module);
        QFETCH(QString, outcome);
        QTemporaryDir scratch;
        const QString records = scratch.filePath(QStringLiteral("records"));
        QVERIFY(QDir().mkpath(records));
        // Stand-ins for the desktop's opener and the suite's launcher record their arguments.
        for (const QString &name : {QStringLiteral("opener"), QStringLiteral("launcher")}) {
            QFile script(scratch.filePath(name));
            QVERIFY(script.open(QIODevice::WriteOnly));
            // Writes one argument per line, first to a name with a leading dot and then moved to
            // the final name. The rename makes the file appear complete, so the polling below
            // can't read half of it.
            script.write("#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$RECORDS/.$(basename \"$0\")\" && "
                         "mv \"$RECORDS/.$(basename \"$0\")\" \"$RECORDS/$(basename \"$0\")\"\n");
            // The script must be closed before it is started, since its text may still be in the
            // buffer and a file open for writing can't be executed.
            script.close();
            script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
        }
        // Child processes inherit the environment, which is how the scripts learn where to put
        // their records.
        qputenv("RECORDS", QFile::encodeName(records));
        qputenv("TAV_SHELL_OPEN", QFile::encodeName(scratch.filePath(QStringLiteral("opener"))));
        orx::dirs::setLaunchExeSeam(scratch.filePath(QStringLiteral("launcher")));
        // For the row without the module the lookup is pointed at the scratch folder, which holds
        // only the two scripts and the records. An empty string clears the override.
        orx::dirs::setFrameworksSeam(module ? QString() : scratch.path());
        QSettings features(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Harlwick"),
                           QStringLiteral("Reduzi"));
        features.setValue(QStringLiteral("Features/ShowFeedbackDialog"), feature);
        features.sync();

        header->headerMenu()->actions().at(1)->trigger();
        // Waits for a record to appear and returns its lines, or an empty list when none came in
        // time. The event loop runs while it waits, so work started by the menu entry can go on.
        const auto run = [&records](const QString &name, int waitMs) {
            QFile file(records + QLatin1Char('/') + name);
            QElapsedTimer timer;
            timer.start();
            while (!file.exists() && timer.elapsed() < waitMs)
                QTest::qWait(20);
            return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))
                                                  : QStringList();
        };
        // The expected program gets up to 10 seconds, but the loop ends as soon as its record
        // exists. That nothing was started can only be waited for, so the other one gets a fixed
        // 300 ms.
        const QStringList opener
            = run(QStringLiteral("opener"), outcome == QLatin1String("support page") ? 10000 : 300);
        const QStringList launcher
            = run(QStringLiteral("launcher"), outcome == QLatin1String("launcher") ? 10000 : 300);
        QWidget *dialog = header->findChild<QWidget *>(QStringLiteral("quorvelFeedbackDialog"));
        // All overrides are undone before the first comparison, because a failed one returns at
        // once and would leave them to the following rows and tests.
        features.remove(QStringLiteral("Features"));
        orx::dirs::setLaunchExeSeam(QString());
        orx::dirs::setFrameworksSeam(QString());
        qunsetenv("TAV_SHELL_OPEN");

        QCOMPARE(telemetryValues(), QStringList {"more_feedback"});
        // value(0) gives an empty string for an empty list, so a program that never ran compares
        // equal to QString(). Together the three comparisons demand that exactly one of the
        // outcomes happened.
        QCOMPARE(opener.value(0),
                 outcome == QLatin1String("support page") ? KTavDesktopSearchContentWidget::supportPageUrl()
                                                          : QString());
        QCOMPARE(launcher.value(0), outcome == QLatin1String("launcher") ? QStringLiteral("/calvareth") : QString());
        QCOMPARE(dialog != nullptr, outcome == QLatin1String("dialog"));
        delete dialog;
    }

    void supportPageCarriesModuleVersion()
    {
        const QUrl url(KTavDesktopSearchContentWidget::supportPageUrl());
        QCOMPARE(url.path(), QStringLiteral("/support"));
        // The version is the whole query, so adding another parameter to the address would fail
        // here.
        QCOMPARE(url.query(), QStringLiteral("version=") + moduleFileVersion());
        QVERIFY(url.scheme().startsWith(QLatin1String("http")));
    }
};

SEARCH_TEST_MAIN(TestContentWidget)

#include "tst_ktavdesktopsearchcontentwidget.moc"
