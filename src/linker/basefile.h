// Base file: the text container of one tree of Instances (".txm" instance
// files and ".lng" language libraries). Every Instance is the same generic
// record; its class's saveBody / loadBody write and read the body.
#pragma once
#include "linker/linker.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// 0 on success, -1 when the file cannot be written (the previous file is
// kept: the tree is written to a temporary file that then replaces it).
int Instance_SaveFile(const char *path, Instance *top, int mode);
// The file's whole text, for tests and tools; -1 when the tree cannot be
// written (a name that the reader could not read back).
int Instance_SaveText(Instance *top, int mode, std::string *out, std::string *error = nullptr);

// Writes text beside the (UTF-8) path and renames it over the path; -1 with
// error set when that fails, the old file then left as it was.
int replaceFile(const char *utf8Path, const std::string &text, std::string *error);

// The same in steps: a temporary file beside the (UTF-8) path, written,
// then synced and renamed over the path by commitTempFile. Each returns -1
// with error set on failure; a failed or discarded file is removed.
// A path that is a symbolic link is followed: the link's target is replaced
// and the link stays. The new file keeps the old one's permissions.
// Temporary files are named "<target>.kvtmp-XXXXXX", so that a later save
// can tell the ones a killed save left behind.
struct TempFile {
    std::string path, tmp; // path: the target, links followed
    int fd = -1;
};
constexpr char kTempMark[] = ".kvtmp-";
int openTempFile(const char *utf8Path, TempFile *file, std::string *error);
int writeTempFile(TempFile *file, const char *data, size_t size, std::string *error);
int commitTempFile(TempFile *file, std::string *error);
void discardTempFile(TempFile *file);
// commitTempFile in two steps, for several files replaced together: all
// are synced and closed first, then renamed back to back. A failed sync
// removes the temporary file.
int syncTempFile(TempFile *file, std::string *error);
int renameTempFile(TempFile *file, std::string *error);
// Makes the folder's entries (renames, removals) durable.
void syncFolderOf(const std::string &utf8Path);
// The path with its symbolic links followed to the file they name (the
// path itself when it is none, or when the links run in a circle).
std::string followLinks(const std::string &utf8Path);
// Whether name (a bare file name) is a temporary file of the target's base
// name (a bare file name too).
bool isTempFileOf(const std::string &name, const std::string &targetName);
// Writes the tree's text into an open temporary file a piece at a time, so
// the whole text is never held at once; -1 as Instance_SaveText, or when
// the file cannot be written.
int Instance_SaveTemp(Instance *top, int mode, TempFile *file, std::string *error);

// The new top Instance, or null when the file cannot be read. A malformed
// file prints "ERROR  BaseLoadFile : <path>[<reason>]" and builds nothing.
// unresolved, when given, receives the selections whose idlinks named
// nothing in the file, in the order they were read: the only ones a later
// relink of the tree can bind.
Instance *BaseLoadFile(const char *path, std::vector<Selection *> *unresolved = nullptr);
// The same reader over bytes in memory; error receives the reason.
Instance *BaseLoadBuffer(const char *data, size_t size, std::string *error = nullptr,
                         std::vector<Selection *> *unresolved = nullptr);

// Longest token that the reader takes (the 100-byte buffers less the zero).
constexpr size_t kBaseTokenMax = 99;
// Longest idlink text (a full name).
constexpr size_t kBaseIdlinkMax = 4096;

// ---------------------------------------------------------------- writing

struct WriteContext {
    std::string out;
    int depth = -1;
    std::map<std::string, int, std::less<>> idlinks;
    int nextIdlink = 0;
    std::string error; // set when a record cannot be written
    TempFile *sink = nullptr; // when set, out is passed on to it as it fills
};

void writeTabs(WriteContext *ctx);
// Tabs, then "%02x " per byte; no line feed (the caller ends the line).
void writeHexLine(WriteContext *ctx, const void *bytes, size_t length);
// Tabs, the formatted text and a line feed.
void writeLine(WriteContext *ctx, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
void writeText(WriteContext *ctx, std::string_view text); // raw bytes
// Tabs, "key = value" and a line feed, put together without formatting
// (the many short lines of a large tree).
void writePair(WriteContext *ctx, std::string_view key, std::string_view value);
void writePairInt(WriteContext *ctx, std::string_view key, long value);
// A nested record at depth + 1.
void writeRecord(WriteContext *ctx, Instance *inst, int mode);
// The idlink index of a text: the next free one the first time it is used.
int idlinkIndex(WriteContext *ctx, const char *text);

// ---------------------------------------------------------------- reading

// One line of a body, viewed in the text being read: its first word, the
// word after "=" ("???" without one) and the whole line without its line feed.
struct BodyLine {
    std::string_view key, value, text;
};
// The lines of a body as the end of each in the text (a line takes at least
// its line feed, so this is at most 8 bytes per byte read, doubling
// included); each line is split when asked for.
struct BodyLines {
    const char *base = nullptr;  // first line's start
    std::vector<uint32_t> ends;  // end of each line from base, line feed excluded
    std::vector<bool> taken;
    size_t size() const { return ends.size(); }
    BodyLine line(size_t i) const;
    bool isTaken(size_t i) const { return taken[i]; }
    void take(size_t i) { taken[i] = true; }
};

struct ReadContext {
    const char *data = nullptr;
    size_t size = 0;
    size_t pos = 0;
    char key[kBaseTokenMax + 1] = {};
    char value[kBaseTokenMax + 1] = {};
    char topName[kBaseTokenMax + 1] = {};
    char topClass[kBaseTokenMax + 1] = {};
    char token[kBaseTokenMax + 1] = {};
    std::vector<std::string> idlinkTexts;
    std::vector<Instance *> idlinkResolved;
    int nesting = 0;
    std::string error; // first failure; every read fails once it is set
    std::vector<Selection *> unresolved; // left unbound after the load, in load order
    size_t selectionsRead = 0;
};

// Each returns 0 on success and -1 (with ctx->error set) on failure.
int readPair(ReadContext *ctx);                       // "%s = %s" into key, value ("???" preset)
int readPairKey(ReadContext *ctx, const char *key);   // readPair, then the key must match
const char *readToken(ReadContext *ctx);              // one "%s" into token; null on failure
int expectToken(ReadContext *ctx, const char *text);  // readToken, which must equal text
int readHexBytes(ReadContext *ctx, size_t n, std::string *out);
int readRecordHeader(ReadContext *ctx, Instance *existing);
Instance *readNewRecord(ReadContext *ctx); // the Instance is the caller's to place or free
int readRecordRest(ReadContext *ctx, Instance *inst);
int readBodyLines(ReadContext *ctx, BodyLines *lines);
int takeLine(BodyLines *lines, const char *key); // -1 when none is left
int readFail(ReadContext *ctx, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
// Values of the last pair: decimal / floating scans; "???" and junk give 0.
long pairLong(const ReadContext *ctx);
double pairDouble(const ReadContext *ctx);
long textLong(std::string_view text);
double textDouble(std::string_view text);
// Decodes a hexadecimal byte line's text (n bytes).
int decodeHexText(ReadContext *ctx, std::string_view text, size_t n, std::string *out);

// A ClassList: "classList = %d", then one "class = %s" line per class.
void writeClassList(WriteContext *ctx, const ClassList *list);
// Appends the classes read to list; an unregistered class is an error.
int readClassList(ReadContext *ctx, ClassList *list);

int idlinkCount(const ReadContext *ctx);
const char *idlinkText(const ReadContext *ctx, int index);   // null out of range
Instance *idlinkResolved(const ReadContext *ctx, int index); // null when unresolved
