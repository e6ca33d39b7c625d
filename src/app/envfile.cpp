/*
 * Reads, checks and writes the text settings file behind an EnvSettings. The table built by
 * envLines() drives both directions: an entry pairs a pattern with a function that points slots at
 * the settings its values belong to, scanLine fills those slots and formatLine prints from them.
 * Reading runs from readEnvironment through readEnvironmentText, which sets defaults, matches
 * lines in table order until one fails, then validates and computes pixels. Writing runs from
 * writeEnvironment through environmentText. Table order is file order, so moving an entry changes
 * the format.
 */
#include "app/envfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/textcode.h"

// The functions below work on the settings passed to them, not on this object. The window hooks
// take their caret colours from its pixel fields, so computeEnvironmentPixels must have run on it
// first.
EnvSettings envSettings;
int saveMode = 0;

namespace {

// Labels are matched character by character, so respelling one would end the reading at that line
// in files that hold the old label.
struct ColourEntry {
    const char *label;
    int generation; // 0 = always present
    double r, g, b; // default
};

// Same order as EnvColourId and as the lines of the file.
const ColourEntry kColours[ENV_COLOUR_COUNT] = {
    {"[connection line]", 0, 0, 0, 0},
    {"[connectiondline]", 1, 0, 0, 0},
    {"[range frame]", 0, 0, 0, 0},
    {"[button on color]", 0, 0.8, 0.8, 0.8},
    {"[button off color]", 0, 0.5, 0.5, 0.5},
    {"[dark]", 0, 0, 0, 0},
    {"[blue]", 0, 0, 0, 1},
    {"[red]", 0, 1, 0, 0},
    {"[magenta]", 0, 1, 0, 1},
    {"[green]", 0, 0, 1, 0},
    {"[cyanogen]", 0, 0, 1, 1},
    {"[yellow]", 0, 1, 1, 0},
    {"[white]", 0, 1, 1, 1},
    {"[d blue]", 0, 0, 0, 0.75},
    {"[d red]", 0, 0.75, 0, 0},
    {"[d magenta]", 0, 0.75, 0, 0.75},
    {"[d green]", 0, 0, 0.75, 0},
    {"[d cyanogen]", 0, 0, 0.75, 0.75},
    {"[d yellow]", 0, 0.75, 0.75, 0},
    {"[d white]", 0, 0.75, 0.75, 0.75},
    {"[cursor]", 0, 0, 0, 0.75},
    {"[csrins]", 0, 0, 1, 1},
    {"[csrovr]", 0, 1, 0, 0},
    {"[back]", 0, 0.85, 0.85, 0.85},
    {"[grid]", 0, 0, 0, 0},
    {"[mgrid]", 3, 0, 0, 0},
    {"[pagegrid]", 0, 0.7, 0.7, 0.7},
    {"[font_comm]", 0, 0, 0, 1},
    {"[font_prev]", 0, 0, 0, 0},
    {"[font_jlab]", 0, 0.7, 0.7, 0.7},
};

// An array rather than a pointer, because validateEnvironment takes its byte length with sizeof,
// less the terminator.
const char kDefaultFont[] = "ＭＳ ゴシック";

// One line of the file after the first. Patterns use scanf's rules for
// reading (a blank matches any run of white space) and give the written form:
// %d int, %f float, %F double (both written "%1.3f", read as float),
// %E encoded string.
using BindFn = void (*)(EnvSettings *env, int colour, void **slots);
// bind must fill one slot per conversion, in pattern order and of the type the letter names:
// scanLine and formatLine cast the void pointers by that letter alone. Four values is the limit,
// the size of the callers' slot arrays.
struct EnvLine {
    int generation;
    std::string pattern;
    BindFn bind;
    int colour; // colour lines only
};

// The components are doubles, hence %F in the colour patterns; %f would make the cast treat them
// as floats.
void bindColour(EnvSettings *e, int c, void **s)
{
    s[0] = &e->colours[c].r;
    s[1] = &e->colours[c].g;
    s[2] = &e->colours[c].b;
}

// Variadic because a line binds one to four addresses. The lambda captures nothing, which is what
// lets it convert to the plain function pointer BindFn.
#define ENV_BIND(...) [](EnvSettings *e, int, void **s) { void *v[] = {__VA_ARGS__}; std::memcpy(s, v, sizeof v); }
#define ENV_NONE [](EnvSettings *, int, void **) {}

// Built once, on the first call, and shared by the reader and the writer.
const std::vector<EnvLine> &envLines()
{
    static const std::vector<EnvLine> lines = [] {
        std::vector<EnvLine> v;
        auto add = [&v](int generation, const char *pattern, BindFn bind) {
            v.push_back(EnvLine{generation, pattern, bind, 0});
        };
        for (int c = 0; c < ENV_COLOUR_COUNT; c++) {
            char pat[64];
            // The doubled percent signs survive as conversions: "[red]" becomes "[red]", 14
            // blanks, then "r:%F g:%F b:%F". The padding only aligns the written file, since any
            // run of blanks matches when reading.
            std::snprintf(pat, sizeof pat, "%-19sr:%%F g:%%F b:%%F\n", kColours[c].label);
            v.push_back(EnvLine{kColours[c].generation, pat, bindColour, c});
        }
        add(2, "[defaultwinsize]  x:%d y:%d w:%d h:%d\n",
                     ENV_BIND(&e->winX, &e->winY, &e->winW, &e->winH));
        // Headings carry no values but still have to match: a text without this one is read no
        // further.
        add(0, "---<Flow chart display option>---\n", ENV_NONE);
        add(0, "[flow chart sort option] %d\n", ENV_BIND(&e->sortOption));
        add(5, "[auto save span] %d\n", ENV_BIND(&e->autoSaveSpan));
        add(0, "[connection line display number] %d\n", ENV_BIND(&e->lineNumber));
        add(1, "[connection line display pitch] %d\n", ENV_BIND(&e->linePitch));
        add(0, "[jmp label display] %d\n", ENV_BIND(&e->jmpLabelDisplay));
        add(0, "[grig display] %d\n", ENV_BIND(&e->gridDisplay));
        add(3, "[mgrig display] %d\n", ENV_BIND(&e->mgridDisplay));
        add(0, "[page grid display] %d\n", ENV_BIND(&e->pageGridDisplay));
        add(0, "---<Project>---\n", ENV_NONE);
        add(0, "[Project] %E\n", ENV_BIND(&e->project));
        add(0, "[Curernt project] %E\n", ENV_BIND(&e->currentProject));
        add(0, "[Curernt program] %E\n", ENV_BIND(&e->currentProgram));
        add(0, "---<MOUSE>---\n", ENV_NONE);
        add(0, "[dclick time] %d\n", ENV_BIND(&e->dclickTime));
        add(0, "---<PRINT>---\n", ENV_NONE);
        add(0, "[direction] %d\n", ENV_BIND(&e->direction));
        add(0, "[size] %d\n", ENV_BIND(&e->size));
        add(0, "[xcnt] %d\n", ENV_BIND(&e->xcnt));
        add(0, "[gridcnt] %d\n", ENV_BIND(&e->gridcnt));
        add(0, "[dpi] %d\n", ENV_BIND(&e->dpi));
        add(4, "[xblank] %d\n", ENV_BIND(&e->xblank));
        add(4, "[yblank] %d\n", ENV_BIND(&e->yblank));
        add(0, "---<BROWSER>---\n", ENV_NONE);
        add(0, "[browser] %E\n", ENV_BIND(&e->browser));
        add(0, "---<SYSTEM FONT>---\n", ENV_NONE);
        add(0, "[system font0] %E\n", ENV_BIND(&e->systemFont[0]));
        add(0, "[system font1] %E\n", ENV_BIND(&e->systemFont[1]));
        add(0, "[system font2] %E\n", ENV_BIND(&e->systemFont[2]));
        add(0, "[system font3] %E\n", ENV_BIND(&e->systemFont[3]));
        add(0, "[system font4] %E\n", ENV_BIND(&e->systemFont[4]));
        add(0, "[font size0] %f\n", ENV_BIND(&e->fontSize[0]));
        add(0, "[font size1] %f\n", ENV_BIND(&e->fontSize[1]));
        add(0, "[font size2] %f\n", ENV_BIND(&e->fontSize[2]));
        return v;
    }();
    return lines;
}

// The word before " color" is skipped, not compared, because the generation flags have already
// consumed the first five characters. After "+++++" the word is "system"; in "---<system
// color>---" the flags take "---<s" and the word is "ystem".
const char kFirstLinePattern[] = "%s color>---\n";

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The -1 for any other character also tells readEncoded where a byte's digits end.
int hexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Bounded scanf-style reader over the whole file text. Nothing is sized by
// a number the file states before it is checked against the text left, so
// the settings read hold at most the file's text again beside it.
struct Scanner {
    const char *p;
    const char *end;

