#include "corvane/kprocesslauncher.h"

#include "tavos/commandline.h"
#include "tavos/shell.h"

KProcessLauncher::KProcessLauncher(const QString &arguments, const QString &programPath, bool detached)
    : arguments(arguments)
    , programPath(programPath)
{
    Q_UNUSED(detached);
}

bool KProcessLauncher::run()
{
    // The splitter takes its first word as the program name: give it one, keep the rest.
    const QStringList argv = tavos::splitCommandLine(QStringLiteral("program ") + arguments).mid(1);
    return tavos::startDetachedProcess(programPath, argv);
}
