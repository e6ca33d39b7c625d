// Glyph and text drawing with the built-in fonts.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "platform/drawset.h"
#include "platform/font.h"
#include "platform/image_check.h"

using kvtest::Capture;
using kvtest::Image;
using kvtest::SameImage;

namespace {

// Three different colours, so a pixel shows whether it was drawn as foreground, drawn as
// background or left untouched.
constexpr uint16_t kFg = 0x7FFF, kBg = 0x0421, kPaper = 0x1111;

// A drawset filled with kPaper and freed at the end of the scope. Copying is deleted because two
// copies would free the same drawset.
struct Owned {
    ZorDrawset *ds;
    Owned(int w, int h) : ds(ZorAllocDrawset(nullptr, 0, w, h)) { ZorClearDrawset(ds, kPaper); }
    ~Owned() { ZorFreeDrawset(ds); }
    Owned(const Owned &) = delete;
    Owned &operator=(const Owned &) = delete;
    // Rows are stride pixels apart, not width. There is no bounds check, so callers must stay
    // inside the drawset.
    uint16_t At(int x, int y) const { return ds->pixels[y * ds->stride + x]; }
};

ZorCharCell Cell(uint32_t flags = 0)
{
    // Sets only the flags and colours. Tests that call ZorDrawGlyph directly must fill in glyph
    // themselves, while ZorDrawText picks the glyphs from its text.
    ZorCharCell c;
    c.flags = flags;
    c.fg = kFg;
    c.bg = kBg;
    return c;
}

// Paper with 8x16 glyph cells stamped at the given columns.
struct Expected {
    Image im;
    Expected(int w, int h) : im{w, h, std::vector<uint16_t>(static_cast<size_t>(w) * h, kPaper)} {}
    // Models an opaque cell: set bits become kFg and clear bits kBg, with 0x80 as the leftmost
    // pixel. Columns and rows outside the image are dropped, so a cell may hang over the edge.
    void Stamp(int x0, const uint8_t *g)
    {
        for (int y = 0; y < 16 && y < im.h; y++)
            for (int x = 0; x < 8; x++)
                if (x0 + x >= 0 && x0 + x < im.w)
                    im.px[static_cast<size_t>(y) * im.w + x0 + x] = (g[y] & (0x80 >> x)) ? kFg : kBg;
    }
};

// A full-width glyph is 32 bytes, the 16 rows of the left half followed by those of the right
// half; callers add 16 to reach the right one.
const uint8_t *Full(unsigned code) { return ZorFullGlyph(code, nullptr); }

// Rows of a drawn cell read back as glyph bytes (set = foreground).
void ReadRows(const Owned &o, int x0, uint8_t rows[16])
{
    // Anything other than kFg reads as a clear bit, so this cannot tell background from untouched
    // paper.
    for (int y = 0; y < 16; y++) {
        rows[y] = 0;
        for (int x = 0; x < 8; x++)
            if (o.At(x0 + x, y) == kFg) rows[y] |= static_cast<uint8_t>(0x80 >> x);
    }
}

} // namespace

