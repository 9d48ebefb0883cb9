#pragma once

#include <QString>

namespace tavos {

// The per-user private folder (0700) that holds runtime objects such as mutexes and sockets:
// under XDG_RUNTIME_DIR when set, else under TMPDIR with the user id in its name. Empty when the
// folder cannot be made private to this user.
QString runtimeDir();

// The path of a runtime object: the name made safe for a file name, inside runtimeDir().
QString runtimeObjectPath(const QString &name, const QString &suffix);

} // namespace tavos
