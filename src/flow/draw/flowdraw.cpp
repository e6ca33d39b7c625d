// Flow drawing: the visible columns are walked top to bottom; each record
// draws its picture, texts and the lines that leave or enter it.
#include "flow/draw/flowdraw.h"

#include "app/envfile.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <map>

#include "flow/draw/page.h"
#include "flow/draw/shapes.h"
#include "platform/media/systemfont.h"

namespace {

// Rounds to the nearest pixel, halves away from zero: 2.5 gives 3 and -2.5 gives -3. A cast would
// pull coordinates left of or above the origin towards it.
int rnd(double v) { return static_cast<int>(std::lround(v)); }

// State of one drawFlowContents call, passed to the helpers so that they agree on scale, origin
// and visible rows.
struct Ctx {
    ZorDrawset *ds = nullptr;
    const EnvSettings *env = nullptr;
    SymbolTable *t = nullptr;
    // z is pixels per chart unit, W the column width in chart units, and ox, oy the chart point at
    // the pixel origin. c is the edge of a symbol's box in pixels. P is the lane pitch, and e is
    // how much further lines between columns reach out, c * N / (N + 1): 36 for c 48 and N 3.
    double z = 1, W = 230, ox = 0, oy = 0, c = 48, e = 0, P = 0;
    int N = 0;
    int Y0 = 0, Y1 = 0;
    std::vector<int> marks; // drawn records, for the status marks
};

// A symbol's square in pixels, kept unrounded; rounding happens when something is drawn, so that
// errors do not add up.
struct Box {
    double cx, left, right, top, mid, bottom;
};

// With W 230, z 1, ox 0 and c 48, a record in column 1 has its centre at 300 and its sides at 276
// and 324. As c is the row height times the scale, one row's bottom is the next row's top.
Box boxOf(const Ctx &k, const SymbolRecord &r)
{
    Box b;
    b.cx = (symbolCentreX(r, k.W) - k.ox) * k.z;
    b.left = b.cx - k.c / 2;
    b.right = b.left + k.c;
    b.top = (r.y * kRowHeight - k.oy) * k.z;
    b.mid = b.top + k.c / 2;
    b.bottom = b.top + k.c;
    return b;
}

// Rows are rounded but columns truncated: y 1.6 is row 2, while x 1.6 is still column 1.
int rowOf(const SymbolRecord &r) { return static_cast<int>(std::lround(r.y)); }
int colOf(const SymbolRecord &r) { return static_cast<int>(r.x); }

void colour(const Ctx &k, int id) { ZorSetColor(k.ds, k.env->colours[id].pixel); }

void line(const Ctx &k, double x1, double y1, double x2, double y2)
{
    ZorDrawLine(k.ds, rnd(x1), rnd(y1), rnd(x2), rnd(y2), 0xFFFF);
}

// Tests rows only; callers compare columns themselves. Rows below 0 are never visible.
int visibleRow(const Ctx &k, const SymbolRecord &r)
{
    int row = rowOf(r);
    return row >= std::max(0, k.Y0) && row <= k.Y1;
}

// ---------------------------------------------------------------- lines

void columnLine(const Ctx &k, const SymbolRecord &u, const SymbolRecord &d)
{
    // Both ends are taken to be in one column: the line is vertical at the centre of u. It runs
    // from three quarters down the upper box to one quarter down the lower one, with c 48 from 36
    // pixels to 12 pixels below the respective tops.
    if (rowOf(u) == rowOf(d)) return;
    Box bu = boxOf(k, u), bd = boxOf(k, d);
    colour(k, ENV_CONNECTION_LINE);
    line(k, bu.cx, bu.top + 0.75 * k.c, bu.cx, bd.top + 0.25 * k.c);
}

// Sorts the ends by x, so the same line results whichever end asks for it, and it appears when
// only one of the two is drawn. Each end runs level for c + e pixels (84 with c 48 and e 36), and
// a straight piece joins the two.
void crossColumnLine(const Ctx &k, const SymbolRecord &p, const SymbolRecord &q)
{
    const SymbolRecord &a = p.x <= q.x ? p : q;
    const SymbolRecord &b = p.x <= q.x ? q : p;
    Box ba = boxOf(k, a), bb = boxOf(k, b);
    double ax = ba.left + 2 * k.c + k.e, bx = bb.left - k.c - k.e;
    colour(k, ENV_CONNECTION_LINE);
    line(k, ba.right, ba.mid, ax, ba.mid);
    line(k, bb.left, bb.mid, bx, bb.mid);
    line(k, ax, ba.mid, bx, bb.mid);
}

void laneLine(const Ctx &k, const SymbolRecord &f, const SymbolRecord &g, int bit)
{
    // bit has exactly one bit set and its position is the lane: 1 is lane 0, 4 is lane 2. sideLine
    // never passes 0. Each further lane lies half a pitch more to the left.
    int i = std::countr_zero(static_cast<unsigned>(bit));
    Box bf = boxOf(k, f), bg = boxOf(k, g);
    double lx = bf.left - 0.4 * k.c - i * k.P * k.z / 2;
    // A line whose second end is level with or above its first, one that returns upward, gets the
    // other colour.
    colour(k, rowOf(g) <= rowOf(f) ? ENV_CONNECTION_DLINE : ENV_CONNECTION_LINE);
    line(k, bf.left, bf.mid, lx, bf.mid);
    line(k, bg.left, bg.mid, lx, bg.mid);
    line(k, lx, bf.mid, lx, bg.mid);
}

// Stands for a side line whose other end is out of view or has no lane: out to the left, then up
// or down towards that end, stopping a quarter box short of this symbol's edge. With c 48 the
// arrowhead is 8 pixels long, its tip where the line stops.
void stub(const Ctx &k, const SymbolRecord &r, int up, int arrow)
{
    Box b = boxOf(k, r);
    double xs = b.left - k.c / 2 - k.e;
    int quarter = rnd(k.c / 4);
    int xi = rnd(xs), mid = rnd(b.mid);
    int end = up ? rnd(b.top) + quarter : rnd(b.bottom) - quarter;
    colour(k, ENV_CONNECTION_LINE);
    ZorDrawLine(k.ds, rnd(b.left), mid, xi, mid, 0xFFFF);
    ZorDrawLine(k.ds, xi, mid, xi, end, 0xFFFF);
    if (arrow) {
        int h = rnd(k.c / 6), half = h / 2;
        int base = up ? end + h : end - h;
        ZorDrawTriangle(k.ds, xi, end, xi - half, base, xi + half, base, 1);
    }
}

// A same-column side line from first end f to second end g; without a free
// lane, two stubs.
void sideLine(Ctx &k, int lower, int upper, int f, int g)
{
    SymbolTable *t = k.t;
    // The lane is recorded on both ends so that later calls of allocateLane find it taken.
    int bit = allocateLane(t, lower, upper, k.N);
    if (bit) {
        t->records[lower].lanes = bit;
        t->records[upper].lanes = bit;
        laneLine(k, t->records[f], t->records[g], bit);
        return;
    }
    // Arrowhead at the upper end where the line goes down, at the lower end
    // where it returns upward.
    if (f == upper) {
        stub(k, t->records[upper], 0, 1);
        stub(k, t->records[lower], 1, 0);
    } else {
        stub(k, t->records[lower], 1, 1);
        stub(k, t->records[upper], 0, 0);
    }
}

// ---------------------------------------------------------------- packs

void band(const Ctx &k, double x1, double y1, double x2, double y2, int w)
{
    // Level and upright bands are filled rectangles centred on the line, the + 1 including both
    // end pixels; w 3 covers one pixel on either side. Slanted ones are w lines side by side.
    int ax = rnd(x1), ay = rnd(y1), bx = rnd(x2), by = rnd(y2);
    if (ay == by) {
        ZorDrawRect(k.ds, std::min(ax, bx), ay - w / 2, std::abs(bx - ax) + 1, w, 1);
    } else if (ax == bx) {
        ZorDrawRect(k.ds, ax - w / 2, std::min(ay, by), w, std::abs(by - ay) + 1, 1);
    } else {
        for (int i = 0; i < w; i++) ZorDrawLine(k.ds, ax - w / 2 + i, ay, bx - w / 2 + i, by, 0xFFFF);
    }
}

// Takes either part of a pack and finds the other; without a match nothing is drawn. drawRecord
// calls it for the top and for the bottom, so the frame shows when only one of them is in view.
void packFrame(const Ctx &k, int rec, int depth)
{
    SymbolTable *t = k.t;
    int top = t->records[rec].type == kSymPackTop ? rec : matchingPackTop(t, rec);
    int bottom = t->records[rec].type == kSymPackBottom ? rec : matchingPackBottom(t, rec);
    if (top < 0 || bottom < 0) return;
    // Packs nested deeper than 4 get the same inset as the fourth level.
    int d = std::clamp(depth, 1, 4);
    int w = std::max(1, rnd(packLineWidth(t, top) * k.z));
    ZorSetColor(k.ds, static_cast<ZorPixel>(packAttribute(t, top) & 0xFFFF));
    const SymbolRecord &tp = t->records[top];
    Box bt = boxOf(k, tp), bb = boxOf(k, t->records[bottom]);
    double y1 = bt.mid, y4 = bb.mid, c3 = k.c / 3;
    int first = packAttributeRecord(t, top);
    // The left side belongs only to a piece with no other piece before it. Each level moves it in
    // by a quarter box: 12 pixels at depth 2 with c 48.
    if (hasNoFrom2(t, top)) {
        double xl = bt.cx - 0.28 * k.W * k.z + rnd((d - 1) * k.c / 4);
        band(k, xl + c3, y1, bt.left + k.c / 4, y1, w);
        band(k, xl + c3, y1, xl, y1 + c3, w);
        band(k, xl, y1 + c3, xl, y4 - c3, w);
        band(k, xl + c3, y4, xl, y4 - c3, w);
        band(k, xl + c3, y4, bt.left + k.c / 4, y4, w);
    }
    // The right side belongs only to the last piece, whose next2 is negative or leads back to the
    // first. A piece in the middle of a ring gets neither side, just the joins below.
    if (tp.next2 < 0 || tp.next2 == first) {
        double xr = bt.cx + 0.7 * k.W * k.z - rnd(d * k.c / 4);
        band(k, xr - c3, y1, bt.right - k.c / 4, y1, w);
        band(k, xr - c3, y1, xr, y1 + c3, w);
        band(k, xr, y1 + c3, xr, y4 - c3, w);
        band(k, xr - c3, y4, xr, y4 - c3, w);
        band(k, xr - c3, y4, bt.right - k.c / 4, y4, w);
    }
    // Only the first piece draws the joins, otherwise each piece would draw them again.
    if (top == first) {
        // Pieces of one pack in several columns, joined left to right along
        // their tops and, so that the frame is closed, along their bottoms.
        for (int start : {top, bottom}) {
            int cur = start;
            for (int steps = 0; steps < t->capacity; steps++) {
                const SymbolRecord *p = symbolAt(t, cur);
                const SymbolRecord *n = p ? symbolAt(t, p->next2) : nullptr;
                // Stops at the end of the ring: no further piece, a piece without from2 (the first
                // one), or the start itself.
                if (!n || n->from2 < 0 || p->next2 == start) break;
                Box bp = boxOf(k, *p), bn = boxOf(k, *n);
                double xn = bn.cx - k.c / 4;
                band(k, bp.cx + k.c / 4, bp.mid, xn, bp.mid, w);
                // Pieces on different rows: the join turns to the next one.
                if (rnd(bn.mid) != rnd(bp.mid)) band(k, xn, bp.mid, xn, bn.mid, w);
                cur = p->next2;
            }
        }
    }
}

// ---------------------------------------------------------------- texts

// The longest head of an EUC-JP text that fits in px pixels, with a
// half-width character cw pixels wide.
std::string fitText(const std::string &s, double px, double cw = 8)
{
    size_t i = 0;
    double used = 0;
    while (i < s.size()) {
        unsigned char b = static_cast<unsigned char>(s[i]);
        // In EUC-JP a byte of 0x8F starts a three-byte character and 0x8E a two-byte one that is
        // half width; other high bytes start two-byte, full-width characters.
        size_t n = b < 0x80 ? 1 : b == 0x8F ? 3 : 2;
        double w = (b < 0x80 || b == 0x8E) ? cw : 2 * cw;
        // Stops before a character that is too wide or cut off at the end of the string, so no
        // character is split. In 40 pixels two full-width characters and one half-width one fit
        // exactly.
        if (i + n > s.size() || used + w > px) break;
        used += w;
        i += n;
    }
    return s.substr(0, i);
}

// Text smaller than the 16-pixel font: the glyphs drawn at 16 pixels and
// shrunk, a pixel set wherever its part of a glyph has ink (thin strokes
// stay).
void smallText(ZorDrawset *ds, int x, int y, const std::string &s, ZorPixel fg, int px)
{
    int cells = 0;
    for (size_t i = 0; i < s.size(); i++) {
        unsigned char b = static_cast<unsigned char>(s[i]);
        if (b >= 0x80 && b != 0x8E && i + 1 < s.size()) i++, cells += 2;
        else if (b == 0x8E && i + 1 < s.size()) i++, cells++;
        else cells++;
    }
    // Rounded up so that the last column is not lost: 3 cells at px 11 are 24 pixels wide before
    // and 17 after.
    int srcW = cells * 8, dstW = (srcW * px + 15) / 16;
    if (srcW <= 0 || dstW <= 0) return;
    ZorDrawset *tmp = ZorAllocDrawset(nullptr, 0, srcW, 16);
    if (!tmp) return;
    // The background must differ from the text colour, as ink is recognised by not being the
    // background.
    const ZorPixel key = fg == 1 ? 2 : 1;
    ZorClearDrawset(tmp, key);
    ZorCharCell cell;
    cell.flags = ZOR_CELL_TRANSPARENT;
    cell.fg = fg;
    ZorDrawText(tmp, 0, 0, s.c_str(), &cell);
    ZorSetColor(ds, fg);
    for (int ty = 0; ty < px; ty++) {
        // Each target pixel covers a range of source pixels, at least one: at px 10, target row 1
        // looks at source rows 1 and 2.
        int y0 = ty * 16 / px, y1 = std::max(y0 + 1, (ty + 1) * 16 / px);
        for (int tx = 0; tx < dstW; tx++) {
            int x0 = tx * 16 / px, x1 = std::min(srcW, std::max(x0 + 1, (tx + 1) * 16 / px));
            bool ink = false;
            for (int sy = y0; sy < y1 && !ink; sy++)
                for (int sx = x0; sx < x1 && !ink; sx++) ink = tmp->pixels[sy * tmp->stride + sx] != key;
            if (ink) ZorDrawPixel(ds, x + tx, y + ty);
        }
    }
    ZorFreeDrawset(tmp);
}

// Below this height a text is not drawn: it could not be read.
constexpr int kSmallestText = 6;

// A text at the chart's scale: the 16-pixel font from scale 1 up, smaller
// below, none under kSmallestText pixels.
void text(const Ctx &k, double x, double y, const std::string &s, int colourId, double maxPx)
{
    // At scale 0.5 the text is 8 pixels high; at 0.3 it would be 5 and is left out. A half-width
    // character is taken as half the height wide.
    int px = k.z >= 1 ? 16 : static_cast<int>(std::lround(16 * k.z));
    if (px < kSmallestText) return;
    std::string fitted = fitMarked(s, maxPx, px / 2.0);
    if (fitted.empty()) return;
    ZorPixel fg = k.env->colours[colourId].pixel;
    if (px < 16) {
        smallText(k.ds, rnd(x), rnd(y), fitted, fg, px);
        return;
    }
    ZorCharCell cell;
    cell.flags = ZOR_CELL_TRANSPARENT;
    cell.fg = fg;
    ZorDrawText(k.ds, rnd(x), rnd(y), fitted.c_str(), &cell);
}

// Null for types without a built-in label, which recordTexts uses as its test.
const char *terminalLabel(int type)
{
    switch (type) {
    case kSymStart: return "Start";
    case kSymPackStart: return "Pack";
    case kSymPackEnd: return "End";
    case kSymSubStart: return "func";
    case kSymSubEnd: return "ret";
    default: return nullptr;
    }
}

// "from[%d]" or the source's comment, with (yes)/(no) when it is a decision.
std::string sourceLabel(const SymbolTable *t, int source)
{
    // source must be a valid index, since it is used unchecked here; the caller has tried it with
    // symbolAt.
    const SymbolRecord &s = t->records[source];
    std::string label;
    if (!s.comment1.empty()) {
        label = s.comment1;
    } else {
        char buf[32];
        std::snprintf(buf, sizeof buf, "from[%d]", source);
        label = buf;
    }
    // The label is for the side line, so it has the answer that does not go down the column.
    if (s.type == kSymDecision) label += decisionYesDown(t, source) ? "(no)" : "(yes)";
    return label;
}

// The kinds whose next2 and from2 drawRecord draws as side lines. For pack parts the same links
// join the pieces of a pack.
int isSideKind(int type)
{
    return type == kSymDecision || type == kSymMerge || type == kSymMerge2 || type == kSymSideMerge ||
           type == kSymSideMerge2 || type == kSymBranchOut || type == kSymBranchOut2;
}

void recordTexts(const Ctx &k, int rec)
{
    const SymbolTable *t = k.t;
    const SymbolRecord &r = t->records[rec];
    Box b = boxOf(k, r);
    // Width left for comments beside the symbol: the column less the symbol, the 0.4 c gap before
    // the next column's lanes, the lanes themselves and 8 pixels. W 230, z 1, c 48, N 3 and P 10
    // leave 139.8.
    double room = k.W * k.z - k.c - 0.4 * k.c - k.N * k.P * k.z / 2 - 8;
    // Offsets shrink with the text below scale 1.
    double sh = std::min(1.0, k.z);
    if (const char *label = terminalLabel(r.type)) {
        std::string s = label;
        // Centred by moving left 4 pixels for each character, half of its width: 20 for the five
        // letters of Start at scale 1.
        text(k, b.cx - 4.0 * sh * static_cast<double>(s.size()), b.mid - 8 * sh, s, ENV_DARK, k.c + 16);
    }
    if (!r.comment1.empty() && rec != 0) text(k, b.right + 4, b.top - 4 * sh, r.comment1, ENV_FONT_COMM, room);
    if (!r.comment2.empty()) text(k, b.right + 4, b.top + 10 * sh, r.comment2, ENV_FONT_PREV, room);
    if (r.type == kSymDecision) {
        int yesDown = decisionYesDown(t, rec);
        text(k, b.cx + 4, b.top + 0.75 * k.c, yesDown ? "yes" : "no", yesDown ? ENV_BLUE : ENV_RED, 32);
        text(k, b.right + 4, b.mid + 3, yesDown ? "no" : "yes", yesDown ? ENV_RED : ENV_BLUE, 32);
    }
    if (!k.env->jmpLabelDisplay) return;
    // A line into the symbol from elsewhere carries its source's name.
    int source = -1;
    if (r.type == kSymJumpIn) source = r.from2;
    else if (isSideKind(r.type)) source = r.from2;
    if (const SymbolRecord *s = symbolAt(t, source)) {
        // Named only when the line cannot be followed by eye, because its source is in another
        // column or out of view.
        if (colOf(*s) != colOf(r) || !visibleRow(k, *s))
            text(k, b.cx + 4, b.top - 20, sourceLabel(t, source), ENV_FONT_JLAB, room + k.c / 2);
    }
    // Marks a gap in the column, unless the two types are ones that always stand unjoined or the
    // record above is the head.
    const SymbolRecord *f = symbolAt(t, r.from1);
    if (f && f->type != kSymHead && f->link1Con == kUnjoined && !forcedUnjoined(f->type, r.type))
        text(k, b.cx + 4, b.top - 20, "Disconnect", ENV_FONT_JLAB, 96);
}

// ---------------------------------------------------------------- records


void drawRecord(Ctx &k, int rec, int depth)
{
    SymbolTable *t = k.t;
    SymbolRecord &r = t->records[rec];
    Box b = boxOf(k, r);
    drawSymbol(k.ds, k.env, r.type, b.left, b.top, k.c, k.c, 1);
    // Remembered for statusMarks, which runs after all drawing so that the marks lie on top.
    k.marks.push_back(rec);
    if (r.type == kSymHead) return;
    recordTexts(k, rec); // texts too small to read are left out there
    int pack = r.type == kSymPackTop || r.type == kSymPackBottom;
    // A closed pack's inside is not drawn (nor laid out): its top joins
    // straight to its bottom.
    int closedTop = 0, closedBottom = 0;
    if (pack) {
        packFrame(k, rec, depth);
        if (r.type == kSymPackTop) closedTop = packClosed(t, rec);
        else closedBottom = packClosed(t, matchingPackTop(t, rec));
    }
    if (closedTop) {
        if (const SymbolRecord *b = symbolAt(t, matchingPackBottom(t, rec))) columnLine(k, r, *b);
    } else if (const SymbolRecord *n = symbolAt(t, r.next1); n && r.link1Con != kUnjoined) {
        columnLine(k, r, *n);
    }
    // The line from above is drawn from this end as well, as the record above may be out of view
    // and never drawn. A closed pack's bottom skips it: its from1 is inside the pack.
    if (k.z > 0.1 && !closedBottom) {
        if (const SymbolRecord *f = symbolAt(t, r.from1); f && f->link1Con != kUnjoined) columnLine(k, *f, r);
    }
    // Packs stop here because their next2 and from2 join pieces of a pack, which packFrame has
    // drawn.
    if (k.z <= 0.01 || pack) return;

    if (r.type == kSymJumpOut || r.type == kSymJumpIn) {
        if (!(k.env->sortOption & 1)) return;
        const SymbolRecord *q = symbolAt(t, r.from2);
        if (!q) return;
        if (colOf(*q) != colOf(r)) {
            crossColumnLine(k, r, *q);
        } else if (!visibleRow(k, *q)) {
            // Only this end is in view, so a stub points towards the partner. With both in view,
            // only the lower one draws the line below, so it is drawn once.
            stub(k, r, q->y < r.y, 0);
        } else if (q->y < r.y) {
            sideLine(k, rec, r.from2, r.from2, rec);
        }
        return;
    }
    if (!isSideKind(r.type)) return;
    if (const SymbolRecord *tg = symbolAt(t, r.next2)) {
        int target = r.next2;
        if (colOf(*tg) != colOf(r)) {
            crossColumnLine(k, r, *tg);
        } else if (!visibleRow(k, *tg)) {
            // A target level or above is joined from here. One further down in view is left alone:
            // it draws the line itself through its from2 if it is a side kind.
            stub(k, r, tg->y < r.y, 1);
        } else if (tg->y <= r.y) {
            sideLine(k, rec, target, rec, target);
        }
    }
    if (k.z <= 0.1) return;
    const SymbolRecord *s = symbolAt(t, r.from2);
    // A jump terminal draws its own lines in the branch above.
    if (!s || s->type == kSymJumpOut || s->type == kSymJumpIn) return;
    int source = r.from2;
    if (colOf(*s) != colOf(r)) {
        crossColumnLine(k, r, *s);
    } else if (!visibleRow(k, *s)) {
        stub(k, r, s->y < r.y, 0);
    } else if (s->y < r.y) {
        sideLine(k, rec, source, source, rec);
    }
}

// Faces by family and pixel height, kept for the run: the same few are
// asked for on every redraw.
ZorFont *cachedFont(const std::string &family, int px)
{
    // Never destroyed: the faces stay for the whole run.
    static auto &fonts = *new std::map<std::pair<std::string, int>, ZorFont *>;
    auto key = std::make_pair(family, px);
    auto it = fonts.find(key);
    if (it != fonts.end()) return it->second;
    // A full cache is emptied as a whole, so a returned font is good only until the next call and
    // must not be stored.
    if (fonts.size() >= 32) {
        for (auto &f : fonts) ZorDeleteFont(f.second);
        fonts.clear();
    }
    return fonts[key] = ZorCreateFont(nullptr, family.c_str(), px);
}

// Always gives at least one line: an empty string gives one empty line, and a closing newline adds
// an empty last one.
std::vector<std::string> textLines(const std::string &s)
{
    std::vector<std::string> lines;
    size_t at = 0;
    for (size_t nl; (nl = s.find('\n', at)) != std::string::npos; at = nl + 1) lines.push_back(s.substr(at, nl - at));
    lines.push_back(s.substr(at));
    return lines;
}

// A free text's string in its own font, size and colour. Free text that
// was never given a look keeps the built-in font and the comment colour.
void freeTextString(Ctx &k, const SymbolRecord &r, double x, double y)
{
    FreeTextLook look = freeTextLook(r);
    ZorCharCell cell;
    cell.flags = ZOR_CELL_TRANSPARENT;
    // Colour 0 stands for no colour chosen and takes the comment colour.
    cell.fg = look.colour ? static_cast<ZorPixel>(look.colour & 0x7FFF) : k.env->colours[ENV_FONT_COMM].pixel;
    std::vector<std::string> lines = textLines(r.comment2);
    // Either a chosen font or a changed size is enough. If only the size is set, family 3 is used.
    // Size 8 at scale 1.5 gives 24 pixels.
    if (look.font >= 0 || look.size != kFreeTextSizeDefault) {
        int px = rnd(2.0 * look.size * k.z);
        const std::string &family = k.env->systemFont[look.font >= 0 ? look.font : 3];
        ZorFont *font = px >= 4 ? cachedFont(family, px) : nullptr;
        // Without a usable font, or on another kind of drawset, it falls through to the built-in
        // font below, where the lines are 18 pixels apart and cut to the column width.
        if (font && k.ds->kind == 1) {
            int lineH = std::max(px, ZorFontHeight(font)) + 2;
            for (size_t i = 0; i < lines.size(); i++)
                ZorDrawTextTT(k.ds, font, rnd(x), rnd(y) + static_cast<int>(i) * lineH, lines[i].c_str(), &cell);
            return;
        }
    }
    for (size_t i = 0; i < lines.size(); i++) {
        std::string fitted = fitText(lines[i], k.W * k.z);
        ZorDrawText(k.ds, rnd(x), rnd(y) + static_cast<int>(i) * 18, fitted.c_str(), &cell);
    }
}

// Free text stands outside the columns: at its own grid position, or
// beside the symbol it is attached to (with an optional line to it).
void freeTexts(Ctx &k, int X0, int X1)
{
    SymbolTable *t = k.t;
    for (int rec : freeTextChain(t)) {
        SymbolRecord &r = t->records[rec];
        double tx, ty;
        // For attached text x holds a marker and y the index of the symbol it belongs to, so
        // neither may be used as a position. The base's row and column decide whether it is
        // visible.
        if (r.x == kAttachedX) {
            const SymbolRecord *base = symbolAt(t, static_cast<int>(r.y));
            if (!base || base->type == kSymFreeText || !visibleRow(k, *base)) continue;
            if (colOf(*base) < X0 || colOf(*base) > X1) continue;
            Box b = boxOf(k, *base);
            tx = b.right + 8;
            ty = b.top + k.c - 4;
            if (k.env->sortOption & 8) {
                colour(k, ENV_CONNECTION_LINE);
                line(k, b.right, b.mid, tx - 2, ty + 8);
            }
        } else {
            if (!visibleRow(k, r) || colOf(r) < X0 || colOf(r) > X1) continue;
            Box b = boxOf(k, r);
            // With no string, or at a scale where it is not drawn, the symbol stands in for the
            // text so that it can still be seen.
            if (r.comment2.empty() || k.z < 0.75) {
                drawSymbol(k.ds, k.env, kSymFreeText, b.left, b.top, k.c, k.c, 1);
                k.marks.push_back(rec);
                continue;
            }
            tx = b.left;
            ty = b.mid - 8;
            k.marks.push_back(rec);
        }
        if (k.z >= 0.75) freeTextString(k, r, tx, ty);
    }
}

void statusMarks(Ctx &k)
{
    SymbolTable *t = k.t;
    for (int rec : k.marks) {
        SymbolRecord &r = t->records[rec];
        // Each mark has a frame one pixel further out than the last, so a record with several
        // shows them all.
        if (!(r.status & (kStatusSelected | kStatusHighlight | kStatusChanged | kStatusJump))) continue;
        Box b = boxOf(k, r);
        int x = rnd(b.left) - 1, y = rnd(b.top) - 1, s = rnd(k.c) + 2;
        if (r.status & kStatusSelected) {
            colour(k, ENV_RED);
            ZorDrawRect(k.ds, x, y, s, s, 0);
        }
        if (r.status & kStatusHighlight) {
            colour(k, ENV_GREEN);
            ZorDrawRect(k.ds, x - 1, y - 1, s + 2, s + 2, 0);
            // Highlight and changed marks last for one drawing: the flag is cleared here, while
            // selected and jump stay set until other code clears them.
            r.status &= ~kStatusHighlight;
        }
        if (r.status & kStatusChanged) {
            if (r.type != kSymHead) {
                colour(k, ENV_BLUE);
                ZorDrawRect(k.ds, x - 2, y - 2, s + 4, s + 4, 0);
            }
            r.status &= ~kStatusChanged;
        }
        if (r.status & kStatusJump) {
            colour(k, ENV_YELLOW);
            int h = std::max(2, rnd(k.c / 4));
            int my = rnd(b.mid);
            ZorDrawTriangle(k.ds, x - 2, my, x - 2 - h, my - h, x - 2 - h, my + h, 1);
        }
    }
    k.marks.clear();
}

// ---------------------------------------------------------------- grids

void grids(ZorDrawset *ds, const FlowView *view, const EnvSettings *env, double W)
{
    double z = view->scale, ox = view->hpos, oy = view->vpos;
    double right = ox + view->width / z, bottom = oy + view->height / z;
    int h = view->height, w = view->width;
    // Column lines lie 72 units left of a column's origin, hence the same 72 is added before
    // dividing. Floor keeps the first line right when the view starts at a negative position.
    int firstCol = static_cast<int>(std::floor((ox + 72) / W)), lastCol = static_cast<int>((right + 72) / W) + 1;
    int firstRow = static_cast<int>(std::floor(oy / kRowHeight)), lastRow = static_cast<int>(bottom / kRowHeight) + 1;
    if (env->mgridDisplay && z >= 0.25) {
        ZorSetColor(ds, env->colours[ENV_MGRID].pixel);
        for (int r = firstRow; r <= lastRow; r++) {
            int y = rnd((r * kRowHeight - oy) * z);
            ZorDrawLine(ds, 0, y, w - 1, y, 0x8080);
        }
    }
    if (env->gridDisplay && z * W >= 4) {
        ZorSetColor(ds, env->colours[ENV_GRID].pixel);
        for (int col = firstCol; col <= lastCol; col++) {
            int x = rnd((col * W - 72 - ox) * z);
            ZorDrawLine(ds, x, 0, x, h - 1, 0x8888);
        }
        // Starts at a multiple of ten so that the same rows are marked however the view is
        // scrolled: first row 23 starts at 20.
        for (int r = firstRow - firstRow % 10; r <= lastRow; r += 10) {
            int y = rnd((r * kRowHeight - oy) * z);
            ZorDrawLine(ds, 0, y, w - 1, y, 0x8888);
        }
    }
    const Flow *flow = view->flow;
    if (env->pageGridDisplay && flow) {
        PageGrid g = pageGridOf(flow);
        double pageW = g.width, pageH = g.height, px0 = g.x0, py0 = g.y0;
        ZorSetColor(ds, env->colours[ENV_PAGEGRID].pixel);
        // Starts at the last page edge at or before the left of the view: with px0 10, pageW 100
        // and ox 250 that is 210.
        for (double x = px0 + std::floor((ox - px0) / pageW) * pageW; x <= right; x += pageW) {
            int vx = rnd((x - ox) * z);
            ZorDrawVLine(ds, vx, 0, h);
        }
        for (double y = py0 + std::floor((oy - py0) / pageH) * pageH; y <= bottom; y += pageH) {
            int vy = rnd((y - oy) * z);
            ZorDrawHLine(ds, 0, vy, w);
        }
    }
}

} // namespace

