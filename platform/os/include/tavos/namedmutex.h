#pragma once

#include <QString>

namespace tavos {

// A named mutex of the user session. It is held from creation until the handle is closed or the
// process ends; the kernel releases it when the process crashes.
class NamedMutex
{
public:
    enum class Result { Created, AlreadyExists, Failed };

    NamedMutex() = default;
    ~NamedMutex();
    NamedMutex(const NamedMutex &) = delete;
    NamedMutex &operator=(const NamedMutex &) = delete;

    // Creates the mutex with initial ownership. AlreadyExists means another holder has it.
    Result create(const QString &name);
    void close();
    bool isHeld() const { return fd >= 0; }

    // Whether some process holds a mutex of that name (opening it would succeed).
    static bool exists(const QString &name);

private:
    int fd = -1;
};

} // namespace tavos
