// JPEG decoding against libjpeg's own output, scaled placement, and clean
// failures for files that are missing, cut short, damaged or too large.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "platform/image_check.h"
#include "platform/media/jpeg.h"

namespace {

// As the unique_ptr deleter it frees each drawset at scope end, including when a failing ASSERT
// returns early from a test.
struct DrawsetFree {
    void operator()(ZorDrawset *ds) const { ZorFreeDrawset(ds); }
};
using Drawset = std::unique_ptr<ZorDrawset, DrawsetFree>;

// Colour bars over a diagonal gradient: edges and smooth areas alike.
Drawset TestPicture(int w, int h)
{
    Drawset ds{ZorAllocDrawset(nullptr, 0, w, h)};
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            // band runs from 0 to 5 across the width, and its three bits decide which channels are
            // held constant. With w = 64, x = 10 gives 60 / 64 = 0 and x = 11 gives 66 / 64 = 1.
            // In band 5 red is 1.0 and blue 0.9, while green still follows the gradient.
            int band = x * 6 / w;
            // Stays below 1: the last pixel of a 64 x 48 picture gives (63 + 47) / 112, about
            // 0.98.
            double g = (x + y) / double(w + h);
            double r = band & 1 ? 1.0 : g, gr = band & 2 ? 0.8 : g / 2, b = band & 4 ? 0.9 : 1.0 - g;
            ds->pixels[y * ds->stride + x] = static_cast<uint16_t>(ZorRgb(ds.get(), r, gr, b));
        }
    return ds;
}

// The check is an EXPECT because gtest's ASSERT macros need a void function; after a failure the
// caller still gets whatever bytes are in data.
std::vector<uint8_t> Encode(int w, int h, int flags)
{
    Drawset pic = TestPicture(w, h);
    std::vector<uint8_t> data;
    EXPECT_EQ(0, ZorEncodeJpeg(pic.get(), 85, flags, &data));
    return data;
}

// libjpeg's own RGB output, turned into pixels the way the loader must.
kvtest::Image Reference(const std::vector<uint8_t> &data)
{
    jpeg_decompress_struct d;
    jpeg_error_mgr err;
    // The error manager has to be in place before jpeg_create_decompress, which may already report
    // through it. The standard one ends the process on a fatal error, so only pass intact JPEG
    // data to this function.
    d.err = jpeg_std_error(&err);
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, data.data(), data.size());
    jpeg_read_header(&d, TRUE);
    // jpeg_read_header fills in the defaults, so this override must come after it and before
    // jpeg_start_decompress. It makes grey files come out with three samples a pixel too, which
    // the row size and the x * 3 indexing below rely on.
    d.out_color_space = JCS_RGB;
    jpeg_start_decompress(&d);
    // The output dimensions are final only once jpeg_start_decompress has run.
    kvtest::Image im{static_cast<int>(d.output_width), static_cast<int>(d.output_height), {}};
    std::vector<JSAMPLE> row(d.output_width * 3);
    // ZorRgb wants a drawset to convert for; this one-pixel drawset serves only that purpose.
    Drawset any{ZorAllocDrawset(nullptr, 0, 1, 1)};
    // jpeg_read_scanlines advances output_scanline itself. Each row has to be read, since
    // jpeg_finish_decompress treats leftover rows as an error.
    while (d.output_scanline < d.output_height) {
        JSAMPROW rows[1] = {row.data()};
        jpeg_read_scanlines(&d, rows, 1);
        for (int x = 0; x < im.w; x++)
            im.px.push_back(static_cast<uint16_t>(
                ZorRgb(any.get(), row[x * 3] / 255.0, row[x * 3 + 1] / 255.0, row[x * 3 + 2] / 255.0)));
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    return im;
}

