#pragma once

#include <QLayout>
#include <QList>

// Places its items left to right and wraps them into rows; new items go in front. Re-places the
// items on its area at once whenever items are added or taken.
class KFlowLayout : public QLayout
{
public:
    KFlowLayout(QWidget *area, int margin, int horizontalSpacing, int verticalSpacing);
    ~KFlowLayout() override;

    void addItem(QLayoutItem *item) override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    int count() const override;

    QSize sizeHint() const override;
    QSize minimumSize() const override;
    Qt::Orientations expandingDirections() const override;
    void setGeometry(const QRect &rect) override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

    // Places the items in the area's own rectangle.
    void relayout();

private:
    int doLayout(const QRect &rect, bool testOnly) const;

    QWidget *area; // parent
    QList<QLayoutItem *> items;
    int horizontalSpacing;
    int verticalSpacing;
};
