/*
 * Puts the search state page into numbered states and reads the outcome back through its getters
 * and child widgets. Each test builds its own page, shows it where visibility matters, calls
 * setState and then looks up the text label, link, movie or picture with findChild. State 0 stands
 * for a still picture, 2, 3 and 6 for an animation, and 5 for the link that reports a click.
 * Visibility checks depend on the page being shown first, because a child of a hidden window never
 * counts as visible.
 */
#include "searchtestapplication.h"

#include "search/ktavdesktopsearchstatewidget.h"
#include "utility/kiconloader.h"
#include "widgets/ktavdesktoplinklabel.h"

#include <corvane/klitestyle.h>

#include <QLabel>
#include <QMouseEvent>
#include <QMovie>
#include <QSignalSpy>

namespace {

// Counts the presses that reach it.
class PressCounter : public QWidget
{
public:
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent *) override { ++presses; }
};

// Passes over the link label, which is found among the QLabel children too. Null means that no
// plain label shows the text that currentText() reports.
QLabel *textLabelOf(KTAVDesktopSearchStateWidget &page)
{
    for (QLabel *label : page.findChildren<QLabel *>()) {
        if (!qobject_cast<KTavDesktopLinkLabel *>(label) && label->text() == page.currentText())
            return label;
    }
    return nullptr;
}

} // namespace

