// Text drawing with the built-in bitmap fonts.
#include <climits>
#include <cstring>
#include <vector>

#include "platform/draw_internal.h"
#include "platform/drawset.h"
#include "platform/font.h"
#include "platform/textcode.h"

namespace {

// Kana need their own kind because they take two bytes but only 8 pixels; kHalf is one byte and 8
// pixels, kFull two bytes and 16 pixels.
enum CharKind { kHalf, kKana, kFull };

struct EucChar {
    CharKind kind;
    unsigned code; // byte, or lead << 8 | trail
    int bytes;
};

// One character of EUC-JP text at p (p[0] != 0). A lead byte followed by
// the terminating zero counts as a single byte, so nothing past the end is read.
EucChar NextChar(const unsigned char *p)
{
    if (ZorIsEucLead(p[0]) && p[1]) {
        unsigned code = p[0] << 8 | p[1];
        return {ZorIsHalfKana(code) ? kKana : kFull, code, 2};
    }
    return {kHalf, p[0], 1};
}

// Must step through the text as ZorDrawText does, since the result sizes the drawset it draws
// into. One ASCII letter and one full-width character give 8 + 16 = 24. The sum is 64-bit so that
// long text cannot overflow it.
int64_t TextWidth(const unsigned char *p)
{
    int64_t w = 0;
    while (*p) {
        EucChar c = NextChar(p);
        p += c.bytes;
        w += c.kind == kFull ? 16 : 8;
    }
    return w;
}

// The order of the steps shows in the result. Blank wins over the other flags; the underline is
// set before inversion, so an inverted cell shows it as a gap; ZOR_CELL_INVERSE and
// ZOR_CELL_INVERSE2 together cancel out.
void TransformGlyph(const ZorCharCell *cell, uint8_t g[16])
{
    if (cell->flags & ZOR_CELL_BLANK) {
        std::memset(g, 0, 16);
        return;
    }
    std::memcpy(g, cell->glyph, 16);
    if (cell->flags & ZOR_CELL_UNDERLINE) g[15] = 0xFF;
    if (cell->flags & ZOR_CELL_INVERSE)
        for (int r = 0; r < 16; r++) g[r] ^= 0xFF;
    if (cell->flags & ZOR_CELL_INVERSE2) {
        for (int r = 0; r < 16; r++) g[r] ^= 0xFF;
    } else if (cell->flags & ZOR_CELL_HALF_INVERSE) {
        for (int r = 9; r < 16; r++) g[r] ^= 0xFF;
    }
}

// The cell is filled in before the call because ZorDrawGlyph takes bitmap, flags and colours from
// it. Afterwards it describes the last half drawn. Part is 1 for a half-width byte, 2 and 3 for
// the left and right halves of a full-width character, 4 for kana.
void DrawCell(ZorDrawset *ds, int64_t x, int y, ZorCharCell *cell, const uint8_t *glyph, unsigned code, unsigned part)
{
    std::memcpy(cell->glyph, glyph, 16);
    cell->code = code;
    cell->part = part;
    cell->x = static_cast<int32_t>(x);
    cell->y = y;
    ZorDrawGlyph(ds, static_cast<int>(x), y, cell);
}

// Scales src onto the box (bx, by, bw, bh) of dst, leaving pixels equal to
// key out. Only the visible part of the box is computed.
void ScaleKeyed(const ZorDrawset *src, ZorDrawset *dst, int64_t bx, int64_t by, int64_t bw, int64_t bh, uint16_t key)
{
    ZorClip c;
    if (!ZorClipRect(dst, bx, by, bw, bh, &c)) return;
    std::vector<int32_t> cols(static_cast<size_t>(c.x1 - c.x0));
    // The source column is the same for each row, so it is worked out once. A 24-pixel source in a
    // 12-pixel box maps box column 5 to 5 * 24 / 12 = 10. Offsets count from bx, not from the
    // clipped edge, so a partly hidden box keeps its scale.
    for (int x = c.x0; x < c.x1; x++) cols[static_cast<size_t>(x - c.x0)] = static_cast<int32_t>((x - bx) * src->width / bw);
    for (int y = c.y0; y < c.y1; y++) {
        const uint16_t *s = ZorRowPtr(src, static_cast<int>((y - by) * src->height / bh));
        uint16_t *d = ZorRowPtr(dst, y) + c.x0;
        for (size_t i = 0; i < cols.size(); i++)
            if (s[cols[i]] != key) d[i] = s[cols[i]];
    }
    ZorMarkDirtyArea(dst, c.x0, c.y0, c.x1 - c.x0, c.y1 - c.y0);
}

// Blends each colour component separately: t = 0 gives from, t = 1 gives to, and 0.25 keeps three
// quarters of from.
ZorPixel Mix(ZorDrawset *ds, ZorPixel from, ZorPixel to, double t)
{
    double r0, g0, b0, r1, g1, b1;
    ZorPixelToRgb(ds, from, &r0, &g0, &b0);
    ZorPixelToRgb(ds, to, &r1, &g1, &b1);
    return ZorRgb(ds, r0 + (r1 - r0) * t, g0 + (g1 - g0) * t, b0 + (b1 - b0) * t);
}

} // namespace

