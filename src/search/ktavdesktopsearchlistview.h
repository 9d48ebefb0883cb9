#pragma once

#include <QListView>

class KTavDesktopSearchListDelegate;
class KTavDesktopSearchListModel;
class QScrollBar;

// The list of local hits on the search page, with a slim scroll bar floating over its right edge.
// Reports the hovered row to the model, a click on a row's folder icon and the activation of a
// row to the controller, and hands the focus back to the page from its first row.
class KTavDesktopSearchListView : public QListView
{
    Q_OBJECT
public:
    explicit KTavDesktopSearchListView(QWidget *parent = nullptr);
    ~KTavDesktopSearchListView() override;

    void setSearchModel(KTavDesktopSearchListModel *model);
    void setSearchDelegate(KTavDesktopSearchListDelegate *delegate);
    QScrollBar *overlayScrollBar() const { return overlay; }

Q_SIGNALS:
    void itemIconClicked(QModelIndex index);
    void setFocusBody();

public Q_SLOTS:
    void onRangeChanged(int min, int max);
    void onDoubleClicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void setupView();

    KTavDesktopSearchListModel *searchModel = nullptr; // not owned
    KTavDesktopSearchListDelegate *searchDelegate = nullptr; // not owned
    QScrollBar *overlay = nullptr;
};
