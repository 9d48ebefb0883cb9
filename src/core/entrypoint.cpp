// The module's way in: the host calls EntryPoint on the thread that becomes the GUI thread.

#include "core/ktavdesktopmain.h"

#include <cstdint>

extern "C" __attribute__((visibility("default"))) int EntryPoint(std::uintptr_t, std::uintptr_t,
                                                                 const char16_t *commandLine, std::uintptr_t)
{
    return tavDesktopMain(commandLine);
}
