// widgetgallery: opens every widget in every state. Not installed.
//   widgetgallery            run until a window's close box is pressed
//   widgetgallery --shot DIR write each window's picture to DIR and end
#include <cstring>
#include <string>

#include "platform/textcode.h"
#include "widgetgallery/gallery.h"

int ZorAppMain(int argc, char **argv)
{
    ZorInit_ZorbinaxSystem();
    WidgetToolkitInit();
    InterFaceManager *ifm = CreateInterFace();
    Gallery g = OpenGallery(ifm);
    if (g.windows.empty()) {
        ZorPrintErr("widgetgallery: no X display\n");
        return 1;
    }
    if (argc >= 3 && std::strcmp(argv[1], "--shot") == 0) {
        for (std::string &path : SaveGalleryShots(g, argv[2])) ZorPrint("%s\n", path.c_str());
    } else {
        bool quit = false;
        while (!quit) {
            InterFaceManager_Poll(ifm);
            if (g.menu && PopupMenu_Step(g.menu) != MENU_OPEN) {
                ZorPrint("menu: %d\n", g.menu->result);
                ClosePopupMenu(g.menu);
                g.menu = nullptr;
            }
            if (g.message && WidgetDialog_Step(g.message) == 0) {
                CloseWidgetDialog(g.message);
                g.message = nullptr;
            }
            for (const GalleryWindow &w : g.windows) quit = quit || w.wm->close_requested;
        }
    }
    CloseGallery(ifm, &g);
    InterFaceManager_Free(ifm);
    WidgetToolkitExit();
    ZorExit_ZorbinaxSystem();
    return 0;
}

int main(int argc, char **argv) { return ZorPlatformMain(argc, argv); }
