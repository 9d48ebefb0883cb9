/*
 * Checks which copy of the client library KTarvoseekLoader takes and what it does when that copy
 * is missing or unusable. Each case builds a set of folders of its own, fills them with prebuilt
 * fake libraries or links, and compares chosenPath() and the created client with the place
 * expected. The fake client carries the path it was loaded from as its object name, so the tests
 * see which file really serves. The search order is beside the module, the installed package, the
 * host folder, then the add-on folder below the host. The user folders and the signed add-on list
 * are shared by all cases and are set up once, before the first.
 */
#include "core/kpluginlist.h"
#include "core/ktarvoseekloader.h"
#include "plgfixture.h"
#include "utility/kpathutil.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include <dlfcn.h>

namespace {

const QString fileName = QStringLiteral("tarvoseekclient.dll");

} // namespace

class TestTarvoseekLoader : public QObject
{
    Q_OBJECT

private:
    // A fresh set of places: the module's folder, a package folder and the host program's folder.
    struct Fixture
    {
        // Holds all the places and is deleted with the fixture, so a loader made from it must not
        // search after the fixture is gone.
        QTemporaryDir root;
        QString module() const { return root.filePath(QStringLiteral("module")); }
        QString package() const { return root.filePath(QStringLiteral("package")); }
        QString host() const { return root.filePath(QStringLiteral("host")); }
        QString addons() const { return host() + QStringLiteral("/addons/tarvoseek"); }
        // Read when the loader asks for the package, not when the loader is made, because the
        // lookup captures the fixture itself.
        bool packageInstalled = false;

        Fixture()
        {
            for (const QString &folder : {module(), package(), host(), addons()})
                QDir().mkpath(folder);
        }
        KTarvoseekLoader loader()
        {
            // The three functions fill Places in order: library beside the module, package lookup,
            // host folder. The spelled-out QString return type matters where + yields a string
            // builder expression, which would refer to temporaries already gone.
            return KTarvoseekLoader({[this]() -> QString { return module() + QLatin1Char('/') + fileName; },
                                     [this](const QString &service, QString *folder) {
                                         if (service != QLatin1String("tarvoseek") || !packageInstalled)
                                             return false;
                                         *folder = package();
                                         // Answers with the folder without looking whether the
                                         // library is in it; the row "package path taken
                                         // unchecked" relies on that.
                                         return true;
                                     },
                                     [this]() -> QString {
                                         return host();
                                     }});
        }
    };

    // Puts one kind of library into a folder and tells whether that worked. The kinds are "none",
    // "good", "link in" and "link out"; any other word, such as "nofactory", gives the library
    // without a factory.
    static bool place(const QString &kind, const QString &folder)
    {
        if (kind == QLatin1String("none"))
            return true;
        // The library as a link to a copy in a folder inside the place, or beside it.
        if (kind.startsWith(QLatin1String("link"))) {
            // For the folder root/package, "link in" puts the real file into root/package/real and
            // "link out" into root/package-elsewhere, which shares the name's beginning but lies
            // outside the package.
            const QString real = kind == QLatin1String("link in") ? folder + QStringLiteral("/real")
                                                                  : folder + QStringLiteral("-elsewhere");
            // The call to itself copies the good library to the link's target first; the link then
            // carries the usual file name in the place itself.
            return QDir().mkpath(real) && place(QStringLiteral("good"), real)
                && QFile::link(real + QLatin1Char('/') + fileName, folder + QLatin1Char('/') + fileName);
        }
        const QString source
            = kind == QLatin1String("good") ? QStringLiteral(FAKE_CLIENT) : QStringLiteral(FAKE_CLIENT_NO_FACTORY);
        // Each place gets a file of its own, since the dynamic loader would treat one shared file
        // as already loaded. copy() does not overwrite, so a place can be filled once per fixture.
        return QFile::copy(source, folder + QLatin1Char('/') + fileName);
    }

