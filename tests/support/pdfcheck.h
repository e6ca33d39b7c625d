// Looking into PDF files with poppler's pdfinfo and pdftoppm, and comparing
// a rasterised page with a drawset.
#pragma once
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "flow/draw/flowdraw.h"

struct PdfPage {
    double width = 0, height = 0; // points
};

inline std::string pdfShellQuote(const std::string &s)
{
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

inline std::string pdfCommandOutput(const std::string &cmd)
{
    std::string out;
    if (FILE *p = popen(cmd.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        pclose(p);
    }
    return out;
}

// The pages of a PDF file with their sizes; empty when pdfinfo refuses it.
inline std::vector<PdfPage> pdfPages(const std::string &path)
{
    std::vector<PdfPage> pages;
    std::string info = pdfCommandOutput("pdfinfo -f 1 -l 100000 " + pdfShellQuote(path) + " 2>/dev/null");
    size_t at = 0;
    while ((at = info.find("\nPage ", at)) != std::string::npos) {
        at += 6;
        int number = 0;
        PdfPage p;
        if (std::sscanf(info.c_str() + at, "%d size: %lf x %lf", &number, &p.width, &p.height) == 3)
            pages.push_back(p);
    }
    return pages;
}

// One page rasterised to w x h pixels (8-bit RGB rows); false on failure.
inline bool pdfRaster(const std::string &path, int page, int w, int h, std::vector<uint8_t> *rgb)
{
    std::string prefix = path + ".raster" + std::to_string(page);
    std::string cmd = "pdftoppm -f " + std::to_string(page) + " -l " + std::to_string(page) + " -scale-to-x " +
                      std::to_string(w) + " -scale-to-y " + std::to_string(h) + " -png -singlefile " +
                      pdfShellQuote(path) + " " + pdfShellQuote(prefix) + " 2>/dev/null";
    if (std::system(cmd.c_str()) != 0) return false;
    int rw = 0, rh = 0;
    bool ok = readPngRgb((prefix + ".png").c_str(), &rw, &rh, rgb) == 0 && rw == w && rh == h;
    std::remove((prefix + ".png").c_str());
    return ok;
}

// Share of pixels whose channels differ by more than 64 from the drawset's.
inline double differingShare(const ZorDrawset *ds, const std::vector<uint8_t> &rgb)
{
    std::vector<uint8_t> want;
    drawsetRgb(ds, &want);
    if (want.size() != rgb.size() || want.empty()) return 1.0;
    size_t differing = 0;
    for (size_t i = 0; i < want.size(); i += 3) {
        for (int c = 0; c < 3; c++) {
            if (std::abs(int(want[i + c]) - int(rgb[i + c])) > 64) {
                differing++;
                break;
            }
        }
    }
    return double(differing) / double(want.size() / 3);
}

// Share of pixels that are not the first pixel's colour (something drawn).
inline double inkShare(const std::vector<uint8_t> &rgb)
{
    if (rgb.size() < 3) return 0;
    size_t ink = 0;
    for (size_t i = 0; i < rgb.size(); i += 3)
        if (rgb[i] != rgb[0] || rgb[i + 1] != rgb[1] || rgb[i + 2] != rgb[2]) ink++;
    return double(ink) / double(rgb.size() / 3);
}
