#pragma once

#include <QTimer>
#include <QWidget>

class KTavDesktopFlatButton;
class KTavSearchLineEdit;
class QMenu;

// The top of the open search page: the menu and close buttons and the search field. Typing
// searches after a 500 ms pause, Enter records the keyword, Esc and the close button collapse the
// page into the bar.
class KTavDesktopSearchContentWidget : public QWidget
{
    Q_OBJECT
public:
    explicit KTavDesktopSearchContentWidget(QWidget *parent = nullptr);

    KTavSearchLineEdit *searchField() const { return searchEdit; }
    KTavDesktopFlatButton *clearButton() const { return clearBtn; }
    KTavDesktopFlatButton *closeButton() const { return closeBtn; }
    QMenu *headerMenu();
    QTimer *pauseTimer() { return &timer; }
    // The maker's support page for this module version: the site from the setting "supportSite",
    // the path "/support" and the query "version=<module file version>".
    static QString supportPageUrl();

Q_SIGNALS:
    void startSearch(QString sKeyWord, bool isSaveRecord);
    void stateChanged(bool activeState);
    void setSearchRecord(QString text);
    void setFocusBody();

public Q_SLOTS:
    void onCloseBtnClicked();
    void onClearBtnClick(bool checked);
    void onSearchTextChange(QString text);
    void onSetRecordToSearch(QString text);
    void onTimeout();
    void onShowMenu();
    void onShowFeedbackDlg();
    void onCreateDesktopShotcut();
    void onFocusIn();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void setupUi();
    void resetField();

    KTavSearchLineEdit *searchEdit = nullptr;
    KTavDesktopFlatButton *clearBtn = nullptr;
    KTavDesktopFlatButton *closeBtn = nullptr;
    KTavDesktopFlatButton *menuBtn = nullptr;
    QMenu *menu = nullptr;
    QTimer timer;
};
