/*
 * Writes settings through short-lived KTavDesktopSettings objects and reads them back through a
 * second object, a plain QSettings or the raw file. The inner blocks matter: leaving one destroys
 * the settings object, which writes its changes out before the next reader looks. The tests share
 * one store in the test-mode configuration folder, and what they put in the module's group is
 * removed after each of them. The last test also sets up the file and its mode beforehand and
 * checks the mode after every write.
 */
#include "ktavdesktopsettings.h"
#include "testapplication.h"

#include <QStandardPaths>
#include <QtTest>

#include <sys/stat.h>

// Where the module's settings lie and that each object sees the last write.
class TestTavDesktopSettings : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    // Removing an empty key deletes everything in the current group. A new object starts in the
    // module's group, so entries elsewhere in the store stay.
    void cleanup() { KTavDesktopSettings().remove(QString()); }
    void opensModuleGroupUnderProductVersion();
    void nextObjectSeesWrite();
    void keepsNonAsciiReadable();
    void storeWithTheHistoryIsPrivate_data();
    void storeWithTheHistoryIsPrivate();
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
    // Reading by the full key from an object without a group shows that the prefix is really part
    // of the stored key.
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
    // The exact list also shows that "OpenTime", written before beginGroup, didn't end up in the
    // nested group.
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
    // This round trip would also succeed if the text were stored as escape sequences, so the raw
    // bytes are searched for the keyword afterwards.
    QCOMPARE(KTavDesktopSettings().value(QStringLiteral("searchRecord/1")).toString(), keyword);
    QFile file(fileName);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(QString::fromUtf8(file.readAll()).contains(keyword));
}

// A negative value removes the folder as well, zero leaves the store absent, and a positive value
// is the octal mode of a store that exists before the first write.
void TestTavDesktopSettings::storeWithTheHistoryIsPrivate_data()
{
    QTest::addColumn<int>("existingMode");
    QTest::newRow("no folder yet") << -1;
    QTest::newRow("no store yet") << 0;
    QTest::newRow("store readable by others") << 0644;
    QTest::newRow("store open to the group") << 0660;
}

// The toolkit writes the store as a new file with the mode of the one it replaces (a new one
// with the process's mask), so the mode is checked after writes under a usual mask.
void TestTavDesktopSettings::storeWithTheHistoryIsPrivate()
{
    QFETCH(int, existingMode);
    const QString fileName = KTavDesktopSettings().fileName();
    // Every row starts without a store file, whatever the row before left behind.
    QFile::remove(fileName);
    if (existingMode < 0)
        QVERIFY(QDir(QFileInfo(fileName).absolutePath()).removeRecursively());
    if (existingMode > 0) {
        {
            // The existing store is written by a plain QSettings, so KTavDesktopSettings has no
            // part in creating it.
            QSettings plain(fileName, QSettings::IniFormat);
            plain.setValue(QStringLiteral("6.0/plugins/ktavdesktop/defaultWidth"), 400);
        }
        // Translates the octal mode into Qt's flags: 0644 adds reading by others, 0660 adds
        // writing by the group. Owner access and reading by the group are common to both.
        QVERIFY(QFile(fileName).setPermissions(
            QFileDevice::Permissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                     | (existingMode & 020 ? QFileDevice::WriteGroup : QFileDevice::Permissions())
                                     | (existingMode & 004 ? QFileDevice::ReadOther : QFileDevice::Permissions()))));
    }
    // Private after each write, the first one included.
    const mode_t mask = ::umask(022);
    // The first round creates or replaces the store, the second replaces what the first one wrote.
    // Under mask 022 an ordinary new file of mode 0666 would come out as 0644, so 0600 can't be
    // the result of the mask.
    for (int i = 1; i <= 2; ++i) {
        {
            KTavDesktopSettings settings;
            settings.beginGroup(QStringLiteral("searchRecord"));
            settings.setValue(QString::number(i), QStringLiteral("private %1").arg(i));
        }
        struct stat st
        {
        };
        QCOMPARE(::stat(QFile::encodeName(fileName).constData(), &st), 0);
        // st_mode also carries the file type, so it is cut down to the permission bits.
        QCOMPARE(st.st_mode & 0777, mode_t(0600));
    }
    ::umask(mask);
    KTavDesktopSettings settings;
    QCOMPARE(settings.value(QStringLiteral("searchRecord/2")).toString(), QStringLiteral("private 2"));
    // A width stored beforehand has to survive the tightening of the mode; in the rows without a
    // store the absent value reads as 0.
    QCOMPARE(settings.value(QStringLiteral("defaultWidth")).toInt(), existingMode > 0 ? 400 : 0);
}

TAV_TEST_MAIN(TestTavDesktopSettings)
#include "tst_ktavdesktopsettings.moc"
