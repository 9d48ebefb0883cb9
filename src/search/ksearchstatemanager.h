#pragma once

#include <QObject>

// The one search state of the process: a word of flag bits saying whether a keyword is being
// searched and which pass runs. Every write is announced, also one that changes nothing.
class KSearchStateManager : public QObject
{
    Q_OBJECT
public:
    enum : int {
        CloudSearching = 0x1,
        LocalSearching = 0x10,
        ContentSearching = 0x100,
        SearchActive = 0x1000,
        LocalReSearching = 0x10000000,
    };

    static KSearchStateManager *instance();

    int state() const;
    void setState(int state);

Q_SIGNALS:
    void StateChange(int state);

public Q_SLOTS:
    void onCallStateChange();

private:
    KSearchStateManager() = default;

    int word = 0;
};
