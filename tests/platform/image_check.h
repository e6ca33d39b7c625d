// Pixel comparisons for drawset tests. A failing comparison writes the
// actual and expected images as PPM files to KV_TEST_OUT_DIR.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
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

// A P6 file written by WritePpm; false when it cannot be read.
inline bool ReadPpm(const std::string &path, Image *im)
{
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    int w = 0, h = 0, max = 0;
    bool ok = std::fscanf(f, "P6 %d %d %d", &w, &h, &max) == 3 && std::fgetc(f) != EOF && w > 0 && h > 0 &&
              max == 255;
    im->w = w;
    im->h = h;
    im->px.clear();
    for (long i = 0; ok && i < static_cast<long>(w) * h; i++) {
        unsigned char rgb[3];
        ok = std::fread(rgb, 1, 3, f) == 3;
        im->px.push_back(static_cast<uint16_t>((rgb[0] * 31 / 255) << 10 | (rgb[1] * 31 / 255) << 5 |
                                               (rgb[2] * 31 / 255)));
    }
    std::fclose(f);
    return ok;
}

// Golden-image check with a tolerance: at most `spread` per five-bit channel,
// and at most `outliers` pixels beyond it (font renderers differ slightly
// between versions). KV_UPDATE_GOLDEN=1 in the environment rewrites the file.
inline ::testing::AssertionResult NearGolden(const ZorDrawset *ds, const std::string &path, int spread, int outliers)
{
    Image actual = Capture(ds);
    if (const char *u = std::getenv("KV_UPDATE_GOLDEN"); u && *u == '1') WritePpm(path, actual);
    Image expected;
    if (!ReadPpm(path, &expected)) return ::testing::AssertionFailure() << "cannot read " << path;
    std::string name = std::filesystem::path(path).stem().string();
    if (actual.w != expected.w || actual.h != expected.h) return SameImage(actual, expected, name);
    int bad = 0;
    for (size_t i = 0; i < actual.px.size(); i++)
        for (int shift : {10, 5, 0})
            if (std::abs((actual.px[i] >> shift & 31) - (expected.px[i] >> shift & 31)) > spread) {
                bad++;
                break;
            }
    if (bad <= outliers) return ::testing::AssertionSuccess();
    ::testing::AssertionResult r = SameImage(actual, expected, name);
    return r << "\n" << bad << " pixels beyond the tolerance";
}

} // namespace kvtest
