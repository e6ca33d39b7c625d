// Build-time generator of the built-in bitmap fonts.
// Usage: fontgen <unifont_jp.hex> <out.cpp>
// Reads unifont.hex beside the given file first (for codes the Japanese
// file lacks), then unifont_jp.hex, and writes the half-width table (256
// glyphs of 8x16, ASCII and half-width katakana) and the full-width JIS X
// 0208 table (rows 1-9 and 16-84) in the layout the drawing code expects.
#include <iconv.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

struct Glyph {
    int width = 0;              // 8 or 16
    unsigned short rows[16] = {}; // 16-wide: full row; 8-wide: low byte
};

bool loadHex(const std::string &path, std::map<unsigned, Glyph> &out)
{
    FILE *f = std::fopen(path.c_str(), "r");
    if (!f) return false;
    char line[512];
    while (std::fgets(line, sizeof line, f)) {
        char *colon = std::strchr(line, ':');
        if (!colon) continue;
        *colon = 0;
        unsigned cp = static_cast<unsigned>(std::strtoul(line, nullptr, 16));
        std::string hex(colon + 1);
        while (!hex.empty() && (hex.back() == '\n' || hex.back() == '\r')) hex.pop_back();
        Glyph g;
        if (hex.size() == 32) {
            g.width = 8;
            for (int r = 0; r < 16; r++) g.rows[r] = static_cast<unsigned short>(std::stoul(hex.substr(r * 2, 2), nullptr, 16));
        } else if (hex.size() == 64) {
            g.width = 16;
            for (int r = 0; r < 16; r++) g.rows[r] = static_cast<unsigned short>(std::stoul(hex.substr(r * 4, 4), nullptr, 16));
        } else {
            continue;
        }
        out[cp] = g;
    }
    std::fclose(f);
    return true;
}

// Unicode code point of one EUC-JP character, or 0 when it has none.
unsigned eucToUnicode(iconv_t cd, const unsigned char *euc, size_t n)
{
    char in[4];
    std::memcpy(in, euc, n);
    unsigned char out[8];
    char *ip = in, *op = reinterpret_cast<char *>(out);
    size_t il = n, ol = sizeof out;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &ip, &il, &op, &ol) == static_cast<size_t>(-1) || ol != 4) return 0;
    return static_cast<unsigned>(out[0]) << 24 | out[1] << 16 | out[2] << 8 | out[3];
}

void emit(FILE *f, const char *name, const std::vector<unsigned char> &bytes)
{
    std::fprintf(f, "const uint8_t %s[%zu] = {\n", name, bytes.size());
    for (size_t i = 0; i < bytes.size(); i++) {
        std::fprintf(f, "0x%02x,%s", bytes[i], (i % 16 == 15) ? "\n" : "");
    }
    std::fprintf(f, "};\n");
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: fontgen <unifont_jp.hex> <out.cpp>\n");
        return 2;
    }
    std::string jp = argv[1];
    std::map<unsigned, Glyph> font;
    std::string dir = jp.substr(0, jp.find_last_of('/') + 1);
    loadHex(dir + "unifont.hex", font); // optional base
    if (!loadHex(jp, font)) {
        std::perror(argv[1]);
        return 1;
    }
    iconv_t cd = iconv_open("UCS-4BE", "EUC-JP");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        std::perror("iconv_open");
        return 1;
    }

    std::vector<unsigned char> half(256 * 16, 0);
    auto putHalf = [&](int byte, unsigned cp) {
        auto it = font.find(cp);
        if (it == font.end()) return;
        const Glyph &g = it->second;
        for (int r = 0; r < 16; r++) {
            // A 16-wide glyph in a half cell keeps its left half.
            half[byte * 16 + r] = static_cast<unsigned char>(g.width == 8 ? g.rows[r] : g.rows[r] >> 8);
        }
    };
    for (int b = 0x20; b < 0x7F; b++) putHalf(b, static_cast<unsigned>(b));
    for (int b = 0xA1; b <= 0xDF; b++) putHalf(b, 0xFF61u + (b - 0xA1));

    const int kFull = 846 + 69 * 94;
    std::vector<unsigned char> full(static_cast<size_t>(kFull) * 32, 0);
    int missing = 0;
    auto putFull = [&](int index, unsigned lead, unsigned trail) {
        unsigned char euc[2] = {static_cast<unsigned char>(lead), static_cast<unsigned char>(trail)};
        unsigned cp = eucToUnicode(cd, euc, 2);
        if (!cp) return;
        auto it = font.find(cp);
        if (it == font.end()) {
            missing++;
            return;
        }
        const Glyph &g = it->second;
        unsigned char *dst = &full[static_cast<size_t>(index) * 32];
        for (int r = 0; r < 16; r++) {
            // Narrow glyphs (Greek, Cyrillic, some symbols) are centred in the full cell.
            unsigned row = g.width == 16 ? g.rows[r] : static_cast<unsigned>(g.rows[r]) << 4;
            dst[r] = static_cast<unsigned char>(row >> 8);
            dst[16 + r] = static_cast<unsigned char>(row & 0xFF);
        }
    };
    for (unsigned lead = 0xA1; lead <= 0xA9; lead++)
        for (unsigned trail = 0xA1; trail <= 0xFE; trail++)
            putFull(static_cast<int>((lead - 0xA1) * 94 + (trail - 0xA1)), lead, trail);
    for (unsigned lead = 0xB0; lead <= 0xF4; lead++)
        for (unsigned trail = 0xA1; trail <= 0xFE; trail++)
            putFull(static_cast<int>(846 + (lead - 0xB0) * 94 + (trail - 0xA1)), lead, trail);
    iconv_close(cd);

    FILE *out = std::fopen(argv[2], "w");
    if (!out) {
        std::perror(argv[2]);
        return 1;
    }
    std::fprintf(out, "// Generated by fontgen from %s; do not edit.\n#include \"platform/font.h\"\n", argv[1]);
    emit(out, "ZorHalfFont", half);
    emit(out, "ZorFullFont", full);
    if (std::fclose(out) != 0) {
        std::perror(argv[2]);
        return 1;
    }
    if (missing) std::fprintf(stderr, "fontgen: %d assigned codes without a glyph\n", missing);
    return 0;
}
