#include "platform/textcode.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iconv.h>
#include <string>

namespace {

char *AllocText(size_t n)
{
    char *p = static_cast<char *>(std::malloc(n));
    if (!p) {
        std::fputs("textcode allocate memory Miss!!\n", stdout);
        std::abort();
    }
    return p;
}

bool IsEucTrail(unsigned b) { return b >= 0xA1 && b <= 0xFE; }
bool IsSjisTrail(unsigned b) { return b >= 0x40 && b <= 0xFC && b != 0x7F; }

// Shift_JIS leads that the JIS X 0208 rule covers (rows 1-94). 0xF0-0xFC is
// the vendor area, which has no JIS code.
bool IsJisSjisLead(unsigned b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xEF); }

// JIS X 0208 row/cell bytes (0x21-0x7E each) to Shift_JIS.
void JisToSjis(unsigned j1, unsigned j2, unsigned char *out)
{
    out[0] = static_cast<unsigned char>(((j1 + 1) >> 1) + (j1 <= 0x5E ? 0x70 : 0xB0));
    if (j1 & 1)
        out[1] = static_cast<unsigned char>(j2 + (j2 >= 0x60 ? 0x20 : 0x1F));
    else
        out[1] = static_cast<unsigned char>(j2 + 0x7E);
}

// Shift_JIS pair (lead checked by IsJisSjisLead, trail by IsSjisTrail) to JIS.
unsigned SjisToJis(unsigned s1, unsigned s2)
{
    unsigned j1 = (s1 - (s1 <= 0x9F ? 0x70 : 0xB0)) * 2;
    unsigned j2;
    if (s2 < 0x9F) {
        j1 -= 1;
        j2 = s2 - (s2 >= 0x80 ? 0x20 : 0x1F);
    } else {
        j2 = s2 - 0x7E;
    }
    return (j1 << 8) | j2;
}

// Converter for one direction, opened once per thread and reset per call.
struct Converter {
    iconv_t cd;
    Converter(const char *to, const char *from) : cd(iconv_open(to, from)) {}
    ~Converter()
    {
        if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
    }
};

// Bytes of the UTF-8 character (or of its truncated start) at p, so a
// character that EUC-JP lacks becomes one '?' rather than one per byte.
size_t Utf8SeqLen(const unsigned char *p, size_t left)
{
    unsigned b = p[0];
    size_t n = b >= 0xF0 && b <= 0xF4 ? 4 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xC2 && b <= 0xDF ? 2 : 1;
    size_t i = 1;
    while (i < n && i < left && (p[i] & 0xC0) == 0x80) i++;
    return i;
}

// Length of the EUC-JP character shape at p (1 when malformed), so an
// unassigned code becomes one '?'.
size_t EucSeqLen(const unsigned char *p, size_t left)
{
    if (p[0] == 0x8F && left >= 3 && IsEucTrail(p[1]) && IsEucTrail(p[2])) return 3;
    if ((p[0] == 0x8E || (p[0] >= 0xA1 && p[0] <= 0xFE)) && left >= 2 && IsEucTrail(p[1])) return 2;
    return 1;
}

char *Convert(Converter &cv, const char *text, bool from_utf8)
{
    if (!text) return nullptr;
    size_t len = std::strlen(text);
    std::string out;
    out.reserve(len * 2 + 1);
    if (cv.cd == reinterpret_cast<iconv_t>(-1)) {
        // No converter: keep ASCII, mark the rest.
        for (size_t i = 0; i < len; i++) out += static_cast<unsigned char>(text[i]) < 0x80 ? text[i] : '?';
    } else {
        iconv(cv.cd, nullptr, nullptr, nullptr, nullptr);
        char *in = const_cast<char *>(text);
        size_t in_left = len;
        char buf[256];
        while (in_left > 0) {
            char *o = buf;
            size_t o_left = sizeof buf;
            size_t r = iconv(cv.cd, &in, &in_left, &o, &o_left);
            int err = errno;
            out.append(buf, static_cast<size_t>(o - buf));
            if (r != static_cast<size_t>(-1)) break;
            if (err == E2BIG) continue;
            // EILSEQ or a truncated sequence at the end: replace and go on.
            auto *at = reinterpret_cast<unsigned char *>(in);
            size_t skip = from_utf8 ? Utf8SeqLen(at, in_left) : EucSeqLen(at, in_left);
            out += '?';
            in += skip;
            in_left -= skip;
            iconv(cv.cd, nullptr, nullptr, nullptr, nullptr);
        }
        char *o = buf;
        size_t o_left = sizeof buf;
        iconv(cv.cd, nullptr, nullptr, &o, &o_left);
        out.append(buf, static_cast<size_t>(o - buf));
    }
    char *res = AllocText(out.size() + 1);
    std::memcpy(res, out.c_str(), out.size() + 1);
    return res;
}