    void skipBlanks()
    {
        while (p < end && isBlank(*p)) p++;
    }

    // Fails on a lone sign, on no digits and on values outside 32 bits, leaving *out untouched.
    // The position may already have moved past blanks; scanLine copes by working on a copy.
    bool readInt(int *out)
    {
        skipBlanks();
        const char *q = p;
        bool neg = false;
        if (q < end && (*q == '+' || *q == '-')) neg = *q++ == '-';
        const char *digits = q;
        while (q < end && *q >= '0' && *q <= '9') q++;
        if (q == digits) return false;
        long long v = 0;
        auto [ptr, ec] = std::from_chars(digits, q, v);
        if (ec != std::errc() || ptr != q) return false;
        if (neg) v = -v;
        // Checked after the sign is applied, so -2147483648 is accepted while 2147483648 is
        // refused.
        if (v < -2147483648LL || v > 2147483647LL) return false;
        *out = static_cast<int>(v);
        p = q;
        return true;
    }

    // from_chars neither skips blanks nor takes a leading plus, so both are handled first. Unlike
    // scanf it ignores the locale: the decimal mark is always a point.
    bool readFloat(float *out)
    {
        skipBlanks();
        const char *q = p;
        bool neg = false;
        if (q < end && (*q == '+' || *q == '-')) neg = *q++ == '-';
        float v = 0;
        auto [ptr, ec] = std::from_chars(q, end, v, std::chars_format::general);
        // Infinity and NaN are not settings anyone wrote; refuse them.
        if (ec != std::errc() || !std::isfinite(v)) return false;
        *out = neg ? -v : v;
        p = ptr;
        return true;
    }

