// Base file writer and reader.
#include "linker/basefile.h"
#include "linker/linker_internal.h"
#include "platform/textcode.h"

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

// readRecordRest raises ctx->nesting before it compares, so the 200th open record still passes and
// the 201st fails. This bounds the recursion through loadBody, and with it the stack a deeply
// nested text can use.
constexpr int kMaxNesting = 200;
constexpr size_t kMaxBodyLine = 4u << 20;

// The writer's name check and the reader's token scan share this one set of blanks. If they
// differed, a name could be saved that reads back as two tokens.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// A name the blank-delimited reader can take back whole (after its "<").
bool savableToken(const std::string &s, size_t room)
{
    // The length is counted in bytes. An empty name passes: it is written as "<" alone, which is
    // still a token and reads back as the empty name.
    if (s.size() > room) return false;
    for (char c : s)
        if (isBlank(c)) return false;
    return true;
}

std::string formatV(const char *fmt, va_list ap)
{
    va_list copy;
    // vsnprintf uses up the va_list it is given, so the measuring pass runs on a copy and ap stays
    // fresh for the second pass.
    va_copy(copy, ap);
    int n = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    std::string s(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    if (n > 0) std::vsnprintf(s.data(), s.size() + 1, fmt, ap);
    return s;
}

} // namespace

namespace {

// Output passed on to the temporary file once this much has gathered.
constexpr size_t kSinkChunk = 1u << 20;

void flushToSink(WriteContext *ctx)
{
    // An earlier error stops all further output. Without a sink the text stays in out for the
    // caller.
    if (!ctx->sink || ctx->out.empty() || !ctx->error.empty()) return;
    std::string error;
    if (writeTempFile(ctx->sink, ctx->out.data(), ctx->out.size(), &error) != 0) ctx->error = error;
    // Cleared after a failed write too: writeTempFile has then removed the file, and the error set
    // above keeps writeRecord from adding more records.
    ctx->out.clear();
}

} // namespace

// ---------------------------------------------------------------- writing

void writeTabs(WriteContext *ctx)
{
    // depth starts at -1 and the top record raises it to 0, so neither gets tabs. The test also
    // keeps a negative depth from turning into a huge size_t.
    if (ctx->depth > 0) ctx->out.append(static_cast<size_t>(ctx->depth), '\t');
}

void writeHexLine(WriteContext *ctx, const void *bytes, size_t length)
{
    static const char kHex[] = "0123456789abcdef";
    writeTabs(ctx);
    std::string &out = ctx->out;
    size_t at = out.size();
    // Each byte takes three characters, two digits and a blank, so the space is made once and
    // filled through q. Bytes 4a 0f become "4a 0f " with the last blank kept; length 0 leaves just
    // the tabs.
    out.resize(at + 3 * length);
    char *q = out.data() + at;
    const auto *p = static_cast<const unsigned char *>(bytes);
    for (size_t i = 0; i < length; i++) {
        *q++ = kHex[p[i] >> 4];
        *q++ = kHex[p[i] & 15];
        *q++ = ' ';
    }
}

void writeLine(WriteContext *ctx, const char *fmt, ...)
{
    writeTabs(ctx);
    // Formatted straight into the output: most lines fit the first try.
    std::string &out = ctx->out;
    size_t at = out.size();
    size_t room = 120;
    // Growing may move the string, so out.data() is taken only after it, and no argument may point
    // into ctx->out.
    out.resize(at + room);
    va_list ap;
    va_start(ap, fmt);
    va_list again;
    va_copy(again, ap);
    // The terminating zero may land on the string's own end, hence room + 1. The result n leaves
    // that zero out: 120 characters fit exactly, while 121 make the text be formatted again from
    // the copied arguments.
    int n = std::vsnprintf(out.data() + at, room + 1, fmt, ap);
    if (n > 0 && static_cast<size_t>(n) > room) {
        out.resize(at + static_cast<size_t>(n));
        std::vsnprintf(out.data() + at, static_cast<size_t>(n) + 1, fmt, again);
    }
    va_end(again);
    va_end(ap);
    // Cuts off the unused part of the 120 bytes, or the whole of it when formatting failed; the
    // line is then just its tabs and a line feed.
    out.resize(at + static_cast<size_t>(n > 0 ? n : 0));
    out += '\n';
}

void writePair(WriteContext *ctx, std::string_view key, std::string_view value)
{
    writeTabs(ctx);
    std::string &out = ctx->out;
    out.append(key);
    out.append(" = ");
    out.append(value);
    out.push_back('\n');
}

