#pragma once

#include "core/kplugininfo.h"

#include <QList>
#include <QMap>
#include <QString>

// What the applicability tests of add-on packages need to know about this installation.
struct KPluginAuthInfo
{
    // Reads this installation's distribution number and edition.
    KPluginAuthInfo();
    KPluginAuthInfo(const QString &distribNumber, int authType);

    QString distribNumber;
    // The installation's edition, a value of the table below.
    int authType = 0;
    // Edition names as packages list them.
    QMap<QString, int> authTypes;
};

// Finds the folder of an installed, applicable and intact add-on package of the suite. The signed
// add-on list is read once, when the locator is built.
class KPluginLocator
{
public:
    KPluginLocator();

    // The folder of the package of that name, when it passes every check.
    bool checkInstalledPlugin(const QString &name, QString *folder) const;
    // The version of the first applicable list entry of that name.
    bool findPluginVersion(const QString &name, QString *version) const;

    bool isListLoaded() const { return listLoaded; }
    const QList<KPluginInfo> &plugins() const { return packages; }

private:
    QString poolPath;
    QList<KPluginInfo> packages;
    KPluginAuthInfo authInfo;
    bool listLoaded = false;
};

// The process-wide locator's answer for the package of that name; folder is left alone on false.
bool getInstalledPluginPath(const QString &name, QString *folder);

// The folder of a package version in the pool; empty when name or version would leave the pool.
QString pluginPackageFolder(const QString &poolPath, const QString &name, const QString &version);
// Reads and parses the package folder's attribute file.
bool readPluginAttrFile(const QString &folder, KPluginInfo *info);
// Whether the package applies to this installation; without an edition record a fresh one is read.
bool isPluginUsable(const KPluginInfo &info, const KPluginAuthInfo *authInfo = nullptr);
// Whether the ";"-separated edition names admit the installation's edition.
bool isAuthTypeAllowed(const KPluginAuthInfo &authInfo, const QString &auth);
// Whether no file of the package under test was written after the recorded time (plus two seconds).
bool checkPluginFilesUnchanged(const QString &folder, const QString &time, const QString &checkFileList);
// True when no file under test below path is later than limit, a Windows file time. A link that
// leads out of path fails the test.
bool findFilesModifiedAfter(const QString &path, qint64 limit, const QString &fileList);
// Whether the real path of path (links followed) lies inside the package folder's real path.
bool isInsidePackage(const QString &folder, const QString &path);