    QTemporaryDir userFolders;
    PlgFixture publisher;

private Q_SLOTS:
    void initTestCase()
    {
        // The suite's add-on list names the service's package; the pool is filled per test.
        QVERIFY(PlgFixture::useTemporaryUserFolders(&userFolders));
        // The list written next is signed by this publisher, so its key has to be the one the list
        // is checked with.
        setPluginListPublicKeySeam(publisher.publicKey());
        QVERIFY(publisher.writeSignedList(PlgFixture::listDocument({PlgFixture::pluginElement(
            {{"name", "tarvoseek"}, {"version", "3.1"}, {"type", "service"}, {"host", "ktavdesktop"}})})));
    }

    void choosesFirstPlace_data()
    {
        QTest::addColumn<QString>("beside");
        QTest::addColumn<bool>("package");
        QTest::addColumn<QString>("inPackage");
        QTest::addColumn<QString>("inHost");
        QTest::addColumn<QString>("inAddons");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<bool>("created");
        // A good library in every place leaves the order alone to decide.
        QTest::newRow("beside the module wins") << "good" << true << "good"
                                                << "good"
                                                << "good"
                                                << "module" << true;
        QTest::newRow("package when none beside") << "none" << true << "good"
                                                  << "good"
                                                  << "good"
                                                  << "package" << true;
        // The search stops at an installed package even when its library is missing: no client
        // comes, although the host folder has a good one.
        QTest::newRow("package path taken unchecked") << "none" << true << "none"
                                                      << "good"
                                                      << "good"
                                                      << "package" << false;
        // The package folder holds a good library but is not reported as installed, so it must be
        // passed over.
        QTest::newRow("host folder without package") << "none" << false << "good"
                                                     << "good"
                                                     << "good"
                                                     << "host" << true;
        QTest::newRow("add-on folder under the host") << "none" << false << "none"
                                                      << "none"
                                                      << "good"
                                                      << "addons" << true;
        // With nothing found, the path of the last place tried is still reported.
        QTest::newRow("none anywhere") << "none" << false << "none"
                                       << "none"
                                       << "none"
                                       << "addons" << false;
        // A link that leads out of the package disqualifies it, and unlike a missing file it lets
        // the search go on to the host folder.
        QTest::newRow("package library a link out of the package") << "none" << true << "link out"
                                                                   << "good"
                                                                   << "good"
                                                                   << "host" << true;
        QTest::newRow("package library a link inside the package") << "none" << true << "link in"
                                                                   << "good"
                                                                   << "good"
                                                                   << "package" << true;
        // Being there is enough to be chosen: the library without a factory gives no client, and
        // the good ones further on are not tried.
        QTest::newRow("library without factory") << "nofactory" << true << "good"
                                                 << "good"
                                                 << "good"
                                                 << "module" << false;
    }

    void choosesFirstPlace()
    {
        QFETCH(QString, beside);
        QFETCH(bool, package);
        QFETCH(QString, inPackage);
        QFETCH(QString, inHost);
        QFETCH(QString, inAddons);
        QFETCH(QString, chosen);
        QFETCH(bool, created);
        Fixture places;
        QVERIFY(place(beside, places.module()));
        QVERIFY(place(inPackage, places.package()));
        QVERIFY(place(inHost, places.host()));
        QVERIFY(place(inAddons, places.addons()));
        places.packageInstalled = package;
        KTarvoseekLoader loader = places.loader();
        QObject owner;
        // Declared after owner and so destroyed before it: the client leaves its parent's list of
        // children first and is not deleted twice.
        std::unique_ptr<KTarvoseekHelper> client(loader.create(&owner, 0));
        // Any word but the first three means the add-on folder.
        const QString folder = chosen == QLatin1String("module") ? places.module()
            : chosen == QLatin1String("package")                 ? places.package()
            : chosen == QLatin1String("host")                    ? places.host()
                                                                 : places.addons();
        QCOMPARE(loader.chosenPath(), folder + QLatin1Char('/') + fileName);
        QCOMPARE(bool(client), created);
        // The name is compared with links resolved: for "link in" the chosen path is
        // package/tarvoseekclient.dll, while the client names package/real/tarvoseekclient.dll.
        if (client)
            QCOMPARE(client->objectName(), QFileInfo(loader.chosenPath()).canonicalFilePath());
    }

