#pragma once

#include <QDialog>
#include <QPoint>
#include <QStringList>

#include <future>

class FramelessHelper;
class KTavDesktopInactiveWidget;
class KTavDesktopSearchBodyWidget;
class KTavDesktopSearchContentWidget;
class QStackedLayout;
class QVBoxLayout;

// The module's one top-level window, with two faces: the slim bar on the desktop and the search
// page. Switches, sizes and places itself for each, keeps the bar at the bottom of the window
// order without a taskbar button, counts page openings per day and paints the translucent
// background behind both faces.
class KTavDesktopSearch : public QDialog
{
    Q_OBJECT
public:
    explicit KTavDesktopSearch(QWidget *parent = nullptr);
    // Waits for the count of the last page opening to be written and for the window icon's reading.
    ~KTavDesktopSearch() override;

    // Shows the window with its page open and in front.
    void showSearchWindow();
    // The images the window shows when it is first shown, in the order it reads them.
    static QStringList firstShownImages();

    bool isPageOpen() const;
    int currentBarWidth() const { return barWidth; }
    QPoint currentBarPosition() const { return barPosition; }
    bool isBlurEnabled() const { return blurEnabled; }
    KTavDesktopInactiveWidget *bar() const { return inactiveWidget; }
    KTavDesktopSearchContentWidget *header() const { return contentWidget; }
    KTavDesktopSearchBodyWidget *body() const { return bodyWidget; }

Q_SIGNALS:
    void initFinish();

private Q_SLOTS:
    void onCloseBtnClicked();
    void onStateChanged(bool activeState);
    void onResize();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void setupLayout();
    void moveToScreenCentre();
    void keepPageOnScreen();
    void storeBarWidth();

    int barWidth = 0;
    // The bar face has been given its bar size since the last collapse.
    bool barSized = false;
    bool firstShow = true;
    QVBoxLayout *boxLayout = nullptr;
    QStackedLayout *pageStack = nullptr;
    FramelessHelper *mouseMover = nullptr;
    KTavDesktopSearchContentWidget *contentWidget = nullptr;
    KTavDesktopSearchBodyWidget *bodyWidget = nullptr;
    KTavDesktopInactiveWidget *inactiveWidget = nullptr;
    QPoint barPosition;
    bool blurEnabled = false;
    // The window icon's reading, begun with the first frame.
    std::shared_future<void> windowIconRead;
    // The count of the last page opening, written on the writing thread.
    std::shared_future<void> openingCount;
};

// Puts the window in front of every other and gives it the keyboard input.
void bringWindowToFront(WId window);
