#pragma once

// One call of the module: start-up modes, single instance, hand-over, or the whole run of the
// application. Always returns 0.
int tavDesktopMain(const char16_t *commandLine);
