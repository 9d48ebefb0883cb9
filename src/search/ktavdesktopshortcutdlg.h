#pragma once

#include <QDialog>

class FramelessHelper;
class QShowEvent;

// The daily offer to put the search shortcut on the desktop: "OK" creates it, "No more prompts"
// ends the offers for good, the close button only closes.
class KTavDesktopShortcutDlg : public QDialog
{
    Q_OBJECT
public:
    explicit KTavDesktopShortcutDlg(QWidget *parent = nullptr);

protected:
    void showEvent(QShowEvent *event) override;

private slots:
    void onCloseBtnClicked();
    void onConfirmBtnClicked();
    void onCancelBtnClicked();

private:
    void setupUi();

    FramelessHelper *framelessHelper = nullptr;
};