    bool readWord()
    {
        skipBlanks();
        const char *q = p;
        while (q < end && !isBlank(*q)) q++;
        if (q == p) return false;
        p = q;
        return true;
    }

    // "[%d]", then " %02x" per byte, then "|".
    bool readEncoded(std::string *out)
    {
        // Blanks before the bracket are not skipped here; the blank in front of %E in the pattern
        // has done that.
        if (p >= end || *p != '[') return false;
        p++;
        int n = 0;
        if (!readInt(&n) || p >= end || *p != ']') return false;
        p++;
        // Each byte takes at least two characters: refuse lengths the text cannot hold.
        if (n < 0 || static_cast<size_t>(n) > static_cast<size_t>(end - p) / 2) return false;
        // Collected apart and moved to *out only after the closing bar, so a damaged string leaves
        // the old value.
        std::string s;
        s.reserve(static_cast<size_t>(n));
        for (int i = 0; i < n; i++) {
            skipBlanks();
            int hi = p < end ? hexValue(*p) : -1;
            if (hi < 0) return false;
            p++;
            // The second digit is optional: "a" followed by a blank or the bar is byte 10, while
            // "4a" is 74.
            int lo = p < end ? hexValue(*p) : -1;
            int byte = hi;
            if (lo >= 0) {
                byte = hi * 16 + lo;
                p++;
            }
            s.push_back(static_cast<char>(byte));
        }
        if (p >= end || *p != '|') return false;
        p++;
        *out = std::move(s);
        return true;
    }
};

// kind is the conversion letter and tells which of the other members holds the value.
struct ScanValue {
    char kind = 0;
    int i = 0;
    float f = 0;
    std::string s;
};

// Matches one pattern; on success stores the values into slots (when given).
bool scanLine(Scanner *sc, const char *pattern, void **slots)
{
    // All work is done on a copy, and values wait in vals until the whole pattern has matched. A
    // line that fails halfway therefore changes neither the caller's position nor a setting.
    Scanner s = *sc;
    ScanValue vals[4];
    int n = 0;
    for (const char *q = pattern; *q; q++) {
        // Also matches no blanks at all, and a line break counts as a blank, so the "\n" ending a
        // pattern skips empty lines and the next line's indent too.
        if (isBlank(*q)) {
            s.skipBlanks();
            continue;
        }
        if (*q != '%') {
            if (s.p >= s.end || *s.p != *q) return false;
            s.p++;
            continue;
        }
        char conv = *++q;
        if (n == 4) return false; // no line has more than four values
        ScanValue &v = vals[n];
        v.kind = conv;
        bool ok = false;
        switch (conv) {
        case 'd': ok = s.readInt(&v.i); break;
        case 'f':
        case 'F': ok = s.readFloat(&v.f); break;
        case 'E': ok = s.readEncoded(&v.s); break;
        case 's': ok = s.readWord(); v.kind = 0; break;
        }
        if (!ok) return false;
        // A %s word has kind 0 and takes no slot.
        if (v.kind) n++;
    }
    for (int k = 0; k < n && slots; k++) {
        switch (vals[k].kind) {
        case 'd': *static_cast<int *>(slots[k]) = vals[k].i; break;
        case 'f': *static_cast<float *>(slots[k]) = vals[k].f; break;
        case 'F': *static_cast<double *>(slots[k]) = vals[k].f; break;
        case 'E': *static_cast<std::string *>(slots[k]) = std::move(vals[k].s); break;
        }
    }
    *sc = s;
    return true;
}

// to_chars keeps the point as decimal mark in every locale, as readFloat expects. The buffer holds
// the longest finite double: a sign, 309 digits, the point and three decimals.
void appendFixed3(std::string *out, double v)
{
    char buf[512];
    auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 3);
    if (ec == std::errc()) out->append(buf, ptr);
}

