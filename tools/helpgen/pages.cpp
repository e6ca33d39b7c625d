// Help page layout: directives and wrapped text drawn with the system's own
// TrueType renderer.
#include "pages.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>

#include "platform/drawset.h"
#include "platform/media/systemfont.h"
#include "platform/textcode.h"

namespace {

constexpr int kPageW = 1024, kPageH = 768;
constexpr int kMargin = 40;
constexpr int kBand = 52;
const char *const kPageFamily = "IPAPGothic"; // title band; the window's buttons sit in its right end

// Lets unique_ptr release the fonts on each return path of renderHelpPage, including the one where
// just some of them could be created.
struct FontFree {
    void operator()(ZorFont *f) const { ZorDeleteFont(f); }
};
using Font = std::unique_ptr<ZorFont, FontFree>;

// Gives an empty string when the conversion returns null. The converted buffer is malloc-style
// memory owned here, so it is copied and then freed.
std::string toEuc(const std::string &utf8)
{
    char *e = ZorUtf8ToEuc(utf8.c_str());
    std::string s = e ? e : "";
    std::free(e);
    return s;
}

// Blank lines are kept, so index + 1 is the line number used in messages. One trailing carriage
// return is dropped per line, and a newline at the very end of the text adds no extra empty line.
std::vector<std::string> splitLines(const std::string &text)
{
    std::vector<std::string> out;
    std::string line;
    std::istringstream in(text);
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        out.push_back(line);
    }
    return out;
}

// A string shorter than the prefix compares unequal, so short lines need no length check first.
bool startsWith(const std::string &s, const char *p) { return s.compare(0, std::strlen(p), p) == 0; }

// Packs a colour into 15 bits, red on top, by dropping the low three bits of each part: (252, 250,
// 242) becomes 31, 31, 30. Inputs must lie in 0..255, or one part spills into the next.
ZorPixel rgb(int r, int g, int b) { return static_cast<ZorPixel>((r >> 3) << 10 | (g >> 3) << 5 | (b >> 3)); }

// Layout state that the directives of one page change as they are read, so their order matters.
// Text starts at y 72 and wraps at x 984 until a directive moves it. The fonts are borrowed from
// renderHelpPage, which owns them.
struct Pen {
    ZorDrawset *ds;
    ZorFont *body, *heading, *title;
    int left = kMargin, right = kPageW - kMargin;
    int x = kMargin, y = kBand + 20;
    int keyColumn = 230;
};

// Units of wrapping: a run of ASCII letters and digits, one blank, or one
// multibyte character.
std::vector<std::string> units(const std::string &s)
{
    std::vector<std::string> out;
    size_t i = 0;
    while (i < s.size()) {
        auto c = static_cast<unsigned char>(s[i]);
        size_t n;
        if (c >= 0x80) {
            // In EUC-JP the lead byte 0x8F announces a three-byte character; other high bytes
            // start a two-byte one.
            n = c == 0x8F ? 3 : 2;
        } else if (c == ' ') {
            n = 1;
        } else {
            n = 0;
            while (i + n < s.size() && static_cast<unsigned char>(s[i + n]) < 0x80 && s[i + n] != ' ') n++;
        }
        // A multibyte character cut off at the end of the string is clipped to the bytes that are
        // left. Without this, i would step past the end.
        n = std::min(n, s.size() - i);
        out.push_back(s.substr(i, n));
        i += n;
    }
    return out;
}

// Characters that may not begin a line.
bool closing(const std::string &u)
{
    // The whole unit is compared, so an ASCII full stop matches when it stands alone, as after a
    // multibyte character, but not as the end of a run such as "end.".
    static const char *const marks[] = {"。", "、", "）", "」", "』", "・", "ー", ")", ",", ".", ":", "!", "?"};
    for (const char *m : marks)
        if (u == m) return true;
    return false;
}

int widthOf(ZorFont *f, const std::string &s)
{
    int w = 0, h = 0;
    ZorTextExtentTT(f, s.c_str(), &w, &h);
    return w;
}

// Draws text wrapped between x0 and right starting at (x0, y); gives the y
// below the last line.
int flow(Pen &p, ZorFont *f, const std::string &text, int x0, int y, ZorPixel colour, int lineH)
{
    ZorCharCell cell;
    cell.fg = colour;
    cell.flags = ZOR_CELL_TRANSPARENT;
    std::string line;
    int w = 0;
    // Draws the collected line, moves y down one line and starts an empty one. It changes flow's
    // own copy of y; the caller takes the new position from the return value.
    auto emit = [&] {
        ZorDrawTextTT(p.ds, f, x0, y, line.c_str(), &cell);
        y += lineH;
        line.clear();
        w = 0;
    };
    for (const std::string &u : units(text)) {
        int uw = widthOf(f, u);
        // A closing mark may hang past the right margin rather than start a line. A unit wider
        // than the whole column still gets drawn, on a line of its own, because an empty line is
        // never broken.
        if (!line.empty() && x0 + w + uw > p.right && !closing(u)) emit();
        // Blanks at the start of a line are dropped, including the blank at which the text was
        // just broken.
        if (line.empty() && u == " ") continue;
        line += u;
        w += uw;
    }
    // Empty text still takes up one line, so an =item row without text moves the pen down like any
    // other row.
    if (!line.empty() || text.empty()) emit();
    return y;
}

} // namespace

