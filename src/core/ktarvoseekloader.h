#pragma once

#include "ktarvoseekhelper.h"

#include <QString>

#include <functional>
#include <future>

class QObject;

// Finds the local search service's client library at run time, loads it once and makes client
// objects through its factory. Until a load gives a factory, every request searches again.
class KTarvoseekLoader
{
public:
    // Where the library is looked for, in this order.
    struct Places
    {
        // The library file beside the module.
        std::function<QString()> besideModule;
        // An installed add-on package of the service: its folder, or false when there is none.
        std::function<bool(const QString &serviceName, QString *folder)> installedPackage;
        // The host program's folder.
        std::function<QString()> hostFolder;
    };

    KTarvoseekLoader();
    explicit KTarvoseekLoader(Places places);

    // Beside the module, the installed add-on package, the host program's folder.
    static Places defaultPlaces();

    // The process-wide loader that the application object uses.
    static KTarvoseekLoader &instance();

    // Loads the library that a search would choose now, in the background, for create() to
    // find it loaded: loading and binding it take a millisecond that the window need not wait for.
    void preload();
    // A new client object from the library's factory, or null; waits for a preload first.
    KTarvoseekHelper *create(QObject *owner, int argument);
    // The path that the last search chose (empty before the first search).
    QString chosenPath() const { return lastPath; }

private:
    QString choosePath() const;

    Places places;
    CreateKTarvoseekHelperFunction factory = nullptr;
    QString lastPath;
    std::shared_future<void> preloading;
};

// The client library in the host program's folder, else its place in the add-on folder there:
// writes that candidate into path and returns whether a file exists at it.
bool findAddonLibrary(const QString &serviceName, const QString &baseName, QString *path);
bool findAddonLibraryIn(const QString &baseFolder, const QString &serviceName, const QString &baseName, QString *path);
