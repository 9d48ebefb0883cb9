/*
 * Drives the search bar widget with mouse, enter and leave events and checks its layout, signals,
 * telemetry and stored counters. A press inside pressArea() asks for the page through
 * activeSearch(true), while the close button emits hideSearchWindow() first and may then show a
 * modal offer, depending on the stored OpenTime and closeTime. Telemetry is cleared before each
 * test, but the settings are not, so the tests of the close button write the counters they rely on
 * before they build the bar.
 */
#include "searchtestapplication.h"

#include "search/ktavdesktopinactivewidget.h"
#include "utility/kdpiutil.h"
#include "utility/ktavdesktopsettings.h"
#include "widgets/ktavdesktopflatbutton.h"

#include <corvane/klitestyle.h>

#include <QSignalSpy>

class TestInactiveWidget : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { clearTelemetry(); }

    void barLayoutFollowsScale_data()
    {
        QTest::addColumn<qreal>("factor");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("button");
        QTest::addColumn<int>("right");
        QTest::addColumn<int>("top");
        QTest::addColumn<QString>("radius");
        QTest::newRow("100%") << 1.0 << 49 << 16 << 7 << 5 << "border-radius:4px;";
        // 73.5, 10.5 and 7.5 are truncated; the style sheet keeps the unrounded radius.
        QTest::newRow("150%") << 1.5 << 73 << 24 << 10 << 7 << "border-radius:6px;";
        // 61.25, 8.75 and 6.25 are truncated as well; 8.75 giving 8 rules out rounding to the
        // nearest pixel.
        QTest::newRow("125%") << 1.25 << 61 << 20 << 8 << 6 << "border-radius:5px;";
        // 53.9, 17.6, 7.7 and 5.5 lose their fractions, while the radius 4 * 1.1 stays 4.4 in the
        // style sheet.
        QTest::newRow("110%") << 1.1 << 53 << 17 << 7 << 5 << "border-radius:4.4px;";
    }
    void barLayoutFollowsScale()
    {
        QFETCH(qreal, factor);
        QFETCH(int, height);
        QFETCH(int, button);
        QFETCH(int, right);
        QFETCH(int, top);
        QFETCH(QString, radius);
        // The factor is back at 1.0 before the bar is shown, so the expected sizes have to be
        // fixed while the constructor runs.
        KLiteStyle::setScaleFactorSeam(factor);
        KTavDesktopInactiveWidget bar;
        KLiteStyle::setScaleFactorSeam(1.0);
        bar.resize(400, bar.height());
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        QCOMPARE(bar.height(), height);
        QCOMPARE(bar.maximumHeight(), height);
        KTavDesktopFlatButton *close = bar.closeButton();
        QCOMPARE(close->size(), QSize(button, button));
        const QRect place(close->mapTo(&bar, QPoint(0, 0)), close->size());
        // QRect::right() is the last pixel inside, hence the extra 1: at 100% the button covers
        // 377 to 392 of a 400 pixel bar, and 399 - 392 gives the margin of 7.
        QCOMPARE(bar.width() - 1 - place.right(), right);
        QCOMPARE(place.top(), top);
        QWidget *container = close->parentWidget()->parentWidget();
        QCOMPARE(container->styleSheet(), radius);
    }

    void pressOpensPageOnlyOnIconOrTitle_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<bool>("opens");
        QTest::newRow("icon corner") << "topLeft" << true;
        QTest::newRow("title end") << "bottomRight" << true;
        QTest::newRow("middle") << "center" << true;
        QTest::newRow("left of icon") << "left" << false;
        QTest::newRow("right of title") << "right" << false;
        QTest::newRow("close area") << "close" << false;
    }
    void pressOpensPageOnlyOnIconOrTitle()
    {
        QFETCH(QString, where);
        QFETCH(bool, opens);
        KTavDesktopInactiveWidget bar;
        bar.resize(323, bar.height());
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        const QRect area = bar.pressArea();
        QVERIFY(area.width() > 21);
        QPoint at;
        // The corners of a QRect are still inside it, so both must open the page; the points 2
        // pixels beyond its left and right edges must not. The last case lies just below the close
        // button, not on it, and the press goes to the bar itself.
        if (where == QLatin1String("topLeft"))
            at = area.topLeft();
        else if (where == QLatin1String("bottomRight"))
            at = area.bottomRight();
        else if (where == QLatin1String("center"))
            at = area.center();
        else if (where == QLatin1String("left"))
            at = QPoint(area.left() - 2, area.center().y());
        else if (where == QLatin1String("right"))
            at = QPoint(area.right() + 2, area.center().y());
        else
            at = bar.closeButton()->mapTo(&bar, QPoint(2, bar.closeButton()->height() + 2));
        QSignalSpy active(&bar, SIGNAL(activeSearch(bool)));
        QTest::mousePress(&bar, Qt::LeftButton, Qt::NoModifier, at);
        QCOMPARE(active.count(), opens ? 1 : 0);
        if (opens)
            QCOMPARE(active.first().first().toBool(), true);
        QCOMPARE(telemetryValues(), opens ? QStringList {"click_desktop"} : QStringList());
    }

    void closeButtonShowsWhileHovered()
    {
        KTavDesktopInactiveWidget bar;
        bar.show();
        QVERIFY(bar.closeButton()->isVisible());
        // sendEvent() delivers at once, so the visibility can be checked without running the event
        // loop.
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(&bar, &leave);
        QVERIFY(!bar.closeButton()->isVisible());
        QEvent enter(QEvent::Enter);
        QCoreApplication::sendEvent(&bar, &enter);
        QVERIFY(bar.closeButton()->isVisible());
    }

    void closeWithoutOfferOnlyHides()
    {
        // No offer today: the page was not opened twice.
        {
            KTavDesktopSettings settings;
            settings.setValue(QStringLiteral("OpenTime"), 1);
            settings.setValue(QStringLiteral("closeTime"), 0);
        }
        KTavDesktopInactiveWidget bar;
        bar.show();
        QSignalSpy hide(&bar, SIGNAL(hideSearchWindow()));
        bar.closeButton()->click();
        QCOMPARE(hide.count(), 1);
        QCOMPARE(telemetryValues(), QStringList());
        // Closing without an offer must not use up the day's offer, so closeTime stays 0.
        QCOMPARE(KTavDesktopSettings().value(QStringLiteral("closeTime")).toInt(), 0);
    }

    void closeWithOfferHidesFirstThenAsks()
    {
        {
            KTavDesktopSettings settings;
            settings.setValue(QStringLiteral("OpenTime"), 2);
            settings.setValue(QStringLiteral("closeTime"), 0);
            settings.remove(QStringLiteral("never_create_shortcut"));
        }
        KTavDesktopInactiveWidget bar;
        bar.show();
        QStringList order;
        connect(&bar, &KTavDesktopInactiveWidget::hideSearchWindow, this, [&order] {
            // Records whether a modal window is already up when the signal arrives, so a wrong
            // order shows up in the list as different text.
            order << (QApplication::activeModalWidget() ? QStringLiteral("hide during offer") : QStringLiteral("hide"));
        });
        // The user closes the offer with its close button (Esc).
        QTimer::singleShot(200, this, [&order] {
            if (QWidget *offer = QApplication::activeModalWidget()) {
                order << QStringLiteral("offer");
                // While the offer is still open nothing is reported; shortcut_show is expected
                // only after it has closed.
                QCOMPARE(telemetryValues(), QStringList());
                offer->close();
            }
        });
        // This call returns only after the offer is closed: the timer above fires inside the
        // offer's modal event loop and closes it. Without an offer the list would hold just
        // "hide".
        bar.closeButton()->click();
        QCOMPARE(order, (QStringList {"hide", "offer"}));
        QCOMPARE(telemetryValues(), QStringList {"shortcut_show"});
        QCOMPARE(KTavDesktopSettings().value(QStringLiteral("closeTime")).toInt(), 1);
        // Not again today.
        order.clear();
        bar.closeButton()->click();
        QCOMPARE(order, QStringList {"hide"});
    }
};

SEARCH_TEST_MAIN(TestInactiveWidget)

#include "tst_ktavdesktopinactivewidget.moc"
