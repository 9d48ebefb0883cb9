#include "../core/cloudtestapplication.h"

#include "utility/kvellutil.h"

#include "corvane/kcloudserviceseam.h"

#include <QtTest>

namespace {

KVellGroupInfo group(const char *id, const char *type, const char *folder)
{
    return {id, type, folder};
}

// Packs status and groups into the QVariant that a reply carries as its result.
QVariant groupList(std::int32_t status, std::vector<KVellGroupInfo> groups)
{
    GetGroupInfoListResult result;
    result.status = status;
    result.groups = std::move(groups);
    return QVariant::fromValue(result);
}

// The id of the only request sent since the last clear.
QString onlyRequest()
{
    const auto calls = corvane::cloudseam::calls();
    // With no call or several calls the id is empty rather than that of an arbitrary request, so a
    // test has to clear the list before its next sign-in.
    return calls.size() == 1 ? calls.first().requestId : QString();
}

} // namespace

class TestVellUtil : public QObject
{
    Q_OBJECT
private slots:
    // Runs before each test and each data row. Signing out drops the group an earlier test left in
    // the singleton, and clearing afterwards leaves no calls from before.
    void init()
    {
        corvane::cloudseam::setLogin(QString());
        corvane::cloudseam::clearCalls();
    }

    void signInAsksForTheUsersGroups()
    {
        // The spy has to exist before the sign-in, as it records just the signals sent after its
        // construction.
        QSignalSpy status(KVellUtil::instance(), &KVellUtil::userLoginStatusChange);
        corvane::cloudseam::setLogin(QStringLiteral("用户-7"));
        QCOMPARE(status.count(), 1);
        QCOMPARE(status.first().first().toBool(), true);
        QCOMPARE(KVellUtil::instance()->currentUserId(), QStringLiteral("用户-7"));
        const auto calls = corvane::cloudseam::calls();
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls.first().method, QStringLiteral("getGroupInfoList"));
        // The argument has to be exactly a std::string: value<std::string>() on a QVariant holding
        // some other type could yield an empty string.
        QCOMPARE(calls.first().argTypeName, QStringLiteral("std::string"));
        // The id is expected as UTF-8 bytes. The last hexadecimal escape ends at the hyphen, which
        // isn't a hexadecimal digit.
        QCOMPARE(calls.first().argument.value<std::string>(), std::string("\xe7\x94\xa8\xe6\x88\xb7-7"));
    }

    void replyPicksTheFirstSpecialGroup_data()
    {
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QVariant>("result");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("folder");
        QTest::newRow("one special") << true
                                     << groupList(0, {group("g1", "normal", "/n"), group("g2", "special", "/云/s")})
                                     << "g2"
                                     << "/云/s";
        QTest::newRow("two special, first wins")
            << true << groupList(0, {group("a", "special", "/a"), group("b", "special", "/b")}) << "a"
            << "/a";
        // "Special" with a capital letter doesn't count, so the comparison of the type is
        // case-sensitive.
        QTest::newRow("no special") << true << groupList(0, {group("g1", "normal", "/n"), group("g3", "Special", "/x")})
                                    << QString() << QString();
        // The group in this row and the next would be picked if it were looked at; the failed call
        // or the status of 3 has to rule it out.
        QTest::newRow("failed call") << false << groupList(0, {group("a", "special", "/a")}) << QString() << QString();
        QTest::newRow("non-zero status") << true << groupList(3, {group("a", "special", "/a")}) << QString()
                                         << QString();
    }
    void replyPicksTheFirstSpecialGroup()
    {
        QFETCH(bool, ok);
        QFETCH(QVariant, result);
        QFETCH(QString, id);
        QFETCH(QString, folder);
        // A group kept from before must not survive a reply that names none.
        corvane::cloudseam::setLogin(QStringLiteral("u"));
        QVERIFY(corvane::cloudseam::reply(onlyRequest(), true, groupList(0, {group("old", "special", "/old")})));
        QCOMPARE(KVellUtil::instance()->groupId(), QStringLiteral("old"));
        // Without this the second sign-in would be the second call in the list and onlyRequest
        // would return an empty id.
        corvane::cloudseam::clearCalls();

        // Signing in the same user again has to send a new request; the reply below depends on it.
        corvane::cloudseam::setLogin(QStringLiteral("u"));
        QVERIFY(corvane::cloudseam::reply(onlyRequest(), ok, result));
        QCOMPARE(KVellUtil::instance()->groupId(), id);
        QCOMPARE(KVellUtil::instance()->groupFolder(), folder);
    }

    void onlyTheReplyToTheLatestRequestCounts()
    {
        corvane::cloudseam::setLogin(QStringLiteral("first"));
        corvane::cloudseam::setLogin(QString());
        corvane::cloudseam::setLogin(QStringLiteral("second"));
        const auto calls = corvane::cloudseam::calls();
        // Two sign-ins make two requests; the sign-out between them sends none.
        QCOMPARE(calls.size(), 2);
        // The late answer to the first user's request names a special group, yet the id has to
        // stay empty until the second request is answered.
        corvane::cloudseam::reply(calls.at(0).requestId, true, groupList(0, {group("g1", "special", "/1")}));
        QCOMPARE(KVellUtil::instance()->groupId(), QString());
        corvane::cloudseam::reply(calls.at(1).requestId, true, groupList(0, {group("g2", "special", "/2")}));
        QCOMPARE(KVellUtil::instance()->groupId(), QStringLiteral("g2"));
    }

    void signingOutClearsAndDropsTheReplyOnItsWay()
    {
        QSignalSpy status(KVellUtil::instance(), &KVellUtil::userLoginStatusChange);
        corvane::cloudseam::setLogin(QStringLiteral("u"));
        const QString request = onlyRequest();
        corvane::cloudseam::setLogin(QString());
        // One signal for the sign-in and one for the sign-out; the sign-out in init came before
        // the spy was made.
        QCOMPARE(status.count(), 2);
        QCOMPARE(status.last().first().toBool(), false);
        QCOMPARE(corvane::cloudseam::calls().size(), 1);
        // The signed-out user's group must not appear after sign-out.
        corvane::cloudseam::reply(request, true, groupList(0, {group("g", "special", "/g")}));
        QCOMPARE(KVellUtil::instance()->groupId(), QString());
        QCOMPARE(KVellUtil::instance()->groupFolder(), QString());
    }
};

TAV_CLOUD_TEST_MAIN(TestVellUtil)

#include "tst_kvellutil.moc"