    void takesTheInstalledPackage_data()
    {
        QTest::addColumn<bool>("beside");
        QTest::addColumn<QString>("chosen");
        QTest::newRow("a client library both beside the module and in an add-on package: the one beside the module")
            << true << "module";
        QTest::newRow("a client library only in an add-on package: the package's") << false << "package";
    }

    void takesTheInstalledPackage()
    {
        QFETCH(bool, beside);
        QFETCH(QString, chosen);
        Fixture places;
        const QDateTime installed = PlgFixture::installTime();
        // Name, version, type and host repeat the entry that initTestCase() put into the signed
        // list.
        const QString package = PlgFixture::writePackage(
            QStringLiteral("tarvoseek"), QStringLiteral("3.1"), {}, installed,
            {{"name", "tarvoseek"}, {"version", "3.1"}, {"type", "service"}, {"host", "ktavdesktop"}});
        QVERIFY(!package.isEmpty());
        QVERIFY(place(QStringLiteral("good"), package));
        // The library is copied in after the package was written, so its file time is set to that
        // of the installation.
        QVERIFY(PlgFixture::setWritten(package + QLatin1Char('/') + fileName, installed));
        if (beside)
            QVERIFY(place(QStringLiteral("good"), places.module()));
        // The host folder has a good library in both rows, so the second one also shows that the
        // package comes before it.
        QVERIFY(place(QStringLiteral("good"), places.host()));

        // The loader's own places, with the module and the host program in the test's folders.
        KTarvoseekLoader::Places own = KTarvoseekLoader::defaultPlaces();
        own.besideModule = [&places]() -> QString {
            return places.module() + QLatin1Char('/') + fileName;
        };
        own.hostFolder = [&places]() -> QString {
            return places.host();
        };
        KTarvoseekLoader loader(own);
        std::unique_ptr<KTarvoseekHelper> client(loader.create(nullptr, 0));
        QVERIFY(client);
        const QString folder = chosen == QLatin1String("module") ? places.module() : package;
        QCOMPARE(loader.chosenPath(), folder + QLatin1Char('/') + fileName);
        QCOMPARE(client->objectName(), QFileInfo(loader.chosenPath()).canonicalFilePath());
    }

    void missingLibraryIsSearchedAgain()
    {
        Fixture places;
        KTarvoseekLoader loader = places.loader();
        // A miss is not remembered: the same loader searches again on the next request and finds
        // the library put into the host folder in between.
        QCOMPARE(loader.create(nullptr, 0), nullptr);
        QCOMPARE(loader.chosenPath(), places.addons() + QLatin1Char('/') + fileName);
        QVERIFY(place(QStringLiteral("good"), places.host()));
        std::unique_ptr<KTarvoseekHelper> client(loader.create(nullptr, 0));
        QVERIFY(client);
        QCOMPARE(loader.chosenPath(), places.host() + QLatin1Char('/') + fileName);
    }

    void libraryWithoutFactoryStaysNull()
    {
        Fixture places;
        QVERIFY(place(QStringLiteral("nofactory"), places.module()));
        QVERIFY(place(QStringLiteral("good"), places.host()));
        KTarvoseekLoader loader = places.loader();
        // Repeated requests show that the choice holds: the loader neither moves on to the good
        // library in the host folder nor changes its path.
        for (int request = 0; request < 3; ++request) {
            QCOMPARE(loader.create(nullptr, 0), nullptr);
            QCOMPARE(loader.chosenPath(), places.module() + QLatin1Char('/') + fileName);
        }
    }

