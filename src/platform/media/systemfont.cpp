// TrueType text over fontconfig and FreeType.
#include "platform/media/systemfont.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <iconv.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/draw_internal.h"
#include "platform/textcode.h"

const char *const kZorDefaultFontFamily = "IPAGothic";

namespace {

struct Glyph {
    int left = 0, top = 0, w = 0, h = 0;
    long advance = 0; // 26.6 pixels
    std::vector<uint8_t> alpha;
};

FT_Library library()
{
    static FT_Library lib = [] {
        FT_Library l = nullptr;
        if (FT_Init_FreeType(&l) != 0) return static_cast<FT_Library>(nullptr);
        return l;
    }();
    return lib;
}

// One EUC-JP character (1 to 3 bytes) to its code point; 0 when it does not
// convert. The converter is kept: the system is single-threaded.
uint32_t eucToCodePoint(const char *c, size_t n)
{
    static iconv_t cd = iconv_open("UTF-32LE", "EUC-JP");
    if (cd == reinterpret_cast<iconv_t>(-1)) return 0;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char in[3];
    std::memcpy(in, c, n);
    uint32_t out = 0;
    char *ip = in, *op = reinterpret_cast<char *>(&out);
    size_t il = n, ol = sizeof out;
    if (iconv(cd, &ip, &il, &op, &ol) == static_cast<size_t>(-1) || ol != 0) return 0;
    return out;
}

// Length in bytes of the EUC-JP character at s (never past its end).
size_t eucCharLength(const unsigned char *s)
{
    if (s[0] < 0x80) return 1;
    size_t want = s[0] == 0x8F ? 3 : 2;
    for (size_t i = 1; i < want; i++)
        if (!s[i]) return i;
    return want;
}

// Families compare as fontconfig does: case and blanks do not count.
bool sameFamily(const char *a, const char *b)
{
    auto squeeze = [](const char *s) {
        std::string t;
        for (; *s; s++)
            if (*s != ' ') t += static_cast<char>(*s >= 'A' && *s <= 'Z' ? *s + 32 : *s);
        return t;
    };
    return squeeze(a) == squeeze(b);
}

struct Match {
    std::string file;
    int index = 0;
    std::string family; // UTF-8, the first name of the matched font
};

// The installed font fontconfig picks for a UTF-8 family. exact: the
// picked font really carries that family name (not a substitute).
bool matchFamily(const char *family, Match *m, bool *exact)
{
    if (!FcInit()) return false;
    FcPattern *pat = FcPatternCreate();
    FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8 *>(family));
    FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult res = FcResultNoMatch;
    FcPattern *font = FcFontMatch(nullptr, pat, &res);
    FcPatternDestroy(pat);
    if (!font) return false;
    bool ok = false;
    FcChar8 *file = nullptr;
    if (FcPatternGetString(font, FC_FILE, 0, &file) == FcResultMatch) {
        ok = true;
        m->file = reinterpret_cast<const char *>(file);
        int index = 0;
        if (FcPatternGetInteger(font, FC_INDEX, 0, &index) == FcResultMatch) m->index = index;
        *exact = false;
        FcChar8 *name = nullptr;
        for (int i = 0; FcPatternGetString(font, FC_FAMILY, i, &name) == FcResultMatch; i++) {
            if (i == 0) m->family = reinterpret_cast<const char *>(name);
            if (sameFamily(reinterpret_cast<const char *>(name), family)) *exact = true;
        }
    }
    FcPatternDestroy(font);
    return ok;
}

} // namespace

// fontconfig keeps a few blocks of its configuration parse for the life of
// the process; they are not ours to free.
extern "C" const char *__lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
extern "C" const char *__lsan_default_options() { return "print_suppressions=0"; }

struct ZorFont {
    FT_Face face = nullptr;
    int height = 0;
    int ascent = 0, descent = 0; // pixels above and below the baseline
    std::string family;          // EUC-JP
    std::unordered_map<uint32_t, Glyph> glyphs; // by EUC-JP bytes, packed
    const Glyph *ascii[128] = {};
};