class TestStateWidget : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void showsEachState_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("animating");
        QTest::addColumn<bool>("linkShown");
        QTest::newRow("nothing") << 0 << "Nothing" << false << false;
        QTest::newRow("searching") << 2 << "Searching..." << true << false;
        QTest::newRow("sorting") << 3 << "Sorting by date..." << true << false;
        QTest::newRow("not running") << 5 << "The Local File Search Service Is Not Running." << false << true;
        QTest::newRow("initializing") << 6 << "The Local File Search Service Is Initializing." << true << false;
    }
    void showsEachState()
    {
        QFETCH(int, state);
        QFETCH(QString, text);
        QFETCH(bool, animating);
        QFETCH(bool, linkShown);
        // The second argument gives the page its link; pageWithoutLinkIgnoresLinkText passes false
        // and finds none.
        KTAVDesktopSearchStateWidget page(nullptr, true);
        page.setLinkText(QStringLiteral("Click Here To Start The Local Search Service."));
        page.show();
        page.setState(state);
        QCOMPARE(page.currentText(), text);
        QVERIFY(textLabelOf(page));
        QCOMPARE(page.isAnimating(), animating);
        auto *link = page.findChild<KTavDesktopLinkLabel *>();
        QVERIFY(link);
        QCOMPARE(link->isVisible(), linkShown);
        // The link keeps its text in the states that hide it as well.
        QCOMPARE(link->text(), QStringLiteral("Click Here To Start The Local Search Service."));
    }

    void scaleFactorChoosesAnimation_data()
    {
        QTest::addColumn<qreal>("factor");
        QTest::addColumn<QString>("file");
        QTest::newRow("100%") << 1.0 << ":/icon/searching.gif";
        // 1.5 still takes the plain file and 2.0 already takes the high-dpi one.
        QTest::newRow("150%") << 1.5 << ":/icon/searching.gif";
        QTest::newRow("200%") << 2.0 << ":/icon/highdpi/searching.gif";
        QTest::newRow("250%") << 2.5 << ":/icon/highdpi/searching.gif";
    }
    void scaleFactorChoosesAnimation()
    {
        QFETCH(qreal, factor);
        QFETCH(QString, file);
        // The factor is in force only while the constructor runs, so the page has to remember the
        // choice until state 2 starts the movie.
        KLiteStyle::setScaleFactorSeam(factor);
        KTAVDesktopSearchStateWidget page(nullptr, true);
        KLiteStyle::setScaleFactorSeam(1.0);
        page.show();
        page.setState(2);
        auto *movie = page.findChild<QMovie *>();
        QVERIFY(movie);
        QCOMPARE(movie->fileName(), file);
        QVERIFY(movie->isValid());
        // The high-dpi frames are twice the size of the plain ones.
        QMovie plain(QStringLiteral(":/icon/searching.gif"));
        // A movie has no current image until a frame is loaded, so both are moved to frame 0
        // before their widths are compared.
        plain.jumpToFrame(0);
        movie->jumpToFrame(0);
        // The factor picks a file and does not stretch it: 2.5 expects twice the plain width, not
        // two and a half times.
        QCOMPARE(movie->currentImage().width(), plain.currentImage().width() * (factor >= 2 ? 2 : 1));
    }

    // State 2 hides the icon label but leaves its pixmap in place, so going back to 0 only has to
    // show it again.
    void searchingKeepsTheStillIcon()
    {
        KTAVDesktopSearchStateWidget page(nullptr, true);
        page.show();
        const QImage nothing = pngIcon(QStringLiteral("icon_nothing")).pixmap(140, 140).toImage();
        QVERIFY(!nothing.isNull());
        const auto pictureLabel = [&page]() -> QLabel * {
            for (QLabel *label : page.findChildren<QLabel *>()) {
                if (!label->pixmap().isNull())
                    return label;
            }
            return nullptr;
        };
        QVERIFY(!pictureLabel());
        page.setState(0);
        // The pointer is kept so that the later checks look at this same label through both state
        // changes.
        QLabel *iconLabel = pictureLabel();
        QVERIFY(iconLabel);
        QCOMPARE(iconLabel->pixmap().toImage(), nothing);
        page.setState(2);
        QVERIFY(!iconLabel->isVisible());
        QCOMPARE(iconLabel->pixmap().toImage(), nothing);
        page.setState(0);
        QVERIFY(iconLabel->isVisible());
        QVERIFY(!page.isAnimating());
    }

    // Reuses one page for 5, 6 and 0, since showsEachState enters each state on a fresh page and
    // cannot notice leftovers of the previous one.
    void goingFromNotRunningToInitializingHidesLink()
    {
        KTAVDesktopSearchStateWidget page(nullptr, true);
        page.show();
        page.setState(5);
        auto *link = page.findChild<KTavDesktopLinkLabel *>();
        QVERIFY(link->isVisible());
        page.setState(6);
        QVERIFY(!link->isVisible());
        QVERIFY(page.isAnimating());
        page.setState(0);
        QVERIFY(!page.isAnimating());
    }

    void linkReportsCurrentState()
    {
        KTAVDesktopSearchStateWidget page(nullptr, true);
        page.show();
        page.setState(5);
        QSignalSpy clicked(&page, SIGNAL(buttonClicked(int)));
        auto *link = page.findChild<KTavDesktopLinkLabel *>();
        QTest::mouseClick(link, Qt::LeftButton);
        QCOMPARE(clicked.count(), 1);
        // The signal's argument is the state in force at the click.
        QCOMPARE(clicked.first().first().toInt(), 5);
    }

    void pageWithoutLinkIgnoresLinkText()
    {
        KTAVDesktopSearchStateWidget page(nullptr, false);
        page.setLinkText(QStringLiteral("ignored"));
        page.setState(5);
        QVERIFY(!page.findChild<KTavDesktopLinkLabel *>());
        QCOMPARE(page.currentState(), 5);
    }

    void pressDoesNotReachParent()
    {
        // Owns the page created below and deletes it when the test ends.
        PressCounter parent;
        auto *page = new KTAVDesktopSearchStateWidget(&parent, true);
        parent.show();
        page->setState(0);
        QSignalSpy pressed(page, SIGNAL(mousePressEvent(QMouseEvent *)));
        QTest::mousePress(page, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        QCOMPARE(pressed.count(), 1);
        // Qt hands an ignored mouse press on to the parent widget, so a count of 0 shows that the
        // page accepted it.
        QCOMPARE(parent.presses, 0);
    }
};

SEARCH_TEST_MAIN(TestStateWidget)

#include "tst_ktavdesktopsearchstatewidget.moc"
