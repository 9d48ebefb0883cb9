// A library whose every import is there.
#include <cstdlib>

extern "C" __attribute__((visibility("default"))) int absoluteOf(int value)
{
    return std::abs(value);
}
