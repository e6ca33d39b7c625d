#include "platform/font.h"
#include "platform/textcode.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Takes ownership of a malloc'ed result.
std::string Take(char *p)
{
    EXPECT_NE(p, nullptr);
    std::string s = p ? p : "";
    std::free(p);
    return s;
}

std::string Hex(const std::string &s)
{
    std::string out;
    char buf[4];
    for (unsigned char c : s) {
        std::snprintf(buf, sizeof buf, "%02X", c);
        out += buf;
    }
    return out;
}

// glibc's converter as the reference; false when it rejects the input.
bool Iconv(const char *to, const char *from, const std::string &in, std::string &out)
{
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    char buf[64];
    char *i = const_cast<char *>(in.data());
    size_t il = in.size();
    char *o = buf;
    size_t ol = sizeof buf;
    size_t r = iconv(cd, &i, &il, &o, &ol);
    iconv_close(cd);
    out.assign(buf, static_cast<size_t>(o - buf));
    return r != static_cast<size_t>(-1) && il == 0;
}

// Plain literals here are EUC-JP (the build's execution charset); u8 ones
// stay UTF-8.
std::string Utf8(const char8_t *s) { return reinterpret_cast<const char *>(s); }

std::string Bytes(std::initializer_list<int> b)
{
    std::string s;
    for (int c : b) s += static_cast<char>(c);
    return s;
}

} // namespace

// Every JIS X 0208 code glibc knows, both directions. glibc's EUC-JP and
// SHIFT_JIS agree with the arithmetic on all 6879 assigned codes and on
// every single byte that both define, so nothing needs excluding; rows
// outside JIS X 0208 (Shift_JIS 0xF0-0xFC, EUC-JP 0x8F three-byte codes) are
// rejected by glibc and so not compared here.
TEST(TextCode, JisTableAgreesWithIconv)
{
    int compared = 0;
    for (int lead = 0xA1; lead <= 0xFE; lead++) {
        for (int trail = 0xA1; trail <= 0xFE; trail++) {
            std::string euc = Bytes({lead, trail}), sjis;
            if (!Iconv("SHIFT_JIS", "EUC-JP", euc, sjis)) continue;
            compared++;
            EXPECT_EQ(Hex(Take(ZorEucToSjis(euc.c_str()))), Hex(sjis)) << "EUC " << Hex(euc);
            unsigned code = static_cast<unsigned char>(sjis[0]) << 8 | static_cast<unsigned char>(sjis[1]);
            EXPECT_EQ(ZorSjisCodeToEuc(code), static_cast<unsigned>(lead << 8 | trail)) << "SJIS " << Hex(sjis);
        }
    }
    EXPECT_EQ(compared, 6879);

    // From the Shift_JIS side over every lead and trail, so codes that only
    // glibc's SHIFT_JIS assigns would show up too.
    int from_sjis = 0;
    for (int lead = 0x81; lead <= 0xFC; lead++) {
        if (!ZorIsSjisLead(lead)) continue;
        for (int trail = 0x40; trail <= 0xFC; trail++) {
            std::string sjis = Bytes({lead, trail}), euc;
            if (!Iconv("EUC-JP", "SHIFT_JIS", sjis, euc)) continue;
            from_sjis++;
            EXPECT_EQ(Hex(Take(ZorSjisToEuc(sjis.c_str()))), Hex(euc)) << "SJIS " << Hex(sjis);
        }
    }
    EXPECT_EQ(from_sjis, 6879);
}

TEST(TextCode, KanaAndSingleBytesAgreeWithIconv)
{
    for (int b = 0xA1; b <= 0xDF; b++) {
        std::string euc = Bytes({0x8E, b}), sjis = Bytes({b}), ref;
        ASSERT_TRUE(Iconv("SHIFT_JIS", "EUC-JP", euc, ref));
        EXPECT_EQ(Hex(Take(ZorEucToSjis(euc.c_str()))), Hex(ref));
        ASSERT_TRUE(Iconv("EUC-JP", "SHIFT_JIS", sjis, ref));
        EXPECT_EQ(Hex(Take(ZorSjisToEuc(sjis.c_str()))), Hex(ref));
        EXPECT_EQ(ZorSjisCodeToEuc(static_cast<unsigned>(b)), static_cast<unsigned>(0x8E00 | b));
    }
    // Single bytes both sides define (ASCII, including 0x5C and 0x7E).
    for (int b = 1; b < 0x80; b++) {
        std::string one = Bytes({b}), ref;
        if (Iconv("SHIFT_JIS", "EUC-JP", one, ref)) {
            EXPECT_EQ(Hex(Take(ZorEucToSjis(one.c_str()))), Hex(ref));
        }
        if (Iconv("EUC-JP", "SHIFT_JIS", one, ref)) {
            EXPECT_EQ(Hex(Take(ZorSjisToEuc(one.c_str()))), Hex(ref));
        }
    }
}