std::string fitMarked(const std::string &s, double px, double cw)
{
    std::string head = fitText(s, px, cw);
    if (head.size() == s.size()) return head;
    // Cut text gives up two cells for the mark: six letters in 40 pixels with cw 8 become three
    // letters and the mark. If not even the mark fits, the result is empty.
    head = fitText(s, px - 2 * cw, cw);
    return head.empty() && px < 2 * cw ? head : head + "…";
}

double symbolCentreX(const SymbolRecord &r, double columnWidth)
{
    // The division is in whole numbers: a width of 230 gives 28, so the centre is 70 units from
    // the column's origin. Everything placed by boxOf depends on this.
    return r.x * columnWidth + 2.5 * (static_cast<int>(columnWidth) / 8);
}

// Finds the lowest lane not used between lower and upper by walking up from1 and collecting the
// lanes on the way. Returns it as a single bit, or 0 if there is none, on which sideLine falls
// back to stubs. Storing the bit in the records is left to the caller.
int allocateLane(SymbolTable *t, int lower, int upper, int laneCount)
{
    SymbolRecord *l = symbolAt(t, lower);
    if (!l) return 0;
    // The old value is cleared first, so that the lane from the previous drawing does not count as
    // taken.
    l->lanes = 0;
    if (laneCount <= 0) return 0;
    // At most 31 lanes, so that the highest bit, 1 << 30, stays within a positive int.
    laneCount = std::min(laneCount, 31);
    const SymbolRecord *u = symbolAt(t, upper);
    // The point where the line ends: the upper record if the lower one has a next2, otherwise the
    // lower one itself.
    float refX = l->x, refY = l->y;
    if (l->next2 >= 0 && u) {
        refX = u->x;
        refY = u->y;
    }
    int used = 0;
    int cur = lower;
    for (int steps = 0; steps <= t->capacity; steps++) {
        const SymbolRecord *r = symbolAt(t, cur);
        if (!r) break;
        const SymbolRecord *p = r->next2 >= 0 ? symbolAt(t, r->next2) : r;
        if (!p) p = r;
        // Lines that end at the same point do not block each other and may share a lane.
        if (p->x != refX || p->y != refY) used |= r->lanes;
        if (cur == upper) break;
        cur = r->from1;
    }
    for (int i = 0; i < laneCount; i++) {
        // With lanes 0 and 2 taken, used is 5 and the result is 2, lane 1.
        if (!(used & (1 << i))) return 1 << i;
    }
    return 0;
}

