#pragma once

#include <QString>

namespace tavos {

// The per-user private folder (0700) that holds runtime objects such as mutexes and sockets:
// under XDG_RUNTIME_DIR when set, else under TMPDIR with the user id in its name. A folder there
// that is not this user's own (another owner, a link, or objects of another user in it) is left
// alone, and a private folder in the user's cache folder serves instead, the same for every
// process of the user. Empty when no folder can be made private to this user.
QString runtimeDir();

// The path of a runtime object: the name made safe for a file name, inside runtimeDir().
QString runtimeObjectPath(const QString &name, const QString &suffix);

// Opens a runtime file (created 0600 with O_CREAT in flags) and checks that it is a plain file of
// this user, never following a link. -1 when it cannot be opened or is not this user's own.
int openRuntimeFile(const QString &path, int flags);

} // namespace tavos