TEST(TextCode, Examples)
{
    struct Case {
        std::string euc, sjis;
    } cases[] = {
        {"\xA4\xA2", "\x82\xA0"},                 // あ
        {"\x8E\xB1", "\xB1"},                     // half-width ア
        {"a\xB4\xC1\x8E\xB6Z", "a\x8A\xBF\xB6Z"}, // a漢ｶZ
        {"\xA1\xC0", "\x81\x5F"},                 // ＼: the trail byte is 0x5C's neighbour
        {"\xA5\xBD", "\x83\x5C"},                 // ソ: Shift_JIS trail byte 0x5C
        {"", ""},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Hex(Take(ZorEucToSjis(c.euc.c_str()))), Hex(c.sjis)) << Hex(c.euc);
        EXPECT_EQ(Hex(Take(ZorSjisToEuc(c.sjis.c_str()))), Hex(c.euc)) << Hex(c.sjis);
    }
    EXPECT_EQ(ZorSjisCodeToEuc(0x82A0), 0xA4A2u);
    EXPECT_EQ(ZorEucToSjis(nullptr), nullptr);
    EXPECT_EQ(ZorSjisToEuc(nullptr), nullptr);
    EXPECT_EQ(ZorEucToUtf8(nullptr), nullptr);
    EXPECT_EQ(ZorUtf8ToEuc(nullptr), nullptr);
    EXPECT_EQ(ZorStrDup(nullptr), nullptr);
    EXPECT_EQ(ZorStrLen(nullptr), 0u);
    EXPECT_EQ(ZorStrLen("\xA4\xA2x"), 3u);
    EXPECT_EQ(Take(ZorStrDup("\xA4\xA2x")), "\xA4\xA2x");
}

// A lead byte without a proper trail is copied on its own; the byte after it
// (a line end, the terminator) is never swallowed.
TEST(TextCode, LoneAndBrokenLeadBytes)
{
    struct Case {
        std::string in, euc_to_sjis, sjis_to_euc;
    } cases[] = {
        {"ab\xA4", "ab\xA4", "ab\x8E\xA4"},
        {"\x8E", "\x8E", "\x8E"},
        {"\x82", "\x82", "\x82"},
        {"\xA4\n", "\xA4\n", "\x8E\xA4\n"},
        {"\x82\n", "\x82\n", "\x82\n"},
        {"\x8E\xE0", "\x8E\xE0", "\xBC\xE2"},           // EUC: 0x8E + non-kana
        {"\x8F\xB0\xA1", "\x8F\x88\x9F", "\xBE\xB2\x8E\xA1"}, // EUC: three-byte prefix copied
        {"\xF0\x40\xA1", "\xF0\x40\xA1", "\xF0\x40\x8E\xA1"}, // Shift_JIS vendor area kept
        {"\x81\x7F", "\x81\x7F", "\x81\x7F"},           // 0x7F is no trail byte
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Hex(Take(ZorEucToSjis(c.in.c_str()))), Hex(c.euc_to_sjis)) << Hex(c.in);
        EXPECT_EQ(Hex(Take(ZorSjisToEuc(c.in.c_str()))), Hex(c.sjis_to_euc)) << Hex(c.in);
    }
    // Every byte value, alone, doubled and before a terminator-adjacent lead.
    for (int b = 1; b < 256; b++) {
        for (std::string s : {Bytes({b}), Bytes({b, b}), Bytes({'x', b}), Bytes({b, 0x81})}) {
            std::string a = Take(ZorEucToSjis(s.c_str()));
            std::string e = Take(ZorSjisToEuc(s.c_str()));
            EXPECT_LE(a.size(), s.size());
            EXPECT_LE(e.size(), 2 * s.size());
            Take(ZorEucToUtf8(s.c_str()));
            Take(ZorUtf8ToEuc(s.c_str()));
        }
    }
}

TEST(TextCode, ByteTests)
{
    EXPECT_TRUE(ZorIsSjisLead(0x81) && ZorIsSjisLead(0x9F) && ZorIsSjisLead(0xE0) && ZorIsSjisLead(0xFC));
    EXPECT_FALSE(ZorIsSjisLead(0x80) || ZorIsSjisLead(0xA0) || ZorIsSjisLead(0xDF) || ZorIsSjisLead(0xFD));
    EXPECT_TRUE(ZorIsKanaByte(0xA1) && ZorIsKanaByte(0xDF));
    EXPECT_FALSE(ZorIsKanaByte(0xA0) || ZorIsKanaByte(0xE0));
    EXPECT_TRUE(ZorIsEucLead(0x8E) && ZorIsEucLead(0x90) && ZorIsEucLead(0x9F) && ZorIsEucLead(0xA1) &&
                ZorIsEucLead(0xFE));
    EXPECT_FALSE(ZorIsEucLead(0x8D) || ZorIsEucLead(0x8F) || ZorIsEucLead(0xA0) || ZorIsEucLead(0xFF) ||
                 ZorIsEucLead(0x41));
    EXPECT_TRUE(ZorIsHalfKana(0x8EA1) && ZorIsHalfKana(0x8EDF));
    EXPECT_FALSE(ZorIsHalfKana(0x8EA0) || ZorIsHalfKana(0x8EE0) || ZorIsHalfKana(0xA4A2));
}

