// The add-on list and the package check, the work the first search client load does when the
// library is not beside the module: verifying, deciphering and parsing a list of 300 entries once,
// and walking an installed package of 2000 files on every check.
//   build/bin/bench_pluginlocator            (run by hand; works in a temporary folder)
#include "core/kpluginlist.h"
#include "core/kpluginlocator.h"
#include "plgfixture.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

class BenchPluginLocator : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir folders;
    PlgFixture publisher;
    QString package;

private slots:
    void initTestCase()
    {
        QVERIFY(PlgFixture::useTemporaryUserFolders(&folders));
        setPluginListPublicKeySeam(publisher.publicKey());
        const PlgFixture::Attributes entry
            = {{"name", "tarvoseek"}, {"version", "3.1"}, {"type", "service"}, {"host", "ktavdesktop"}};
        QList<QByteArray> elements;
        for (int i = 0; i < 299; ++i) {
            PlgFixture::Attributes other = entry;
            other.insert(QStringLiteral("name"), QStringLiteral("addon%1").arg(i));
            other.insert(QStringLiteral("url"),
                         QStringLiteral("http://example.invalid/$plugin_name$/$plugin_version$"));
            other.insert(QStringLiteral("desc"), QString(200, QLatin1Char('d')));
            elements.append(PlgFixture::pluginElement(other, "<content><file path=\"a.dll\"/></content>"));
        }
        elements.append(PlgFixture::pluginElement(entry));
        QVERIFY(publisher.writeSignedList(PlgFixture::listDocument(elements)));
        qInfo("list file: %lld bytes", QFileInfo(pluginListFilePath()).size());

        QMap<QString, QByteArray> files;
        for (int i = 0; i < 2000; ++i)
            files.insert(QStringLiteral("folder%1/file%2.dat").arg(i / 50).arg(i), QByteArray(64, 'x'));
        package = PlgFixture::writePackage(QStringLiteral("tarvoseek"), QStringLiteral("3.1"), files,
                                           PlgFixture::installTime(), entry);
        QVERIFY(!package.isEmpty());
    }

    void loadList()
    {
        QBENCHMARK
        {
            QList<KPluginInfo> plugins;
            QVERIFY(loadPluginList(QString(), &plugins));
            QCOMPARE(plugins.size(), 300);
        }
    }

    void checkInstalledPackage()
    {
        const KPluginLocator locator;
        QBENCHMARK
        {
            QString folder;
            QVERIFY(locator.checkInstalledPlugin(QStringLiteral("tarvoseek"), &folder));
        }
    }
};

QTEST_GUILESS_MAIN(BenchPluginLocator)
#include "bench_pluginlocator.moc"
