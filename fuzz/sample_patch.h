// Mutation of a known-good sample for the fuzz targets: the input is read as
// (position high, position low, byte) triples patched into the sample, and a
// length that leaves one byte over cuts the text at that fraction.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

inline std::string patchSample(const std::string &sample, const char *bytes, size_t n)
{
    std::string text = sample;
    if (text.empty()) return text;
    for (size_t i = 0; i + 2 < n; i += 3) {
        size_t pos = (static_cast<size_t>(static_cast<uint8_t>(bytes[i])) << 8 | static_cast<uint8_t>(bytes[i + 1])) %
                     text.size();
        text[pos] = bytes[i + 2];
    }
    if (n % 3 == 1) text.resize(static_cast<uint8_t>(bytes[n - 1]) * text.size() / 256);
    return text;
}

// Byte 0 of a fuzz input picks how the rest reaches the reader: as it is,
// behind a header that passes the first checks, or patched into the sample.
template <class Check>
void fuzzSampleForms(const uint8_t *data, size_t size, const std::string &sample, std::string_view header,
                     Check check)
{
    if (size == 0) return;
    const char *bytes = reinterpret_cast<const char *>(data) + 1;
    size_t n = size - 1;
    std::string text;
    switch (data[0] % 3) {
    case 0:
        check(bytes, n);
        return;
    case 1:
        text = std::string(header) + std::string(bytes, n);
        break;
    default:
        text = patchSample(sample, bytes, n);
        break;
    }
    check(text.data(), text.size());
}