TEST(Glyph, FlagTransforms)
{
    uint8_t g[16];
    // Gives 16 different rows, so a transform applied to the wrong row is noticed. Row 15 is 0x10E
    // cut to 0x0E, which differs from both a full underline (0xFF) and a blank row (0).
    for (int r = 0; r < 16; r++) g[r] = static_cast<uint8_t>(0x11 * r + 0x0F);
    auto inv = [](uint8_t b) { return static_cast<uint8_t>(~b); };
    // Each row function states how flags combine. Blank beats the rest. The underline is set
    // before inversion, so row 15 goes 0x0E, 0xFF, 0x00 in underline_inverse. HALF_INVERSE flips
    // rows 9 to 15 and is ignored when INVERSE2 is set; INVERSE flips on top of either, so a row
    // inverted twice returns to its original bits.
    struct Case {
        uint32_t flags;
        const char *name;
        uint8_t (*row)(const uint8_t *g, int r);
    } cases[] = {
        {0, "none", [](const uint8_t *g, int r) { return g[r]; }},
        {ZOR_CELL_BLANK | ZOR_CELL_UNDERLINE | ZOR_CELL_INVERSE, "blank", [](const uint8_t *, int) { return uint8_t{0}; }},
        {ZOR_CELL_UNDERLINE, "underline", [](const uint8_t *g, int r) { return r == 15 ? uint8_t{0xFF} : g[r]; }},
        {ZOR_CELL_INVERSE, "inverse", [](const uint8_t *g, int r) { return static_cast<uint8_t>(~g[r]); }},
        {ZOR_CELL_INVERSE | ZOR_CELL_INVERSE2, "inverse_twice", [](const uint8_t *g, int r) { return g[r]; }},
        {ZOR_CELL_INVERSE2 | ZOR_CELL_HALF_INVERSE, "inverse2_wins", [](const uint8_t *g, int r) { return static_cast<uint8_t>(~g[r]); }},
        {ZOR_CELL_HALF_INVERSE, "half", [](const uint8_t *g, int r) { return r >= 9 ? static_cast<uint8_t>(~g[r]) : g[r]; }},
        {ZOR_CELL_UNDERLINE | ZOR_CELL_INVERSE, "underline_inverse", [](const uint8_t *g, int r) { return r == 15 ? uint8_t{0} : static_cast<uint8_t>(~g[r]); }},
        {ZOR_CELL_UNDERLINE | ZOR_CELL_HALF_INVERSE, "underline_half", [](const uint8_t *g, int r) { return r == 15 ? uint8_t{0} : r >= 9 ? static_cast<uint8_t>(~g[r]) : g[r]; }},
        {ZOR_CELL_INVERSE | ZOR_CELL_HALF_INVERSE, "inverse_half", [](const uint8_t *g, int r) { return r >= 9 ? g[r] : static_cast<uint8_t>(~g[r]); }},
    };
    (void)inv;
    for (auto &k : cases) {
        Owned o(8, 16);
        ZorCharCell c = Cell(k.flags);
        std::memcpy(c.glyph, g, 16);
        ZorDrawGlyph(o.ds, 0, 0, &c);
        uint8_t rows[16];
        ReadRows(o, 0, rows);
        for (int r = 0; r < 16; r++) EXPECT_EQ(rows[r], k.row(g, r)) << k.name << " row " << r;
        EXPECT_EQ(std::memcmp(c.glyph, g, 16), 0) << "the cell's own glyph is left alone";
    }
}

TEST(Glyph, TransparentBackgroundAndClipping)
{
    // With the transparent flag clear bits must leave the paper showing, so kBg should appear
    // nowhere.
    ZorCharCell c = Cell(ZOR_CELL_TRANSPARENT);
    std::memcpy(c.glyph, ZorHalfGlyph('W'), 16);
    Owned o(8, 16);
    ZorDrawGlyph(o.ds, 0, 0, &c);
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 8; x++) EXPECT_EQ(o.At(x, y), (c.glyph[y] & (0x80 >> x)) ? kFg : kPaper);

    // Partly outside on every side: each visible pixel is the one the whole
    // cell would put there.
    c.flags = 0;
    // Only {-3, -5} and {5, -15} reach the 8x8 drawset, the latter with just glyph row 15 at y =
    // 0. The others must leave it untouched, including those at INT_MAX, where adding the cell
    // size would overflow an int.
    int pos[][2] = {{-3, -5}, {4, 10}, {-7, 12}, {5, -15}, {INT_MIN, 0}, {0, INT_MAX}, {INT_MAX, INT_MIN}};
    for (auto &p : pos) {
        Owned small(8, 8), big(40, 40);
        ZorDrawGlyph(small.ds, p[0], p[1], &c);
        // True when the 8x16 cell overlaps the 8x8 drawset. Shifted by 16, such a cell fits wholly
        // inside the 40x40 one (at most x = 30, y = 38), so it is drawn there unclipped for
        // comparison.
        if (p[0] > -8 && p[1] > -16 && p[0] < 8 && p[1] < 8) {
            ZorDrawGlyph(big.ds, p[0] + 16, p[1] + 16, &c);
            for (int y = 0; y < 8; y++)
                for (int x = 0; x < 8; x++) ASSERT_EQ(small.At(x, y), big.At(x + 16, y + 16)) << p[0] << "," << p[1];
        } else {
            for (int y = 0; y < 8; y++)
                for (int x = 0; x < 8; x++) ASSERT_EQ(small.At(x, y), kPaper);
        }
    }
}

// The pen moves 8, 16 and 8 pixels, with the wide character drawn as two 8-pixel cells. The text
// ends at 32, so the last 8 columns must remain paper.
TEST(Text, AdvancesHalfFullHalf)
{
    Owned o(40, 16);
    ZorCharCell c = Cell();
    ZorDrawText(o.ds, 0, 0, "AあB", &c);
    Expected e(40, 16);
    e.Stamp(0, ZorHalfGlyph('A'));
    e.Stamp(8, Full(0xA4A2));
    e.Stamp(16, Full(0xA4A2) + 16);
    e.Stamp(24, ZorHalfGlyph('B'));
    EXPECT_TRUE(SameImage(o.ds, e.im, "text_a_a_b"));
    // ZorDrawText works in the caller's cell and leaves it describing the last cell drawn.
    EXPECT_EQ(c.code, static_cast<uint32_t>('B'));
    EXPECT_EQ(c.part, 1u);
    EXPECT_EQ(c.x, 24);
}

