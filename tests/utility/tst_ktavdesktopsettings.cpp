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
