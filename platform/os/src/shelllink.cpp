/*
 * Implements the shell link interfaces by writing freedesktop desktop entry files. The setters
 * only store values in a DesktopEntryLink; the file is built and written when Save() is called on
 * the object from QueryPersistFile(). That object holds a reference to its link, so the two may be
 * released in either order. Text passes through two layers: desktopEntryQuoteArgument() for the
 * words of Exec, then desktopEntryEscape() for the value of a key.
 */
#include "tavos/shelllink.h"
#include "tavos/commandline.h"

#include <QFileDevice>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>

#include <atomic>

namespace tavos {

namespace {

class DesktopEntryLink;

class DesktopEntryFile final : public IPersistFile
{
public:
    explicit DesktopEntryFile(DesktopEntryLink *link);
    HResult Save(const QString &fileName, bool remember) override;
    unsigned long Release() override;

private:
    DesktopEntryLink *link;
};

class DesktopEntryLink final : public IShellLinkW
{
public:
    HResult SetPath(const QString &value) override
    {
        target = value;
        return ResultOk;
    }
    HResult SetWorkingDirectory(const QString &value) override
    {
        folder = value;
        return ResultOk;
    }
    HResult SetArguments(const QString &value) override
    {
        arguments = value;
        return ResultOk;
    }
    // The icon index is dropped: only the location goes into the entry.
    HResult SetIconLocation(const QString &value, int) override
    {
        icon = value;
        return ResultOk;
    }
    HResult SetDescription(const QString &value) override
    {
        description = value;
        return ResultOk;
    }
    HResult QueryPersistFile(IPersistFile **persistFile) override
    {
        if (!persistFile)
            return ResultNoInterface;
        // This reference belongs to the new object, which gives it back in its own Release().
        addRef();
        *persistFile = new DesktopEntryFile(this);
        return ResultOk;
    }
    unsigned long Release() override
    {
        // The count is kept in a local because no member may be read after the delete.
        const unsigned long left = --references;
        if (left == 0)
            delete this;
        return left;
    }
    void addRef() { ++references; }

    QByteArray content(const QString &fileName) const
    {
        QStringList exec {desktopEntryQuoteArgument(target)};
        // The arguments are a Windows command line; splitting takes the first word as a program.
        const QStringList split = splitCommandLine(QStringLiteral("x ") + arguments);
        // Starts at 1 to leave out the placeholder "x". Arguments of -a "b c" thus add the two
        // words -a and "b c" after the target.
        for (int i = 1; i < split.size(); ++i)
            exec << desktopEntryQuoteArgument(split.at(i));
        QString text = QStringLiteral("[Desktop Entry]\nType=Application\nVersion=1.0\n");
        // The name shown comes from the file: "My App.desktop" gives "My App".
        text
            += QStringLiteral("Name=") + desktopEntryEscape(QFileInfo(fileName).completeBaseName()) + QLatin1Char('\n');
        if (!description.isEmpty())
            text += QStringLiteral("Comment=") + desktopEntryEscape(description) + QLatin1Char('\n');
        // Exec is escaped after quoting, as a reader undoes the layers in reverse. The argument
        // a$b is quoted as "a\$b" and stands in the file as "a\\$b".
        text += QStringLiteral("Exec=") + desktopEntryEscape(exec.join(QLatin1Char(' '))) + QLatin1Char('\n');
        if (!folder.isEmpty())
            text += QStringLiteral("Path=") + desktopEntryEscape(folder) + QLatin1Char('\n');
        if (!icon.isEmpty())
            text += QStringLiteral("Icon=") + desktopEntryEscape(icon) + QLatin1Char('\n');
        text += QStringLiteral("Terminal=false\n");
        return text.toUtf8();
    }

    QString currentFile;

private:
    // Private, so the object cannot live on the stack or be deleted from outside; Release() is the
    // way to end it.
    ~DesktopEntryLink() = default;

    // Starts at 1 for the caller of createShellLink().
    std::atomic<unsigned long> references {1};
    QString target;
    QString folder;
    QString arguments;
    QString icon;
    QString description;
};

// Desktops built on GIO start a launcher on the desktop only once it is marked trusted. Where the
// file system keeps no such mark, the request fails harmlessly; it never holds up the caller.
void markTrusted(const QString &path)
{
    const QString gio = QStandardPaths::findExecutable(QStringLiteral("gio"));
    if (gio.isEmpty())
        return;
    QProcess process;
    process.setProgram(gio);
    // An absolute path starts with a slash, so gio cannot take a file name with a leading dash for
    // an option.
    process.setArguments({QStringLiteral("set"), QFileInfo(path).absoluteFilePath(),
                          QStringLiteral("metadata::trusted"), QStringLiteral("true")});
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.startDetached();
}

DesktopEntryFile::DesktopEntryFile(DesktopEntryLink *link)
    : link(link)
{
}

HResult DesktopEntryFile::Save(const QString &fileName, bool remember)
{
    // Paths are taken as written: a "\" is a character of a file name here.
    const QString &path = fileName;
    if (path.isEmpty())
        return ResultFail;
    // Written aside and renamed over the old file, so a failed write leaves the old link intact.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.error() == QFileDevice::PermissionsError ? ResultAccessDenied : ResultFail;
    // The result needs no check here: QSaveFile remembers a failed write and commit() then returns
    // false. The permissions are set before the commit, so the entry is already executable when it
    // appears under its final name.
    file.write(link->content(path));
    // Desktops start only launchers their owner marked executable.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                        | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    if (!file.commit())
        return ResultFail;
    // The mark is set by path, so it has to wait until the new file has taken that path.
    markTrusted(path);
    if (remember)
        link->currentFile = path;
    return ResultOk;
}

// There is no count of its own: one call ends this object, and the link too if this was its last
// reference.
unsigned long DesktopEntryFile::Release()
{
    link->Release();
    delete this;
    return 0;
}

} // namespace

HResult createShellLink(IShellLinkW **link)
{
    if (!link)
        return ResultFail;
    *link = new DesktopEntryLink;
    return ResultOk;
}

QString desktopEntryEscape(const QString &value)
{
    QString escaped;
    escaped.reserve(value.size());
    for (const QChar c : value) {
        switch (c.unicode()) {
        case '\\':
            escaped += QLatin1String("\\\\");
            break;
        case '\n':
            escaped += QLatin1String("\\n");
            break;
        case '\t':
            escaped += QLatin1String("\\t");
            break;
        case '\r':
            escaped += QLatin1String("\\r");
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

QString desktopEntryQuoteArgument(const QString &argument)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    QString body = argument;
    // A single % starts a field code in Exec, so it is doubled: 50% becomes 50%% and needs no
    // quotes.
    body.replace(QLatin1Char('%'), QLatin1String("%%"));
    // An empty argument must be written as "" or it would vanish from the command line.
    bool quote = body.isEmpty();
    for (const QChar c : body) {
        if (reserved.contains(c) || c.unicode() < 0x20) {
            quote = true;
            break;
        }
    }
    if (!quote)
        return body;
    QString quoted = QStringLiteral("\"");
    for (const QChar c : body) {
        // These four characters keep a special meaning inside double quotes; the other reserved
        // ones are covered by the quotes alone.
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    return quoted + QLatin1Char('"');
}

} // namespace tavos
