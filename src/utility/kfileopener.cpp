/*
 * Opens a document or shows it in the file manager. Opening first checks that the path exists,
 * then takes one of two routes: the suite's launcher, or the shell when the suite cannot take the
 * file. Neither route's outcome is read back, so the caller learns only whether the file was
 * there.
 */
#include "kfileopener.h"
#include "kpathutil.h"
#include "ktavdesktopmessagebox.h"

#include <corvane/corvane.h>
#include <corvane/kprocesslauncher.h>
#include <tavos/commandline.h>
#include <tavos/shell.h>

#include <QCoreApplication>
#include <QFileInfo>

namespace {

void reportMissingFile(const QString &nativePath)
{
    KTavDesktopMessageBox box(nullptr, KTavDesktopMessageBox::CantOpenFile);
    box.setContentText(QCoreApplication::translate(
                           "QObject", "Unable to open \"%1\",This file may have been renamed, deleted or moved.")
                           .arg(nativePath));
    box.exec();
}

} // namespace

bool openLocalFile(const QString &filePath)
{
    QString nativePath = filePath;
    corvane::toNativeSeparators(nativePath);
    if (!tavos::pathFileExists(nativePath)) {
        reportMissingFile(nativePath);
        return false;
    }

    const QString program = corvane::getAppNameBySuffix(QFileInfo(nativePath).suffix());
    const QString officeProgram = exePathInInstallRoot(QStringLiteral("tav"));
    // All three conditions are needed: without an install root the program path would be just
    // "\tav.exe", and a root left in the registry may no longer hold the program.
    if (!program.isEmpty() && !installRootPath().isEmpty() && tavos::pathFileExists(officeProgram)) {
        // Quoted by the rules the launcher splits by, so that no character of the path (a quote
        // included) can end the argument early or add another.
        KProcessLauncher launcher(tavos::quoteArgument(nativePath), officeProgram, true);
        launcher.run();
    } else {
        tavos::shellOpen(filePath);
    }
    return true;
}

void showInExplorer(const QString &nativeFilePath)
{
    tavos::showInFileManager(nativeFilePath);
}