// x0 to x1 and y0 to y1 are ranges of columns and rows, while ox and oy are a point in chart
// units. Each column is walked from its head; records above the range are passed over without
// drawing, because the pack depth has to be counted from the top.
void drawFlowContents(ZorDrawset *ds, FlowView *view, Flow *flow, double scale, double x0, double x1, double y0,
                      double y1, double ox, double oy, const EnvSettings *env)
{
    if (!ds || !flow || !flow->table || !env || scale <= 0) return;
    SymbolTable *t = flow->table;
    Ctx k;
    k.ds = ds;
    k.env = env;
    k.t = t;
    k.z = scale;
    // The view's width comes first so that the drawing agrees with the grids; without a view it
    // follows from the print size.
    k.W = view && view->columnWidth > 0 ? view->columnWidth : columnWidthFor(flow->printSize);
    k.ox = ox;
    k.oy = oy;
    k.c = kRowHeight * scale;
    k.N = std::max(0, env->lineNumber);
    k.P = env->linePitch;
    k.e = std::lround(k.c * k.N / (k.N + 1));
    k.Y0 = static_cast<int>(std::lround(y0));
    k.Y1 = static_cast<int>(std::lround(y1));
    int X0 = static_cast<int>(std::lround(x0)), X1 = static_cast<int>(std::lround(x1));
    int firstRow = std::max(0, k.Y0);

    for (int col = std::max(0, X0); col <= X1 && col < t->indexSize && col < static_cast<int>(t->index.size());
         col++) {
        int rec = t->index[col].head;
        int depth = 0;
        // A broken column that loops back on itself must not hang the paint.
        int budget = t->capacity + 1;
        while (symbolAt(t, rec) && budget-- > 0) {
            SymbolRecord &r = t->records[rec];
            if (rowOf(r) > k.Y1) break;
            int visible = rowOf(r) >= firstRow;
            // Raised before the top is drawn and lowered after the bottom, so both parts of a pack
            // are drawn with the same depth and their frames coincide.
            if (r.type == kSymPackTop) depth++;
            int d = depth;
            if (visible) drawRecord(k, rec, d);
            if (r.type == kSymPackBottom) depth--;
            if (r.type == kSymPackTop && packClosed(t, rec)) {
                int bottom = matchingPackBottom(t, rec);
                if (bottom >= 0) {
                    // Only the top and the bottom of a closed pack are drawn.
                    SymbolRecord &b = t->records[bottom];
                    if (rowOf(b) > k.Y1) break;
                    if (rowOf(b) >= firstRow) drawRecord(k, bottom, d);
                    // The walk jumps past the bottom here, so the lowering done for an ordinary
                    // bottom has to be made up for.
                    depth--;
                    rec = b.next1;
                    continue;
                }
            }
            rec = r.next1;
            // At tiny scales records would fall on the same pixels, so after a visible one the
            // next is skipped below 0.02, and two are skipped below 0.01.
            if (visible && scale < 0.02) rec = nextOf(t, rec);
            if (visible && scale < 0.01) rec = nextOf(t, rec);
        }
        // Columns are thinned as well. Below 0.01 every second one is drawn; from 0.01 to 0.02 the
        // one after each multiple of 3 is skipped, which leaves 0, 2, 3, 5, 6.
        if ((scale < 0.01 && col % 2 == 0) || (scale >= 0.01 && scale < 0.02 && col % 3 == 0) ||
            (scale >= 0.02 && scale < 0.03 && col % 5 == 0))
            col++;
    }
    // Free text is in a chain of its own that the column walk does not reach. It has to come
    // before the marks, as it adds records to them.
    freeTexts(k, std::max(0, X0), X1);
    statusMarks(k);
}

void drawFlowView(ZorDrawset *ds, FlowView *view, const EnvSettings *env)
{
    if (!ds || !view || !view->flow || !env) return;
    Flow *flow = view->flow;
    double W = columnWidthFor(flow->printSize);
    // Stored before drawing, since drawFlowContents takes the width from the view.
    view->columnWidth = static_cast<int>(W);
    double z = view->scale > 0 ? view->scale : 1.0;
    ZorClearDrawset(ds, env->colours[ENV_BACK].pixel);
    grids(ds, view, env, W);
    double ox = view->hpos, oy = view->vpos;
    // One column and one row are added on each side so that symbols partly in view are drawn: ox
    // 460, W 230, width 690 and scale 1 give columns 1 to 6.
    double x0 = ox / W - 1, x1 = (ox + view->width / z) / W + 1;
    double y0 = oy / kRowHeight - 1, y1 = (oy + view->height / z) / kRowHeight + 1;
    drawFlowContents(ds, view, flow, z, x0, x1, y0, y1, ox, oy, env);
    view->redraw = 0;
}
