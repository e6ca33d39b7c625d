// Feeds arbitrary bytes, and damaged forms of a real picture, to the JPEG
// decoder: it must fail cleanly or give a drawset of an allowed size.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/media/jpeg.h"
#include "sample_patch.h"

namespace {

std::string samplePicture(int flags)
{
    ZorDrawset *ds = ZorAllocDrawset(nullptr, 0, 24, 16);
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 24; x++) ds->pixels[y * ds->stride + x] = static_cast<uint16_t>(x * 1365 + y * 77);
    std::vector<uint8_t> data;
    ZorEncodeJpeg(ds, 75, flags, &data);
    ZorFreeDrawset(ds);
    return std::string(data.begin(), data.end());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const std::string baseline = samplePicture(0);
    static const std::string progressive = samplePicture(ZOR_JPEG_PROGRESSIVE);
    const std::string &sample = size && (data[size - 1] & 1) ? progressive : baseline;
    fuzzSampleForms(data, size, sample, std::string_view(sample).substr(0, 20), [](const char *p, size_t n) {
        ZorDrawset *ds = ZorDecodeJpeg(reinterpret_cast<const uint8_t *>(p), n);
        if (ds && (ds->width > kZorJpegMaxSide || ds->height > kZorJpegMaxSide)) std::abort();
        ZorFreeDrawset(ds);
    });
    return 0;
}
