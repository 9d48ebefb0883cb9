#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QWidget>

class KFlowLayout;
class KTavdesktopRecordItem;

// The page of the search body shown while no search is active: the recent keywords as buttons,
// newest first, wrapped into rows, with "Clear Records". Keeps the process-wide history in step.
class KTavDesktopSearchRecordWidget : public QWidget
{
    Q_OBJECT
public:
    explicit KTavDesktopSearchRecordWidget(QWidget *parent = nullptr);

    QList<QString> shownRecords() const { return keywords; }
    bool isEmpty() const { return keywords.isEmpty(); }
    KTavdesktopRecordItem *itemFor(const QString &keyword) const { return buttons.value(keyword); }

Q_SIGNALS:
    void setRecordToSearch(QString record);
    void clearRecords();

public Q_SLOTS:
    void onAddSearchRecord(QString record);
    void onClearRecords();

private:
    void setupUi();
    void addRecordItem(const QString &text);
    void removeButton(KTavdesktopRecordItem *button);

    QList<QString> keywords;
    QMap<QString, KTavdesktopRecordItem *> buttons;
    KFlowLayout *flowLayout = nullptr;
};
