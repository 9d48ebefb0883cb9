#pragma once

#include <QString>

// Where the module's own files lie and where the suite is installed.

// The folder of the module file itself (not of the host program), with "/" separators.
QString moduleDirPath();
// A file beside the module.
QString moduleFilePath(const QString &fileName);
// The translation for the interface language, native separators; empty when there is none.
QString translationFilePath();
// The module's binary resource file.
QString muiDataPath();
// A value of the suite's common record in the user's registry; empty when unset.
QString suiteRegistryValue(const QString &name);
// The suite's install root from the user's registry: "<InstallRoot>/reduzi6"; empty when unset.
QString installRootPath();
// A suite program in the install root: "<root>\<name>.exe".
QString exePathInInstallRoot(const QString &programName);