int readHelpPages(const std::string &utf8, std::vector<HelpPage> *pages, std::string *error)
{
    pages->clear();
    std::vector<std::string> lines = splitLines(utf8);
    for (size_t i = 0; i < lines.size(); i++) {
        const std::string &l = lines[i];
        // Comment lines are skipped but still counted, so later line numbers stay right.
        if (startsWith(l, "#")) continue;
        if (startsWith(l, "=page ")) {
            // Text that is not a number gives 0 here and is refused by the range test.
            int n = std::atoi(l.c_str() + 6);
            if (n < 1 || n > 99) {
                *error = "bad page number";
                return static_cast<int>(i + 1);
            }
            for (const HelpPage &p : *pages)
                if (p.number == n) {
                    *error = "page given twice";
                    return static_cast<int>(i + 1);
                }
            // firstLine is the line of the =page directive itself. Lines that follow are added to
            // this last page until the next =page.
            pages->push_back(HelpPage{n, {}, static_cast<int>(i + 1)});
            continue;
        }
        if (pages->empty()) {
            if (l.empty()) continue;
            *error = "text before the first =page";
            return static_cast<int>(i + 1);
        }
        std::string euc = toEuc(l);
        // A question mark that appears only after conversion is taken as the sign of a character
        // that could not be converted.
        if (euc.find('?') != std::string::npos && l.find('?') == std::string::npos) {
            *error = "a character that EUC-JP does not have";
            return static_cast<int>(i + 1);
        }
        // Directives are stored unchecked; renderHelpPage is what refuses an unknown one.
        pages->back().lines.push_back(euc);
    }
    if (pages->empty()) {
        *error = "no pages";
        return 1;
    }
    return 0;
}

ZorDrawset *renderHelpPage(const HelpPage &page, std::string *error)
{
    // The proportional face of the same family reads better in running text.
    Font body{ZorCreateFont(nullptr, kPageFamily, 17)};
    Font heading{ZorCreateFont(nullptr, kPageFamily, 22)};
    Font title{ZorCreateFont(nullptr, kPageFamily, 28)};
    // The caller owns a returned drawset. Null comes with *error set for a missing font or an
    // unknown directive, but without it when the drawset cannot be allocated.
    if (!body || !heading || !title) {
        *error = "no font";
        return nullptr;
    }
    ZorDrawset *ds = ZorAllocDrawset(nullptr, 1, kPageW, kPageH);
    if (!ds) return nullptr;
    ZorClearDrawset(ds, rgb(252, 250, 242));
    ZorSetColor(ds, rgb(30, 78, 104));
    ZorDrawRect(ds, 0, 0, kPageW, kBand, 1);
    Pen p{ds, body.get(), heading.get(), title.get()};
    const ZorPixel ink = rgb(32, 32, 40), accent = rgb(30, 78, 104), key = rgb(150, 60, 20);
    ZorCharCell cell;
    cell.flags = ZOR_CELL_TRANSPARENT;
    char footer[32];
    std::snprintf(footer, sizeof footer, "- %d -", page.number);
    cell.fg = rgb(120, 120, 120);
    // The page number is centred by its measured width: a 44 pixel footer starts at x 490. It sits
    // at y 740, below the limit of 738 tested after the loop.
    ZorDrawTextTT(ds, p.body, (kPageW - widthOf(p.body, footer)) / 2, kPageH - 28, footer, &cell);
    for (size_t i = 0; i < page.lines.size(); i++) {
        const std::string &l = page.lines[i];
        int a = 0, b = 0, c = 0, d = 0;
        // The title goes into the band at a fixed place and leaves the pen where it was.
        if (startsWith(l, "=title ")) {
            cell.fg = rgb(255, 255, 255);
            ZorDrawTextTT(ds, p.title, kMargin - 16, (kBand - 28) / 2, l.c_str() + 7, &cell);
        } else if (startsWith(l, "=h ")) {
            // A heading takes 40 pixels in all: from pen y 72 the text is drawn at 78, the rule at
            // 104, and the next line starts at 112.
            p.y += 6;
            cell.fg = accent;
            ZorDrawTextTT(ds, p.heading, p.left, p.y, l.c_str() + 3, &cell);
            p.y += 28;
            ZorSetColor(ds, rgb(170, 190, 200));
            ZorDrawHLine(ds, p.left, p.y - 2, p.right - p.left);
            p.y += 6;
        } else if (startsWith(l, "=big ")) {
            cell.fg = accent;
            ZorDrawTextTT(ds, p.heading, p.left, p.y, l.c_str() + 5, &cell);
            p.y += 28;
        } else if (std::sscanf(l.c_str(), "=at %d %d", &a, &b) == 2) {
            // The right margin goes back to the page's own, so a =width has to follow the =at it
            // belongs to.
            p.left = p.x = a;
            p.y = b;
            p.right = kPageW - kMargin;
        } else if (std::sscanf(l.c_str(), "=width %d", &a) == 1) {
            // Width counts from the current left margin and cannot pass x 984: with left 700,
            // "=width 400" still ends there.
            p.right = std::min(p.left + a, kPageW - kMargin);
        } else if (std::sscanf(l.c_str(), "=keycol %d", &a) == 1) {
            p.keyColumn = a;
        } else if (std::sscanf(l.c_str(), "=gap %d", &a) == 1) {
            p.y += a;
        } else if (std::sscanf(l.c_str(), "=frame %d %d %d %d", &a, &b, &c, &d) == 4) {
            ZorSetColor(ds, rgb(200, 200, 190));
            // The frame is drawn two pixels outside the given place on each side: 800 8 100 36
            // becomes 798 6 104 40. The pen does not move.
            ZorDrawRect(ds, a - 2, b - 2, c + 4, d + 4, 0);
        } else if (startsWith(l, "=item ")) {
            std::string rest = l.substr(6);
            // The first " | " splits the row; later ones stay in the text. Without one, the whole
            // rest is the key.
            size_t bar = rest.find(" | ");
            std::string k = bar == std::string::npos ? rest : rest.substr(0, bar);
            std::string t = bar == std::string::npos ? "" : rest.substr(bar + 3);
            cell.fg = key;
            ZorDrawTextTT(ds, p.body, p.left, p.y, k.c_str(), &cell);
            int keyW = widthOf(p.body, k);
            // A long key pushes the text right for its own row only: with keyColumn 230, a key 240
            // pixels wide puts the text 252 pixels from the left margin.
            int tx = p.left + std::max(p.keyColumn, keyW + 12);
            p.y = flow(p, p.body, t, tx, p.y, ink, 23) + 2;
        } else if (startsWith(l, "=")) {
            *error = "unknown directive: " + l;
            ZorFreeDrawset(ds);
            return nullptr;
        } else if (l.empty()) {
            p.y += 10;
        } else {
            p.y = flow(p, p.body, l, p.left, p.y, ink, 23);
        }
    }
    // Too much text is reported through *error while the drawset is still returned, so the caller
    // must test both and free it. A pen at y 750 is reported as 12 pixels.
    if (p.y > kPageH - 30) {
        char m[64];
        std::snprintf(m, sizeof m, "page %d: text runs %d pixels into the footer", page.number, p.y - (kPageH - 30));
        *error = m;
    }
    return ds;
}