// "ab" becomes "[2] 61 62|" and an empty string "[0]|". Hex keeps blanks and line breaks inside a
// value from being taken for separators. The unsigned char matters: a negative char would print as
// eight digits.
void appendEncoded(std::string *out, const std::string &s)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "[%zu]", s.size());
    out->append(buf);
    for (unsigned char c : s) {
        std::snprintf(buf, sizeof buf, " %02x", c);
        out->append(buf);
    }
    out->push_back('|');
}

// Writes one line from its pattern and the slots' values.
void formatLine(std::string *out, const char *pattern, void **slots)
{
    // Slots are used up in step with the conversions. None is checked for null, so bind has to
    // have set them.
    int k = 0;
    for (const char *q = pattern; *q; q++) {
        if (*q != '%') {
            out->push_back(*q);
            continue;
        }
        void *slot = slots[k++];
        switch (*++q) {
        case 'd': out->append(std::to_string(*static_cast<int *>(slot))); break;
        case 'f': appendFixed3(out, *static_cast<float *>(slot)); break;
        case 'F': appendFixed3(out, *static_cast<double *>(slot)); break;
        case 'E': appendEncoded(out, *static_cast<std::string *>(slot)); break;
        }
    }
}

bool inRange(int v, int lo, int hi) { return v >= lo && v <= hi; }

} // namespace

