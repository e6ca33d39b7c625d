// Process start: kept in its own file so that programs which never start the
// application (tests, benchmarks) do not need ZorAppMain.
#include "platform/x11/window.h"

int ZorPlatformMain(int argc, char **argv) { return ZorAppMain(argc, argv); }
