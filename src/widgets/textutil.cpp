// Text utilities of the toolkit: wrapping, character kinds, TAB handling.
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <string>

#include "widgets/widget.h"

namespace {

// Bytes of the character at p: 2 for a two-byte EUC-JP code (half-width
// katakana included), else 1. A lead byte before the end counts as one.
int charBytes(const unsigned char *p)
{
    unsigned b = p[0];
    // The p[1] test keeps a lone lead byte from swallowing the terminator, so loops that step by
    // this result cannot run past the end of the string.
    if (b >= 0x8E && b <= 0xFE && b != 0x8F && b != 0xA0 && p[1]) return 2;
    return 1;
}

// Bytes and cells differ for 0x8E pairs, which take two bytes but one cell; other two-byte codes
// take two cells.
int charCells(const unsigned char *p) { return charBytes(p) == 2 && p[0] != 0x8E ? 2 : 1; }

char *dupString(const std::string &s)
{
    char *r = static_cast<char *>(WidgetAlloc(s.size() + 1, "Text allocate memory Miss!!"));
    // The extra byte copies the terminator that std::string keeps after its data.
    std::memcpy(r, s.data(), s.size() + 1);
    return r;
}

} // namespace

void TextMeasure(const char *text, int *cells, int *lines)
{
    // n starts at 1 and grows with each newline, so "ab\n" measures 2 cells and 2 lines.
    int longest = 0, cur = 0, n = 1;
    const auto *p = reinterpret_cast<const unsigned char *>(text ? text : "");
    while (*p) {
        if (*p == '\n') {
            longest = std::max(longest, cur);
            cur = 0;
            n++;
            p++;
            continue;
        }
        cur += charCells(p);
        p += charBytes(p);
    }
    *cells = std::max(longest, cur);
    *lines = n;
}

char *TextWrap(const char *text, int columns, int *width, int *height)
{
    std::string out;
    const auto *p = reinterpret_cast<const unsigned char *>(text ? text : "");
    if (columns < 2) columns = 2; // a two-byte character must fit on a line
    int cur = 0;
    while (*p) {
        if (*p == '\n') {
            out += '\n';
            cur = 0;
            p++;
            continue;
        }
        int cells = charCells(p), bytes = charBytes(p);
        // The break goes in only when the next character would overflow. With 5 columns, a third
        // two-cell character would reach 6, so the line ends at 4 cells. A line filled exactly
        // gets no break here, so a newline that follows it adds no blank line.
        if (cur + cells > columns) {
            out += '\n';
            cur = 0;
        }
        out.append(reinterpret_cast<const char *>(p), static_cast<size_t>(bytes));
        cur += cells;
        p += bytes;
    }
    int cells = 0, lines = 0;
    // Measures the wrapped text, so inserted breaks count: 10 cells on 2 lines give a width of 96
    // and a height of 48.
    TextMeasure(out.c_str(), &cells, &lines);
    if (width) *width = cells * 8 + 16;
    if (height) *height = lines * 16 + 16;
    return dupString(out);
}

unsigned char *TextCharKinds(const char *text)
{
    size_t n = text ? std::strlen(text) : 0;
    auto *kinds = static_cast<unsigned char *>(WidgetAlloc(n + 1, "Text allocate memory Miss!!"));
    const auto *p = reinterpret_cast<const unsigned char *>(text ? text : "");
    for (size_t i = 0; i < n;) {
        if (charBytes(p + i) == 2) {
            bool kana = p[i] == 0x8E;
            kinds[i] = kana ? 3 : 1;
            // i + 1 stays below n because charBytes returns 2 only when a non-zero byte follows.
            kinds[i + 1] = kana ? 4 : 2;
            i += 2;
        } else {
            kinds[i++] = 0;
        }
    }
    return kinds;
}

char *TextExpandTabs(const char *text, int n)
{
    std::string out;
    for (const char *p = text ? text : ""; *p; p++) {
        // Inserts n spaces whatever the column, so this does not align to tab stops; a zero or
        // negative n drops the tab.
        if (*p == '\t') out.append(static_cast<size_t>(std::max(n, 0)), ' ');
        else out += *p;
    }
    return dupString(out);
}

namespace {

char *unescapeTabs(const char *text, char replacement)
{
    std::string out;
    const auto *p = reinterpret_cast<const unsigned char *>(text ? text : "");
    while (*p) {
        int bytes = charBytes(p);
        // Pairs are copied whole, so a second byte equal to a backslash never starts an escape.
        if (bytes == 2) {
            out.append(reinterpret_cast<const char *>(p), 2);
        } else if (p[0] == '\\' && p[1] == 't') {
            out += replacement;
            bytes = 2;
        } else {
            out += static_cast<char>(p[0]);
        }
        p += bytes;
    }
    return dupString(out);
}

} // namespace

char *TextUnescapeTabs(const char *text) { return unescapeTabs(text, '\t'); }
char *TextUnescapeTabsToSpace(const char *text) { return unescapeTabs(text, ' '); }

void TextStripTrailingNewlines(char *text)
{
    if (!text) return;
    // The first byte is always kept: "\n\n" becomes "\n", while "a\r\n" becomes "a".
    size_t n = std::strlen(text);
    while (n > 1 && (text[n - 1] == '\n' || text[n - 1] == '\r')) text[--n] = 0;
}
