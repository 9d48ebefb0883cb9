#pragma once

#include <QString>
#include <cstdint>

namespace tavos {

// Result codes of the shell's objects, as the system reports them.
using HResult = std::int32_t;
inline constexpr HResult ResultOk = 0;
inline constexpr HResult ResultFail = HResult(0x80004005u);
inline constexpr HResult ResultAccessDenied = HResult(0x80070005u);
inline constexpr HResult ResultNoInterface = HResult(0x80004002u);

inline bool succeeded(HResult result)
{
    return result >= 0;
}

// Saves an object to a file of its own.
class IPersistFile
{
public:
    // Writes the file, replacing one that exists; with remember set it becomes the current file.
    virtual HResult Save(const QString &fileName, bool remember) = 0;
    virtual unsigned long Release() = 0;

protected:
    ~IPersistFile() = default;
};

// A shell link: a file that starts a program with arguments, in a folder, with an icon. Here it is
// saved as a freedesktop desktop entry.
class IShellLinkW
{
public:
    virtual HResult SetPath(const QString &target) = 0;
    virtual HResult SetWorkingDirectory(const QString &folder) = 0;
    // A command line quoted by the Windows rules.
    virtual HResult SetArguments(const QString &arguments) = 0;
    virtual HResult SetIconLocation(const QString &iconPath, int index) = 0;
    virtual HResult SetDescription(const QString &description) = 0;
    // The link's IPersistFile; both must be released.
    virtual HResult QueryPersistFile(IPersistFile **persistFile) = 0;
    virtual unsigned long Release() = 0;

protected:
    ~IShellLinkW() = default;
};

// Creates an empty shell link object; *link is null on failure.
HResult createShellLink(IShellLinkW **link);

// Desktop-entry rules (used by the link and by tests that read it back).
// A value of a string key, with "\" and control characters escaped.
QString desktopEntryEscape(const QString &value);
// One argument of an Exec line: quoted when it holds a reserved character, the quoted form
// escaping '"', '`', '$' and '\'; field codes ("%") are doubled so none is expanded.
QString desktopEntryQuoteArgument(const QString &argument);

} // namespace tavos
