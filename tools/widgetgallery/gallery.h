// The widget gallery: windows that show every widget type in every state.
#pragma once
#include <string>
#include <vector>

#include "widgets/widget.h"
#include "widgets/widgettypes.h"

struct GalleryWindow {
    std::string name;
    WidgetManager *wm;
};

struct Gallery {
    DialogSet *set = nullptr;
    std::vector<GalleryWindow> windows;
    PopupMenu *menu = nullptr;
    WidgetDialog *message = nullptr;
    WidgetDialog *busy = nullptr;
};

// Opens the gallery windows at fixed places (left to right, top to bottom).
Gallery OpenGallery(InterFaceManager *ifm);
void CloseGallery(InterFaceManager *ifm, Gallery *g);
// The canvas of each window as a PNG; returns the files written.
std::vector<std::string> SaveGalleryShots(const Gallery &g, const std::string &dir);
// Writes a canvas (its logical area) as an RGB PNG; 0 on success.
int WriteCanvasPng(const ZorDrawset *ds, const std::string &path);
