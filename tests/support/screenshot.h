// What an X window shows on screen (not what its framebuffer holds), pixel
// by pixel in the visual's format; empty when it cannot be read.
#pragma once
#include <vector>

// Xlib's macros must come after GoogleTest and the project headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

inline std::vector<unsigned long> windowPixels(Display *dpy, Window w, int width, int height)
{
    std::vector<unsigned long> px;
    XImage *im = XGetImage(dpy, w, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (!im) return px;
    px.reserve(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) px.push_back(XGetPixel(im, x, y));
    XDestroyImage(im);
    return px;
}

// Pixels where two shots differ, and the first of them (index y * width + x).
inline int differingPixels(const std::vector<unsigned long> &a, const std::vector<unsigned long> &b, int *first = nullptr)
{
    if (a.size() != b.size()) return -1;
    int n = 0;
    for (size_t i = 0; i < a.size(); i++)
        if (a[i] != b[i]) {
            if (!n && first) *first = static_cast<int>(i);
            n++;
        }
    return n;
}
