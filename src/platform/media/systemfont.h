// TrueType text in installed fonts: family lookup through fontconfig, glyphs
// through FreeType, blended into OS-blittable (kind 1) drawsets.
#pragma once
#include <cstdint>

#include "platform/drawset.h"

// One installed family (EUC-JP name).
struct ZorFontName {
    char *name;
};

struct ZorFont; // a face at one pixel height, with its glyph cache

// The family every missing one falls back to.
extern const char *const kZorDefaultFontFamily; // "IPAGothic"

// Every family that covers Japanese, sorted, without repeats; null and n = 0
// when there is none. window may be null (fonts are not per display here).
ZorFontName *ZorListFonts(ZorWindow *window, int *n);
void ZorFreeFontList(ZorFontName *list, int n);

// A face of the EUC-JP family at height pixels (a negative height counts the
// same). A family that is not installed gives the default family; null only
// when no usable font exists at all.
ZorFont *ZorCreateFont(ZorWindow *window, const char *euc_face, int height);
void ZorDeleteFont(ZorFont *font);

// Draws EUC-JP text with its cell's top-left at (x, y): foreground from
// cell->fg, background cell->bg filled behind the text unless the cell's
// ZOR_CELL_TRANSPARENT bit is set. 1 when ds is not kind 1 (nothing drawn),
// else 0. Marks the drawn rectangle dirty.
int ZorDrawTextTT(ZorDrawset *ds, ZorFont *font, int x, int y, const char *euc_text, ZorCharCell *cell);

// Width and height in pixels of the text's box as ZorDrawTextTT draws it.
void ZorTextExtentTT(ZorFont *font, const char *euc_text, int *w, int *h);
// Family the font was really made from (EUC-JP), and its pixel height.
const char *ZorFontFamily(const ZorFont *font);
int ZorFontHeight(const ZorFont *font);
