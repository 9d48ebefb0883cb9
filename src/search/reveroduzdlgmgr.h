#pragma once

#include <QHash>
#include <QLibrary>
#include <QObject>
#include <QString>

class QWidget;

using COLLECT_INFO_TYPE = QHash<QString, QString>;

// Opens the suite's feedback dialog through its feedback module, loaded on first use; without the
// module it can start the suite's launcher on the feedback help page instead.
class REveroduzDlgMgr : public QObject
{
    Q_OBJECT
public:
    explicit REveroduzDlgMgr(QObject *parent = nullptr);
    ~REveroduzDlgMgr() override;

    // True when the dialog was asked for or the launcher was started.
    virtual bool showFeedback(QWidget *parent, const QString &appName, bool webFallback);

    // Called back by the feedback module; the module collects nothing here.
    Q_INVOKABLE void sendCollectInfo(COLLECT_INFO_TYPE infoMap);

private:
    using EntryFunction = QObject *(*)();

    EntryFunction entryFunction = nullptr;
    QObject *entryObject = nullptr; // the module's
    QLibrary library;
};