void writePairInt(WriteContext *ctx, std::string_view key, long value)
{
    // The longest 64-bit value, -9223372036854775808, takes 20 characters, so the conversion
    // always fits.
    char buf[24];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    writePair(ctx, key, std::string_view(buf, ec == std::errc() ? static_cast<size_t>(end - buf) : 0));
}

void writeText(WriteContext *ctx, std::string_view text) { ctx->out.append(text); }

int idlinkIndex(WriteContext *ctx, const char *text)
{
    std::string_view t = text ? text : "";
    // The map's std::less<> lets it be searched by string_view, so a std::string is built only for
    // a new text. Asking for "a", "b", "a" gives 0, 1, 0; a null text shares the index of "".
    auto it = ctx->idlinks.find(t);
    if (it == ctx->idlinks.end()) it = ctx->idlinks.emplace(std::string(t), ctx->nextIdlink++).first;
    return it->second;
}

void writeRecord(WriteContext *ctx, Instance *inst, int mode)
{
    // Once an error is set, no further record is written, nested ones included. A null inst is
    // skipped without a word here; saveTree reports it for the top record.
    if (!inst || !ctx->error.empty()) return;
    // The instance name gets one byte less than the class name, 98 against 99, because the "<"
    // before it counts towards the reader's token length.
    if (!savableToken(inst->name, kBaseTokenMax - 1) || !savableToken(inst->cls->name, kBaseTokenMax)) {
        ctx->error = "name cannot be written: [" + inst->name + "@" + inst->cls->name + "]";
        return;
    }
    // Done before any text of the record is made, so that whatever it changes in inst is what gets
    // written.
    if (classHasFlag(inst->cls, kClassModule) || classHasFlag(inst->cls, kClassRoutine)) renumberForSave(inst);
    ctx->depth++;
    writeTabs(ctx);
    ctx->out.append("{\n");
    writeTabs(ctx);
    // The "<" keeps the value from being empty when the name is. readNameAndClass demands it and
    // drops it.
    ctx->out.append("idname = <");
    ctx->out.append(inst->name);
    ctx->out.push_back('\n');
    writePair(ctx, "class", inst->cls->name);
    writePairInt(ctx, "connectIndex", inst->connectIndex);
    writePairInt(ctx, "flowID", inst->flowID);
    writePairInt(ctx, "storage", inst->storageType);
    writePairInt(ctx, "api_bits", inst->api_bits);
    // "NON" stands for no comment at all, while an empty comment is written as length 0. The
    // reader keeps the two apart.
    if (!inst->comment) {
        writePair(ctx, "comment", "NON");
    } else {
        writePairInt(ctx, "comment", static_cast<int>(inst->comment->size()));
        writeHexLine(ctx, inst->comment->data(), inst->comment->size());
        writeText(ctx, "\n");
    }
    // Must come before the count: the "keycomment" number and the loop below have to see the same
    // properties, or the reader would stop short or run on into the body.
    settleDeferred(inst);
    writePairInt(ctx, "keycomment", static_cast<int>(inst->properties.size()));
    // Written from last to first. The reader sets them in file order, so the last property here is
    // the first one set on loading.
    for (auto it = inst->properties.rbegin(); it != inst->properties.rend(); ++it) {
        writePairInt(ctx, "key", static_cast<int>(it->key->size()));
        writeHexLine(ctx, it->key->key->data(), it->key->size());
        writeText(ctx, "\n");
        writePairInt(ctx, "com", static_cast<int>(it->value->size()));
        writeHexLine(ctx, it->value->key->data(), it->value->size());
        writeText(ctx, "\n");
    }
    writeTabs(ctx);
    ctx->out.append("[\n");
    // A saveBody may call writeRecord for nested records, which then stand one tab deeper. A class
    // without one gets an empty "[" "]" pair.
    if (inst->cls->ops.saveBody) inst->cls->ops.saveBody(inst, ctx, mode);
    writeTabs(ctx);
    ctx->out.append("]\n");
    writeTabs(ctx);
    ctx->out.append("}\n");
    ctx->depth--;
    // Checked only at the end of a record, nested ones included, so out can grow past the limit by
    // what is written between two record ends. Text of a still open outer record may go out here,
    // so nothing written earlier can be changed afterwards.
    if (ctx->sink && ctx->out.size() >= kSinkChunk) flushToSink(ctx);
}

