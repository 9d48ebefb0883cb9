/*
 * Three places are tried in turn for the client library, and the chosen one is loaded and bound to
 * its factory function. preload() does only the loading, on a background thread, while create()
 * waits for that, searches again itself and binds. Once the factory pointer is set, no later call
 * searches or loads.
 */
#include "core/ktarvoseekloader.h"
#include "core/kpluginlocator.h"
#include "utility/kpathutil.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>

#include <tavos/preload.h>

namespace {

const QString serviceName = QStringLiteral("tarvoseek");
const QString libraryBaseName = QStringLiteral("tarvoseekclient");
const QString libraryFileName = QStringLiteral("tarvoseekclient.dll");

} // namespace

KTarvoseekLoader::KTarvoseekLoader()
    : KTarvoseekLoader(defaultPlaces())
{
}

KTarvoseekLoader::Places KTarvoseekLoader::defaultPlaces()
{
    return Places {
        [] { return moduleFilePath(libraryFileName); },
        getInstalledPluginPath,
        [] { return QCoreApplication::applicationDirPath(); },
    };
}

KTarvoseekLoader::KTarvoseekLoader(Places places)
    : places(std::move(places))
{
}

KTarvoseekLoader &KTarvoseekLoader::instance()
{
    static KTarvoseekLoader loader;
    return loader;
}

QString KTarvoseekLoader::choosePath() const
{
    const QString beside = places.besideModule();
    if (!beside.isEmpty() && QFile::exists(beside))
        return beside;
    QString package;
    if (places.installedPackage(serviceName, &package)) {
        // A library that is a link out of the package is not the package's.
        const QString library = package + QLatin1Char('/') + libraryFileName;
        // A package without the library file still ends the search here, so the load fails and
        // create() gives null. Only an existing file that resolves outside the package moves on to
        // the host folder.
        if (!QFileInfo::exists(library) || isInsidePackage(package, library))
            return library;
    }
    QString candidate;
    // The result is ignored: with no file in either spot, candidate still holds the addons path,
    // and the load decides.
    findAddonLibraryIn(places.hostFolder(), serviceName, libraryBaseName, &candidate);
    return candidate;
}

void KTarvoseekLoader::preload()
{
    // The future stays valid after its work ends, so a second preload does nothing, even if the
    // first load failed.
    if (factory || preloading.valid())
        return;
    const QString path = choosePath();
    if (path.isEmpty())
        return;
    // Loaded for good, as create() keeps it: create() finds it in the process and only binds.
    preloading = tavos::preload([path] { QLibrary(path).load(); });
}

KTarvoseekHelper *KTarvoseekLoader::create(QObject *owner, int argument)
{
    if (preloading.valid())
        preloading.wait();
    if (!factory) {
        lastPath = choosePath();
        if (lastPath.isEmpty())
            return nullptr;
        // The library stays loaded for the life of the process.
        QLibrary library(lastPath);
        if (!library.load())
            return nullptr;
        factory = reinterpret_cast<CreateKTarvoseekHelperFunction>(library.resolve("CreateKTarvoseekHelper"));
        if (!factory)
            return nullptr;
    }
    return factory(owner, argument);
}

bool findAddonLibraryIn(const QString &baseFolder, const QString &serviceName, const QString &baseName, QString *path)
{
    // Cleaning drops the trailing "/.", so "C:/app/" becomes "C:/app" and the joins below get one
    // slash. The two-argument arg() fills markers in ascending order, so baseName lands in %3
    // although %2 is absent.
    const QString base = QDir::cleanPath(QDir(baseFolder).absoluteFilePath(QStringLiteral(".")));
    *path = QStringLiteral("%1/%3.dll").arg(base, baseName);
    if (QFile::exists(*path))
        return true;
    *path = QStringLiteral("%1/addons/%2/%3.dll").arg(base, serviceName, baseName);
    return QFile::exists(*path);
}

bool findAddonLibrary(const QString &serviceName, const QString &baseName, QString *path)
{
    return findAddonLibraryIn(QCoreApplication::applicationDirPath(), serviceName, baseName, path);
}
