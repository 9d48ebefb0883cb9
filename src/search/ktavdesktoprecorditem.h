#pragma once

#include "widgets/ktavdesktopflatbutton.h"

// One keyword of the search history: shows the keyword elided, over a shadow of its text, and
// reports the full keyword when clicked.
class KTavdesktopRecordItem : public KTavDesktopFlatButton
{
    Q_OBJECT
public:
    KTavdesktopRecordItem(const QString &keyword, QWidget *parent);

    QString keyword() const { return record; }
    void setupLook();

Q_SIGNALS:
    void sigRecordItemClicked(QString record);

public Q_SLOTS:
    void onClicked();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString record;
};
