/*
 * Checks the search state object that the whole process shares: setState() announces a value even
 * when it is unchanged, and onCallStateChange announces the stored value again without altering
 * it. The tests use that one object in declaration order, so the check for a starting state of 0
 * has to run before 0x1010 is written.
 */
#include "search/ksearchstatemanager.h"

#include <QSignalSpy>
#include <QtTest>

class TestSearchStateManager : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void oneObjectStartingIdle()
    {
        KSearchStateManager *first = KSearchStateManager::instance();
        QCOMPARE(first->state(), 0);
        QCOMPARE(KSearchStateManager::instance(), first);
        QCOMPARE(first->parent(), nullptr);
    }

    void everyWriteIsAnnouncedAtOnce()
    {
        KSearchStateManager *manager = KSearchStateManager::instance();
        QSignalSpy changes(manager, SIGNAL(StateChange(int)));
        manager->setState(0x1010);
        QCOMPARE(changes.count(), 1);
        manager->setState(0x1010);
        QCOMPARE(changes.count(), 2);
        QCOMPARE(changes.at(1).at(0).toInt(), 0x1010);
        QCOMPARE(manager->state(), 0x1010);
    }

    void callStateChangeRepeatsTheWord()
    {
        KSearchStateManager *manager = KSearchStateManager::instance();
        manager->setState(0x1010);
        QSignalSpy changes(manager, SIGNAL(StateChange(int)));
        // Called by name through the meta-object, so invokeMethod() returns false once
        // onCallStateChange is no longer invokable.
        QVERIFY(QMetaObject::invokeMethod(manager, "onCallStateChange"));
        QCOMPARE(changes.count(), 1);
        QCOMPARE(changes.first().at(0).toInt(), 0x1010);
        QCOMPARE(manager->state(), 0x1010);
    }
};

QTEST_GUILESS_MAIN(TestSearchStateManager)
#include "tst_ksearchstatemanager.moc"