// Some of these values lie outside the ranges of validateEnvironment, which runs after them on a
// read: size 100 ends up as 12, xblank 32 as 10, and the zero window size as 256 by 320.
void defaultEnvironment(EnvSettings *env)
{
    for (int c = 0; c < ENV_COLOUR_COUNT; c++) {
        env->colours[c].r = kColours[c].r;
        env->colours[c].g = kColours[c].g;
        env->colours[c].b = kColours[c].b;
    }
    env->winX = env->winY = env->winW = env->winH = 0;
    env->sortOption = 0;
    env->autoSaveSpan = 0;
    env->lineNumber = 6;
    env->linePitch = 6;
    env->jmpLabelDisplay = 1;
    env->gridDisplay = 1;
    env->mgridDisplay = 1;
    env->pageGridDisplay = 1;
    env->project.clear();
    env->currentProject.clear();
    env->currentProgram.clear();
    env->dclickTime = 250;
    env->direction = 0;
    env->size = 100;
    env->xcnt = 3;
    env->gridcnt = 0;
    env->dpi = 2048;
    env->xblank = 32;
    env->yblank = 0;
    env->browser.clear();
    for (auto &f : env->systemFont) f.clear();
    env->fontSize[0] = 1.0f;
    env->fontSize[1] = 1.0f;
    env->fontSize[2] = 0.6f;
}

// Values out of range are replaced by a fixed choice, not moved to the nearest limit: size 17
// becomes 12, not 16. Only dclickTime is raised to its minimum.
void validateEnvironment(EnvSettings *env)
{
    if (env->dclickTime < 180) env->dclickTime = 180;
    if (!inRange(env->size, 4, 16)) env->size = 12;
    if (!inRange(env->xcnt, 2, 10)) env->xcnt = 3;
    if (!inRange(env->dpi, 1024, 4096)) env->dpi = 2048;
    // Negative blanks, directions and grid counts are refused too: a negative
    // grid count would give a column width of zero or less.
    if (!inRange(env->xblank, 0, 30)) env->xblank = 10;
    if (!inRange(env->yblank, 0, 30)) env->yblank = 0;
    if (!inRange(env->direction, 0, 1)) env->direction = 0;
    if (env->browser.empty()) env->browser.assign(1, '/');
    for (auto &f : env->systemFont)
        if (f.empty()) f.assign(kDefaultFont, sizeof kDefaultFont - 1);
    // The explorer's two columns need more than 640: any size a screen holds.
    if (!inRange(env->winW, 256, kEnvMaxWindowSize)) env->winW = 256;
    if (!inRange(env->winH, 128, kEnvMaxWindowSize)) env->winH = 320;
    if (!inRange(env->gridcnt, 0, 20)) env->gridcnt = 0;
    // Derived, with no line of its own in the file: gridcnt 0 gives 288 and 20 gives 1248. It has
    // to follow the check of gridcnt.
    env->columnWidth = env->gridcnt * 48 + 288;
}

// ZorRgb needs a drawset, so a small one is made for the conversion and freed again. Without it
// every pixel becomes 0. Call this again after changing r, g or b, as pixel is a stored copy.
void computeEnvironmentPixels(EnvSettings *env)
{
    ZorDrawset *scratch = ZorAllocDrawset(nullptr, 0, 1, 1);
    for (auto &c : env->colours) c.pixel = scratch ? ZorRgb(scratch, c.r, c.g, c.b) : 0;
    if (scratch) ZorFreeDrawset(scratch);
}

// Returns the number of lines matched, the first included; 0 means that not even the first line
// fitted.
int readEnvironmentText(EnvSettings *env, const char *text, size_t len)
{
    // Settings the text does not reach (a bad line, an older generation)
    // keep their defaults rather than zero, so a damaged file never gives a
    // black, lane-less display.
    defaultEnvironment(env);
    Scanner sc{text, text + len};
    int generations[6] = {1, 0, 0, 0, 0, 0};
    for (int k = 1; k <= 5; k++) {
        // The character is consumed whether or not it is a plus. A text shorter than five
        // characters leaves the remaining flags at 0.
        if (sc.p < sc.end) generations[k] = *sc.p++ == '+';
    }
    int matched = 0;
    if (scanLine(&sc, kFirstLinePattern, nullptr)) {
        matched = 1;
        for (const EnvLine &line : envLines()) {
            // A line of a generation not flagged is taken to be absent from the text, so nothing
            // is consumed for it.
            if (!generations[line.generation]) continue;
            void *slots[4] = {};
            line.bind(env, line.colour, slots);
            // There is no search for the next good line: the settings after a mismatch keep their
            // defaults.
            if (!scanLine(&sc, line.pattern.c_str(), slots)) break;
            matched++;
        }
    }
    validateEnvironment(env);
    computeEnvironmentPixels(env);
    return matched;
}

