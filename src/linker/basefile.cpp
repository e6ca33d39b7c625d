// Base file writer and reader.
#include "linker/basefile.h"
#include "linker/linker_internal.h"
#include "platform/textcode.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kMaxNesting = 200;
constexpr size_t kMaxBodyLine = 4u << 20;

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// A name the blank-delimited reader can take back whole (after its "<").
bool savableToken(const std::string &s, size_t room)
{
    if (s.size() > room) return false;
    for (char c : s)
        if (isBlank(c)) return false;
    return true;
}

std::string formatV(const char *fmt, va_list ap)
{
    va_list copy;
    va_copy(copy, ap);
    int n = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    std::string s(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    if (n > 0) std::vsnprintf(s.data(), s.size() + 1, fmt, ap);
    return s;
}

} // namespace

// ---------------------------------------------------------------- writing

void writeTabs(WriteContext *ctx)
{
    if (ctx->depth > 0) ctx->out.append(static_cast<size_t>(ctx->depth), '\t');
}

void writeHexLine(WriteContext *ctx, const void *bytes, size_t length)
{
    static const char kHex[] = "0123456789abcdef";
    writeTabs(ctx);
    const auto *p = static_cast<const unsigned char *>(bytes);
    for (size_t i = 0; i < length; i++) {
        ctx->out += kHex[p[i] >> 4];
        ctx->out += kHex[p[i] & 15];
        ctx->out += ' ';
    }
}

void writeLine(WriteContext *ctx, const char *fmt, ...)
{
    writeTabs(ctx);
    va_list ap;
    va_start(ap, fmt);
    ctx->out += formatV(fmt, ap);
    va_end(ap);
    ctx->out += '\n';
}

void writeText(WriteContext *ctx, std::string_view text) { ctx->out.append(text); }

int idlinkIndex(WriteContext *ctx, const char *text)
{
    auto [it, added] = ctx->idlinks.emplace(text ? text : "", ctx->nextIdlink);
    if (added) ctx->nextIdlink++;
    return it->second;
}

void writeRecord(WriteContext *ctx, Instance *inst, int mode)
{
    if (!inst || !ctx->error.empty()) return;
    if (!savableToken(inst->name, kBaseTokenMax - 1) || !savableToken(inst->cls->name, kBaseTokenMax)) {
        ctx->error = "name cannot be written: [" + inst->name + "@" + inst->cls->name + "]";
        return;
    }
    if (classHasFlag(inst->cls, kClassModule) || classHasFlag(inst->cls, kClassRoutine)) renumberForSave(inst);
    ctx->depth++;
    writeLine(ctx, "{");
    writeLine(ctx, "idname = <%s", inst->name.c_str());
    writeLine(ctx, "class = %s", inst->cls->name.c_str());
    writeLine(ctx, "connectIndex = %d", inst->connectIndex);
    writeLine(ctx, "flowID = %d", inst->flowID);
    writeLine(ctx, "storage = %d", inst->storageType);
    writeLine(ctx, "api_bits = %d", inst->api_bits);
    if (!inst->comment) {
        writeLine(ctx, "comment = NON");
    } else {
        writeLine(ctx, "comment = %d", static_cast<int>(inst->comment->size()));
        writeHexLine(ctx, inst->comment->data(), inst->comment->size());
        writeText(ctx, "\n");
    }
    writeLine(ctx, "keycomment = %d", static_cast<int>(inst->properties.size()));
    for (auto it = inst->properties.rbegin(); it != inst->properties.rend(); ++it) {
        writeLine(ctx, "key = %d", static_cast<int>(it->key->size()));
        writeHexLine(ctx, it->key->key->data(), it->key->size());
        writeText(ctx, "\n");
        writeLine(ctx, "com = %d", static_cast<int>(it->value->size()));
        writeHexLine(ctx, it->value->key->data(), it->value->size());
        writeText(ctx, "\n");
    }
    writeLine(ctx, "[");
    if (inst->cls->ops.saveBody) inst->cls->ops.saveBody(inst, ctx, mode);
    writeLine(ctx, "]");
    writeLine(ctx, "}");
    ctx->depth--;
}

