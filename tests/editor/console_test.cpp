// The console's text: what a program writes, byte by byte as a terminal
// would show it, in internal text.
#include "editor/dialogs/console.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A u8 literal is UTF-8 whatever the compiler's execution charset, but its char8_t type does not
// convert to std::string, hence the cast. The copy stops at the first NUL.
std::string utf8(const char8_t *s) { return reinterpret_cast<const char *>(s); }

// One ConsoleText takes all the chunks, one feed call each, so a sequence split between chunks
// passes only if the state survives from call to call.
std::string fed(const std::vector<std::string> &chunks)
{
    ConsoleText t;
    for (const std::string &c : chunks) consoleTextFeed(&t, c.data(), c.size());
    return consoleTextAll(t);
}

TEST(ConsoleText, WhatATerminalShows)
{
    // Columns in escape sequences count from 1: after "ab", ESC[6G leaves three blanks and puts x
    // in the sixth cell. In the last case x covers the left cell of 日 and the orphaned right cell
    // turns into a space.
    struct Case {
        const char *what;
        std::vector<std::string> chunks;
        std::string shown; // internal text, lines joined with "\n"
    } cases[] = {
        {"CR LF", {"abc\r\nde"}, "abc\nde"},
        {"CR overwrites", {"hello\rHE"}, "HEllo"},
        {"progress", {"10%\r", "50%\r", "100%\r\n"}, "100%\n"},
        {"BS moves back", {"ab\bc"}, "ac"},
        {"BS at the start", {"\b\bx"}, "x"},
        {"TAB stops", {"a\tb\tc"}, "a       b       c"},
        {"colours dropped", {"\x1b[1;31mred\x1b[0m ok"}, "red ok"},
        {"sequence cut between reads", {"a\x1b[3", "1mb"}, "ab"},
        {"title dropped", {"\x1b]0;title\x07text\x1b]2;x\x1b\\!"}, "text!"},
        {"charset designation", {"\x1b(Bplain"}, "plain"},
        {"erase to end", {"abcdef\x1b[3D\x1b[K"}, "abc"},
        {"erase whole line", {"abcdef\r\x1b[2K"}, ""},
        {"column move", {"ab\x1b[6Gx"}, "ab   x"},
        {"controls and NUL", {std::string("a\x07\x01\0b", 5)}, "ab"},
        {"Japanese", {utf8(u8"日本語です\r\n")}, "日本語です\n"},
        {"half-width kana", {utf8(u8"ｶﾅ")}, "ｶﾅ"},
        {"bad UTF-8 shown as ?", {"a\xff" "b"}, "a?b"},
        {"wide over narrow", {utf8(u8"ab\r日")}, "日"},
        {"narrow over half a wide", {utf8(u8"日本\rx")}, "x 本"},
    };
    for (const Case &c : cases) EXPECT_EQ(c.shown, fed(c.chunks)) << c.what;

    // A character cut anywhere between two reads comes out whole.
    std::string jp = utf8(u8"漢字かなｶﾅ");
    // Both ends are included, so an empty first or second chunk is fed too.
    for (size_t cut = 0; cut <= jp.size(); cut++)
        EXPECT_EQ("漢字かなｶﾅ", fed({jp.substr(0, cut), jp.substr(cut)})) << cut;
    std::vector<std::string> bytes;
    for (char b : jp) bytes.emplace_back(1, b);
    EXPECT_EQ("漢字かなｶﾅ", fed(bytes));
}

TEST(ConsoleText, WrapsAtTheWidthAndKeepsABoundedScrollBack)
{
    ConsoleText t;
    std::string wide(85, 'x');
    consoleTextFeed(&t, wide.data(), wide.size());
    ASSERT_EQ(2u, t.lines.size());
    EXPECT_EQ(std::string(80, 'x'), t.lines[0]);
    EXPECT_EQ(std::string(5, 'x'), t.lines[1]);
    // A wide character that would cross the margin starts the next line.
    ConsoleText w;
    // 79 narrow cells plus a two-cell character need 81, one more than the 80 of the default
    // width.
    std::string s = std::string(79, 'y') + utf8(u8"字");
    consoleTextFeed(&w, s.data(), s.size());
    ASSERT_EQ(2u, w.lines.size());
    EXPECT_EQ("字", w.lines[1]);

    ConsoleText b;
    // The open line after the last newline counts: ten newlines make 11 lines, 3 stay and 8 are
    // dropped.
    b.maxLines = 3;
    for (int i = 0; i < 10; i++) {
        std::string line = "line " + std::to_string(i) + "\n";
        consoleTextFeed(&b, line.data(), line.size());
    }
    EXPECT_EQ("line 8\nline 9\n", consoleTextAll(b));
    EXPECT_EQ(8u, b.dropped);

    consoleTextNote(&b, "[終了]");
    EXPECT_EQ("line 9\n[終了]\n", consoleTextAll(b));
}

} // namespace
