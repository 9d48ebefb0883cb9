#pragma once

#include <QIcon>
#include <QString>
#include <QWidget>

class KTavDesktopLinkLabel;
class QLabel;
class QMouseEvent;
class QMovie;
class QStackedLayout;

// Stands in for the result list while there is none to show: a search or a sort runs, nothing was
// found, or the local search service is not running or still starting. Draws the state and
// reports clicks on its link; the page body decides what to show.
class KTAVDesktopSearchStateWidget : public QWidget
{
    Q_OBJECT
public:
    KTAVDesktopSearchStateWidget(QWidget *parent, bool withLink);

    void setState(int state);
    void setLinkText(const QString &text);

    int currentState() const { return state; }
    QString currentText() const { return text; }
    bool isAnimating() const;

Q_SIGNALS:
    // Takes the place of the press handler, so a press on the page never reaches its parents.
    void mousePressEvent(QMouseEvent *event);
    void buttonClicked(int state);

public Q_SLOTS:
    void onButtonClicked();

private:
    void setupUi(bool withLink);

    int state = 0;
    QStackedLayout *pictureStack = nullptr;
    QLabel *iconLabel = nullptr;
    QLabel *textLabel = nullptr;
    QIcon icon;
    QString text;
    KTavDesktopLinkLabel *link = nullptr;
    QLabel *animationLabel = nullptr;
    QMovie *animation = nullptr;
};
