#pragma once

#include <QWidget>

class KTAVDesktopSearchStateWidget;
class KTavDesktopFlatButton;
class KTavDesktopSearchListView;
class KTavDesktopSearchRecordWidget;
class KTavDesktopSearchResultWidget;
class QButtonGroup;
class QElapsedTimer;
class QPushButton;
class QSignalMapper;
class QStackedLayout;
class QStackedWidget;

// The lower part of the open search page: the history while no search is active, else the filter
// row with the sort switch above the result list or the state page, chosen from the search state.
class KTavDesktopSearchBodyWidget : public QWidget
{
    Q_OBJECT
public:
    explicit KTavDesktopSearchBodyWidget(QWidget *parent = nullptr);
    ~KTavDesktopSearchBodyWidget() override;

    KTavDesktopSearchRecordWidget *historyPanel() const { return recordWidget; }
    // The parts of the result area, which each builds when it is not built yet.
    KTAVDesktopSearchStateWidget *statePage();
    KTavDesktopSearchListView *resultView();
    QButtonGroup *filterGroup();
    QPushButton *sortButton();
    // 0 the history, 1 the result area.
    int currentPage() const;
    // 0 the list, 1 the state page.
    int currentResultPage() const;

Q_SIGNALS:
    void tryInitTarvoseek(bool focus);
    void setFocusContent();
    void research();
    void searchAndSortByDate();
    void setInacviveState();

public Q_SLOTS:
    void onSearchStateChange(int state);
    void onFocusIn();
    void onStateWidgetLinkLabelClicked(int state);
    void onChangeSearchType(QString fileType);
    void onFileNumber(int count);
    void onSortByDate();
    void onSearchDataChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void setupUi();
    void ensureResultArea();
    KTavDesktopFlatButton *createFilterButton(const QString &text, QWidget *parent);
    void retranslateFilterButtons();
    void updateSortButtonIcon(bool hovered);
    void updateStatePage(int state);
    void checkFirstSearch();
    void selectFirstRow();
    void cycleFilter(int step);

    QStackedLayout *pageLayout = nullptr;
    KTavDesktopSearchResultWidget *resultWidget = nullptr;
    KTavDesktopSearchRecordWidget *recordWidget = nullptr;
    QWidget *filterRow = nullptr;
    KTavDesktopFlatButton *allBtn = nullptr;
    KTavDesktopFlatButton *documentBtn = nullptr;
    KTavDesktopFlatButton *imageBtn = nullptr;
    KTavDesktopFlatButton *currentFilterBtn = nullptr;
    KTavDesktopFlatButton *desktopBtn = nullptr;
    QSignalMapper *filterMapper = nullptr;
    QButtonGroup *group = nullptr;
    QStackedWidget *resultPages = nullptr;
    KTAVDesktopSearchStateWidget *stateWidget = nullptr;
    QWidget *listContainer = nullptr;
    KTavDesktopSearchListView *listView = nullptr;
    QElapsedTimer *firstSearchClock = nullptr;
    int listFocus = 1;
    QPushButton *sortBtn = nullptr;
};