namespace {

uint32_t packKey(const unsigned char *s, size_t n)
{
    uint32_t k = 0;
    for (size_t i = 0; i < n; i++) k = k << 8 | s[i];
    return k;
}

const Glyph &glyphOf(ZorFont *f, const unsigned char *s, size_t n)
{
    if (n == 1 && s[0] < 128 && f->ascii[s[0]]) return *f->ascii[s[0]];
    uint32_t key = packKey(s, n);
    auto it = f->glyphs.find(key);
    if (it != f->glyphs.end()) return it->second;
    Glyph g;
    uint32_t cp = eucToCodePoint(reinterpret_cast<const char *>(s), n);
    if (cp == 0 && !(n == 1 && s[0] == 0)) cp = '?';
    // Embedded bitmaps of some faces are one-bit; outlines give grey edges.
    if (FT_Load_Char(f->face, cp, FT_LOAD_RENDER | FT_LOAD_NO_BITMAP) == 0) {
        FT_GlyphSlot slot = f->face->glyph;
        const FT_Bitmap &bm = slot->bitmap;
        g.left = slot->bitmap_left;
        g.top = slot->bitmap_top;
        g.advance = slot->advance.x;
        if (bm.pixel_mode == FT_PIXEL_MODE_GRAY && bm.buffer) {
            g.w = static_cast<int>(bm.width);
            g.h = static_cast<int>(bm.rows);
            g.alpha.resize(static_cast<size_t>(g.w) * g.h);
            for (int r = 0; r < g.h; r++)
                std::memcpy(g.alpha.data() + static_cast<size_t>(r) * g.w, bm.buffer + static_cast<ptrdiff_t>(r) * bm.pitch,
                            g.w);
        }
    }
    auto &slot = f->glyphs[key] = std::move(g);
    if (n == 1 && s[0] < 128) f->ascii[s[0]] = &slot;
    return slot;
}

// Calls fn(glyph, origin x in 26.6) for every character of the text; gives
// the total advance in 26.6.
template <class Fn>
long walkText(ZorFont *f, const char *text, Fn fn)
{
    long pen = 0;
    auto *s = reinterpret_cast<const unsigned char *>(text);
    while (*s) {
        size_t n = eucCharLength(s);
        const Glyph &g = glyphOf(f, s, n);
        fn(g, pen);
        pen += g.advance;
        s += n;
    }
    return pen;
}

inline int channel(uint16_t p, int shift) { return (p >> shift) & 31; }

void blendGlyph(ZorDrawset *ds, const ZorClip &area, const Glyph &g, int gx, int gy, ZorPixel fg)
{
    int x0 = std::max(gx, area.x0), x1 = std::min(gx + g.w, area.x1);
    int y0 = std::max(gy, area.y0), y1 = std::min(gy + g.h, area.y1);
    if (x0 >= x1 || y0 >= y1) return;
    const int fr = channel(static_cast<uint16_t>(fg), 10), fgc = channel(static_cast<uint16_t>(fg), 5),
              fb = channel(static_cast<uint16_t>(fg), 0);
    const uint16_t solid = static_cast<uint16_t>(fg & 0x7FFF);
    for (int y = y0; y < y1; y++) {
        uint16_t *row = ZorRowPtr(ds, y);
        const uint8_t *a = g.alpha.data() + static_cast<size_t>(y - gy) * g.w - gx;
        for (int x = x0; x < x1; x++) {
            unsigned al = a[x];
            if (al == 0) continue;
            if (al == 255) {
                row[x] = solid;
                continue;
            }
            uint16_t d = row[x];
            int dr = channel(d, 10), dg = channel(d, 5), db = channel(d, 0);
            int ai = static_cast<int>(al);
            dr += ((fr - dr) * ai + (fr > dr ? 127 : -127)) / 255;
            dg += ((fgc - dg) * ai + (fgc > dg ? 127 : -127)) / 255;
            db += ((fb - db) * ai + (fb > db ? 127 : -127)) / 255;
            row[x] = static_cast<uint16_t>(dr << 10 | dg << 5 | db);
        }
    }
}

} // namespace

ZorFontName *ZorListFonts(ZorWindow *, int *n)
{
    *n = 0;
    if (!FcInit()) return nullptr;
    FcPattern *pat = FcPatternCreate();
    FcLangSet *ls = FcLangSetCreate();
    FcLangSetAdd(ls, reinterpret_cast<const FcChar8 *>("ja"));
    FcPatternAddLangSet(pat, FC_LANG, ls);
    FcLangSetDestroy(ls);
    FcObjectSet *os = FcObjectSetBuild(FC_FAMILY, nullptr);
    FcFontSet *set = FcFontList(nullptr, pat, os);
    FcObjectSetDestroy(os);
    FcPatternDestroy(pat);
    std::vector<std::string> names;
    for (int i = 0; set && i < set->nfont; i++) {
        FcChar8 *name = nullptr;
        for (int k = 0; FcPatternGetString(set->fonts[i], FC_FAMILY, k, &name) == FcResultMatch; k++) {
            char *euc = ZorUtf8ToEuc(reinterpret_cast<const char *>(name));
            // Names that do not convert cannot be asked for again.
            if (euc && !std::strchr(euc, '?')) names.emplace_back(euc);
            std::free(euc);
        }
    }
    if (set) FcFontSetDestroy(set);
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    if (names.empty()) return nullptr;
    auto *list = new ZorFontName[names.size()];
    for (size_t i = 0; i < names.size(); i++) list[i].name = ZorStrDup(names[i].c_str());
    *n = static_cast<int>(names.size());
    return list;
}

