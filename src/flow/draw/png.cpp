// PNG pictures of drawsets and of whole charts (kestragen --render, tests).
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/envfile.h"
#include "flow/draw/flowdraw.h"
#include "platform/textcode.h"

namespace {

// Largest picture side; a chart beyond it is refused rather than allocated.
constexpr int kMaxPictureSide = 16384;

// Converts an EUC path to UTF-8 for fopen and libpng. The converted buffer is released here with
// free, and a null result becomes an empty string.
std::string osPath(const char *path)
{
    char *p = ZorEucToUtf8(path);
    std::string s = p ? p : "";
    std::free(p);
    return s;
}

// Closes the stream on each return path of writePng, including the one reached through longjmp.
struct File {
    FILE *f;
    ~File()
    {
        if (f) std::fclose(f);
    }
};

} // namespace

void drawsetRgb(const ZorDrawset *ds, std::vector<uint8_t> *rgb)
{
    rgb->clear();
    if (!ds || !ds->pixels) return;
    const ZorPixelFormat *pf = ZorDefaultPixelFormat();
    rgb->resize(static_cast<size_t>(ds->width) * ds->height * 3);
    uint8_t *out = rgb->data();
    for (int y = 0; y < ds->height; y++) {
        // The stride counts pixels, not bytes, and may exceed the width; the output rows are
        // packed without padding.
        const uint16_t *row = ds->pixels + static_cast<size_t>(y) * ds->stride;
        for (int x = 0; x < ds->width; x++) {
            for (int ch = 0; ch < 3; ch++) {
                // Scales a channel to 0..255, rounding to nearest by adding half the maximum. With
                // a maximum of 31, the value 16 gives (4080 + 15) / 31 = 132.
                uint32_t v = (row[x] & pf->mask[ch]) >> pf->shift[ch];
                *out++ = static_cast<uint8_t>((v * 255 + pf->max[ch] / 2) / pf->max[ch]);
            }
        }
    }
}

int writePng(const ZorDrawset *ds, const char *path)
{
    if (!ds || !path || ds->width <= 0 || ds->height <= 0) return -1;
    std::vector<uint8_t> rgb;
    drawsetRgb(ds, &rgb);
    std::string os = osPath(path);
    File file{std::fopen(os.c_str(), "wb")};
    if (!file.f) return -1;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return -1;
    }
    // libpng reports errors by jumping back here. Objects with destructors are built before this
    // point, so the jump skips none of them.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return -1;
    }
    png_init_io(png, file.f);
    png_set_IHDR(png, info, ds->width, ds->height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < ds->height; y++) png_write_row(png, rgb.data() + static_cast<size_t>(y) * ds->width * 3);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Flushing here turns a failed buffered write, such as on a full disk, into -1; the destructor
    // drops the result of fclose.
    return std::fflush(file.f) == 0 ? 0 : -1;
}

int readPngRgb(const char *path, int *width, int *height, std::vector<uint8_t> *rgb)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    std::string os = osPath(path);
    if (!png_image_begin_read_from_file(&image, os.c_str())) return -1;
    // Must follow the begin call, which fills in the file's own format; overriding it makes libpng
    // convert to three bytes a pixel.
    image.format = PNG_FORMAT_RGB;
    if (image.width > static_cast<png_uint_32>(kMaxPictureSide) ||
        image.height > static_cast<png_uint_32>(kMaxPictureSide)) {
        png_image_free(&image);
        return -1;
    }
    // The zero fill matters: with no background passed, libpng composes transparent pixels onto
    // the buffer's contents, here black.
    rgb->assign(PNG_IMAGE_SIZE(image), 0);
    if (!png_image_finish_read(&image, nullptr, rgb->data(), 0, nullptr)) {
        png_image_free(&image);
        return -1;
    }
    *width = static_cast<int>(image.width);
    *height = static_cast<int>(image.height);
    return 0;
}

int renderFlowToPng(Flow *flow, const EnvSettings *env, const char *path, double scale)
{
    // Writing the test as !(scale > 0) also rejects NaN.
    if (!flow || !flow->table || !path || !(scale > 0) || !std::isfinite(scale)) return -1;
    EnvSettings defaults;
    if (!env) {
        defaultEnvironment(&defaults);
        validateEnvironment(&defaults);
        computeEnvironmentPixels(&defaults);
        env = &defaults;
    }
    FlowView view;
    view.flow = flow;
    view.scale = scale;
    // Has to run before the size is computed, which reads the extents from the view.
    relayout(&view, 7);
    double W = columnWidthFor(flow->printSize);
    // Extents of column 3 and row 10 give 4 columns and 12 rows.
    double cw = (std::max(0.0f, view.maxX) + 1) * W, ch = (std::max(0.0f, view.maxY) + 2) * kRowHeight;
    double pw = std::ceil(cw * scale), ph = std::ceil(ch * scale);
    // Compared as doubles, because casting an out-of-range double to int is undefined.
    if (pw < 1 || ph < 1 || pw > kMaxPictureSide || ph > kMaxPictureSide) return -1;
    view.width = static_cast<int>(pw);
    view.height = static_cast<int>(ph);
    // The blittable kind, so that free text gets its TrueType face.
    ZorDrawset *ds = ZorAllocDrawset(nullptr, 1, view.width, view.height);
    if (!ds) return -1;
    drawFlowView(ds, &view, env);
    int result = writePng(ds, path);
    ZorFreeDrawset(ds);
    return result;
}
