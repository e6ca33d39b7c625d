// Built-in bitmap fonts, generated at build time from unifont_jp.hex.
#pragma once
#include <cstdint>

constexpr int kZorHalfGlyphs = 256;      // 8x16, 16 bytes each, by byte value
constexpr int kZorFullGlyphs = 846 + 69 * 94; // JIS rows 1-9 and 16-84
extern const uint8_t ZorHalfFont[kZorHalfGlyphs * 16];
// 32 bytes per glyph: 16 rows of the left 8 columns, then 16 of the right.
extern const uint8_t ZorFullFont[kZorFullGlyphs * 32];

// Index of an EUC-JP code (lead << 8 | trail) in ZorFullFont, or -1 when the
// code lies outside the font.
int ZorFullGlyphIndex(unsigned code);
// Glyph of an EUC-JP code; codes outside the font give glyph 0 (the
// ideographic space) and *found = 0.
const uint8_t *ZorFullGlyph(unsigned code, int *found);
inline const uint8_t *ZorHalfGlyph(uint8_t byte) { return ZorHalfFont + byte * 16; }
