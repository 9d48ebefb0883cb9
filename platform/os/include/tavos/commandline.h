#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace tavos {

// The process command line as one text, quoted by the Windows rules.
QString processCommandLine();
// Replaces the process command line seen by processCommandLine(); an empty function restores it.
void setProcessCommandLineSeam(std::function<QString()> seam);

// Splits a command line by the Windows rules: blanks separate, double quotes group, backslashes
// escape a quote; the first argument is the program name, taken without escapes.
QStringList splitCommandLine(const QString &commandLine);
// Quotes one argument so that splitCommandLine gives it back unchanged.
QString quoteArgument(const QString &argument);
QString joinCommandLine(const QStringList &arguments);

// The C run-time's own argument count and vector, as the process received them.
int &crtArgc();
char **crtArgv();

} // namespace tavos