    void loadedFactoryIsKeptAndGetsOwnerAndArgument()
    {
        Fixture places;
        QVERIFY(place(QStringLiteral("good"), places.host()));
        KTarvoseekLoader loader = places.loader();
        QObject owner;
        // The clients of this test belong to owner, which deletes them at the end, so no smart
        // pointer holds them.
        KTarvoseekHelper *first = loader.create(&owner, 7);
        QVERIFY(first);
        QCOMPARE(first->parent(), &owner);
        QCOMPARE(first->property("argument").toInt(), 7);
        // A library put beside the module later is not looked at: the loaded factory serves.
        QVERIFY(place(QStringLiteral("good"), places.module()));
        // The file can go while the library is in use, because its mapping stays. A second client
        // therefore proves that the factory in memory made it.
        QVERIFY(QFile::remove(places.host() + QLatin1Char('/') + fileName));
        KTarvoseekHelper *second = loader.create(&owner, 1);
        QVERIFY(second);
        QVERIFY(second != first);
        // Names are compared with each other and not with the file, whose canonical path would be
        // empty now that it is removed.
        QCOMPARE(second->objectName(), first->objectName());
        QCOMPARE(second->property("argument").toInt(), 1);
    }

    void preloadLoadsTheLibraryTheRequestTakes()
    {
        Fixture places;
        QVERIFY(place(QStringLiteral("good"), places.host()));
        const QString path = places.host() + QLatin1Char('/') + fileName;
        const auto loaded = [&path] {
            // RTLD_NOLOAD gives a handle only if the library is already in the process, so asking
            // does not load it. A handle counts as a further reference, which dlclose() gives
            // back.
            void *handle = dlopen(QFile::encodeName(path).constData(), RTLD_LAZY | RTLD_NOLOAD);
            if (handle)
                dlclose(handle);
            return handle != nullptr;
        };
        KTarvoseekLoader loader = places.loader();
        // Holds because the fixture's copy is a new file that no earlier test can have loaded.
        QVERIFY(!loaded());
        loader.preload();
        // Polled, so the test also passes when the loading ends some time after preload() has
        // returned.
        QTRY_VERIFY(loaded());
        std::unique_ptr<KTarvoseekHelper> client(loader.create(nullptr, 0));
        QVERIFY(client);
        QCOMPARE(loader.chosenPath(), path);

        // Nothing to preload: the request searches as ever.
        Fixture empty;
        KTarvoseekLoader nothing = empty.loader();
        // A preload that finds nothing must not settle the matter: the library placed afterwards
        // is still found by the same loader.
        nothing.preload();
        QCOMPARE(nothing.create(nullptr, 0), nullptr);
        QVERIFY(place(QStringLiteral("good"), empty.module()));
        std::unique_ptr<KTarvoseekHelper> later(nothing.create(nullptr, 0));
        QVERIFY(later);
    }

    void processLoaderTakesTheLibraryBesideTheModule()
    {
        // The test program stands where the module would, beside the real client library.
        std::unique_ptr<KTarvoseekHelper> client(KTarvoseekLoader::instance().create(nullptr, 0));
        QVERIFY(client);
        QCOMPARE(KTarvoseekLoader::instance().chosenPath(), moduleFilePath(fileName));
        QVERIFY(!client->isConnected());
    }

    void findAddonLibraryReportsItsCandidate()
    {
        Fixture places;
        QString path;
        // The "/." at the end checks that the reported path is cleaned: it has to equal the one
        // built from the plain host folder. The call returns false and still fills in the last
        // candidate.
        QVERIFY(!findAddonLibraryIn(places.host() + QStringLiteral("/."), QStringLiteral("tarvoseek"),
                                    QStringLiteral("tarvoseekclient"), &path));
        QCOMPARE(path, places.addons() + QStringLiteral("/tarvoseekclient.dll"));
        QVERIFY(place(QStringLiteral("good"), places.addons()));
        QVERIFY(
            findAddonLibraryIn(places.host(), QStringLiteral("tarvoseek"), QStringLiteral("tarvoseekclient"), &path));
        // With a copy in both folders, the host folder comes before its add-on folder.
        QVERIFY(place(QStringLiteral("good"), places.host()));
        QVERIFY(
            findAddonLibraryIn(places.host(), QStringLiteral("tarvoseek"), QStringLiteral("tarvoseekclient"), &path));
        QCOMPARE(path, places.host() + QStringLiteral("/tarvoseekclient.dll"));
    }
};

QTEST_GUILESS_MAIN(TestTarvoseekLoader)
#include "tst_tarvoseekloader.moc"
