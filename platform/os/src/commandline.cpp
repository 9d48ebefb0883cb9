/*
 * Builds one command line from the process's arguments, quoted by the Windows rules, and splits
 * such a line back into arguments. processCommandLine reads the kernel's record of the arguments
 * and passes them to joinCommandLine, unless a seam supplies the line instead. The first entry is
 * the program name and follows simpler rules than the rest, both when joining and when splitting.
 * Separately, an initialiser stores the raw argument count and vector before main, and crtArgc and
 * crtArgv hand those out.
 */
#include "tavos/commandline.h"

#include <QFile>

#include <mutex>

namespace tavos {

namespace {

// A local static is built at first use, so the seam can be set or read even while other files'
// statics are still being initialised.
std::function<QString()> &commandLineSeam()
{
    static std::function<QString()> seam;
    return seam;
}

// Both start as constants, so no later static initialisation of this file overwrites what
// captureArguments stored.
int crtArgumentCount = 0;
char **crtArgumentVector = nullptr;

// The C run-time hands every initialiser of a binary loaded at start the process's arguments.
void captureArguments(int argc, char **argv, char **)
{
    crtArgumentCount = argc;
    crtArgumentVector = argv;
}

// The attribute keeps the compiler from dropping a pointer that no code refers to; without this
// entry the count would stay 0 and the vector null.
__attribute__((used, section(".init_array"))) void (*const captureArgumentsEntry)(int, char **, char **)
    = captureArguments;

bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

} // namespace

QString processCommandLine()
{
    if (commandLineSeam())
        return commandLineSeam()();
    QFile file(QStringLiteral("/proc/self/cmdline"));
    QStringList arguments;
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = file.readAll();
        for (const QByteArray &part : bytes.split('\0'))
            arguments << QString::fromLocal8Bit(part);
        // Each argument ends with a null byte, so the split leaves one empty part too many:
        // "a\0b\0" gives "a", "b" and "". Only that part is dropped, which keeps a real empty last
        // argument.
        if (!arguments.isEmpty() && bytes.endsWith('\0'))
            arguments.removeLast();
    }
    return joinCommandLine(arguments);
}

// An empty function brings back the real command line. No lock guards the seam, so set it while no
// other thread asks for the line.
void setProcessCommandLineSeam(std::function<QString()> seam)
{
    commandLineSeam() = std::move(seam);
}

QStringList splitCommandLine(const QString &commandLine)
{
    QStringList arguments;
    const int n = commandLine.size();
    int i = 0;

    // The program name: up to the next blank, quotes grouping, no escapes.
    QString program;
    bool quoted = false;
    for (; i < n; ++i) {
        const QChar c = commandLine.at(i);
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        else if (!quoted && isBlank(c))
            break;
        else
            program += c;
    }
    // Added even when empty, so the result has at least one entry: an empty line gives one empty
    // name.
    arguments << program;

    while (true) {
        while (i < n && isBlank(commandLine.at(i)))
            ++i;
        if (i >= n)
            break;
        // Reached only at a non-blank character, so a run of blanks adds nothing, while a bare
        // pair of quotes adds an empty argument.
        QString argument;
        quoted = false;
        while (i < n) {
            const QChar c = commandLine.at(i);
            if (c == QLatin1Char('\\')) {
                int slashes = 0;
                while (i < n && commandLine.at(i) == QLatin1Char('\\')) {
                    ++slashes;
                    ++i;
                }
                // Backslashes are special only before a quote. Three and a quote give one
                // backslash and a literal quote; two and a quote give one backslash, and the next
                // pass reads the quote as opening or closing.
                if (i < n && commandLine.at(i) == QLatin1Char('"')) {
                    argument += QString(slashes / 2, QLatin1Char('\\'));
                    if (slashes % 2 == 1) {
                        argument += QLatin1Char('"');
                        ++i;
                    }
                } else {
                    argument += QString(slashes, QLatin1Char('\\'));
                }
                continue;
            }
            if (c == QLatin1Char('"')) {
                // Inside quotes a doubled quote stands for one literal quote.
                if (quoted && i + 1 < n && commandLine.at(i + 1) == QLatin1Char('"')) {
                    argument += QLatin1Char('"');
                    i += 2;
                    continue;
                }
                quoted = !quoted;
                ++i;
                continue;
            }
            if (!quoted && isBlank(c))
                break;
            argument += c;
            ++i;
        }
        arguments << argument;
    }
    return arguments;
}

QString quoteArgument(const QString &argument)
{
    const bool needsQuotes = argument.isEmpty() || argument.contains(QLatin1Char(' '))
        || argument.contains(QLatin1Char('\t')) || argument.contains(QLatin1Char('"'));
    if (!needsQuotes)
        return argument;
    QString quoted = QStringLiteral("\"");
    // Backslashes are held back until the next character shows whether they need doubling. For
    // a\"b the one backslash before the quote becomes three: two for itself and one for the quote.
    int slashes = 0;
    for (const QChar c : argument) {
        if (c == QLatin1Char('\\')) {
            ++slashes;
            continue;
        }
        if (c == QLatin1Char('"'))
            quoted += QString(slashes * 2 + 1, QLatin1Char('\\'));
        else
            quoted += QString(slashes, QLatin1Char('\\'));
        slashes = 0;
        quoted += c;
    }
    // The closing quote follows, so backslashes at the end are doubled; a single one would make
    // that quote literal.
    quoted += QString(slashes * 2, QLatin1Char('\\'));
    quoted += QLatin1Char('"');
    return quoted;
}

QString joinCommandLine(const QStringList &arguments)
{
    QStringList quoted;
    for (int i = 0; i < arguments.size(); ++i) {
        // The program name takes no escapes: quote it only for blanks.
        if (i == 0 && !arguments.at(0).contains(QLatin1Char('"')) && !arguments.at(0).isEmpty())
            quoted << (arguments.at(0).contains(QLatin1Char(' ')) || arguments.at(0).contains(QLatin1Char('\t'))
                           ? QLatin1Char('"') + arguments.at(0) + QLatin1Char('"')
                           : arguments.at(0));
        else
            quoted << quoteArgument(arguments.at(i));
    }
    return quoted.join(QLatin1Char(' '));
}

// Returns a reference, so a caller that changes the count changes it for later callers too.
int &crtArgc()
{
    return crtArgumentCount;
}

char **crtArgv()
{
    return crtArgumentVector;
}

} // namespace tavos