void ZorFreeFontList(ZorFontName *list, int n)
{
    if (!list) return;
    for (int i = 0; i < n; i++) std::free(list[i].name);
    delete[] list;
}

ZorFont *ZorCreateFont(ZorWindow *, const char *euc_face, int height)
{
    FT_Library lib = library();
    if (!lib) return nullptr;
    int px = std::clamp(height < 0 ? -height : height, 1, 1024);
    Match m;
    bool exact = false, found = false;
    if (euc_face && *euc_face) {
        char *utf8 = ZorEucToUtf8(euc_face);
        found = utf8 && matchFamily(utf8, &m, &exact) && exact;
        std::free(utf8);
    }
    if (!found) {
        // A substitute for a missing family may not cover Japanese; the
        // default family does.
        Match d;
        bool dexact = false;
        if (matchFamily(kZorDefaultFontFamily, &d, &dexact) && (dexact || m.file.empty())) m = d;
        if (m.file.empty()) return nullptr;
    }
    auto f = std::make_unique<ZorFont>();
    if (FT_New_Face(lib, m.file.c_str(), m.index, &f->face) != 0) return nullptr;
    if (FT_Set_Pixel_Sizes(f->face, 0, static_cast<FT_UInt>(px)) != 0) {
        FT_Done_Face(f->face);
        return nullptr;
    }
    f->height = px;
    const FT_Size_Metrics &sm = f->face->size->metrics;
    f->ascent = static_cast<int>((sm.ascender + 63) >> 6);
    f->descent = static_cast<int>((-sm.descender + 63) >> 6);
    char *euc = ZorUtf8ToEuc(m.family.c_str());
    f->family = euc ? euc : "";
    std::free(euc);
    return f.release();
}

void ZorDeleteFont(ZorFont *font)
{
    if (!font) return;
    FT_Done_Face(font->face);
    delete font;
}

const char *ZorFontFamily(const ZorFont *font) { return font ? font->family.c_str() : ""; }
int ZorFontHeight(const ZorFont *font) { return font ? font->height : 0; }

void ZorTextExtentTT(ZorFont *font, const char *euc_text, int *w, int *h)
{
    *w = *h = 0;
    if (!font || !euc_text) return;
    long adv = walkText(font, euc_text, [](const Glyph &, long) {});
    *w = static_cast<int>((adv + 32) >> 6);
    *h = font->ascent + font->descent;
}

int ZorDrawTextTT(ZorDrawset *ds, ZorFont *font, int x, int y, const char *euc_text, ZorCharCell *cell)
{
    if (!ds || ds->kind != 1) return 1;
    if (!font || !euc_text || !cell) return 0;
    int w = 0, h = 0;
    ZorTextExtentTT(font, euc_text, &w, &h);
    ZorClip area;
    if (!ZorClipRect(ds, 0, 0, ds->width, ds->height, &area)) return 0;
    if (!(cell->flags & ZOR_CELL_TRANSPARENT)) {
        ZorPixel keep = ds->colour;
        ZorSetColor(ds, cell->bg);
        ZorDrawRect(ds, x, y, w, h, 1);
        ZorSetColor(ds, keep);
    }
    int baseline = y + font->ascent;
    int64_t left = x, right = x + static_cast<int64_t>(w);
    walkText(font, euc_text, [&](const Glyph &g, long pen) {
        if (g.alpha.empty()) return;
        int gx = x + static_cast<int>((pen + 32) >> 6) + g.left;
        left = std::min<int64_t>(left, gx);
        right = std::max<int64_t>(right, static_cast<int64_t>(gx) + g.w);
        blendGlyph(ds, area, g, gx, baseline - g.top, cell->fg);
    });
    ZorClip dirty;
    if (ZorClipRect(ds, left, y, right - left, h, &dirty))
        ZorMarkDirty(ds, dirty.x0, dirty.y0, dirty.x1 - dirty.x0, dirty.y1 - dirty.y0);
    return 0;
}
