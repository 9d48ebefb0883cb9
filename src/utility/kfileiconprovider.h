#pragma once

#include <QFileInfo>
#include <QHash>
#include <QIcon>
#include <QMap>
#include <QObject>
#include <QStringList>

// One of the suite's own document types: its suffixes (lower case), its icon once asked for, and
// the ".ico" resource the icon is read from.
struct KFileIconEntry
{
    QStringList suffixes;
    QIcon icon;
    QString resourcePath;
};

// The icon of a file in the result list: the suite's own document icons from the resources, else
// the shell's icon of the file's type (asked once per suffix), else the toolkit's generic file icon,
// else the module's "icon_file". One per process, gone when the application is about to quit.
class KFileIconProvider : public QObject
{
    Q_OBJECT
public:
    static KFileIconProvider *instance();
    ~KFileIconProvider() override;

    virtual QIcon icon(const QFileInfo &info, bool skipShellIcon, bool shellIconForRemote, bool fallback);

    // The type id of a lower-case suffix, -1 when the table has none.
    int suffixToIconId(const QString &suffix) const;
    static bool isRemotePath(const QString &path);

public Q_SLOTS:
    void onAppAboutToQuit();

private:
    KFileIconProvider();

    QIcon shellOrToolkitIcon(const QFileInfo &info);
    QIcon systemFileIcon(const QFileInfo &info);
    QIcon shellIconForFile(const QFileInfo &info) const;

    bool comStarted = false;
    int imageListMask = 7;
    QHash<QString, QIcon> shellIconCache;
    QMap<int, KFileIconEntry> typeTable;
};

// The result rows' icon for a file, through the process's provider.
QIcon fileIcon(const QFileInfo &info, bool skipShellIcon, bool shellIconForRemote, bool fallback);
