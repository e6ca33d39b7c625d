// The gallery's windows against one reference image each. A missing or
// different image writes the actual picture to the output folder.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/x11/window.h"
#include "widgetgallery/gallery.h"

namespace {

// Compares pictures of the gallery with stored references, pixel by pixel and within a tolerance.
// SaveGalleryShots writes the pictures, readPng loads both sides into Picture as packed RGB, three
// bytes per pixel, and the test counts the pixels that differ. It also checks the private folder
// that holds the file dialog's files and is gone once the gallery is closed.
struct Picture {
    int w = 0, h = 0;
    std::vector<unsigned char> rgb;
};

bool readPng(const std::string &path, Picture *out)
{
    png_image im = {};
    im.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&im, path.c_str())) return false;
    // Has to be set before PNG_IMAGE_SIZE and the final read, which both go by it: 3 bytes per
    // pixel here.
    im.format = PNG_FORMAT_RGB;
    out->w = static_cast<int>(im.width);
    out->h = static_cast<int>(im.height);
    out->rgb.resize(PNG_IMAGE_SIZE(im));
    bool ok = png_image_finish_read(&im, nullptr, out->rgb.data(), 0, nullptr) != 0;
    png_image_free(&im);
    return ok;
}

TEST(Gallery, EveryWindowMatchesItsReference)
{
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    ZorInit_ZorbinaxSystem();
    WidgetToolkitInit();
    InterFaceManager *ifm = CreateInterFace();
    Gallery g = OpenGallery(ifm);
    ASSERT_EQ(g.windows.size(), 10u);
    // The file dialog's files lie in a private folder of their own.
    namespace fs = std::filesystem;
    // Copied because the path is checked again after CloseGallery.
    std::string folder = g.folder;
    ASSERT_FALSE(folder.empty());
    EXPECT_NE(fs::path(folder).filename(), "kv-widgetgallery");
    // symlink_status does not follow links, so a link to a directory fails here.
    EXPECT_EQ(fs::symlink_status(folder).type(), fs::file_type::directory);
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_TRUE(fs::exists(fs::path(folder) / "calc.flx"));
    std::string out = std::string(KV_TEST_OUT_DIR) + "/gallery";
    std::filesystem::create_directories(out);
    std::vector<std::string> shots = SaveGalleryShots(g, out);
    EXPECT_EQ(shots.size(), 13u);
    for (const std::string &shot : shots) {
        std::string name = std::filesystem::path(shot).filename().string();
        std::string ref = std::string(KV_TEST_DATA_DIR) + "/" + name;
        Picture actual, expected;
        ASSERT_TRUE(readPng(shot, &actual)) << shot;
        if (!readPng(ref, &expected)) {
            ADD_FAILURE() << "no reference " << ref << "; the actual picture is " << shot;
            // Goes on to the next picture, so one run can report several missing references.
            continue;
        }
        // Equal sizes let the loop below use one index for both pictures.
        ASSERT_EQ(actual.w, expected.w) << name;
        ASSERT_EQ(actual.h, expected.h) << name;
        // Small tolerance: a few pixels may move (a font or primitive fix),
        // a changed widget may not.
        size_t off = 0;
        for (size_t i = 0; i < actual.rgb.size(); i += 3) {
            for (int c = 0; c < 3; c++) {
                int d = actual.rgb[i + c] - expected.rgb[i + c];
                // A pixel counts once, however many of its channels differ by more than 16.
                if (d > 16 || d < -16) {
                    off++;
                    break;
                }
            }
        }
        size_t pixels = actual.rgb.size() / 3;
        // One pixel in 500 may differ, rounded down: 60000 pixels allow 120, fewer than 500 allow
        // none.
        EXPECT_LE(off, pixels / 500) << name << ": " << off << " of " << pixels << " pixels differ; actual " << shot;
    }
    CloseGallery(ifm, &g);
    EXPECT_FALSE(fs::exists(folder)) << "removed with the gallery";
    InterFaceManager_Free(ifm);
    WidgetToolkitExit();
}

} // namespace