// Returns 0 when the file was read, however few lines matched, 1 when it could not be opened and
// -1 when reading failed. The settings are usable in all three cases.
int readEnvironment(EnvSettings *env, const char *path)
{
    char *osPath = ZorEucToUtf8(path);
    FILE *f = osPath ? std::fopen(osPath, "rb") : nullptr;
    std::free(osPath);
    if (!f) {
        ZorPrint("環境設定ファイル(%s)を開けません。[新規作成します。]\n", path ? path : "");
        readEnvironmentText(env, "", 0); // the defaults
        return 1;
    }
    std::string text;
    char buf[4096];
    size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, got);
    // Has to be asked before fclose, which ends the life of the stream.
    bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) {
        // Part of a file is not the user's settings: defaults for this run.
        ZorPrint("環境設定ファイル(%s): %s\n", path ? path : "", std::strerror(errno));
        readEnvironmentText(env, "", 0);
        return -1;
    }
    readEnvironmentText(env, text.data(), text.size());
    return 0;
}

std::string environmentText(const EnvSettings *env)
{
    // Five plus signs flag generations 1 to 5, matching the loop below, which writes every line of
    // the table.
    std::string out = "+++++system color>---\n";
    // The slots point into env only to be read.
    EnvSettings *e = const_cast<EnvSettings *>(env);
    for (const EnvLine &line : envLines()) {
        void *slots[4] = {};
        line.bind(e, line.colour, slots);
        formatLine(&out, line.pattern.c_str(), slots);
    }
    return out;
}

// Returns 0 once the new file is in place, -1 otherwise.
int writeEnvironment(const EnvSettings *env, const char *path)
{
    if (!path) return -1;
    std::string text = environmentText(env);
    char *osPath = ZorEucToUtf8(path);
    if (!osPath) return -1;
    std::string target = osPath;
    std::free(osPath);

    // Write beside the old file and rename over it, so a full disk or a
    // failed write never leaves a truncated settings file behind.
    // The temporary name is made and opened by mkstemp (O_EXCL): a planted
    // file or link of a guessable name cannot be written through.
    std::string tmp = target + ".XXXXXX";
    // Replaces the X characters in tmp itself, so the later rename and unlink use the real name.
    int fd = mkostemp(tmp.data(), O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat old;
    // mkostemp creates the file with mode 0600, so the mode has to be set in either case.
    if (stat(target.c_str(), &old) == 0) {
        fchmod(fd, old.st_mode & 07777); // keep the file's permissions
    } else {
        // The mask can be read only by setting it, so it is put back at once. With 022 a new file
        // gets mode 0644.
        mode_t mask = umask(0);
        umask(mask);
        fchmod(fd, 0666 & ~mask);
    }
    const char *p = text.data();
    size_t left = text.size();
    bool ok = true;
    // write may take only part of the data, so the loop goes on from where it stopped; an
    // interrupted call is repeated.
    while (left > 0) {
        ssize_t w = write(fd, p, left);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            ok = false;
            break;
        }
        p += w;
        left -= static_cast<size_t>(w);
    }
    // The data has to reach the disk before the rename, or a crash could leave the settings name
    // on an incomplete file.
    if (ok && fsync(fd) != 0) ok = false;
    if (close(fd) != 0) ok = false;
    if (ok && std::rename(tmp.c_str(), target.c_str()) != 0) ok = false;
    if (!ok) {
        unlink(tmp.c_str());
        return -1;
    }
    return 0;
}
