// kestravox: the process entry hands the command line to the platform start,
// which calls the application main below.
#include "app/appstate.h"
#include "editor/editor.h"
#include "generator/generator.h"
#include "platform/x11/window.h"

int ZorAppMain(int argc, char **argv)
{
    // Every save writes the generated source text beside the program.
    installSourceGenerator();
    return appRun(argc, argv, editorHooks());
}

int main(int argc, char **argv) { return ZorPlatformMain(argc, argv); }
