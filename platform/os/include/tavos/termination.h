#pragma once

namespace tavos {

// The requests to end the process that a session sends (SIGTERM at logout or shutdown, SIGHUP when
// the terminal goes, SIGINT for Ctrl+C), turned into bytes on a pipe that an event loop watches:
// the handlers do nothing but write there. Installed on the first call; returns the pipe's read
// end (non-blocking), or -1 when it cannot be made.
int terminationRequestDescriptor();

// Empties the pipe; returns how many requests were waiting.
int takeTerminationRequests();

// Runs the function when the process ends through exit() rather than a return to the host, as the
// toolkit does when it loses its display; at most one function, set again to replace it.
void setProcessExitHandler(void (*handler)());

} // namespace tavos
