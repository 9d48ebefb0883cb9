#pragma once

#include <QString>

// Starts one of the suite's programs with a command-line text of arguments, split by the
// Windows rules into the argument vector the program receives.
class KProcessLauncher
{
public:
    // The program path may mix "/" and "\". The launcher never waits for the program: detached
    // is accepted for the suite's callers and always holds here.
    KProcessLauncher(const QString &arguments, const QString &programPath, bool detached);

    // False when the program could not be started.
    bool run();

private:
    QString arguments;
    QString programPath;
};