int Instance_SaveText(Instance *top, int mode, std::string *out, std::string *error)
{
    WriteContext ctx;
    ctx.out = "version = 00.00\nTree = Start\n";
    writeRecord(&ctx, top, mode);
    if (!top) ctx.error = "no Instance to write";
    if (!ctx.error.empty()) {
        if (error) *error = ctx.error;
        return -1;
    }
    std::vector<std::pair<int, const std::string *>> links;
    for (auto &kv : ctx.idlinks) links.emplace_back(kv.second, &kv.first);
    std::sort(links.begin(), links.end());
    ctx.depth = 0;
    writeLine(&ctx, "idlinks = %d", static_cast<int>(links.size()));
    for (auto &l : links) {
        ctx.out += *l.second;
        ctx.out += '\n';
    }
    if (out) *out = std::move(ctx.out);
    return 0;
}

// Writes the whole text beside path and renames it over path, so that a
// failed save leaves the previous file as it was.
int replaceFile(const char *utf8Path, const std::string &text, std::string *error)
{
    std::string tmp = std::string(utf8Path) + ".XXXXXX";
    int fd = mkstemp(tmp.data());
    if (fd < 0) {
        *error = std::strerror(errno);
        return -1;
    }
    struct stat st;
    mode_t mode;
    if (stat(utf8Path, &st) == 0) {
        mode = st.st_mode & 07777;
    } else {
        mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    int rc = fchmod(fd, mode);
    size_t done = 0;
    while (rc == 0 && done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) rc = -1;
        else done += static_cast<size_t>(n);
    }
    if (rc == 0) rc = fsync(fd);
    int e = errno;
    if (::close(fd) != 0 && rc == 0) {
        rc = -1;
        e = errno;
    }
    if (rc == 0 && std::rename(tmp.c_str(), utf8Path) != 0) {
        rc = -1;
        e = errno;
    }
    if (rc != 0) {
        ::unlink(tmp.c_str());
        *error = std::strerror(e);
    }
    return rc;
}

int Instance_SaveFile(const char *path, Instance *top, int mode)
{
    const char *shown = path ? path : "";
    std::string text, error;
    if (Instance_SaveText(top, mode, &text, &error) != 0) {
        ZorPrint("ERROR  Instance_SaveFile : %s[%s]\n", shown, error.c_str());
        return -1;
    }
    char *utf8 = path ? ZorEucToUtf8(path) : nullptr;
    if (!utf8) {
        ZorPrint("ERROR  Instance_SaveFile : %s[%s]\n", shown, "no path");
        return -1;
    }
    linkerTrace("GENERATE Instance_SaveFile : %s", shown);
    linkerTrace("--SaveNameBase-----------------");
    int rc = replaceFile(utf8, text, &error);
    std::free(utf8);
    if (rc != 0) {
        ZorPrint("ERROR  Instance_SaveFile : %s[%s]\n", shown, error.c_str());
        return -1;
    }
    return 0;
}

// ---------------------------------------------------------------- reading

int readFail(ReadContext *ctx, const char *fmt, ...)
{
    if (!ctx->error.empty()) return -1;
    va_list ap;
    va_start(ap, fmt);
    ctx->error = formatV(fmt, ap);
    va_end(ap);
    long line = 1 + std::count(ctx->data, ctx->data + std::min(ctx->pos, ctx->size), '\n');
    ctx->error += " (line " + std::to_string(line) + ")";
    return -1;
}