int readPictures(const std::string &utf8, std::vector<PixelPicture> *pictures, std::string *error)
{
    pictures->clear();
    std::vector<std::string> lines = splitLines(utf8);
    size_t i = 0;
    // Captures i by reference, so the number returned is that of the line being read when the
    // fault is found.
    auto fail = [&](const char *m) {
        *error = m;
        return static_cast<int>(i + 1);
    };
    while (i < lines.size()) {
        const std::string &l = lines[i];
        if (l.empty() || startsWith(l, "#")) {
            i++;
            continue;
        }
        char name[128];
        int w = 0, h = 0;
        // The 127 in the format leaves room for the terminator in name, and the limits keep a
        // picture within 256 x 256.
        if (std::sscanf(l.c_str(), "=picture %127s %d %d", name, &w, &h) != 3 || w < 1 || h < 1 || w > 256 ||
            h > 256)
            return fail("expected =picture NAME W H");
        PixelPicture pic{name, w, h, {}};
        uint16_t legend[256];
        // legend is left unset, so known decides whether an entry may be read.
        bool known[256] = {};
        i++;
        // The legend ends at the first line without this shape. "a FF0000" is the shortest that
        // fits, at 8 characters. '=' cannot be a key, so a row that uses it is refused. A key
        // given twice keeps the later colour.
        for (; i < lines.size() && lines[i].size() >= 8 && lines[i][1] == ' ' && lines[i][0] != '='; i++) {
            unsigned r = 0, g = 0, b = 0;
            if (std::sscanf(lines[i].c_str() + 2, "%2x%2x%2x", &r, &g, &b) != 3) return fail("bad legend line");
            auto c = static_cast<unsigned char>(lines[i][0]);
            legend[c] = static_cast<uint16_t>(rgb(static_cast<int>(r), static_cast<int>(g), static_cast<int>(b)));
            known[c] = true;
        }
        // Rows must follow the legend directly, each exactly w bytes long with blanks counted;
        // comments are not skipped here. Pixels are appended row by row, which gives the w * h
        // layout that helpgen indexes.
        for (int y = 0; y < h; y++, i++) {
            if (i >= lines.size() || static_cast<int>(lines[i].size()) != w) return fail("row of the wrong length");
            for (char ch : lines[i]) {
                auto c = static_cast<unsigned char>(ch);
                if (!known[c]) return fail("character not in the legend");
                pic.pixels.push_back(legend[c]);
            }
        }
        if (i >= lines.size() || lines[i] != "=end") return fail("expected =end");
        i++;
        pictures->push_back(std::move(pic));
    }
    return 0;
}
