#pragma once

namespace tavos {

// The debugger output: a NUL-terminated UTF-16 text, passed on unchanged. The text goes to the
// file named by TAV_DEBUG_OUTPUT ("-" for standard error), else nowhere.
void outputDebugString(const char16_t *text);

} // namespace tavos
