// JPEG pictures: decoding into drawsets (libjpeg), and writing drawsets as
// JPEG files for the build-time picture tools and the tests.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/drawset.h"

// Pictures larger than this are refused before any pixel memory is taken.
constexpr int kZorJpegMaxSide = 16384;
constexpr int64_t kZorJpegMaxPixels = int64_t{64} << 20;

// 0 and the image size from the file header (EUC-JP path); -1 when the file
// cannot be opened; -2 when the library reports an error. w and h stay 0
// unless the result is 0.
int ZorJpegSize(const char *path, int *w, int *h);

// Places the picture at (x, y) of ds, scaled to w x h when its own size
// differs. 0 when placed; 1 when the file is missing, damaged, cut short or
// too large (nothing drawn then).
int ZorLoadJpeg(ZorDrawset *ds, int x, int y, int w, int h, const char *path);

// The picture in memory as a new plain drawset of its own size; null when
// it cannot be decoded.
ZorDrawset *ZorDecodeJpeg(const uint8_t *data, size_t size);

enum : int {
    ZOR_JPEG_PROGRESSIVE = 1,
    ZOR_JPEG_GREY = 2,
};
// The whole drawset as a JPEG image (quality 1..100). 0 on success.
int ZorEncodeJpeg(ZorDrawset *ds, int quality, int flags, std::vector<uint8_t> *out);
int ZorSaveJpeg(ZorDrawset *ds, int quality, int flags, const char *path);
