// Text-code conversions on arbitrary bytes; text made only of JIS X 0208
// pairs, half-width kana and ASCII must survive EUC -> Shift_JIS -> EUC.
#include "platform/textcode.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void Check(bool ok)
{
    if (!ok) std::abort();
}

// Conversion results never grow more than the rule allows.
void Run(const std::string &s)
{
    char *sjis = ZorEucToSjis(s.c_str());
    char *euc = ZorSjisToEuc(s.c_str());
    char *utf = ZorEucToUtf8(s.c_str());
    char *back = ZorUtf8ToEuc(s.c_str());
    Check(sjis && euc && utf && back);
    Check(std::strlen(sjis) <= s.size() && std::strlen(euc) <= 2 * s.size());
    std::free(sjis);
    std::free(euc);
    std::free(utf);
    std::free(back);
}

// Maps the input onto valid EUC-JP text: pairs of bytes pick a JIS X 0208
// row/cell, kana or ASCII.
std::string ValidEuc(const uint8_t *data, size_t size)
{
    std::string out;
    for (size_t i = 0; i + 1 < size; i += 2) {
        unsigned a = data[i], b = data[i + 1];
        switch (a % 3) {
        case 0:
            out += static_cast<char>(0xA1 + (a / 3) % 94);
            out += static_cast<char>(0xA1 + b % 94);
            break;
        case 1:
            out += static_cast<char>(0x8E);
            out += static_cast<char>(0xA1 + b % 63);
            break;
        default:
            out += static_cast<char>(1 + b % 0x7F);
            break;
        }
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string raw(reinterpret_cast<const char *>(data), size);
    raw = raw.substr(0, raw.find('\0')); // NUL-terminated copy
    Run(raw);

    std::string euc = ValidEuc(data, size);
    char *sjis = ZorEucToSjis(euc.c_str());
    char *back = ZorSjisToEuc(sjis);
    Check(euc == back);
    std::free(sjis);
    std::free(back);
    return 0;
}
