// A window's picture written as a PPM file, for looking at after a run
// (no library needed).
#pragma once
#include <cstdint>
#include <cstdio>
#include <filesystem>

#include "platform/drawset.h"

inline void writePicture(const ZorDrawset *ds, const std::filesystem::path &path)
{
    FILE *f = ds ? std::fopen(path.c_str(), "wb") : nullptr;
    if (!f) return;
    std::fprintf(f, "P6\n%d %d\n255\n", ds->width, ds->height);
    for (int y = 0; y < ds->height; y++)
        for (int x = 0; x < ds->width; x++) {
            uint16_t p = ds->pixels[y * ds->stride + x];
            unsigned char rgb[3] = {static_cast<unsigned char>(((p >> 10) & 31) * 255 / 31),
                                    static_cast<unsigned char>(((p >> 5) & 31) * 255 / 31),
                                    static_cast<unsigned char>((p & 31) * 255 / 31)};
            std::fwrite(rgb, 1, 3, f);
        }
    std::fclose(f);
}
