#pragma once

#include <QLineEdit>

// The search field: draws its own grey hint while it is empty, also while focused, but not under
// an input method's pre-edit text.
class KTavSearchLineEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit KTavSearchLineEdit(QWidget *parent = nullptr);

    QString placeholder;
    bool isComposing() const { return composing; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;

private:
    bool composing = false;
};
