/*
 * Finds the module's folder from an address inside it and the suite's folder from the user's
 * registry, then joins the other paths onto these. The module folder, translation and install root
 * are kept in function statics once found; an empty result is not kept, so the next call looks
 * again.
 */
#include "kpathutil.h"

#include <corvane/i18n.h>
#include <tavos/module.h>

#include <QDir>
#include <QFileInfo>
#include <QSettings>

QString moduleDirPath()
{
    static QString cached;
    if (cached.isEmpty()) {
        // Its address lies inside this module, which is what identifies the module's file.
        static const int anchor = 0;
        const QString modulePath = tavos::modulePathByAddress(&anchor);
        if (!modulePath.isEmpty())
            cached = QFileInfo(modulePath).absolutePath();
    }
    return cached;
}

QString moduleFilePath(const QString &fileName)
{
    return moduleDirPath() + QLatin1Char('/') + fileName;
}

QString translationFilePath()
{
    static QString cached;
    if (cached.isEmpty()) {
        const QStringList candidates = orx::i18n::getFilePaths(
            moduleDirPath() + QStringLiteral("/mui"), QStringLiteral("ktavdesktop.qm"), orx::i18n::language(1, true));
        if (!candidates.isEmpty())
            cached = QDir::toNativeSeparators(candidates.first());
    }
    return cached;
}

QString muiDataPath()
{
    static const QString path = moduleFilePath(QStringLiteral("mui/default/ktavdesktop.data"));
    return path;
}

QString suiteRegistryValue(const QString &name)
{
    QSettings registry(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Harlwick"),
                       QStringLiteral("Reduzi"));
    registry.setIniCodec("UTF-8");
    // The groups nest, so "InstallRoot" is read from "6.0/Common/InstallRoot".
    registry.beginGroup(QStringLiteral("6.0"));
    registry.beginGroup(QStringLiteral("Common"));
    return registry.value(name, QString()).toString();
}

QString installRootPath()
{
    static QString cached;
    if (cached.isEmpty()) {
        // An InstallRoot of "D:/Suite/" gives "D:/Suite/reduzi6". An empty one must stop here, as
        // QDir would take it for the current directory.
        const QString root = suiteRegistryValue(QStringLiteral("InstallRoot"));
        if (!root.isEmpty())
            cached = QDir::cleanPath(QDir(root).absoluteFilePath(QStringLiteral("reduzi6")));
    }
    return cached;
}

QString exePathInInstallRoot(const QString &programName)
{
    return installRootPath() + QLatin1Char('\\') + programName + QStringLiteral(".exe");
}