TEST(Text, StopsWhenThePenReachesTheWidth)
{
    Owned o(20, 16);
    ZorCharCell c = Cell();
    ZorDrawText(o.ds, 0, 0, "ABCD", &c);
    EXPECT_EQ(c.code, static_cast<uint32_t>('C')) << "C starts at 16 < 20 and is clipped; D would start at 24";
    Expected e(20, 16);
    e.Stamp(0, ZorHalfGlyph('A'));
    e.Stamp(8, ZorHalfGlyph('B'));
    // Only columns 16 to 19 of this cell fall inside the image; Stamp drops the other four.
    e.Stamp(16, ZorHalfGlyph('C'));
    EXPECT_TRUE(SameImage(o.ds, e.im, "text_stop"));

    ZorCharCell d = Cell();
    // An arbitrary marker: if it survives, the call never stored a character in the cell.
    d.code = 77;
    ZorDrawText(o.ds, 20, 0, "ABC", &d);
    EXPECT_EQ(d.code, 77u) << "a pen starting at the width draws nothing";
}

TEST(Text, KatakanaLoneLeadAndUnknownCodes)
{
    // The last cell has part 1 for a single byte, 4 for half-width katakana and 3 for the right
    // half of a two-byte code. Width counts 8 pixels per cell, so a two-byte code that is not
    // katakana takes 16 even when the font lacks it.
    struct Case {
        const char *text;
        int width;      // total advance
        unsigned code;  // code of the last cell
        unsigned part;
    } cases[] = {
        {"\x8E\xB1" "A", 16, 'A', 1},
        {"\x8E\xB1", 8, 0x8EB1, 4},
        {"A\xA4", 16, 0xA4, 1},      // lone lead byte at the end is one byte
        {"\x8E\x41", 16, 0x8E41, 3}, // 0x8E with a non-kana byte is a two-byte code
        {"\xAA\xA1", 16, 0xAAA1, 3}, // outside the font: glyph 0
        {"\x90\xA1", 16, 0x90A1, 3}, // 0x90-0x9F pass the one-byte lead test
        {"\x8F\xA1", 16, 0xA1, 1},   // 0x8F is not a lead byte
    };
    for (auto k : cases) {
        Owned o(64, 16);
        ZorCharCell c = Cell();
        ZorDrawText(o.ds, 0, 0, k.text, &c);
        EXPECT_EQ(c.code, k.code) << k.text;
        EXPECT_EQ(c.part, k.part) << k.text;
        // Checking one row is enough because the cells are opaque: even an empty glyph paints its
        // 8 columns with kBg, and the columns past the text stay paper.
        for (int x = 0; x < 64; x++) EXPECT_EQ(o.At(x, 0) != kPaper, x < k.width) << k.text << " column " << x;
    }
    Owned o(24, 16);
    ZorCharCell c = Cell();
    ZorDrawText(o.ds, 0, 0, "\x8E\xB1\xAA\xA1", &c);
    Expected e(24, 16);
    e.Stamp(0, ZorHalfGlyph(0xB1));
    // The sum is 0xA1A1, the first glyph of the font, which stands in for the unassigned 0xAAA1 in
    // both halves.
    e.Stamp(8, Full(0x2121 + 0x8080));
    e.Stamp(16, Full(0xA1A1) + 16);
    EXPECT_TRUE(SameImage(o.ds, e.im, "text_kana_unknown"));

    // Null arguments and pens at the limits of int; nothing is compared afterwards, the calls only
    // have to return.
    ZorDrawText(nullptr, 0, 0, "A", &c);
    ZorDrawText(o.ds, 0, 0, nullptr, &c);
    ZorDrawText(o.ds, 0, 0, "A", nullptr);
    ZorDrawText(o.ds, INT_MIN, INT_MAX, "AあB", &c);
    ZorDrawText(o.ds, INT_MAX, INT_MIN, "AあB", &c);
}

