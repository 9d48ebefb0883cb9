/*
 * Hands the C heap's unused memory back to the system, or runs the replacement function instead
 * when one is set.
 */
#include "tavos/memory.h"

#include <malloc.h>

namespace tavos {

namespace {

std::function<void()> &trimSeam()
{
    static std::function<void()> seam;
    return seam;
}

} // namespace

void trimWorkingSet()
{
    if (trimSeam()) {
        trimSeam()();
        return;
    }
    ::malloc_trim(0);
}

void setTrimWorkingSetSeam(std::function<void()> seam)
{
    trimSeam() = std::move(seam);
}

} // namespace tavos
