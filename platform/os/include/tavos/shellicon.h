#pragma once

#include <QImage>
#include <QString>

#include <functional>

namespace tavos {

// The apartment that shell icon calls need on the calling thread. True also when it was already
// started there.
bool initializeShellApartment();
void uninitializeShellApartment();
// Makes starting the apartment fail (true) for tests.
void setShellApartmentFailureSeam(bool failing);

// Index of a file's icon in the system image list, 0 when the shell cannot tell. With byTypeOnly
// the file is not read: only its name decides; otherwise the very file is looked at (executables,
// shortcuts). Here the "image list" holds the icon theme's MIME-type icons.
int shellFileIconIndex(const QString &path, bool byTypeOnly);
// Replaces the index query for tests (counting calls, failing).
void setShellFileIconIndexSeam(std::function<int(const QString &path, bool byTypeOnly)> seam);

enum class ShellImageList { Large = 0, Small = 1, ExtraLarge = 2 };
// The image at the index in the list (16, 32 or 48 pixels); null when there is none.
QImage shellImageListIcon(ShellImageList list, int index);

enum class DriveType { Unknown, NoRootDir, Removable, Fixed, Remote, CdRom, RamDisk };
// The drive part of an absolute path: here the mount point that holds it; empty for a relative
// path.
QString pathDrive(const QString &path);
// The kind of the drive from the mount table.
DriveType driveType(const QString &drive);
void setDriveTypeSeam(std::function<DriveType(const QString &drive)> seam);

} // namespace tavos