TEST(TextCode, Utf8Boundary)
{
    const std::string euc = "フローチャート 漢字 ｱｲ abc";
    const std::string utf = Utf8(u8"フローチャート 漢字 ｱｲ abc");
    ASSERT_EQ(Hex(euc.substr(0, 2)), "A5D5");
    ASSERT_EQ(Hex(euc.substr(20, 4)), "8EB18EB2");
    EXPECT_EQ(Take(ZorEucToUtf8(euc.c_str())), utf);
    EXPECT_EQ(Hex(Take(ZorUtf8ToEuc(utf.c_str()))), Hex(euc));

    struct Case {
        const char *in;
        std::string out;
        bool to_utf8;
    } cases[] = {
        {"a\xFF" "b", "a?b", true},
        {"a\xA4", "a?", true},                // truncated pair at the end
        {"\xA4\x41z", "?Az", true},           // lead before ASCII
        {"\xA9\xA1x", "?x", true},            // unassigned row: one mark per code
        {"a\xFF" "b", "a?b", false},
        {"\xE3\x81", "?", false},             // truncated sequence
        {"\xF0\x9F\x98\x80!", "?!", false},   // emoji: no EUC-JP code, one mark
        {"\xED\x95\x9Ct\xED\x95\x9C", "?t?", false}, // Hangul: not in EUC-JP
        {"\xE3\x81x", "?x", false},         // broken sequence before ASCII
    };
    for (const Case &c : cases) {
        std::string got = Take(c.to_utf8 ? ZorEucToUtf8(c.in) : ZorUtf8ToEuc(c.in));
        EXPECT_EQ(Hex(got), Hex(c.out)) << Hex(c.in);
    }
}

TEST(TextCode, PrintConvertsToUtf8)
{
    std::fflush(stdout);
    testing::internal::CaptureStdout();
    ZorPrint("%s=%d\n", "\xA4\xA2", 7);
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), Utf8(u8"あ=7\n"));

    testing::internal::CaptureStderr();
    ZorPrintErr("%s", "\xB4\xC1");
    errno = ENOENT;
    ZorPerror("\xA4\xA2.flx");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), Utf8(u8"漢あ.flx: ") + std::strerror(ENOENT) + "\n");
}

TEST(Font, IndexScheme)
{
    struct Case {
        unsigned code;
        int index;
    } cases[] = {
        {0xA1A1, 0}, {0xA1FE, 93}, {0xA2A1, 94}, {0xA9FE, 845}, {0xB0A1, 846},
        {0xF4A4, 846 + 68 * 94 + 3}, {0xF4A5, -1}, {0xAAA1, -1}, {0xAFFE, -1}, {0xA1A0, -1},
        {0xA1FF, -1}, {0x8EB1, -1}, {0x41, -1}, {0xFEFE, -1},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ZorFullGlyphIndex(c.code), c.index) << std::hex << c.code;
        int found = -1;
        const uint8_t *g = ZorFullGlyph(c.code, &found);
        EXPECT_EQ(found, c.index >= 0 ? 1 : 0);
        EXPECT_EQ(g, ZorFullFont + (c.index >= 0 ? c.index : 0) * 32);
    }
    EXPECT_LT(ZorFullGlyphIndex(0xF4A4), kZorFullGlyphs);
}

TEST(Font, TablesHoldGlyphs)
{
    auto ink = [](const uint8_t *g, int n) {
        int bits = 0;
        for (int i = 0; i < n; i++) bits += __builtin_popcount(g[i]);
        return bits;
    };
    int found = 0;
    EXPECT_EQ(ink(ZorFullGlyph(0xA1A1, &found), 32), 0); // ideographic space
    EXPECT_GT(ink(ZorFullGlyph(0xA4A2, &found), 32), 10); // あ
    EXPECT_GT(ink(ZorFullGlyph(0xB4C1, &found), 32), 10); // 漢 (second block)
    EXPECT_GT(ink(ZorFullGlyph(0xF4A4, &found), 32), 10); // last code
    EXPECT_GT(ink(ZorHalfGlyph('A'), 16), 5);
    EXPECT_GT(ink(ZorHalfGlyph(0xB1), 16), 5); // half-width ア
    EXPECT_EQ(ink(ZorHalfGlyph(' '), 16), 0);
    // あ is wider than 8 pixels: both halves carry ink.
    const uint8_t *a = ZorFullGlyph(0xA4A2, &found);
    EXPECT_GT(ink(a, 16), 0);
    EXPECT_GT(ink(a + 16, 16), 0);
}