class JpegFiles : public ::testing::Test {
protected:
    std::string dir = std::string(KV_TEST_OUT_DIR) + "/jpeg";
    void SetUp() override { std::filesystem::create_directories(dir); }
    // Mode "wb" truncates, so a file left by an earlier run is replaced, and empty data leaves a
    // file of zero length.
    std::string Write(const std::string &name, const std::vector<uint8_t> &data)
    {
        std::string path = dir + "/" + name;
        FILE *f = std::fopen(path.c_str(), "wb");
        if (!data.empty()) std::fwrite(data.data(), 1, data.size(), f);
        std::fclose(f);
        return path;
    }
};

// The name serves as the output file's stem, the label of a picture mismatch and the test's
// suffix, so it has to be unique and use only letters, digits or underscores.
struct Kind {
    const char *name;
    int flags;
};

class JpegDecode : public JpegFiles, public ::testing::WithParamInterface<Kind> {};

TEST_P(JpegDecode, PixelsMatchLibjpeg)
{
    std::vector<uint8_t> data = Encode(64, 48, GetParam().flags);
    kvtest::Image ref = Reference(data);
    Drawset mem{ZorDecodeJpeg(data.data(), data.size())};
    ASSERT_TRUE(mem);
    EXPECT_TRUE(kvtest::SameImage(mem.get(), ref, GetParam().name));

    std::string path = Write(std::string(GetParam().name) + ".jpg", data);
    int w = 0, h = 0;
    EXPECT_EQ(0, ZorJpegSize(path.c_str(), &w, &h));
    EXPECT_EQ(64, w);
    EXPECT_EQ(48, h);
    // The target is larger than the picture and the offset is uneven, so swapped coordinates or a
    // row step taken from the picture's width would show. The 64 x 48 picture lands on x 10 to 73
    // and y 5 to 52.
    Drawset target{ZorAllocDrawset(nullptr, 1, 80, 60)};
    ASSERT_EQ(0, ZorLoadJpeg(target.get(), 10, 5, 64, 48, path.c_str()));
    for (int y = 0; y < 48; y++)
        for (int x = 0; x < 64; x++)
            ASSERT_EQ(ref.At(x, y), target->pixels[(y + 5) * target->stride + x + 10]) << x << "," << y;
    // The corner lies outside the placed rectangle and must keep the 0 of a fresh drawset.
    EXPECT_EQ(0, target->pixels[0]);
}

