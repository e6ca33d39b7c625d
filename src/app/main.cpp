// kestravox: the process entry hands the command line to the platform start,
// which calls the application main below.
#include "app/appstate.h"
#include "platform/x11/window.h"

int ZorAppMain(int argc, char **argv) { return appRun(argc, argv, appPlatformHooks()); }

int main(int argc, char **argv) { return ZorPlatformMain(argc, argv); }
