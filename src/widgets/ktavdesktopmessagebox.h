#pragma once

#include <QColor>
#include <QDialog>
#include <QRect>

class KTavDesktopFlatButton;

// The module's modal alert: a frameless, translucent dialog with a soft shadow, a white rounded
// panel, a warning mark, a title, a content text and a button row. Built on the caller's stack
// for one kind, run with exec() and discarded.
class KTavDesktopMessageBox : public QDialog
{
    Q_OBJECT
public:
    enum Kind { CantOpenFile = 2 };

    KTavDesktopMessageBox(QWidget *parent, int kind);

    void setContentText(const QString &text);

private slots:
    void onCloseBtnClick();
    void onCancelBtnClick();
    void onOkBtnClick();
    void onCheckBtnClick();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void setupKind();
    KTavDesktopFlatButton *defaultButton() const;
    void paintWarningMark(QPainter &painter) const;
    void paintContent(QPainter &painter) const;
    void paintTitle(QPainter &painter) const;

    int kind;
    QString title;
    QColor titleColor = QColor(0, 0, 0, 178);
    QString content;
    int panelRadius;
    bool warningMarkShown = true;
    QRect markRect;
    QRect titleRect;
    QRect contentRect;
    bool checked = false;
    KTavDesktopFlatButton *checkBtn;
    KTavDesktopFlatButton *closeBtn;
    KTavDesktopFlatButton *okBtn;
    KTavDesktopFlatButton *cancelBtn;
};
