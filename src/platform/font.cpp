/*
 * Finds EUC-JP glyph bitmaps through one index calculation that closes the gap between the font's
 * two blocks of rows.
 */
#include "platform/font.h"

int ZorFullGlyphIndex(unsigned code)
{
    unsigned lead = code >> 8, trail = code & 0xFF;
    if (trail < 0xA1 || trail > 0xFE) return -1;
    if (code >= 0xA1A1 && code <= 0xA9FE) return static_cast<int>((lead - 0xA1) * 94 + (trail - 0xA1));
    // The first block holds 9 * 94 = 846 glyphs, so 0xB0A1 gets index 846.
    if (code >= 0xB0A1 && code <= 0xF4A4) return static_cast<int>(846 + (lead - 0xB0) * 94 + (trail - 0xA1));
    return -1;
}

const uint8_t *ZorFullGlyph(unsigned code, int *found)
{
    int i = ZorFullGlyphIndex(code);
    if (found) *found = i >= 0;
    return ZorFullFont + (i >= 0 ? i : 0) * 32;
}