namespace {

// The whole text: header, the top record and the idlink list.
int saveTree(WriteContext &ctx, Instance *top, int mode, std::string *error)
{
    ctx.out += "version = 00.00\nTree = Start\n";
    writeRecord(&ctx, top, mode);
    if (!top) ctx.error = "no Instance to write";
    if (!ctx.error.empty()) {
        if (error) *error = ctx.error;
        return -1;
    }
    // The indexes are handed out while the record is written, so the list can only follow it. The
    // map is ordered by text, and sorting by index puts the text of index n on line n, where the
    // reader looks for it. The pointers stay good because a std::map does not move its keys.
    std::vector<std::pair<int, const std::string *>> links;
    for (auto &kv : ctx.idlinks) links.emplace_back(kv.second, &kv.first);
    std::sort(links.begin(), links.end());
    ctx.depth = 0;
    writePairInt(&ctx, "idlinks", static_cast<int>(links.size()));
    for (auto &l : links) {
        ctx.out += *l.second;
        ctx.out += '\n';
    }
    flushToSink(&ctx);
    if (!ctx.error.empty()) {
        if (error) *error = ctx.error;
        return -1;
    }
    return 0;
}

} // namespace

// With a null out the tree is still written in memory and then dropped, which makes this a check
// of whether it can be saved at all.
int Instance_SaveText(Instance *top, int mode, std::string *out, std::string *error)
{
    WriteContext ctx;
    if (saveTree(ctx, top, mode, error) != 0) return -1;
    if (out) *out = std::move(ctx.out);
    return 0;
}

int Instance_SaveTemp(Instance *top, int mode, TempFile *file, std::string *error)
{
    WriteContext ctx;
    ctx.sink = file;
    // The extra quarter leaves room for a record that runs past the flush limit, so the string
    // seldom has to grow.
    ctx.out.reserve(kSinkChunk + kSinkChunk / 4);
    // A fault in the tree leaves the file open for the caller to discard. A failed write has
    // already discarded it, and a second discardTempFile then does nothing.
    return saveTree(ctx, top, mode, error);
}

