// Pixel comparisons for drawset tests. A failing comparison writes the
// actual and expected images as PPM files to KV_TEST_OUT_DIR.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/drawset.h"

namespace kvtest {

// A plain image of width x height pixels, row-major.
struct Image {
    int w = 0, h = 0;
    std::vector<uint16_t> px;
    uint16_t At(int x, int y) const { return px[static_cast<size_t>(y) * w + x]; }
};

// The logical area of a drawset.
inline Image Capture(const ZorDrawset *ds)
{
    Image im{ds->width, ds->height, {}};
    for (int y = 0; y < ds->height; y++)
        for (int x = 0; x < ds->width; x++) im.px.push_back(ds->pixels[static_cast<size_t>(y) * ds->stride + x]);
    return im;
}

// Rows of characters, each mapped to a pixel by the legend; the default
// legend is '.' = 0 and '#' = 0x7FFF.
inline Image Picture(const std::vector<std::string> &rows, std::map<char, uint16_t> legend = {{'.', 0}, {'#', 0x7FFF}})
{
    Image im{rows.empty() ? 0 : static_cast<int>(rows[0].size()), static_cast<int>(rows.size()), {}};
    for (const auto &r : rows)
        for (char c : r) im.px.push_back(legend.count(c) ? legend[c] : 0xFFFF);
    return im;
}

inline void WritePpm(const std::string &path, const Image &im)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    std::fprintf(f, "P6\n%d %d\n255\n", im.w, im.h);
    for (uint16_t p : im.px) {
        unsigned char rgb[3] = {static_cast<unsigned char>(((p >> 10) & 31) * 255 / 31),
                                static_cast<unsigned char>(((p >> 5) & 31) * 255 / 31),
                                static_cast<unsigned char>((p & 31) * 255 / 31)};
        std::fwrite(rgb, 1, 3, f);
    }
    std::fclose(f);
}

// Text form for failure messages: '.' for 0, '#' for 0x7FFF, else a hex digit
// of the low nibble.
inline std::string Show(const Image &im)
{
    std::string s;
    for (int y = 0; y < im.h; y++) {
        for (int x = 0; x < im.w; x++) {
            uint16_t p = im.At(x, y);
            s += p == 0 ? '.' : p == 0x7FFF ? '#' : "0123456789abcdef"[p & 15];
        }
        s += '\n';
    }
    return s;
}

inline ::testing::AssertionResult SameImage(const Image &actual, const Image &expected, const std::string &name)
{
    if (actual.w == expected.w && actual.h == expected.h && actual.px == expected.px)
        return ::testing::AssertionSuccess();
    std::filesystem::create_directories(KV_TEST_OUT_DIR);
    std::string base = std::string(KV_TEST_OUT_DIR) + "/" + name;
    WritePpm(base + "_actual.ppm", actual);
    WritePpm(base + "_expected.ppm", expected);
    return ::testing::AssertionFailure() << name << ": images differ (" << base << "_{actual,expected}.ppm)\nactual "
                                         << actual.w << "x" << actual.h << ":\n"
                                         << Show(actual) << "expected " << expected.w << "x" << expected.h << ":\n"
                                         << Show(expected);
}

inline ::testing::AssertionResult SameImage(const ZorDrawset *actual, const Image &expected, const std::string &name)
{
    return SameImage(Capture(actual), expected, name);
}

} // namespace kvtest