void WriteEuc(FILE *f, const char *fmt, va_list ap)
{
    va_list ap2;
    va_copy(ap2, ap);
    int n = std::vsnprintf(nullptr, 0, fmt, ap2);
    va_end(ap2);
    if (n < 0) return;
    std::string euc(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(euc.data(), euc.size(), fmt, ap);
    euc.resize(static_cast<size_t>(n));
    char *utf = ZorEucToUtf8(euc.c_str());
    std::fputs(utf, f);
    std::free(utf);
}

} // namespace

char *ZorEucToSjis(const char *text)
{
    if (!text) return nullptr;
    const unsigned char *s = reinterpret_cast<const unsigned char *>(text);
    size_t len = std::strlen(text);
    char *res = AllocText(len + 1);
    unsigned char *d = reinterpret_cast<unsigned char *>(res);
    while (*s) {
        unsigned lead = s[0], trail = s[1];
        // A pair needs a real trail byte; a lead before anything else (or at
        // the end) is copied alone so no ASCII byte gets swallowed.
        if (lead == 0x8E && trail >= 0xA1 && trail <= 0xDF) {
            *d++ = static_cast<unsigned char>(trail);
            s += 2;
        } else if (lead >= 0xA1 && lead <= 0xFE && IsEucTrail(trail)) {
            JisToSjis(lead - 0x80, trail - 0x80, d);
            d += 2;
            s += 2;
        } else {
            *d++ = *s++;
        }
    }
    *d = 0;
    return res;
}

char *ZorSjisToEuc(const char *text)
{
    if (!text) return nullptr;
    const unsigned char *s = reinterpret_cast<const unsigned char *>(text);
    size_t len = std::strlen(text);
    // Kana bytes double in size; nothing else grows.
    char *res = AllocText(len * 2 + 1);
    unsigned char *d = reinterpret_cast<unsigned char *>(res);
    while (*s) {
        unsigned lead = s[0], trail = s[1];
        if (ZorIsKanaByte(lead)) {
            *d++ = 0x8E;
            *d++ = static_cast<unsigned char>(lead);
            s++;
        } else if (IsJisSjisLead(lead) && IsSjisTrail(trail)) {
            unsigned jis = SjisToJis(lead, trail) + 0x8080;
            *d++ = static_cast<unsigned char>(jis >> 8);
            *d++ = static_cast<unsigned char>(jis & 0xFF);
            s += 2;
        } else if (ZorIsSjisLead(lead) && IsSjisTrail(trail)) {
            // Vendor area: no EUC-JP code; keep the pair together.
            *d++ = *s++;
            *d++ = *s++;
        } else {
            *d++ = *s++;
        }
    }
    *d = 0;
    return res;
}

unsigned ZorSjisCodeToEuc(unsigned code)
{
    unsigned lead = (code >> 8) & 0xFF, trail = code & 0xFF;
    if (code <= 0xFF) return ZorIsKanaByte(code) ? 0x8E00 | code : code;
    if (code > 0xFFFF || !IsJisSjisLead(lead) || !IsSjisTrail(trail)) return code;
    return SjisToJis(lead, trail) + 0x8080;
}

int ZorIsSjisLead(unsigned byte) { return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC); }
int ZorIsKanaByte(unsigned byte) { return byte >= 0xA1 && byte <= 0xDF; }
int ZorIsEucLead(unsigned byte) { return byte >= 0x8E && byte <= 0xFE && byte != 0x8F && byte != 0xA0; }
int ZorIsHalfKana(unsigned code) { return code >= 0x8EA1 && code <= 0x8EDF; }

char *ZorStrDup(const char *s)
{
    if (!s) return nullptr;
    size_t n = std::strlen(s) + 1;
    char *p = AllocText(n);
    std::memcpy(p, s, n);
    return p;
}

size_t ZorStrLen(const char *s) { return s ? std::strlen(s) : 0; }

char *ZorEucToUtf8(const char *text)
{
    static thread_local Converter cv("UTF-8", "EUC-JP");
    return Convert(cv, text, false);
}

char *ZorUtf8ToEuc(const char *text)
{
    static thread_local Converter cv("EUC-JP", "UTF-8");
    return Convert(cv, text, true);
}

void ZorPrint(const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    WriteEuc(stdout, fmt, ap);
    va_end(ap);
}

void ZorPrintErr(const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    WriteEuc(stderr, fmt, ap);
    va_end(ap);
}

void ZorPerror(const char *prefix)
{
    int err = errno;
    // strerror() already speaks the locale's code; only the prefix is ours.
    const char *msg = std::strerror(err);
    if (prefix && *prefix) {
        char *utf = ZorEucToUtf8(prefix);
        std::fprintf(stderr, "%s: %s\n", utf, msg);
        std::free(utf);
    } else {
        std::fprintf(stderr, "%s\n", msg);
    }
    errno = err;
}

std::string ZorEucToUtf8String(const char *text)
{
    char *u = text ? ZorEucToUtf8(text) : nullptr;
    std::string out = u ? u : "";
    std::free(u);
    return out;
}

std::string ZorUtf8ToEucString(const char *text)
{
    char *e = text ? ZorUtf8ToEuc(text) : nullptr;
    std::string out = e ? e : "";
    std::free(e);
    return out;
}
