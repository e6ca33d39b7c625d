// The widget gallery: windows that show every widget type in every state.
#pragma once
#include <string>
#include <vector>

#include "widgets/widget.h"
#include "widgets/widgettypes.h"

struct TabPanel;
struct Slider;
struct Switch;
struct ColourChooser;
struct FileDialog;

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
    // Composite widgets: records of the gallery, parts in the windows.
    std::vector<TabPanel *> panels;
    std::vector<Slider *> sliders;
    std::vector<Switch *> switches;
    ColourChooser *colour = nullptr;
    FileDialog *files = nullptr;
    std::string folder; // the file dialog's private folder, removed on closing
};

// Opens the gallery windows at fixed places (left to right, top to bottom).
Gallery OpenGallery(InterFaceManager *ifm);
void CloseGallery(InterFaceManager *ifm, Gallery *g);
// The canvas of each window as a PNG; returns the files written.
std::vector<std::string> SaveGalleryShots(const Gallery &g, const std::string &dir);
// Writes a canvas (its logical area) as an RGB PNG; 0 on success.
int WriteCanvasPng(const ZorDrawset *ds, const std::string &path);