INSTANTIATE_TEST_SUITE_P(Kinds, JpegDecode,
                         ::testing::Values(Kind{"baseline", 0}, Kind{"progressive", ZOR_JPEG_PROGRESSIVE},
                                           Kind{"grey", ZOR_JPEG_GREY}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(JpegFiles, OtherSizeIsScaledByNearestNeighbour)
{
    std::vector<uint8_t> data = Encode(64, 64, 0);
    std::string path = Write("square.jpg", data);
    Drawset full{ZorDecodeJpeg(data.data(), data.size())};
    Drawset expected{ZorAllocDrawset(nullptr, 0, 32, 32)};
    ZorBlitScaled(full.get(), 0, 0, 64, 64, expected.get(), 0, 0, 32, 32);
    Drawset target{ZorAllocDrawset(nullptr, 0, 32, 32)};
    ASSERT_EQ(0, ZorLoadJpeg(target.get(), 0, 0, 32, 32, path.c_str()));
    EXPECT_TRUE(kvtest::SameImage(target.get(), kvtest::Capture(expected.get()), "scaled"));
    // Checks the sampling without relying on ZorBlitScaled: halving 64 to 32 takes target pixel
    // (1, 1) from source pixel (2, 2), unblended.
    EXPECT_EQ(full->pixels[2 * full->stride + 2], target->pixels[1 * target->stride + 1]);
}

// Sets the height and width of the first frame header.
std::vector<uint8_t> WithFrameSize(std::vector<uint8_t> data, int w, int h)
{
    // After the two marker bytes (C0 baseline, C2 progressive) come a two-byte length and the
    // precision at i + 4, then height and width, high byte first. A height of 60000 is stored as
    // EA 60. data is a by-value copy, so the caller's bytes stay as they were.
    for (size_t i = 0; i + 8 < data.size(); i++)
        if (data[i] == 0xFF && (data[i + 1] == 0xC0 || data[i + 1] == 0xC2)) {
            data[i + 5] = static_cast<uint8_t>(h >> 8);
            data[i + 6] = static_cast<uint8_t>(h);
            data[i + 7] = static_cast<uint8_t>(w >> 8);
            data[i + 8] = static_cast<uint8_t>(w);
            break;
        }
    return data;
}

TEST_F(JpegFiles, BadFilesFailCleanly)
{
    std::vector<uint8_t> good = Encode(64, 48, 0);
    std::vector<uint8_t> progressive = Encode(64, 48, ZOR_JPEG_PROGRESSIVE);
    std::vector<uint8_t> precision = good;
    for (size_t i = 0; i + 4 < precision.size(); i++)
        if (precision[i] == 0xFF && precision[i + 1] == 0xC0) {
            precision[i + 4] = 12;
            break;
        }
    std::vector<uint8_t> scrambled = good;
    // Damages every seventh byte of the second half only, so the frame header stays readable, and
    // leaves the last two bytes, the end marker, alone.
    for (size_t i = scrambled.size() / 2; i < scrambled.size() - 2; i += 7) scrambled[i] = 0xFF;
    struct Case {
        const char *name;
        std::vector<uint8_t> data;
        // 0 where the frame header can still be read, even though decoding fails later; -2 where
        // the header itself is unusable. A missing file gives -1, checked after the loop.
        int size_result; // of ZorJpegSize
    } cases[] = {
        {"empty", {}, -2},
        {"text", std::vector<uint8_t>{'h', 'e', 'l', 'l', 'o'}, -2},
        {"header_cut", std::vector<uint8_t>(good.begin(), good.begin() + 30), -2},
        {"scan_cut", std::vector<uint8_t>(good.begin(), good.begin() + good.size() * 2 / 3), 0},
        {"progressive_cut", std::vector<uint8_t>(progressive.begin(), progressive.begin() + progressive.size() / 2),
         0},
        {"precision", precision, -2},
        {"scrambled", scrambled, 0},
        {"huge", WithFrameSize(good, 60000, 60000), 0},
        {"too_wide", WithFrameSize(good, 20000, 8), 0},
    };
    Drawset target{ZorAllocDrawset(nullptr, 0, 64, 48)};
    // A known fill makes even a partly written picture visible. All cases share this target, so
    // each failed load must leave it exactly as it was.
    ZorClearDrawset(target.get(), 0x1111);
    kvtest::Image untouched = kvtest::Capture(target.get());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = Write(std::string(c.name) + ".jpg", c.data);
        // The cut files matter here: libjpeg on its own only warns about missing scan data and
        // pads the picture, whereas the loader must report failure.
        EXPECT_EQ(1, ZorLoadJpeg(target.get(), 0, 0, 64, 48, path.c_str()));
        EXPECT_TRUE(kvtest::SameImage(target.get(), untouched, c.name));
        EXPECT_EQ(nullptr, ZorDecodeJpeg(c.data.data(), c.data.size()));
        // Starting from -1 shows that a failing call resets the sizes: left untouched, they would
        // add up to -2.
        int w = -1, h = -1;
        EXPECT_EQ(c.size_result, ZorJpegSize(path.c_str(), &w, &h));
        if (c.size_result != 0) {
            EXPECT_EQ(0, w + h);
        }
    }
    int w = -1, h = -1;
    EXPECT_EQ(-1, ZorJpegSize((dir + "/missing.jpg").c_str(), &w, &h));
    EXPECT_EQ(0, w + h);
    EXPECT_EQ(1, ZorLoadJpeg(target.get(), 0, 0, 64, 48, (dir + "/missing.jpg").c_str()));
}

} // namespace