namespace {

void skipBlanks(ReadContext *ctx)
{
    while (ctx->pos < ctx->size && isBlank(ctx->data[ctx->pos])) ctx->pos++;
}

// One blank-delimited token of at most max bytes into out (zero-ended when
// buf is given). Returns the length, or -1.
long scanToken(ReadContext *ctx, char *buf, size_t max, std::string *out)
{
    if (!ctx->error.empty()) return -1;
    skipBlanks(ctx);
    size_t start = ctx->pos;
    while (ctx->pos < ctx->size && !isBlank(ctx->data[ctx->pos])) ctx->pos++;
    size_t n = ctx->pos - start;
    if (n == 0) return readFail(ctx, "unexpected end of file");
    if (n > max) {
        ctx->pos = start;
        return readFail(ctx, "token longer than %zu bytes", max);
    }
    if (buf) {
        std::memcpy(buf, ctx->data + start, n);
        buf[n] = '\0';
    }
    if (out) out->assign(ctx->data + start, n);
    return static_cast<long>(n);
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// n hexadecimal bytes from text starting at *pos.
int decodeHex(ReadContext *ctx, const char *text, size_t size, size_t *pos, size_t n, std::string *out)
{
    out->clear();
    out->reserve(std::min(n, size / 2 + 1));
    for (size_t i = 0; i < n; i++) {
        while (*pos < size && isBlank(text[*pos])) (*pos)++;
        if (*pos + 2 > size) return readFail(ctx, "hexadecimal bytes cut short (%zu of %zu)", i, n);
        int hi = hexDigit(text[*pos]), lo = hexDigit(text[*pos + 1]);
        if (hi < 0 || lo < 0) return readFail(ctx, "bad hexadecimal byte");
        out->push_back(static_cast<char>(hi << 4 | lo));
        *pos += 2;
    }
    return 0;
}

} // namespace

const char *readToken(ReadContext *ctx)
{
    return scanToken(ctx, ctx->token, kBaseTokenMax, nullptr) < 0 ? nullptr : ctx->token;
}

int expectToken(ReadContext *ctx, const char *text)
{
    const char *t = readToken(ctx);
    if (!t) return -1;
    if (std::strcmp(t, text) != 0) return readFail(ctx, "expected \"%s\", found \"%s\"", text, t);
    return 0;
}

int readPair(ReadContext *ctx)
{
    std::strcpy(ctx->value, "???");
    if (scanToken(ctx, ctx->key, kBaseTokenMax, nullptr) < 0) return -1;
    skipBlanks(ctx);
    if (ctx->pos >= ctx->size) return readFail(ctx, "unexpected end of file");
    if (ctx->data[ctx->pos] != '=') return readFail(ctx, "\"=\" missing after \"%s\"", ctx->key);
    ctx->pos++;
    return scanToken(ctx, ctx->value, kBaseTokenMax, nullptr) < 0 ? -1 : 0;
}

int readPairKey(ReadContext *ctx, const char *key)
{
    if (readPair(ctx) != 0) return -1;
    if (std::strcmp(ctx->key, key) != 0) return readFail(ctx, "expected \"%s\", found \"%s\"", key, ctx->key);
    return 0;
}

long textLong(const std::string &text) { return std::strtol(text.c_str(), nullptr, 10); }
double textDouble(const std::string &text) { return std::strtod(text.c_str(), nullptr); }
long pairLong(const ReadContext *ctx) { return std::strtol(ctx->value, nullptr, 10); }
double pairDouble(const ReadContext *ctx) { return std::strtod(ctx->value, nullptr); }

int readHexBytes(ReadContext *ctx, size_t n, std::string *out)
{
    if (!ctx->error.empty()) return -1;
    return decodeHex(ctx, ctx->data, ctx->size, &ctx->pos, n, out);
}

int decodeHexText(ReadContext *ctx, const std::string &text, size_t n, std::string *out)
{
    if (!ctx->error.empty()) return -1;
    size_t pos = 0;
    return decodeHex(ctx, text.data(), text.size(), &pos, n, out);
}

int readRecordHeader(ReadContext *ctx, Instance *existing)
{
    if (expectToken(ctx, "{") != 0 || readPairKey(ctx, "idname") != 0 || readPairKey(ctx, "class") != 0) return -1;
    if (existing->cls->name != ctx->value)
        return readFail(ctx, "expected class [%s], found [%s]", existing->cls->name.c_str(), ctx->value);
    if (readPairKey(ctx, "connectIndex") != 0) return -1;
    existing->connectIndex = static_cast<int32_t>(pairLong(ctx));
    if (readPairKey(ctx, "flowID") != 0) return -1;
    existing->flowID = static_cast<int32_t>(pairLong(ctx));
    return 0;
}

namespace {

// "{", the name and the class of a new record; null cls with an error.
ClassRecord *readNameAndClass(ReadContext *ctx, char *name)
{
    if (expectToken(ctx, "{") != 0 || readPairKey(ctx, "idname") != 0) return nullptr;
    if (ctx->value[0] != '<') {
        readFail(ctx, "bad idname [%s]", ctx->value);
        return nullptr;
    }
    std::strcpy(name, ctx->value + 1);
    if (readPairKey(ctx, "class") != 0) return nullptr;
    ClassRecord *cls = findClass(ctx->value);
    if (!cls) readFail(ctx, "unknown class [%s]", ctx->value);
    return cls;
}

} // namespace

Instance *readNewRecord(ReadContext *ctx)
{
    char name[kBaseTokenMax + 1];
    ClassRecord *cls = readNameAndClass(ctx, name);
    if (!cls) return nullptr;
    Instance *inst = RegistLinkerBase(name, cls);
    if (readPairKey(ctx, "connectIndex") == 0) inst->connectIndex = static_cast<int32_t>(pairLong(ctx));
    if (readPairKey(ctx, "flowID") == 0) inst->flowID = static_cast<int32_t>(pairLong(ctx));
    if (!ctx->error.empty()) {
        freeInstance(inst);
        return nullptr;
    }
    return inst;
}

int readRecordRest(ReadContext *ctx, Instance *inst)
{
    if (!ctx->error.empty()) return -1;
    if (++ctx->nesting > kMaxNesting) return readFail(ctx, "records nested deeper than %d", kMaxNesting);
    int rc = -1;
    do {
        if (readPairKey(ctx, "storage") != 0) break;
        inst->storageType = static_cast<uint8_t>(pairLong(ctx));
        if (readPairKey(ctx, "api_bits") != 0) break;
        inst->api_bits = static_cast<uint16_t>(pairLong(ctx));
        if (readPairKey(ctx, "comment") != 0) break;
        if (std::strcmp(ctx->value, "NON") == 0) {
            inst->comment.reset();
        } else {
            long n = pairLong(ctx);
            if (n < 0) {
                readFail(ctx, "bad comment length (%ld)", n);
                break;
            }
            std::string text;
            if (readHexBytes(ctx, static_cast<size_t>(n), &text) != 0) break;
            inst->comment = std::move(text);
        }
        if (readPairKey(ctx, "keycomment") != 0) break;
        long k = pairLong(ctx);
        if (k < 0) {
            readFail(ctx, "bad keycomment count (%ld)", k);
            break;
        }
        long i = 0;
        for (; i < k; i++) {
            std::string key, value;
            if (readPairKey(ctx, "key") != 0 || pairLong(ctx) < 0 ||
                readHexBytes(ctx, static_cast<size_t>(pairLong(ctx)), &key) != 0)
                break;
            if (readPairKey(ctx, "com") != 0 || pairLong(ctx) < 0 ||
                readHexBytes(ctx, static_cast<size_t>(pairLong(ctx)), &value) != 0)
                break;
            setPropertyBytes(inst, key, value);
        }
        if (i < k) {
            readFail(ctx, "bad keyed property");
            break;
        }
        if (expectToken(ctx, "[") != 0) break;
        if (inst->cls->ops.loadBody) {
            if (inst->cls->ops.loadBody(inst, ctx) != 0) {
                readFail(ctx, "bad body of [%s@%s]", inst->name.c_str(), inst->cls->name.c_str());
                break;
            }
        } else {
            const char *t;
            while ((t = readToken(ctx)) && std::strcmp(t, "]") != 0) {
            }
            if (!t) break;
        }
        if (expectToken(ctx, "}") != 0) break;
        rc = 0;
    } while (false);
    ctx->nesting--;
    return rc;
}

int readBodyLines(ReadContext *ctx, BodyLines *lines)
{
    if (!ctx->error.empty()) return -1;
    for (;;) {
        if (ctx->pos >= ctx->size) return readFail(ctx, "body not closed");
        size_t start = ctx->pos;
        // A line feed read first belongs to the previous line.
        size_t p = start;
        if (ctx->data[p] == '\n') p++;
        const void *lf = p < ctx->size ? std::memchr(ctx->data + p, '\n', ctx->size - p) : nullptr;
        size_t end = lf ? static_cast<size_t>(static_cast<const char *>(lf) - ctx->data) : ctx->size;
        if (end - start > kMaxBodyLine) return readFail(ctx, "body line longer than %zu bytes", kMaxBodyLine);
        BodyLine line;
        line.text.assign(ctx->data + start, end - start);
        ctx->pos = lf ? end + 1 : end;
        // "%s = %s" over the line.
        const std::string &t = line.text;
        size_t q = 0;
        while (q < t.size() && isBlank(t[q])) q++;
        size_t k = q;
        while (q < t.size() && !isBlank(t[q])) q++;
        line.key = t.substr(k, q - k);
        while (q < t.size() && isBlank(t[q])) q++;
        if (q < t.size() && t[q] == '=') {
            q++;
            while (q < t.size() && isBlank(t[q])) q++;
            size_t v = q;
            while (q < t.size() && !isBlank(t[q])) q++;
            line.value = t.substr(v, q - v);
        } else {
            line.value = "???";
        }
        bool last = line.key == "]";
        lines->lines.push_back(std::move(line));
        if (last) return 0;
        if (!lf) return readFail(ctx, "body not closed");
    }
}

int takeLine(BodyLines *lines, const char *key)
{
    for (size_t i = 0; i < lines->lines.size(); i++) {
        BodyLine &l = lines->lines[i];
        if (!l.taken && l.key == key) {
            l.taken = true;
            return static_cast<int>(i);
        }
    }
    return -1;
}

void writeClassList(WriteContext *ctx, const ClassList *list)
{
    int n = classListCount(list);
    writeLine(ctx, "classList = %d", n);
    for (int i = 0; i < n; i++) {
        ClassRecord *cls = list->items[static_cast<size_t>(i)];
        writeLine(ctx, "class = %s", cls ? cls->name.c_str() : "nc");
    }
}

int readClassList(ReadContext *ctx, ClassList *list)
{
    if (readPairKey(ctx, "classList") != 0) return -1;
    long n = pairLong(ctx);
    if (n < 0) return readFail(ctx, "bad classList count (%ld)", n);
    for (long i = 0; i < n; i++) {
        if (readPairKey(ctx, "class") != 0) return -1;
        ClassRecord *cls = findClass(ctx->value);
        if (!cls) return readFail(ctx, "unknown class [%s]", ctx->value);
        appendClass(list, cls);
    }
    return 0;
}

int idlinkCount(const ReadContext *ctx) { return static_cast<int>(ctx->idlinkTexts.size()); }

const char *idlinkText(const ReadContext *ctx, int index)
{
    if (index < 0 || static_cast<size_t>(index) >= ctx->idlinkTexts.size()) return nullptr;
    return ctx->idlinkTexts[static_cast<size_t>(index)].c_str();
}

Instance *idlinkResolved(const ReadContext *ctx, int index)
{
    if (index < 0 || static_cast<size_t>(index) >= ctx->idlinkResolved.size()) return nullptr;
    return ctx->idlinkResolved[static_cast<size_t>(index)];
}

namespace {

// Reads the idlink texts after the top record, then returns to it.
int prescanIdlinks(ReadContext *ctx)
{
    size_t mark = ctx->pos;
    if (expectToken(ctx, "{") != 0) return -1;
    int depth = 0;
    std::string tok;
    for (;;) {
        if (scanToken(ctx, nullptr, SIZE_MAX, &tok) < 0) {
            ctx->error.clear();
            return readFail(ctx, "top record not closed");
        }
        if (tok == "{") depth++;
        else if (tok == "}" && depth-- == 0) break;
    }
    skipBlanks(ctx);
    if (ctx->pos < ctx->size) {
        if (readPairKey(ctx, "idlinks") != 0) return -1;
        long n = pairLong(ctx);
        if (n < 0) return readFail(ctx, "bad idlinks count (%ld)", n);
        for (long i = 0; i < n; i++) {
            if (scanToken(ctx, nullptr, kBaseIdlinkMax, &tok) < 0) {
                if (ctx->pos >= ctx->size) {
                    ctx->error.clear();
                    return readFail(ctx, "idlinks: %ld of %ld present", i, n);
                }
                return -1;
            }
            // Every idlink line ends with a line feed; without it the text may be cut.
            if (ctx->pos >= ctx->size) return readFail(ctx, "idlinks: last text cut short");
            ctx->idlinkTexts.push_back(tok);
        }
        ctx->idlinkResolved.assign(ctx->idlinkTexts.size(), nullptr);
    }
    ctx->pos = mark;
    return 0;
}

void resolveIdlinks(ReadContext *ctx, Instance *top)
{
    for (size_t i = 0; i < ctx->idlinkTexts.size(); i++) {
        SplitName s = splitFullName(ctx->idlinkTexts[i].c_str());
        if (s.cls.compare(0, 2, "md") == 0 && s.name == top->name && s.hasRest)
            ctx->idlinkResolved[i] = findScopedName(top, s.rest.c_str());
    }
}

} // namespace

Instance *BaseLoadBuffer(const char *data, size_t size, std::string *error)
{
    ReadContext ctx;
    ctx.data = data ? data : "";
    ctx.size = data ? size : 0;
    Instance *top = nullptr;
    do {
        if (readPairKey(&ctx, "version") != 0) break;
        if (readPairKey(&ctx, "Tree") != 0) break;
        if (prescanIdlinks(&ctx) != 0) break;
        ClassRecord *cls = readNameAndClass(&ctx, ctx.topName);
        if (!cls) break;
        std::strcpy(ctx.topClass, cls->name.c_str());
        top = RegistLinkerBase(ctx.topName, cls);
        if (readPairKey(&ctx, "connectIndex") != 0) break;
        top->connectIndex = static_cast<int32_t>(pairLong(&ctx));
        if (readPairKey(&ctx, "flowID") != 0) break;
        top->flowID = static_cast<int32_t>(pairLong(&ctx));
        if (readRecordRest(&ctx, top) != 0) break;
        resolveIdlinks(&ctx, top);
        if (top->cls->ops.afterLoad) top->cls->ops.afterLoad(top, &ctx);
    } while (false);
    if (!ctx.error.empty()) {
        freeInstance(top);
        if (error) *error = ctx.error;
        return nullptr;
    }
    return top;
}

Instance *BaseLoadFile(const char *path)
{
    const char *shown = path ? path : "";
    char *utf8 = path ? ZorEucToUtf8(path) : nullptr;
    FILE *f = utf8 ? std::fopen(utf8, "rb") : nullptr;
    std::free(utf8);
    if (!f) {
        ZorPrint("ERROR  BaseLoadFile : %s[%s]\n", shown, std::strerror(path ? errno : EINVAL));
        return nullptr;
    }
    linkerTrace("LOADING BaseLoadFile : %s", shown);
    std::string data;
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) data.append(buf, n);
    bool bad = std::ferror(f) != 0;
    int e = errno;
    std::fclose(f);
    if (bad) {
        ZorPrint("ERROR  BaseLoadFile : %s[%s]\n", shown, std::strerror(e));
        return nullptr;
    }
    std::string error;
    Instance *top = BaseLoadBuffer(data.data(), data.size(), &error);
    if (!top) ZorPrint("ERROR  BaseLoadFile : %s[%s]\n", shown, error.c_str());
    return top;
}