// Follows the last part of the path one link at a time. A link to a file that does not exist yet
// gives that file's name, so a save creates the target and the link stays.
std::string followLinks(const std::string &utf8Path)
{
    std::string p = utf8Path;
    // More than 40 hops are taken for a circle, and the path comes back as it was given.
    for (int hops = 0; hops < 40; hops++) {
        struct stat st;
        if (lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return p;
        // Some links report size 0, hence the 4096. The one byte more shows a cut: readlink does
        // not say that it cut the text, but a completely filled buffer means it may have.
        std::string target(static_cast<size_t>(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
        ssize_t n = readlink(p.c_str(), target.data(), target.size());
        if (n <= 0 || static_cast<size_t>(n) >= target.size()) return utf8Path;
        target.resize(static_cast<size_t>(n));
        // A relative target counts from the link's own folder: "/a/b/x" pointing to "../y" becomes
        // "/a/b/../y".
        if (target[0] != '/') {
            size_t slash = p.rfind('/');
            if (slash != std::string::npos) target = p.substr(0, slash + 1) + target;
        }
        p = target;
    }
    return utf8Path;
}

bool isTempFileOf(const std::string &name, const std::string &targetName)
{
    std::string head = targetName + kTempMark;
    // The last six characters are the ones mkostemp fills in, so only their number is checked. For
    // "a.txm" a match has 5 + 7 + 6 = 18 characters and starts with "a.txm.kvtmp-".
    return name.size() == head.size() + 6 && name.compare(0, head.size(), head) == 0;
}

void syncFolderOf(const std::string &utf8Path)
{
    size_t slash = utf8Path.rfind('/');
    // "x" gives ".", "/x" gives "/" and "/a/x" gives "/a".
    std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : utf8Path.substr(0, slash);
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A failure here is not reported: when commitTempFile gets this far, the new file already
    // stands under its name.
    if (fd < 0) return;
    fsync(fd);
    ::close(fd);
}

int openTempFile(const char *utf8Path, TempFile *file, std::string *error)
{
    file->path = followLinks(utf8Path);
    // The temporary file lies in the target's own folder, since rename cannot move a file to
    // another file system. mkostemp puts the real name in place of the X's in tmp.
    file->tmp = file->path + kTempMark + "XXXXXX";
    file->fd = mkostemp(file->tmp.data(), O_CLOEXEC);
    if (file->fd < 0) {
        *error = std::strerror(errno);
        return -1;
    }
    // The new file keeps the old one's permissions.
    struct stat st;
    mode_t mode;
    // mkostemp creates the file readable and writable by its owner alone, so the mode has to be
    // set in either case.
    if (stat(file->path.c_str(), &st) == 0) {
        mode = st.st_mode & 07777;
    } else {
        // The mask can be read only by setting it, so it is put back at once. With a mask of 022 a
        // new file gets 0644.
        mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    if (fchmod(file->fd, mode) != 0) {
        *error = std::strerror(errno);
        // The reason is taken from errno before this, because the close and unlink inside may
        // change it.
        discardTempFile(file);
        return -1;
    }
    return 0;
}

int writeTempFile(TempFile *file, const char *data, size_t size, std::string *error)
{
    size_t done = 0;
    while (done < size) {
        // write may take fewer bytes than it is given, so the loop goes on from what is done. An
        // interrupted call is tried again, and a result of 0 counts as an I/O error, since the
        // loop could otherwise run forever.
        ssize_t n = ::write(file->fd, data + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            *error = std::strerror(n < 0 ? errno : EIO);
            discardTempFile(file);
            return -1;
        }
        done += static_cast<size_t>(n);
    }
    return 0;
}

int syncTempFile(TempFile *file, std::string *error)
{
    // Synced before the rename, so a crash never leaves a short file under the name.
    int rc = fsync(file->fd);
    // close may overwrite errno, so the sync's reason is kept first. A failure of close is
    // reported only when the sync itself went well.
    int e = errno;
    if (::close(file->fd) != 0 && rc == 0) {
        rc = -1;
        e = errno;
    }
    // The descriptor is gone even when close fails, so it is never closed twice. From here on
    // discardTempFile does nothing for this file; a synced file is renamed or removed by
    // renameTempFile.
    file->fd = -1;
    if (rc != 0) {
        ::unlink(file->tmp.c_str());
        *error = std::strerror(e);
    }
    return rc;
}

int renameTempFile(TempFile *file, std::string *error)
{
    // rename puts the new file in the old one's place in one step, so the name always leads to a
    // whole file, old or new.
    if (std::rename(file->tmp.c_str(), file->path.c_str()) == 0) return 0;
    *error = std::strerror(errno);
    ::unlink(file->tmp.c_str());
    return -1;
}

int commitTempFile(TempFile *file, std::string *error)
{
    if (syncTempFile(file, error) != 0 || renameTempFile(file, error) != 0) return -1;
    // After the rename, because it is the folder's changed entry that has to reach the disk.
    syncFolderOf(file->path);
    return 0;
}

void discardTempFile(TempFile *file)
{
    // An fd of -1 means that the file was never opened, is already discarded or has been synced
    // and closed, so a second call does no harm.
    if (file->fd < 0) return;
    ::close(file->fd);
    file->fd = -1;
    ::unlink(file->tmp.c_str());
}

int replaceFile(const char *utf8Path, const std::string &text, std::string *error)
{
    TempFile file;
    if (openTempFile(utf8Path, &file, error) != 0) return -1;
    // No clean-up is needed on these returns: each step removes the temporary file itself when it
    // fails.
    if (writeTempFile(&file, text.data(), text.size(), error) != 0) return -1;
    return commitTempFile(&file, error);
}

int Instance_SaveFile(const char *path, Instance *top, int mode)
{
    const char *shown = path ? path : "";
    std::string error;
    char *utf8 = path ? ZorEucToUtf8(path) : nullptr;
    if (!utf8) {
        // The tree's own faults come first, as when the text is made whole.
        if (Instance_SaveText(top, mode, nullptr, &error) == 0) error = "no path";
        ZorPrint("ERROR  Instance_SaveFile : %s[%s]\n", shown, error.c_str());
        return -1;
    }
    linkerTrace("GENERATE Instance_SaveFile : %s", shown);
    linkerTrace("--SaveNameBase-----------------");
    TempFile file;
    int rc = openTempFile(utf8, &file, &error);
    // openTempFile has put its own copy of the path into file, so the converted one can go.
    std::free(utf8);
    if (rc == 0 && Instance_SaveTemp(top, mode, &file, &error) != 0) {
        // Needed when the tree could not be written; the old file has not been touched yet.
        discardTempFile(&file);
        rc = -1;
    }
    if (rc == 0) rc = commitTempFile(&file, &error);
    if (rc != 0) {
        ZorPrint("ERROR  Instance_SaveFile : %s[%s]\n", shown, error.c_str());
        return -1;
    }
    return 0;
}

// ---------------------------------------------------------------- reading

int readFail(ReadContext *ctx, const char *fmt, ...)
{
    // The first failure is the one kept, so callers may add a more general message after a call
    // that perhaps set its own.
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
    // Blanks were skipped first, so an empty token can only mean the end of the text.
    if (n == 0) return readFail(ctx, "unexpected end of file");
    if (n > max) {
        // Put back so that pos stays before the end even when the long token is the last one:
        // prescanIdlinks takes pos at the end to mean that texts are missing.
        ctx->pos = start;
        return readFail(ctx, "token longer than %zu bytes", max);
    }
    // buf must hold max + 1 bytes, one for the zero.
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
    // A byte takes two digits, so no more than size / 2 bytes can follow. A huge count n in a
    // short text therefore reserves little and fails in the loop.
    out->reserve(std::min(n, size / 2 + 1));
    for (size_t i = 0; i < n; i++) {
        while (*pos < size && isBlank(text[*pos])) (*pos)++;
        // Tested before either digit is read, so the pair never lies past the end. Blanks between
        // bytes may be missing: "4a4b" gives the same two bytes as "4a 4b".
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
    // The result points into ctx->token, so the next readToken or expectToken overwrites it.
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
    // Set first, so that a failed read does not leave the previous pair's value behind.
    std::strcpy(ctx->value, "???");
    if (scanToken(ctx, ctx->key, kBaseTokenMax, nullptr) < 0) return -1;
    skipBlanks(ctx);
    if (ctx->pos >= ctx->size) return readFail(ctx, "unexpected end of file");
    // The key ends at a blank, so one must stand before the "=", but none is needed after it: "a
    // =b" is read as a pair, while "a=b" is taken whole as a key.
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

// A string_view need not end in a zero, which strtol relies on, so it is copied. pairLong can scan
// ctx->value in place, because scanToken ends it with one.
long textLong(std::string_view text) { return std::strtol(std::string(text).c_str(), nullptr, 10); }
double textDouble(std::string_view text) { return std::strtod(std::string(text).c_str(), nullptr); }
long pairLong(const ReadContext *ctx) { return std::strtol(ctx->value, nullptr, 10); }
double pairDouble(const ReadContext *ctx) { return std::strtod(ctx->value, nullptr); }

int readHexBytes(ReadContext *ctx, size_t n, std::string *out)
{
    if (!ctx->error.empty()) return -1;
    return decodeHex(ctx, ctx->data, ctx->size, &ctx->pos, n, out);
}

int decodeHexText(ReadContext *ctx, std::string_view text, size_t n, std::string *out)
{
    if (!ctx->error.empty()) return -1;
    // Uses a position of its own, so ctx->pos does not move; ctx serves for the error, whose line
    // number is that of ctx->pos and not of the text decoded.
    size_t pos = 0;
    return decodeHex(ctx, text.data(), text.size(), &pos, n, out);
}

int readRecordHeader(ReadContext *ctx, Instance *existing)
{
    // The name is read but not compared; only the class has to match. Each pair overwrites
    // ctx->value, so by now it holds the class. The header ends after "flowID", where
    // readRecordRest takes over.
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
    // Copied before the next pair overwrites ctx->value. A value has at most 99 bytes, so name
    // needs room for 98 and the zero.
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
    // One test covers both pairs: once the first fails, the second fails too, as error is set.
    if (!ctx->error.empty()) {
        freeInstance(inst);
        return nullptr;
    }
    return inst;
}

int readRecordRest(ReadContext *ctx, Instance *inst)
{
    if (!ctx->error.empty()) return -1;
    // This return leaves nesting raised, which has no effect, because with error set every later
    // read fails. The other ways out pass the decrement at the end.
    if (++ctx->nesting > kMaxNesting) return readFail(ctx, "records nested deeper than %d", kMaxNesting);
    int rc = -1;
    do {
        if (readPairKey(ctx, "storage") != 0) break;
        inst->storageType = static_cast<uint8_t>(pairLong(ctx));
        if (readPairKey(ctx, "api_bits") != 0) break;
        inst->api_bits = static_cast<uint16_t>(pairLong(ctx));
        if (readPairKey(ctx, "comment") != 0) break;
        // Must be tested before the number is read: "NON" would scan as 0 and turn no comment into
        // an empty one.
        if (std::strcmp(ctx->value, "NON") == 0) {
            inst->comment.reset();
        } else {
            long n = pairLong(ctx);
            // Tested before the cast, which would make a huge size_t of a negative length.
            if (n < 0) {
                readFail(ctx, "bad comment length (%ld)", n);
                break;
            }
            std::string text;
            if (readHexBytes(ctx, static_cast<size_t>(n), &text) != 0) break;
            inst->comment = std::make_unique<std::string>(std::move(text));
        }
        if (readPairKey(ctx, "keycomment") != 0) break;
        long k = pairLong(ctx);
        if (k < 0) {
            readFail(ctx, "bad keycomment count (%ld)", k);
            break;
        }
        // Declared outside the loop so that i < k afterwards shows that a property was broken off.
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
            // Takes effect only for a negative length; the other failures have already set their
            // own message.
            readFail(ctx, "bad keyed property");
            break;
        }
        if (expectToken(ctx, "[") != 0) break;
        if (inst->cls->ops.loadBody) {
            // A loadBody has to read through the closing "]", as the next token expected is the
            // record's "}".
            if (inst->cls->ops.loadBody(inst, ctx) != 0) {
                readFail(ctx, "bad body of [%s@%s]", inst->name.c_str(), inst->cls->name.c_str());
                break;
            }
        } else {
            const char *t;
            // With no loadBody the body is skipped to the first "]", whatever stands before it. A
            // token over 99 bytes fails even here.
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

namespace {

// "%s = %s" over a line's text.
BodyLine splitLine(std::string_view t)
{
    // The views point into t, so they last only as long as the text does. "\tsize = 12 34" gives
    // key "size" and value "12"; the 34 can be had only from text. A blank line gives an empty
    // key.
    BodyLine line;
    line.text = t;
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
        // Only a line without "=" gets this; one with nothing after the "=" has an empty value.
        line.value = "???";
    }
    return line;
}

} // namespace

BodyLine BodyLines::line(size_t i) const
{
    size_t start = i == 0 ? 0 : ends[i - 1] + 1;
    return splitLine(std::string_view(base + start, ends[i] - start));
}

// Memory: 4 bytes (8 while the vector doubles) and a bit per line, and no
// line is shorter than a byte.
int readBodyLines(ReadContext *ctx, BodyLines *lines)
{
    if (!ctx->error.empty()) return -1;
    // lines has to come in empty: base is replaced here while ends and taken are only added to.
    lines->base = ctx->data + ctx->pos;
    const size_t body = ctx->pos;
    for (;;) {
        if (ctx->pos >= ctx->size) return readFail(ctx, "body not closed");
        size_t start = ctx->pos;
        // A line feed read first belongs to the previous line.
        size_t p = start;
        // Only the search moves on; start stays, as line() expects each line to begin right after
        // the last end. An empty line thus joins the next one: "a\n\nb\n" gives "a" and "\nb". The
        // feed after the opening "[" goes to the front of the first line in the same way.
        if (ctx->data[p] == '\n') p++;
        const void *lf = p < ctx->size ? std::memchr(ctx->data + p, '\n', ctx->size - p) : nullptr;
        size_t end = lf ? static_cast<size_t>(static_cast<const char *>(lf) - ctx->data) : ctx->size;
        if (end - start > kMaxBodyLine) return readFail(ctx, "body line longer than %zu bytes", kMaxBodyLine);
        // The ends are kept in 32 bits, so a larger offset must be refused before it is stored.
        if (end - body > UINT32_MAX) return readFail(ctx, "body longer than %u bytes", UINT32_MAX);
        ctx->pos = lf ? end + 1 : end;
        lines->ends.push_back(static_cast<uint32_t>(end - body));
        lines->taken.push_back(false);
        // The first line whose first word is "]" ends the body, so a nested record's own "]" would
        // end it too. The line stays in the list as its last entry.
        bool last = splitLine(std::string_view(ctx->data + start, end - start)).key == "]";
        if (last) return 0;
        if (!lf) return readFail(ctx, "body not closed");
    }
}

int takeLine(BodyLines *lines, const char *key)
{
    for (size_t i = 0; i < lines->size(); i++) {
        // Of several lines with the same key, repeated calls give the first one left each time, in
        // file order. The search starts from the front on each call and splits every free line it
        // passes.
        if (!lines->isTaken(i) && lines->line(i).key == key) {
            lines->take(i);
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
    // Classes are added one at a time, so a false count costs nothing up front, but those added
    // before an error stay in the list.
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
    // The negative test comes first, since the cast would turn -1 into a huge index. The text
    // belongs to ctx and is gone once the load ends.
    if (index < 0 || static_cast<size_t>(index) >= ctx->idlinkTexts.size()) return nullptr;
    return ctx->idlinkTexts[static_cast<size_t>(index)].c_str();
}

Instance *idlinkResolved(const ReadContext *ctx, int index)
{
    // While bodies are being read every entry is still null; resolveIdlinks fills them after the
    // whole top record, in time for afterLoad.
    if (index < 0 || static_cast<size_t>(index) >= ctx->idlinkResolved.size()) return nullptr;
    return ctx->idlinkResolved[static_cast<size_t>(index)];
}

namespace {

// Offset of the first "{" or "}" at or after from, or size: one pass over
// the text for both bytes.
size_t nextBrace(const char *d, size_t from, size_t size)
{
#ifdef __SSE2__
    const __m128i open = _mm_set1_epi8('{'), close = _mm_set1_epi8('}');
    for (; from + 16 <= size; from += 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(d + from));
        int hits = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, open), _mm_cmpeq_epi8(v, close)));
        // Each of the 16 bytes gives one bit, the lowest for the first byte. With the first brace
        // at offset 2 the lowest set bit is bit 2, so from + 2 is returned.
        if (hits) return from + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(hits)));
    }
#endif
    // Takes the last bytes, fewer than 16, or the whole text where SSE2 is not there.
    for (; from < size; from++)
        if (d[from] == '{' || d[from] == '}') return from;
    return size;
}

// Reads the idlink texts after the top record, then returns to it. The
// braces are found by bytes: a token is "{" or "}" exactly when that byte
// stands between blanks, so no token has to be copied out.
int prescanIdlinks(ReadContext *ctx)
{
    size_t mark = ctx->pos;
    if (expectToken(ctx, "{") != 0) return -1;
    const char *d = ctx->data;
    size_t size = ctx->size;
    int depth = 0;
    size_t at = ctx->pos;
    for (;; at++) {
        at = nextBrace(d, at, size);
        if (at >= size) {
            ctx->pos = size;
            return readFail(ctx, "top record not closed");
        }
        // The opening "{" was read before, so at - 1 is always inside the text. A name "{" is
        // written as "<{" and therefore not counted.
        if (!isBlank(d[at - 1]) || (at + 1 < size && !isBlank(d[at + 1]))) continue;
        // depth leaves out the top record's own "{". For "{ { } }" it goes to 1 at the inner "{",
        // back to 0 at the first "}", and the second "}" finds 0 and ends the record.
        if (d[at] == '{') depth++;
        else if (depth-- == 0) break;
    }
    ctx->pos = at + 1;
    std::string tok;
    skipBlanks(ctx);
    // A text that ends with the top record is accepted and has no idlinks.
    if (ctx->pos < ctx->size) {
        if (readPairKey(ctx, "idlinks") != 0) return -1;
        long n = pairLong(ctx);
        if (n < 0) return readFail(ctx, "bad idlinks count (%ld)", n);
        for (long i = 0; i < n; i++) {
            if (scanToken(ctx, nullptr, kBaseIdlinkMax, &tok) < 0) {
                if (ctx->pos >= ctx->size) {
                    // Cleared because readFail keeps the first message, and the counts say more
                    // here than "unexpected end of file".
                    ctx->error.clear();
                    return readFail(ctx, "idlinks: %ld of %ld present", i, n);
                }
                return -1;
            }
            // Every idlink line ends with a line feed; without it the text may be cut.
            if (ctx->pos >= ctx->size) return readFail(ctx, "idlinks: last text cut short");
            // Names are C strings from here on: a zero byte would cut one short
            // (to nothing, at the front), and no save could write it back.
            if (tok.find('\0') != std::string::npos) return readFail(ctx, "idlinks: text %ld holds a zero byte", i);
            ctx->idlinkTexts.push_back(tok);
        }
        ctx->idlinkResolved.assign(ctx->idlinkTexts.size(), nullptr);
    }
    ctx->pos = mark;
    return 0;
}

void resolveIdlinks(ReadContext *ctx, Instance *top)
{
    // The lookup's trace lines come from findScopedName; without them the
    // names are resolved through one index for the whole file.
    ScopedNames names(top);
    bool trace = linkerTraceOn();
    for (size_t i = 0; i < ctx->idlinkTexts.size(); i++) {
        SplitName s = splitFullName(ctx->idlinkTexts[i].c_str());
        // An entry that does not pass this test keeps the null that prescanIdlinks gave it.
        if (s.cls.compare(0, 2, "md") == 0 && s.name == top->name && s.hasRest)
            ctx->idlinkResolved[i] = trace ? findScopedName(top, s.rest.c_str()) : names.find(s.rest.c_str());
    }
}

} // namespace

// What the reader holds grows with what it reads, never with a count the
// file states: lengths are checked against the bytes left before anything is
// sized by them, an Instance is made per record read (a record takes some 70
// bytes of the file at least), a body's lines cost 4 bytes each (8 while the
// list doubles), and nesting stops at kMaxNesting. So a file of n bytes takes
// at most some 10 n bytes beside its own text (4 MB of empty body lines:
// 13 MB with the file's mapping).
Instance *BaseLoadBuffer(const char *data, size_t size, std::string *error, std::vector<Selection *> *unresolved)
{
    ReadContext ctx;
    ctx.data = data ? data : "";
    ctx.size = data ? size : 0;
    Instance *top = nullptr;
    // Each failure breaks out to the one test of ctx.error below, which also catches an error set
    // by afterLoad.
    do {
        if (readPairKey(&ctx, "version") != 0) break;
        if (readPairKey(&ctx, "Tree") != 0) break;
        // Run before the record is read, so that bodies can already look up idlink texts by index
        // although the list stands at the end.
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
        // Names can be looked up only now that the whole tree exists, and afterLoad must come
        // after this to find the results.
        resolveIdlinks(&ctx, top);
        if (top->cls->ops.afterLoad) top->cls->ops.afterLoad(top, &ctx);
    } while (false);
    if (!ctx.error.empty()) {
        freeInstance(top);
        if (error) *error = ctx.error;
        return nullptr;
    }
    // Reached only by a good load, and appended, so what the caller's list already held stays.
    if (unresolved) unresolved->insert(unresolved->end(), ctx.unresolved.begin(), ctx.unresolved.end());
    return top;
}

Instance *BaseLoadFile(const char *path, std::vector<Selection *> *unresolved)
{
    const char *shown = path ? path : "";
    char *utf8 = path ? ZorEucToUtf8(path) : nullptr;
    int fd = utf8 ? ::open(utf8, O_RDONLY | O_CLOEXEC) : -1;
    // errno is saved at once, before the calls that follow can change it.
    int e = path ? errno : EINVAL;
    std::free(utf8);
    struct stat st;
    // A folder can be opened for reading without an error, so it has to be recognised here to be
    // reported as one.
    if (fd >= 0 && fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        fd = -1;
        e = EISDIR;
    }
    if (fd < 0) {
        ZorPrint("ERROR  BaseLoadFile : %s[%s]\n", shown, std::strerror(e));
        return nullptr;
    }
    linkerTrace("LOADING BaseLoadFile : %s", shown);
    // A regular file is mapped whole, pages filled at once: no copy of it
    // and no fault per page.
    if (S_ISREG(st.st_mode) && st.st_size > 0) {
        size_t size = static_cast<size_t>(st.st_size);
        void *map = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
        // The mapping outlives the descriptor. If mapping fails, the file is read below instead,
        // as are pipes, devices and files that report size 0.
        if (map != MAP_FAILED) {
            ::close(fd);
            std::string error;
            Instance *top = BaseLoadBuffer(static_cast<const char *>(map), size, &error, unresolved);
            // The text goes away here, so nothing in the tree may keep a pointer or a view into
            // it.
            munmap(map, size);
            if (!top) ZorPrint("ERROR  BaseLoadFile : %s[%s]\n", shown, error.c_str());
            return top;
        }
    }
    std::string data;
    char buf[65536];
    bool bad = false;
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            bad = true;
            // Saved before close, which may change errno.
            e = errno;
        }
        if (n <= 0) break;
        data.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    if (bad) {
        ZorPrint("ERROR  BaseLoadFile : %s[%s]\n", shown, std::strerror(e));
        return nullptr;
    }
    std::string error;
    Instance *top = BaseLoadBuffer(data.data(), data.size(), &error, unresolved);
    if (!top) ZorPrint("ERROR  BaseLoadFile : %s[%s]\n", shown, error.c_str());
    return top;
}
