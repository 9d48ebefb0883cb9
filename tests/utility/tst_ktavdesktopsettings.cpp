#include "ktavdesktopsettings.h"
#include "testapplication.h"

#include <QStandardPaths>
#include <QtTest>

// Where the module's settings lie and that each object sees the last write.
class TestTavDesktopSettings : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void cleanup() { KTavDesktopSettings().remove(QString()); }
    void opensModuleGroupUnderProductVersion();
    void absentKeysReadAsTheirDefault_data();
    void absentKeysReadAsTheirDefault();
    void nextObjectSeesWrite();
    void keepsNonAsciiReadable();
};

void TestTavDesktopSettings::opensModuleGroupUnderProductVersion()
{
    {
        KTavDesktopSettings settings;
        QCOMPARE(settings.format(), QSettings::NativeFormat);
        QCOMPARE(settings.scope(), QSettings::UserScope);
        QCOMPARE(settings.organizationName(), QStringLiteral("Harlwick"));
        QCOMPARE(settings.applicationName(), QStringLiteral("Reduzi"));
        QCOMPARE(settings.group(), QStringLiteral("6.0/plugins/ktavdesktop"));
        settings.setValue(QStringLiteral("defaultWidth"), 400);
    }
    // The same store the suite's other components read, in the user's configuration folder.
    QSettings store(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Harlwick"),
                    QStringLiteral("Reduzi"));
    QCOMPARE(store.value(QStringLiteral("6.0/plugins/ktavdesktop/defaultWidth")).toInt(), 400);
    QCOMPARE(store.fileName(),
             QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                 + QStringLiteral("/Harlwick/Reduzi.conf"));
}

void TestTavDesktopSettings::absentKeysReadAsTheirDefault_data()
{
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("fallback");
    QTest::newRow("defaultWidth") << ""
                                  << "defaultWidth" << QVariant(323);
    QTest::newRow("date") << ""
                          << "date" << QVariant(QString());
    QTest::newRow("OpenTime") << ""
                              << "OpenTime" << QVariant(0);
    QTest::newRow("closeTime") << ""
                               << "closeTime" << QVariant(0);
    QTest::newRow("never_create_shortcut") << ""
                                           << "never_create_shortcut" << QVariant(false);
    QTest::newRow("first_search_version") << ""
                                          << "first_search_version" << QVariant(QString());
    QTest::newRow("searchRecord/1") << "searchRecord"
                                    << "1" << QVariant(QString());
    QTest::newRow("WorkingSetInterval") << "Application Settings"
                                        << "WorkingSetInterval" << QVariant(1800);
}

void TestTavDesktopSettings::absentKeysReadAsTheirDefault()
{
    QFETCH(QString, group);
    QFETCH(QString, key);
    QFETCH(QVariant, fallback);
    KTavDesktopSettings settings;
    settings.beginGroup(group);
    QVERIFY(!settings.contains(key));
    QCOMPARE(settings.value(key, fallback), fallback);
}

void TestTavDesktopSettings::nextObjectSeesWrite()
{
    {
        KTavDesktopSettings settings;
        settings.setValue(QStringLiteral("OpenTime"), 2);
        settings.beginGroup(QStringLiteral("searchRecord"));
        settings.setValue(QStringLiteral("1"), QStringLiteral("report"));
    }
    {
        KTavDesktopSettings settings;
        QCOMPARE(settings.value(QStringLiteral("OpenTime"), 0).toInt(), 2);
        settings.setValue(QStringLiteral("OpenTime"), 3);
    }
    KTavDesktopSettings settings;
    QCOMPARE(settings.value(QStringLiteral("OpenTime"), 0).toInt(), 3);
    settings.beginGroup(QStringLiteral("searchRecord"));
    QCOMPARE(settings.childKeys(), QStringList {QStringLiteral("1")});
}

void TestTavDesktopSettings::keepsNonAsciiReadable()
{
    const QString keyword = QStringLiteral("年度报告 résumé");
    QString fileName;
    {
        KTavDesktopSettings settings;
        settings.beginGroup(QStringLiteral("searchRecord"));
        settings.setValue(QStringLiteral("1"), keyword);
        fileName = settings.fileName();
    }
    QCOMPARE(KTavDesktopSettings().value(QStringLiteral("searchRecord/1")).toString(), keyword);
    QFile file(fileName);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(QString::fromUtf8(file.readAll()).contains(keyword));
}

TAV_TEST_MAIN(TestTavDesktopSettings)
#include "tst_ktavdesktopsettings.moc"