namespace {

// What fitted text must look like, built from the plain operations: the
// text on pixel 1, scaled into the box, copied with key 1.
void FittedReference(ZorDrawset *dst, int x, int y, int w, int h, const char *text, ZorPixel colour, int tw)
{
    // Text is drawn at its natural size, tw by 16, and only then scaled to the box. The keyed copy
    // comes last so that pixels without ink leave the destination as it was.
    ZorDrawset *t = ZorAllocDrawset(nullptr, 0, tw, 16);
    ZorDrawset *s = ZorAllocDrawset(nullptr, 0, w, h);
    ZorClearDrawset(t, 1);
    // The transparent flag keeps clear glyph bits from painting kBg over the key value 1, which
    // the final copy would then treat as ink. For the same reason colour must not be 1.
    ZorCharCell c = Cell(ZOR_CELL_TRANSPARENT);
    c.fg = colour;
    ZorDrawText(t, 0, 0, text, &c);
    ZorBlitScaled(t, 0, 0, tw, 16, s, 0, 0, w, h);
    ZorBlitKeyed(s, dst, 1, 0, 0, w, h, x, y);
    ZorFreeDrawset(t);
    ZorFreeDrawset(s);
}

} // namespace

TEST(Text, FittedIntoABox)
{
    // Shadow colours with 15 or 23 in each five-bit channel, that is 0x3DEF and 0x5EF7. Both
    // differ from kFg and kPaper.
    const ZorPixel half = (15 << 10) | (15 << 5) | 15, quarter = (23 << 10) | (23 << 5) | 23;
    struct Case {
        int x, y, w, h;
        // Shadows are expected once the box is narrower than the 32-pixel text or lower than 16:
        // 20x16 fails on width, 40x12 on height and 17x9 on both.
        bool shadows;
    } cases[] = {
        {3, 2, 32, 16, false}, // the text's own size
        {0, 0, 64, 32, false}, // twice as large
        {5, 1, 20, 16, true},  // narrower than the text
        {2, 3, 40, 12, true},  // lower than 16
        {-6, -4, 17, 9, true}, // partly outside
    };
    const char *text = "AあB"; // 32 pixels wide
    for (auto k : cases) {
        Owned got(70, 40), want(70, 40);
        ZorCharCell c = Cell(); // opaque background: only the text is copied anyway
        c.bg = 0;                // shadows: halfway 15.5 -> 15, a quarter 23.25 -> 23
        ZorDrawTextFitted(nullptr, got.ds, k.x, k.y, k.w, k.h, text, &c);
        if (k.shadows) {
            // Order matters where the layers overlap: the darker shadow at +2 goes down first, the
            // lighter one at +1 covers it, and the text lies on top.
            FittedReference(want.ds, k.x + 2, k.y + 2, k.w, k.h, text, half, 32);
            FittedReference(want.ds, k.x + 1, k.y + 1, k.w, k.h, text, quarter, 32);
        }
        FittedReference(want.ds, k.x, k.y, k.w, k.h, text, kFg, 32);
        EXPECT_TRUE(SameImage(got.ds, Capture(want.ds),
                              "fitted_" + std::to_string(k.w) + "x" + std::to_string(k.h)));
        // This shade can only come from the far shadow, so finding it shows that shadows were
        // drawn, independently of the reference image.
        bool has_half = false;
        for (int y = 0; y < 40; y++)
            for (int x = 0; x < 70; x++) has_half |= got.At(x, y) == half;
        EXPECT_EQ(has_half, k.shadows) << k.w << "x" << k.h;
    }
    Owned o(8, 8);
    ZorCharCell c = Cell();
    // Boxes without area, empty or null text and a null destination; these calls only have to
    // return.
    ZorDrawTextFitted(nullptr, o.ds, 0, 0, 0, 10, "A", &c);
    ZorDrawTextFitted(nullptr, o.ds, 0, 0, 10, -1, "A", &c);
    ZorDrawTextFitted(nullptr, o.ds, 0, 0, 10, 10, "", &c);
    ZorDrawTextFitted(nullptr, o.ds, 0, 0, 10, 10, nullptr, &c);
    ZorDrawTextFitted(nullptr, nullptr, 0, 0, 10, 10, "A", &c);
    // INT_MIN + INT_MAX is -1, so this box ends just outside the top left corner, while the next
    // one covers the whole drawset. FittedReference could not serve for such sizes, as it
    // allocates the full box.
    ZorDrawTextFitted(nullptr, o.ds, INT_MIN, INT_MIN, INT_MAX, INT_MAX, "A\xA4", &c);
    ZorDrawTextFitted(nullptr, o.ds, -3, -3, INT_MAX, INT_MAX, "AB", &c);
}