void ZorDrawGlyph(ZorDrawset *ds, int x, int y, ZorCharCell *cell)
{
    if (!ds || !cell) return;
    uint8_t g[16];
    TransformGlyph(cell, g);
    ZorClip c;
    if (ZorClipRect(ds, x, y, 8, 16, &c)) {
        uint16_t fg = static_cast<uint16_t>(cell->fg), bg = static_cast<uint16_t>(cell->bg);
        bool transparent = cell->flags & ZOR_CELL_TRANSPARENT;
        // Visible glyph columns. If a glyph at x = -3 is clipped to start at 0, c0 is 3 and bits 3
        // to 7 land in d[0] to d[4]. Bit 0x80 is the leftmost pixel.
        int c0 = static_cast<int>(c.x0 - static_cast<int64_t>(x)), c1 = static_cast<int>(c.x1 - static_cast<int64_t>(x));
        for (int py = c.y0; py < c.y1; py++) {
            unsigned bits = g[py - static_cast<int64_t>(y)];
            uint16_t *d = ZorRowPtr(ds, py) + c.x0;
            if (transparent) {
                for (int i = c0; i < c1; i++)
                    if (bits & (0x80u >> i)) d[i - c0] = fg;
            } else {
                for (int i = c0; i < c1; i++) d[i - c0] = (bits & (0x80u >> i)) ? fg : bg;
            }
        }
    }
    ZorMarkDirtyArea(ds, x, y, 8, 16);
}

void ZorDrawText(ZorDrawset *ds, int x, int y, const char *euc_text, ZorCharCell *cell)
{
    if (!ds || !euc_text || !cell) return;
    const auto *p = reinterpret_cast<const unsigned char *>(euc_text);
    int64_t pen = x;
    // Text past the right edge is skipped, but characters left of the drawset are still walked
    // because they move the pen.
    while (*p && pen < ds->width) {
        EucChar c = NextChar(p);
        p += c.bytes;
        if (c.kind == kHalf) {
            DrawCell(ds, pen, y, cell, ZorHalfGlyph(static_cast<uint8_t>(c.code)), c.code, 1);
            pen += 8;
        } else if (c.kind == kKana) {
            // The low byte selects the glyph: 0x8EB1 uses half-width glyph 0xB1.
            DrawCell(ds, pen, y, cell, ZorHalfGlyph(static_cast<uint8_t>(c.code & 0xFF)), c.code, 4);
            pen += 8;
        } else {
            // A full-width glyph is two 8-pixel halves of 16 bytes, the left one first.
            const uint8_t *g = ZorFullGlyph(c.code, nullptr);
            DrawCell(ds, pen, y, cell, g, c.code, 2);
            DrawCell(ds, pen + 8, y, cell, g + 16, c.code, 3);
            pen += 16;
        }
    }
    ZorMarkDirtyArea(ds, x, y, pen - x, 16);
}

// Draws the text at its natural size into a temporary drawset 16 pixels high, then scales that to
// w by h. The caller's cell is not changed, as a copy is used.
void ZorDrawTextFitted(ZorWindow *window, ZorDrawset *ds, int x, int y, int w, int h, const char *euc_text,
                       ZorCharCell *cell)
{
    if (!ds || !euc_text || !cell || w <= 0 || h <= 0) return;
    int64_t tw = TextWidth(reinterpret_cast<const unsigned char *>(euc_text));
    // Empty text has width 0 and needs no drawset; the upper limit keeps the cast to int below
    // exact.
    if (tw == 0 || tw > INT_MAX) return;
    ZorDrawset *tmp = ZorAllocDrawset(window, 0, static_cast<int>(tw), 16);
    if (!tmp) return;
    // Glyph backgrounds must stay at the key so that only the text is copied.
    ZorCharCell local = *cell;
    local.flags |= ZOR_CELL_TRANSPARENT;
    auto pass = [&](ZorPixel colour, int offset) {
        // Pixel value 1 is the key that ScaleKeyed leaves out. Clearing before each pass also
        // removes the glyphs of the pass before.
        ZorClearDrawset(tmp, 1);
        local.fg = colour;
        ZorDrawText(tmp, 0, 0, euc_text, &local);
        ScaleKeyed(tmp, ds, static_cast<int64_t>(x) + offset, static_cast<int64_t>(y) + offset, w, h, 1);
    };
    // Text shrunk in either direction gets two paler copies, shifted by 2 and 1 pixels. The palest
    // goes first so that the full colour ends up on top.
    if (w < tw || h < 16) {
        pass(Mix(ds, cell->fg, cell->bg, 0.5), 2);
        pass(Mix(ds, cell->fg, cell->bg, 0.25), 1);
    }
    pass(cell->fg, 0);
    ZorFreeDrawset(tmp);
}
