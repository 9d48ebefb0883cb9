#pragma once

namespace tavos {

// The debugger output: a NUL-terminated UTF-16 text, passed on unchanged. The text goes to the
// file named by TAV_DEBUG_OUTPUT ("stderr" or "-" for standard error), else nowhere, as without a
// debugger attached.
void outputDebugString(const char16_t *text);

// Sends the toolkit's own messages (qDebug, qWarning and the like) to the debugger output, one line
// each, as the toolkit does for a windowed program on the home system. A fatal message still goes
// to standard error as well, since the process ends with it.
void routeToolkitMessagesToDebugOutput();

} // namespace tavos
