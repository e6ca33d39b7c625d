// Mutation of a known-good sample for the fuzz targets: the input is read as
// (position high, position low, byte) triples patched into the sample, and a
// length that leaves one byte over cuts the text at that fraction.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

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
