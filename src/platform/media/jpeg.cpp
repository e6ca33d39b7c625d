// JPEG decoding and encoding over libjpeg. Every library error comes back
// through a longjmp to the call that started the work, which cleans up and
// fails; the library never ends the process.
#include "platform/media/jpeg.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <jpeglib.h>

#include "platform/textcode.h"

namespace {

// Memory the decoder may take for its own work (progressive pictures keep
// every coefficient).
constexpr long kDecoderMemory = 256L << 20;

struct ErrorJump {
    jpeg_error_mgr pub;
    jmp_buf back;
};

[[noreturn]] void errorExit(j_common_ptr c) { longjmp(reinterpret_cast<ErrorJump *>(c->err)->back, 1); }

// Warnings (data cut short, corrupt segments) fail as well: a picture the
// library has to patch up is not shown half grey.
void emitMessage(j_common_ptr c, int level)
{
    if (level < 0) longjmp(reinterpret_cast<ErrorJump *>(c->err)->back, 1);
}

void silent(j_common_ptr) {}

void installErrors(ErrorJump *e)
{
    jpeg_std_error(&e->pub);
    e->pub.error_exit = errorExit;
    e->pub.emit_message = emitMessage;
    e->pub.output_message = silent;
}

struct FileCloser {
    void operator()(FILE *f) const
    {
        if (f) std::fclose(f);
    }
};
using File = std::unique_ptr<FILE, FileCloser>;

File openPicture(const char *path)
{
    if (!path) return File{};
    char *os = ZorEucToUtf8(path);
    File f{os ? std::fopen(os, "rb") : nullptr};
    std::free(os);
    return f;
}

// Source of a decode: a file or a memory buffer.
struct Source {
    FILE *file = nullptr;
    const uint8_t *data = nullptr;
    size_t size = 0;
};

void attach(jpeg_decompress_struct *d, const Source &s)
{
    if (s.file)
        jpeg_stdio_src(d, s.file);
    else
        jpeg_mem_src(d, s.data, static_cast<unsigned long>(s.size));
}

bool sizeAllowed(JDIMENSION w, JDIMENSION h)
{
    return w >= 1 && h >= 1 && w <= kZorJpegMaxSide && h <= kZorJpegMaxSide &&
           static_cast<int64_t>(w) * h <= kZorJpegMaxPixels;
}

// Header only: 0 and the size, -2 on a library error or a refused size.
int readSize(const Source &s, int *w, int *h)
{
    jpeg_decompress_struct d;
    ErrorJump err;
    installErrors(&err);
    d.err = &err.pub;
    if (setjmp(err.back)) {
        jpeg_destroy_decompress(&d);
        return -2;
    }
    jpeg_create_decompress(&d);
    attach(&d, s);
    jpeg_read_header(&d, TRUE);
    *w = static_cast<int>(d.image_width);
    *h = static_cast<int>(d.image_height);
    jpeg_destroy_decompress(&d);
    return 0;
}

// The whole picture as a plain drawset, or null. volatile: it changes
// between the setjmp and a longjmp back to it.
ZorDrawset *decode(const Source &s)
{
    jpeg_decompress_struct d;
    ErrorJump err;
    ZorDrawset *volatile out = nullptr;
    JSAMPLE *volatile row = nullptr;
    installErrors(&err);
    d.err = &err.pub;
    if (setjmp(err.back)) {
        jpeg_destroy_decompress(&d);
        ZorFreeDrawset(out);
        std::free(row);
        return nullptr;
    }
    jpeg_create_decompress(&d);
    d.mem->max_memory_to_use = kDecoderMemory;
    attach(&d, s);
    jpeg_read_header(&d, TRUE);
    if (!sizeAllowed(d.image_width, d.image_height)) {
        jpeg_destroy_decompress(&d);
        return nullptr;
    }
    d.out_color_space = JCS_RGB;
    jpeg_start_decompress(&d);
    const int w = static_cast<int>(d.output_width), h = static_cast<int>(d.output_height);
    if (d.output_components != 3 || !sizeAllowed(d.output_width, d.output_height)) {
        jpeg_destroy_decompress(&d);
        return nullptr;
    }
    out = ZorAllocDrawset(nullptr, 0, w, h);
    row = static_cast<JSAMPLE *>(std::malloc(static_cast<size_t>(w) * 3));
    if (!out || !row) longjmp(err.back, 1);
    ZorDrawset *ds = out;
    while (d.output_scanline < d.output_height) {
        int y = static_cast<int>(d.output_scanline);
        JSAMPROW rows[1] = {row};
        if (jpeg_read_scanlines(&d, rows, 1) != 1) longjmp(err.back, 1);
        uint16_t *px = ds->pixels + static_cast<ptrdiff_t>(y) * ds->stride;
        const JSAMPLE *p = row;
        for (int x = 0; x < w; x++, p += 3) {
            // ZorRgb(ds, r / 255.0, ...) truncates to five bits; so does this.
            px[x] = static_cast<uint16_t>((p[0] * 31 / 255) << 10 | (p[1] * 31 / 255) << 5 | (p[2] * 31 / 255));
        }
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    std::free(row);
    return ds;
}

} // namespace

int ZorJpegSize(const char *path, int *w, int *h)
{
    *w = *h = 0;
    File f = openPicture(path);
    if (!f) return -1;
    int iw = 0, ih = 0;
    Source s;
    s.file = f.get();
    if (readSize(s, &iw, &ih) != 0) return -2;
    *w = iw;
    *h = ih;
    return 0;
}

ZorDrawset *ZorDecodeJpeg(const uint8_t *data, size_t size)
{
    if (!data || size == 0) return nullptr;
    Source s;
    s.data = data;
    s.size = size;
    return decode(s);
}

int ZorLoadJpeg(ZorDrawset *ds, int x, int y, int w, int h, const char *path)
{
    File f = openPicture(path);
    if (!f) return 1;
    Source s;
    s.file = f.get();
    ZorDrawset *img = decode(s);
    if (!img) return 1;
    if (img->width == w && img->height == h)
        ZorBlit(img, ds, 0, 0, w, h, x, y);
    else
        ZorBlitScaled(img, 0, 0, img->width, img->height, ds, x, y, w, h);
    ZorFreeDrawset(img);
    return 0;
}

int ZorEncodeJpeg(ZorDrawset *ds, int quality, int flags, std::vector<uint8_t> *out)
{
    out->clear();
    if (!ds || !ds->pixels || ds->width < 1 || ds->height < 1) return -1;
    jpeg_compress_struct c;
    ErrorJump err;
    // The library writes these two through their addresses, so they live
    // in memory and keep their values across a longjmp.
    unsigned char *buf = nullptr;
    unsigned long len = 0;
    JSAMPLE *volatile row = nullptr;
    installErrors(&err);
    c.err = &err.pub;
    if (setjmp(err.back)) {
        jpeg_destroy_compress(&c);
        std::free(buf);
        std::free(row);
        return -1;
    }
    jpeg_create_compress(&c);
    jpeg_mem_dest(&c, &buf, &len);
    const bool grey = flags & ZOR_JPEG_GREY;
    c.image_width = static_cast<JDIMENSION>(ds->width);
    c.image_height = static_cast<JDIMENSION>(ds->height);
    c.input_components = grey ? 1 : 3;
    c.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, quality, TRUE);
    if (flags & ZOR_JPEG_PROGRESSIVE) jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    row = static_cast<JSAMPLE *>(std::malloc(static_cast<size_t>(ds->width) * 3));
    if (!row) longjmp(err.back, 1);
    while (c.next_scanline < c.image_height) {
        const uint16_t *px = ds->pixels + static_cast<ptrdiff_t>(c.next_scanline) * ds->stride;
        JSAMPLE *p = row;
        for (int x = 0; x < ds->width; x++) {
            // Rounded up, so that the decoder's truncation gives the same
            // five bits back.
            int r = ((px[x] >> 10 & 31) * 255 + 30) / 31, g = ((px[x] >> 5 & 31) * 255 + 30) / 31,
                bl = ((px[x] & 31) * 255 + 30) / 31;
            if (grey) {
                *p++ = static_cast<JSAMPLE>((299 * r + 587 * g + 114 * bl + 500) / 1000);
            } else {
                *p++ = static_cast<JSAMPLE>(r);
                *p++ = static_cast<JSAMPLE>(g);
                *p++ = static_cast<JSAMPLE>(bl);
            }
        }
        JSAMPROW rows[1] = {row};
        jpeg_write_scanlines(&c, rows, 1);
    }
    jpeg_finish_compress(&c);
    out->assign(buf, buf + len);
    jpeg_destroy_compress(&c);
    std::free(buf);
    std::free(row);
    return 0;
}

int ZorSaveJpeg(ZorDrawset *ds, int quality, int flags, const char *path)
{
    std::vector<uint8_t> data;
    if (ZorEncodeJpeg(ds, quality, flags, &data) != 0) return -1;
    char *os = ZorEucToUtf8(path);
    FILE *f = os ? std::fopen(os, "wb") : nullptr;
    std::free(os);
    if (!f) return -1;
    bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
    ok = std::fclose(f) == 0 && ok;
    return ok ? 0 : -1;
}
