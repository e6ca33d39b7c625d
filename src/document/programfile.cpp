// Program file writer and reader, and the save and load sequences.
#include "document/programfile.h"

#include "document/uihooks.h"
#include "flow/edit.h"
#include "flow/undo.h"
#include "linker/basefile.h"
#include "linker/linker.h"
#include "platform/textcode.h"
#include "statement/statement.h"
#include "symbols/symbols.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <unordered_map>
#include <unordered_set>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string gProgramDir;
std::vector<std::string> gLibraryDirs;
SourceGenerator gGenerator{};

// Nested bound packs deeper than this are refused as malformed.
constexpr int kMaxPackDepth = 64;
// What the reader holds is bounded by its input: slots by the record lines
// present (each record line is 60 bytes or more, a slot about 200), strings
// by their bytes, and the column index of each flow by its rightmost column
// head plus kIndexSlack entries, with all flows of a file together at most
// kIndexBudget + 4 entries (8 bytes each) per byte of the file. So a file
// of n bytes takes at most some 50 n bytes plus half a megabyte.
constexpr int kIndexSlack = 100;
constexpr int64_t kIndexBudget = 65536;
// Grid positions beyond this are refused: columns size the column index.
constexpr float kMaxGrid = 1.0e6f;

// The format attribute makes the compiler check the arguments against the format string at each
// call.
void appendf(std::string &out, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
// For short header lines only: output beyond 255 bytes is cut. vsnprintf returns the length it
// wanted, not the length it stored, hence the minimum. Text of free length goes through
// writeEncodedString instead.
void appendf(std::string &out, const char *fmt, ...)
{
    char buf[256];
    va_list ap;
    va_start(ap, fmt);
    int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    if (n > 0) out.append(buf, static_cast<size_t>(std::min(n, static_cast<int>(sizeof buf) - 1)));
}

// File system calls get the converted path, while messages show the path as it was passed in. A
// failed conversion gives an empty string, which no open call accepts, so it ends up as an
// ordinary open failure.
std::string toUtf8(const char *path)
{
    char *u = ZorEucToUtf8(path);
    std::string s = u ? u : "";
    std::free(u);
    return s;
}

// path: UTF-8.
int readWhole(const char *path, std::string *out)
{
    FILE *f = std::fopen(path, "rb");
    if (!f) return -1;
    // Read into a buffer of the file's size, grown only if the file grew.
    struct stat st;
    if (fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
        out->resize(static_cast<size_t>(st.st_size));
        out->resize(std::fread(out->data(), 1, out->size(), f));
    }
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out->append(buf, n);
    int bad = std::ferror(f);
    std::fclose(f);
    return bad ? -1 : 0;
}

// Replaces the last four characters, whatever they are, so "menu.flx" gives "menu.txm". A path
// shorter than four characters only gets the suffix added.
std::string instancePath(const char *path)
{
    std::string p = path;
    if (p.size() >= 4) p.resize(p.size() - 4);
    return p + ".txm";
}

// Entries come before subroutines. The file relies on this order: its header gives only the two
// counts, and the reader tells the kinds apart by position.
std::vector<Flow *> routinesOf(ProgramDocument *doc)
{
    std::vector<Flow *> all = doc->entries;
    all.insert(all.end(), doc->subroutines.begin(), doc->subroutines.end());
    return all;
}

// ---------------------------------------------------------------- writer

struct Writer {
    std::string out;
    // Nesting level of the current block, used both for the indentation and for the number in its
    // start_ and end_ lines.
    int depth = 1;
    // Runs on through all routines and nested packs of one file text, so no two symbols get the
    // same detail number.
    int nextNumber = kFirstDetailNumber;
    int saveMode = kSaveNormal;
};

// Indentation is for the eye only: the reader skips however many tabs a line starts with.
void tabs(Writer &w) { w.out.append(static_cast<size_t>(w.depth), '\t'); }

// Pack flows kept for editing that no bound pack refers to any more.
void dropUnusedPacks(Flow *flow)
{
    // Only live records count as users, so a pack named by nothing but a freed slot is released as
    // well.
    std::unordered_set<Flow *> used;
    SymbolTable *t = flow->table;
    int last = std::min(writtenRange(t), t->capacity - 1);
    for (int i = 0; i <= last; i++) {
        const SymbolRecord &r = t->records[i];
        if (!(r.status & kStatusFree) && r.type == kSymBoundPack && r.pack) used.insert(r.pack);
    }
    for (Flow *f : flow->packFlows) {
        if (used.count(f)) continue;
        ZorPrint("%s:[%p]ﾊﾟｯｸﾃﾞｰﾀ開放\n", flow->name.c_str(), static_cast<void *>(f));
        freeFlow(f);
    }
    // Packs still in use are forgotten here too, but stay reachable through the pack field of
    // their records.
    flow->packFlows.clear();
}

void writeFlowBlock(Writer &w, Flow *flow, const std::string &name)
{
    // A flow being edited keeps a history, started again over the saved form.
    bool editing = w.saveMode != kSaveAuto && flow->undo;
    if (w.saveMode != kSaveAuto) {
        dropUnusedPacks(flow);
        releaseUndo(flow);
        compactFlow(flow);
    }
    SymbolTable *t = flow->table;
    int chain = freeChainLength(t);
    int last = std::min(t->count + chain, t->capacity - 1);
    int d = w.depth;
    tabs(w), appendf(w.out, "start_%03d{\n", d);
    tabs(w), w.out += "flowname   :";
    writeEncodedString(w.out, name);
    w.out += "\n";
    tabs(w), appendf(w.out, "flowtype   :%d\n", flow->type);
    tabs(w), appendf(w.out, "print dir  :%d\n", flow->printDirection);
    tabs(w), appendf(w.out, "print size :%d\n", flow->printSize);
    tabs(w), appendf(w.out, "print xcnt :%d\n", flow->printColumns);
    tabs(w), appendf(w.out, "print range:%d\n", flow->printRange);
    tabs(w), appendf(w.out, "start grid :%d,%d\n", static_cast<int>(t->startX), static_cast<int>(t->startY));
    tabs(w), appendf(w.out, "page offset:%d,%d\n", static_cast<int>(t->pageX), static_cast<int>(t->pageY));
    tabs(w), appendf(w.out, "start rec  :%d,%d\n", t->startLine, t->freeText);
    tabs(w), appendf(w.out, "index size :%d\n", t->indexSize);
    tabs(w), appendf(w.out, "record     :%d\n", t->count);
    tabs(w), appendf(w.out, "blank      :%d,%d\n", t->blank, chain);
    for (int i = 0; i <= last; i++) {
        SymbolRecord &r = t->records[i];
        r.status &= kStatusSaved;
        if (r.type != kSymStart && r.detail) {
            setDetailNumber(r.detail, w.nextNumber);
            r.detailNumber = w.nextNumber++;
        } else {
            r.detailNumber = -1;
        }
        tabs(w);
        // One formatted write per record line: there are many of them.
        char line[512];
        int n = std::snprintf(line, sizeof line,
                              "%6d|%4x %3d|%2x %2x %2x|%5d %2d %6d|%6d %6d %6d|%6d|%6d|%5d,%5d|%8d|%d|%d|%d|%d|%d|", i,
                              r.status, r.type, static_cast<unsigned>(r.attrHigh), static_cast<unsigned>(r.attrLow),
                              static_cast<unsigned>(r.lineWidth), r.link1Rows, r.link1Con, r.next1, r.link2Cols,
                              r.link2Con, r.next2, r.from1, r.from2, static_cast<int>(r.x), static_cast<int>(r.y),
                              r.detailNumber, r.saved[0], r.saved[1], r.saved[2], r.saved[3], r.saved[4]);
        if (n > 0) w.out.append(line, static_cast<size_t>(std::min(n, static_cast<int>(sizeof line) - 1)));
        writeEncodedString(w.out, r.comment1);
        writeEncodedString(w.out, r.type == kSymFreeText ? r.comment2 : std::string());
        w.out += "\n";
        if (r.type == kSymBoundPack) {
            // Every type 30 slot is followed by a block, so the reader stays in step.
            w.depth++;
            if (r.pack) {
                r.pack->name = name;
                writeFlowBlock(w, r.pack, name);
            } else {
                std::unique_ptr<Flow> empty(createFlow(name.c_str(), kFlowPack));
                writeFlowBlock(w, empty.get(), name);
                freeTable(empty->table);
            }
            w.depth--;
        }
    }
    tabs(w), appendf(w.out, "}end_%03d\n", d);
    if (editing) restartHistory(flow);
}

// An automatic save runs again after every change: its failure is shown
// once per program, not each time.
void reportWriteFailure(ProgramDocument *doc, int saveMode, const char *path, const std::string &reason)
{
    char buf[1024];
    std::snprintf(buf, sizeof buf, "[%s]\nファイルを保存できませんでした。\n%s", path, reason.c_str());
    if (saveMode == kSaveAuto && doc) {
        if (doc->autoSaveFailureShown) {
            ZorPrint("%s\n", buf);
            return;
        }
        doc->autoSaveFailureShown = 1;
    }
    messageBox(-2, 0, buf);
}

// ---------------------------------------------------------------- reader

// The detail objects of one routine node, found by detail number. Each is
// bound to one symbol at most, across every block that names the node.
struct NodeDetails {
    std::vector<Instance *> members;
    // One flag per member, set by take and never cleared, so the first symbol to ask for a detail
    // keeps it.
    std::vector<char> taken;
    int32_t base = 0;
    std::vector<int32_t> dense;                      // number - base -> first member, -1 none
    std::vector<std::pair<int32_t, int32_t>> sorted; // (number, member) when numbers are sparse

    explicit NodeDetails(Instance *node) : members(flowMembers(node)), taken(members.size(), 0)
    {
        if (members.empty()) return;
        int32_t lo = INT32_MAX, hi = INT32_MIN;
        for (Instance *m : members) {
            lo = std::min(lo, flowIDOf(m));
            hi = std::max(hi, flowIDOf(m));
        }
        base = lo;
        int64_t span = static_cast<int64_t>(hi) - lo + 1;
        if (span <= 2 * static_cast<int64_t>(members.size()) + 64) {
            dense.assign(static_cast<size_t>(span), -1);
            // Walked backwards, so a number used twice keeps its first member.
            for (size_t i = members.size(); i-- > 0;)
                dense[static_cast<size_t>(flowIDOf(members[i]) - lo)] = static_cast<int32_t>(i);
        } else {
            sorted.reserve(members.size());
            for (size_t i = 0; i < members.size(); i++)
                sorted.emplace_back(flowIDOf(members[i]), static_cast<int32_t>(i));
            std::sort(sorted.begin(), sorted.end());
        }
    }
    // The member with this number, unless another symbol took it already
    // (*twice is then set).
    Instance *take(int32_t number, bool *twice)
    {
        int32_t at = -1;
        if (!dense.empty()) {
            int64_t k = static_cast<int64_t>(number) - base;
            if (k >= 0 && k < static_cast<int64_t>(dense.size())) at = dense[static_cast<size_t>(k)];
        } else {
            auto it = std::lower_bound(sorted.begin(), sorted.end(), std::make_pair(number, INT32_MIN));
            if (it != sorted.end() && it->first == number) at = it->second;
        }
        if (at >= 0 && taken[static_cast<size_t>(at)]) *twice = true;
        if (at < 0 || taken[static_cast<size_t>(at)]) return nullptr;
        taken[static_cast<size_t>(at)] = 1;
        return members[static_cast<size_t>(at)];
    }
};

struct Reader {
    const char *begin, *p, *end;
    std::string error;
    float version = 0.0f;
    ProgramDocument *doc = nullptr;
    int64_t indexEntries = 0; // column index entries of every flow read so far
    // Per routine node, made at its first block: bound packs name the same node.
    std::unordered_map<Instance *, std::unique_ptr<NodeDetails>> nodes;

    // Nested blocks may add other nodes while a caller still holds this reference; it stays valid
    // because the object is held by pointer. Blocks without a node share the entry under the null
    // key.
    NodeDetails &detailsOf(Instance *node)
    {
        std::unique_ptr<NodeDetails> &d = nodes[node];
        if (!d) d = std::make_unique<NodeDetails>(node);
        return *d;
    }

    bool fail(const char *what)
    {
        if (error.empty()) {
            // A line feed that ends the text starts no line of its own.
            const char *upto = begin == end ? begin : std::min(p, end - 1);
            long line = 1 + std::count(begin, upto, '\n');
            error = std::string(what) + " (line " + std::to_string(line) + ")";
        }
        return false;
    }
    // A flow that reads well but whose structure the editor and the
    // generator cannot work on: named by routine and record.
    bool failStructure(const Flow *flow, int record, const char *what)
    {
        if (error.empty()) {
            error = std::string(flow->type == kFlowPack ? "bound pack in routine " : "routine ") + flow->name +
                    ", record " + std::to_string(record) + ": " + what;
        }
        return false;
    }
    // Whether the text from the cursor holds at least n lines (a last line
    // without its line feed counts). Only as far as needed is looked at, just
    // before those lines are read, instead of a pass over the whole text first.
    bool hasLines(long n) const
    {
        if (n <= 0) return true;
        if (p >= end) return begin == end && n <= 1;
        const char *q = p, *stop = end - 1;
        for (long found = 1; found < n; found++) {
            q = q < stop ? static_cast<const char *>(std::memchr(q, '\n', static_cast<size_t>(stop - q))) : nullptr;
            if (!q) return false;
            q++;
        }
        return true;
    }
    void skipTabs()
    {
        while (p < end && *p == '\t') p++;
    }
    void skipSpaces()
    {
        while (p < end && *p == ' ') p++;
    }
    bool lit(const char *s)
    {
        size_t n = std::strlen(s);
        if (static_cast<size_t>(end - p) < n || std::memcmp(p, s, n) != 0) return fail("unexpected text");
        p += n;
        return true;
    }
    bool eol()
    {
        if (p < end && *p == '\r') p++;
        if (p < end && *p == '\n') {
            p++;
            return true;
        }
        return fail("line end expected");
    }
    bool ch(char c)
    {
        skipSpaces();
        if (p < end && *p == c) {
            p++;
            return true;
        }
        return fail("separator expected");
    }
    bool num(int *v)
    {
        skipSpaces();
        const char *s = p;
        if (s < end && (*s == '-' || *s == '+')) s++;
        const char *digits = s;
        long long x = 0;
        while (s < end && *s >= '0' && *s <= '9' && s - digits < 12) x = x * 10 + (*s++ - '0');
        if (s == digits || (s < end && *s >= '0' && *s <= '9')) return fail("number expected");
        if (*p == '-') x = -x;
        if (x < INT32_MIN || x > INT32_MAX) return fail("number out of range");
        *v = static_cast<int>(x);
        p = s;
        return true;
    }
    bool hex(int *v)
    {
        skipSpaces();
        const char *s = p;
        unsigned long long x = 0;
        auto digit = [](char c) {
            return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                                  : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        };
        while (s < end && digit(*s) >= 0 && s - p < 8) x = x * 16 + static_cast<unsigned>(digit(*s++));
        if (s == p || (s < end && digit(*s) >= 0)) return fail("hexadecimal number expected");
        *v = static_cast<int>(static_cast<uint32_t>(x));
        p = s;
        return true;
    }
    bool real(float *v)
    {
        skipSpaces();
        const char *s = p;
        char text[41];
        size_t len = 0;
        while (s < end && s - p < 40 && std::strchr("+-.0123456789eE", *s)) text[len++] = *s++;
        text[len] = '\0';
        char *stop = nullptr;
        double x = std::strtod(text, &stop);
        if (len == 0 || stop != text + len) return fail("number expected");
        if (!std::isfinite(x) || std::fabs(x) > kMaxGrid) return fail("number out of range");
        *v = static_cast<float>(x);
        p = s;
        return true;
    }
    bool encoded(std::string *out)
    {
        int n = 0;
        if (!lit("[") || !num(&n) || !lit("]")) return false;
        if (n < 0 || static_cast<long>(n) > (end - p) / 3) return fail("string longer than the file");
        out->clear();
        out->reserve(static_cast<size_t>(n));
        for (int i = 0; i < n; i++) {
            int b = 0;
            if (p >= end || *p != ' ') return fail("string byte expected");
            p++;
            if (end - p < 2 || !hex(&b) || b > 0xff) return fail("string byte expected");
            out->push_back(static_cast<char>(b));
        }
        return lit("|");
    }
    bool line(const char *label, int *a)
    {
        skipTabs();
        return lit(label) && num(a) && eol();
    }
    bool pair(const char *label, int *a, int *b)
    {
        skipTabs();
        return lit(label) && num(a) && ch(',') && num(b) && eol();
    }
    bool fpair(const char *label, float *a, float *b)
    {
        skipTabs();
        return lit(label) && real(a) && ch(',') && real(b) && eol();
    }
};

// Returns the first routine of that kind with the name. Without a match the caller gets null and
// the flow is loaded without its node.
Instance *findRoutineNode(Instance *module, const std::string &name, bool subroutine)
{
    for (Instance *r : subroutine ? subroutinesOf(module) : entriesOf(module))
        if (name == instanceName(r)) return r;
    return nullptr;
}

// Reads the fields in the order writeFlowBlock prints them. T is the last slot number of the
// table.
bool readRecord(Reader &rd, SymbolRecord &r, int i, int T)
{
    int slot = 0, status = 0;
    float x = 0, y = 0;
    rd.skipTabs();
    if (!rd.num(&slot) || !rd.ch('|')) return false;
    // Links are slot numbers, so every record must stand at its own position.
    if (slot != i) return rd.fail("record out of order");
    if (!rd.hex(&status) || !rd.num(&r.type) || !rd.ch('|')) return false;
    if (!rd.hex(&r.attrHigh) || !rd.hex(&r.attrLow) || !rd.hex(&r.lineWidth) || !rd.ch('|')) return false;
    if (!rd.num(&r.link1Rows) || !rd.num(&r.link1Con) || !rd.num(&r.next1) || !rd.ch('|')) return false;
    if (!rd.num(&r.link2Cols) || !rd.num(&r.link2Con) || !rd.num(&r.next2) || !rd.ch('|')) return false;
    if (!rd.num(&r.from1) || !rd.ch('|') || !rd.num(&r.from2) || !rd.ch('|')) return false;
    if (!rd.real(&x) || !rd.ch(',') || !rd.real(&y) || !rd.ch('|')) return false;
    if (!rd.num(&r.detailNumber) || !rd.ch('|')) return false;
    // Files below version 1.25 have no such columns, and the saved fields then keep their
    // defaults. The small margin absorbs rounding in the parsed version number.
    if (rd.version >= 1.25f - 1e-6f) {
        for (int k = 0; k < 5; k++)
            if (!rd.num(&r.saved[k]) || !rd.ch('|')) return false;
    }
    if (!rd.encoded(&r.comment1) || !rd.encoded(&r.comment2) || !rd.eol()) return false;
    r.status = static_cast<uint32_t>(status) & kStatusSaved;
    r.x = x;
    r.y = y;
    // -1 means no link. Free slots are checked too, because their next1 carries the free chain
    // that checkTable follows.
    for (int link : {r.next1, r.next2, r.from1, r.from2})
        if (link < -1 || link > T) return rd.fail("link outside the table");
    return true;
}

// The free chain must run through free slots to the never-used one, and
// the live slots must number the record count.
bool checkTable(Reader &rd, const SymbolTable *t, int T, int chain)
{
    // With a count of 5 and a chain of 2, T is 7: 5 slots must be live and the other 3 free.
    int live = 0;
    for (int i = 0; i <= T; i++)
        if (!(t->records[i].status & kStatusFree)) live++;
    if (live != t->count) return rd.fail("record count does not match the records");
    int cur = t->blank;
    // The step count is fixed, so a chain that loops cannot hang the load. It never reaches -1 and
    // fails at the last step.
    for (int k = 0; k <= chain; k++) {
        if (cur < 0 || cur > T || !(t->records[cur].status & kStatusFree)) return rd.fail("free slot list broken");
        int next = t->records[cur].next1;
        // The end mark must come exactly at step chain, neither earlier nor later. Together with
        // the live count this proves that every free slot is on the chain once.
        if ((k < chain) == (next == -1)) return rd.fail("free slot list broken");
        cur = next;
    }
    return true;
}

// Marks that only show and that older saves could leave wrong: a pack
// part's closed mark follows its pack, and a link the linking rules never
// join is unjoined.
void mendMarks(SymbolTable *t)
{
    syncPackMarks(t);
    int range = std::min(writtenRange(t), t->capacity - 1);
    for (int i = 0; i <= range; i++) {
        SymbolRecord &r = t->records[i];
        if (r.status & kStatusFree) continue;
        int below = symbolType(t, r.next1);
        if (below >= 0 && r.type != kSymFreeText && forcedUnjoined(r.type, below)) r.link1Con = kUnjoined;
    }
}

// kind: 0 entry, 1 subroutine, 10 / 11 bound pack inside one of them.
Flow *readFlowBlock(Reader &rd, int kind, int depth)
{
    if (depth > kMaxPackDepth) {
        rd.fail("bound packs nested too deep");
        return nullptr;
    }
    bool sub = kind == 1 || kind == 11;
    Flow *flow = createFlow(nullptr, kind == 0 ? kFlowEntry : kind == 1 ? kFlowSubroutine : kFlowPack);
    flow->owner = rd.doc;
    std::unique_ptr<Flow, void (*)(Flow *)> guard(flow, freeFlow);
    SymbolTable *t = flow->table;
    int type = 0, open = 0, close = 0, count = 0, blank = 0, chain = 0, index = 0;
    rd.skipTabs();
    if (!rd.lit("start_") || !rd.num(&open) || !rd.lit("{") || !rd.eol()) return nullptr;
    rd.skipTabs();
    if (!rd.lit("flowname   :") || !rd.encoded(&flow->name) || !rd.eol()) return nullptr;
    if (!rd.line("flowtype   :", &type) || !rd.line("print dir  :", &flow->printDirection) ||
        !rd.line("print size :", &flow->printSize) || !rd.line("print xcnt :", &flow->printColumns) ||
        !rd.line("print range:", &flow->printRange))
        return nullptr;
    if (!rd.fpair("start grid :", &t->startX, &t->startY) || !rd.fpair("page offset:", &t->pageX, &t->pageY) ||
        !rd.pair("start rec  :", &t->startLine, &t->freeText) || !rd.line("index size :", &index) ||
        !rd.line("record     :", &count) || !rd.pair("blank      :", &blank, &chain))
        return nullptr;
    if (count < 0 || chain < 0 || !rd.hasLines(static_cast<long>(count) + chain + 1)) {
        rd.fail("record count larger than the file");
        return nullptr;
    }
    if (index < 0) {
        rd.fail("index size out of range");
        return nullptr;
    }
    int T = count + chain;
    if (t->startLine < -1 || t->startLine > T || t->freeText < -1 || t->freeText > T) {
        rd.fail("start record outside the table");
        return nullptr;
    }
    t->capacity = T + 10;
    t->records.assign(static_cast<size_t>(t->capacity), SymbolRecord{});
    t->index.clear();
    t->indexSize = 0;
    t->count = count;
    t->blank = blank;

    Instance *node = rd.doc ? findRoutineNode(rd.doc->database, flow->name, sub) : nullptr;
    flow->node = node;
    NodeDetails &details = rd.detailsOf(node);

    float minX = t->startX, minY = t->startY;
    for (int i = 0; i <= T; i++) {
        SymbolRecord &r = t->records[i];
        if (!readRecord(rd, r, i, T)) return nullptr;
        if (r.type == kSymBoundPack) {
            Flow *pack = readFlowBlock(rd, sub ? 11 : 10, depth + 1);
            if (!pack) return nullptr;
            if (r.status & kStatusFree) freeFlow(pack);
            else r.pack = pack;
        }
        if (r.detailNumber != -1) {
            // One detail object belongs to one symbol: two symbols naming
            // one would share (and free) one statement.
            bool twice = false;
            Instance *d = details.take(r.detailNumber, &twice);
            if (twice && !(r.status & kStatusFree)) {
                rd.failStructure(flow, i, "detail number used by two symbols");
                return nullptr;
            }
            if (d) {
                r.detail = d;
                // Free text keeps its own text; only statements are rebuilt.
                if (r.type != kSymFreeText) r.comment2 = detailText(r.detail);
            }
        }
        if (i < T) {
            minX = std::min(minX, static_cast<float>(static_cast<int>(r.x)));
            minY = std::min(minY, static_cast<float>(static_cast<int>(r.y)));
        }
    }
    if (!checkTable(rd, t, T, chain)) return nullptr;
    // The column index is derived data, sized from the column heads present
    // (the size the file states is kept when it is not much larger) and
    // rebuilt so that the first edit after a load finds its heads.
    int columns = 0;
    for (int i = 0; i <= T; i++) {
        const SymbolRecord &r = t->records[i];
        if (!(r.status & kStatusFree) && r.type == kSymHead && r.x >= 0) columns = std::max(columns, static_cast<int>(r.x) + 1);
    }
    int size = std::max(columns, std::min(index, columns + kIndexSlack));
    rd.indexEntries += size;
    if (rd.indexEntries > kIndexBudget + 4 * static_cast<int64_t>(rd.end - rd.begin)) {
        rd.fail("column heads too far right for the size of the file");
        return nullptr;
    }
    t->index.assign(static_cast<size_t>(size), ColumnIndex{});
    t->indexSize = size;
    rebuildColumnIndex(t);
    mendMarks(t);
    std::string problems = checkFlowStructure(t);
    if (!problems.empty()) {
        // "what [record]" of the first problem.
        std::string first = problems.substr(0, problems.find('\n'));
        size_t open = first.rfind(" [");
        int rec = open == std::string::npos ? -1 : std::atoi(first.c_str() + open + 2);
        rd.failStructure(flow, rec, first.substr(0, open).c_str());
        return nullptr;
    }
    if (node && !(t->records[0].status & kStatusFree)) {
        t->records[0].detail = node;
        t->records[0].comment1 = instanceName(node);
    }
    rd.skipTabs();
    if (!rd.lit("}end_") || !rd.num(&close) || !rd.eol()) return nullptr;
    if (minX > 5) t->startX = t->startX - minX + 5.0f;
    if (minY > 5) t->startY = t->startY - minY + 5.0f;
    return guard.release();
}

} // namespace

// ---------------------------------------------------------------- public

void writeEncodedString(std::string &out, const std::string &text)
{
    // 24 characters hold any 64-bit count, which has at most 20 digits.
    char count[24];
    auto res = std::to_chars(count, count + sizeof count, text.size());
    out += '[';
    out.append(count, static_cast<size_t>(res.ptr - count));
    out += ']';
    static const char kHex[] = "0123456789abcdef";
    size_t at = out.size();
    // The string grows once by the exact size and is filled through a pointer, which avoids an
    // append for every character. Empty text gives [0]|.
    out.resize(at + 3 * text.size());
    char *q = out.data() + at;
    // The byte must be unsigned: a negative char would shift to a negative index into the digit
    // table.
    for (unsigned char c : text) {
        *q++ = ' ';
        *q++ = kHex[c >> 4];
        *q++ = kHex[c & 15];
    }
    out += '|';
}

// Looks at no more than the first 30 bytes of the first line, and the text needs no terminating
// zero.
int detectTextKind(const char *text, size_t size)
{
    std::string first;
    for (size_t i = 0; i < size && i < 30 && text[i] != '\n'; i++) first += text[i];
    // The tests are not exclusive and the last match wins, so a line holding both KESTRA_VOX and
    // "version" gives 0. -1 means none matched.
    int kind = -1;
    if (first.find("KESTRA_VOX") != std::string::npos) kind = 1;
    if (first.find("KESTRA_REV") != std::string::npos) kind = 2;
    if (first.find("MORVANE") != std::string::npos) kind = 3;
    if (first.find("version") != std::string::npos) kind = 0;
    return kind;
}

int detectFileKind(const char *path)
{
    if (!path) return -1;
    FILE *f = std::fopen(toUtf8(path).c_str(), "rb");
    if (!f) return -1;
    char buf[31];
    size_t n = std::fread(buf, 1, 30, f);
    std::fclose(f);
    return detectTextKind(buf, n);
}

void setProgramDirectory(const char *dir)
{
    gProgramDir = dir ? dir : "";
    gLibraryDirs = {gProgramDir};
}

void setLibraryDirectories(const std::vector<std::string> &dirs)
{
    gLibraryDirs = dirs;
    if (gLibraryDirs.empty()) gLibraryDirs = {gProgramDir};
}
const std::string &programFileDirectory() { return gProgramDir; }

// With the directory "/prog/" and the module "menu" this gives "/prog/【自動保存】menu.flx". A null name
// leaves that part empty.
std::string autoSavePath(const char *moduleName)
{
    return gProgramDir + "【自動保存】" + (moduleName ? moduleName : "") + ".flx";
}

void setSourceGenerator(const SourceGenerator *gen) { gGenerator = gen ? *gen : SourceGenerator{}; }

// Builds the whole text in memory, but is no mere query: it renumbers the details, rebuilds each
// column index and moves the start positions. Except in automatic mode it also drops the undo
// history.
std::string programFileText(ProgramDocument *doc, int saveMode)
{
    Writer w;
    w.saveMode = saveMode;
    w.out = "KESTRA_VOX\n";
    appendf(w.out, "version   :%f\n", static_cast<double>(kProgramVersion));
    w.out += "modulename:";
    writeEncodedString(w.out, doc->moduleName);
    w.out += "\n";
    appendf(w.out, "entry     :%d\n", static_cast<int>(doc->entries.size()));
    appendf(w.out, "subroutine:%d\n", static_cast<int>(doc->subroutines.size()));
    for (Flow *f : routinesOf(doc)) {
        w.depth = 1;
        writeFlowBlock(w, f, f->name);
        SymbolTable *t = f->table;
        rebuildColumnIndex(t);
        // The start position follows the symbol at the start line; without such a symbol it stays
        // as it was.
        if (const SymbolRecord *head = symbolAt(t, t->startLine)) {
            t->startX = head->x;
            t->startY = head->y;
        }
    }
    return w.out;
}

namespace {

void markSaved(ProgramDocument *doc, int saveMode)
{
    for (Flow *f : routinesOf(doc)) setWindowTitle(f);
    if (saveMode == kSaveAuto) {
        doc->autoSaveFailureShown = 0;
        return;
    }
    doc->saved = 1;
    for (Flow *f : routinesOf(doc)) f->modified = 0;
}

} // namespace

int writeProgramFile(ProgramDocument *doc, const char *path, int saveMode)
{
    if (!doc || !path) return -1;
    std::string text = programFileText(doc, saveMode), error;
    if (replaceFile(toUtf8(path).c_str(), text, &error) != 0) {
        reportWriteFailure(doc, saveMode, path, error);
        return -1;
    }
    markSaved(doc, saveMode);
    return 0;
}

namespace {

// The instance file holds a digest of the program file it was saved with:
// a program file and an instance file from different saves are told apart.
constexpr char kDigestKey[] = "FLXDIGEST";
// The previous pair stays under these names until the new pair is complete.
constexpr char kBackupMark[] = ".kvold";
// Leftovers younger than this (seconds) may belong to a save still running.
constexpr time_t kLeftoverAge = 30;

std::string programDigest(const char *data, size_t size)
{
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < size; i++) h = (h ^ static_cast<unsigned char>(data[i])) * 1099511628211ull;
    char buf[48];
    std::snprintf(buf, sizeof buf, "%zu:%016llx", size, static_cast<unsigned long long>(h));
    return buf;
}

std::string baseName(const std::string &path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string folderOf(const std::string &path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// Temporary files a killed save left beside the targets (UTF-8, links
// followed), with the previous pair's backups when backups is set.
std::vector<std::string> leftoversOf(const std::vector<std::string> &targets, bool backups)
{
    std::vector<std::string> found;
    std::vector<std::string> folders;
    for (const std::string &t : targets)
        if (!t.empty() && std::find(folders.begin(), folders.end(), folderOf(t)) == folders.end())
            folders.push_back(folderOf(t));
    for (const std::string &dir : folders) {
        DIR *d = opendir(dir.c_str());
        if (!d) continue;
        while (dirent *e = readdir(d)) {
            std::string name = e->d_name;
            for (const std::string &t : targets) {
                if (t.empty() || folderOf(t) != dir) continue;
                std::string base = baseName(t);
                if (isTempFileOf(name, base) || (backups && name == base + kBackupMark)) {
                    found.push_back(dir + "/" + name);
                    break;
                }
            }
        }
        closedir(d);
    }
    std::sort(found.begin(), found.end());
    return found;
}

void removeFiles(const std::vector<std::string> &files)
{
    for (const std::string &f : files) ::unlink(f.c_str());
    if (!files.empty()) syncFolderOf(files.front());
}

// A hard link to the file as it is now; nothing when there is no file.
void keepBackup(const std::string &target)
{
    std::string backup = target + kBackupMark;
    ::unlink(backup.c_str());
    if (::link(target.c_str(), backup.c_str()) != 0 && errno != ENOENT)
        ZorPrint("warning: no backup of %s: %s\n", target.c_str(), std::strerror(errno));
}

bool sameFileAs(const std::string &a, const std::string &b)
{
    if (followLinks(a) == followLinks(b)) return true;
    struct stat sa, sb;
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

std::string sourcePathFor(ProgramDocument *doc, const char *path)
{
    return gGenerator.target ? gGenerator.target(doc, path) : std::string();
}

} // namespace

namespace {

// 0 when the three files are apart; 1 when the instance file is the
// program file; 2 when the source text lands on one of them. message
// receives the text for the user.
int pathClash(ProgramDocument *doc, const char *path, std::string *message)
{
    std::string flx = toUtf8(path), txm = toUtf8(instancePath(path).c_str());
    std::string src = toUtf8(sourcePathFor(doc, path).c_str());
    const char *what = nullptr;
    int clash = 0;
    if (sameFileAs(flx, txm)) {
        what = "インスタンスファイルがプログラムファイルと同じ名前になります。";
        clash = 1;
    } else if (!src.empty() && sameFileAs(src, flx)) {
        what = "ソースファイルがプログラムファイルと同じ名前になります。";
        clash = 2;
    } else if (!src.empty() && sameFileAs(src, txm)) {
        what = "ソースファイルがインスタンスファイルと同じ名前になります。";
        clash = 2;
    }
    if (clash) {
        char buf[1024];
        std::snprintf(buf, sizeof buf, "[%s]\n%s\n別の名前を付けてください。", path, what);
        *message = buf;
    }
    return clash;
}

} // namespace

std::string savePathProblem(ProgramDocument *doc, const char *path)
{
    if (!path || !*path) return "保存先の名前がありません。";
    std::string message;
    pathClash(doc, path, &message);
    return message;
}

int saveProgram(ProgramDocument *doc, const char *path, int saveMode)
{
    if (!doc || !path) return -1;
    // A program file written over by its own instance file would be lost;
    // a source text that would land on either is left out.
    std::string clashMessage;
    int clash = pathClash(doc, path, &clashMessage);
    if (clash) messageBox(-2, 0, clashMessage.c_str());
    if (clash == 1) return -1;
    std::vector<Flow *> flows = routinesOf(doc);
    for (Flow *f : flows)
        for (Instance *d : flowMembers(f->node)) setDetailNumber(d, -1);
    std::string text = programFileText(doc, saveMode);
    // Undo may still hold the unused ones after an automatic save.
    if (saveMode != kSaveAuto) {
        for (Flow *f : flows) {
            for (Instance *d : flowMembers(f->node)) {
                if (detailNumber(d) != -1) continue;
                ZorPrint("error: [%p]は削除されました。\n", static_cast<void *>(d));
                removeFromFlow(d);
                freeInstance(d);
            }
        }
    }
    setProperty(doc->database, kDigestKey, programDigest(text.data(), text.size()).c_str());
    // Every file is written whole and synced beside its old one before the
    // first rename; the renames follow back to back, and the previous pair
    // is kept as a backup until the new pair is complete. A save killed at
    // any moment leaves a pair the load can tell (see loadProgram).
    std::string error;
    std::string txm = instancePath(path), src = clash ? std::string() : sourcePathFor(doc, path);
    TempFile flxFile, txmFile, srcFile;
    auto discardAll = [&] {
        discardTempFile(&flxFile);
        discardTempFile(&txmFile);
        discardTempFile(&srcFile);
    };
    if (openTempFile(toUtf8(path).c_str(), &flxFile, &error) != 0 ||
        writeTempFile(&flxFile, text.data(), text.size(), &error) != 0) {
        reportWriteFailure(doc, saveMode, path, error);
        return -1;
    }
    if (openTempFile(toUtf8(txm.c_str()).c_str(), &txmFile, &error) != 0 ||
        Instance_SaveTemp(doc->database, 0, &txmFile, &error) != 0) {
        discardAll();
        reportWriteFailure(doc, saveMode, txm.c_str(), error);
        return -1;
    }
    bool withSource = false;
    if (!src.empty()) {
        // The source text is derived: when it cannot be written the pair is
        // still saved, and the failure is reported.
        FILE *out = nullptr;
        int fd = -1;
        if (openTempFile(toUtf8(src.c_str()).c_str(), &srcFile, &error) == 0 && (fd = dup(srcFile.fd)) >= 0 &&
            (out = fdopen(fd, "w")) != nullptr) {
            int rc = gGenerator.write(doc, out);
            if (std::fflush(out) != 0 || std::ferror(out)) rc = -1;
            if (std::fclose(out) != 0) rc = -1;
            withSource = rc == 0;
            if (!withSource) error = "the source text could not be written";
        } else if (fd >= 0) {
            ::close(fd);
        }
        if (!withSource) {
            discardTempFile(&srcFile);
            reportWriteFailure(doc, saveMode, src.c_str(),
                               error.empty() ? "the source text could not be written" : error);
        }
    }
    if (syncTempFile(&flxFile, &error) != 0 || syncTempFile(&txmFile, &error) != 0 ||
        (withSource && syncTempFile(&srcFile, &error) != 0)) {
        for (TempFile *f : {&flxFile, &txmFile, &srcFile})
            if (!f->tmp.empty()) ::unlink(f->tmp.c_str());
        discardAll();
        reportWriteFailure(doc, saveMode, path, error);
        return -1;
    }
    keepBackup(flxFile.path);
    keepBackup(txmFile.path);
    syncFolderOf(flxFile.path);
    if (folderOf(txmFile.path) != folderOf(flxFile.path)) syncFolderOf(txmFile.path);
    std::string flxBackup = flxFile.path + kBackupMark;
    if (renameTempFile(&flxFile, &error) != 0) {
        ::unlink(txmFile.tmp.c_str());
        if (withSource) ::unlink(srcFile.tmp.c_str());
        removeFiles({flxBackup, txmFile.path + kBackupMark});
        reportWriteFailure(doc, saveMode, path, error);
        return -1;
    }
    if (renameTempFile(&txmFile, &error) != 0) {
        // The old program file comes back from its backup: the old pair stays.
        // (No backup: there was no old file, and the new one goes too.)
        if (std::rename(flxBackup.c_str(), flxFile.path.c_str()) != 0) ::unlink(flxFile.path.c_str());
        if (withSource) ::unlink(srcFile.tmp.c_str());
        removeFiles({flxBackup, txmFile.path + kBackupMark});
        reportWriteFailure(doc, saveMode, txm.c_str(), error);
        return -1;
    }
    if (withSource && renameTempFile(&srcFile, &error) != 0) reportWriteFailure(doc, saveMode, src.c_str(), error);
    syncFolderOf(flxFile.path);
    if (folderOf(txmFile.path) != folderOf(flxFile.path)) syncFolderOf(txmFile.path);
    if (withSource && folderOf(srcFile.path) != folderOf(flxFile.path)) syncFolderOf(srcFile.path);
    // The new pair is complete: the backups and whatever killed saves left go.
    removeFiles(leftoversOf({flxFile.path, txmFile.path, srcFile.path}, true));
    markSaved(doc, saveMode);
    return 0;
}

namespace {

// A zero byte follows the text, so no scan can run past the end.
int readTerminatedText(ProgramDocument *doc, const char *text, size_t size, std::string *error)
{
    Reader rd{text, text, text + size, {}, 0.0f, doc, 0, {}};
    std::string module;
    int entries = 0, subs = 0;
    std::vector<Flow *> read;
    bool ok = rd.lit("KESTRA_VOX") && rd.eol() && rd.lit("version   :") && rd.real(&rd.version) && rd.eol() &&
              rd.lit("modulename:") && rd.encoded(&module) && rd.eol() && rd.line("entry     :", &entries) &&
              rd.line("subroutine:", &subs);
    if (ok && (entries < 0 || subs < 0 || !rd.hasLines(static_cast<long>(entries) + subs))) {
        rd.fail("routine count larger than the file");
        ok = false;
    }
    for (int i = 0; ok && i < entries + subs; i++) {
        Flow *f = readFlowBlock(rd, i < entries ? 0 : 1, 0);
        if (!f) ok = false;
        else read.push_back(f);
    }
    if (!ok) {
        for (Flow *f : read) freeFlow(f);
        if (error) *error = rd.error;
        return -1;
    }
    if (doc) {
        doc->moduleName = module;
        for (Flow *f : read) (f->type == kFlowEntry ? doc->entries : doc->subroutines).push_back(f);
    } else {
        for (Flow *f : read) freeFlow(f);
    }
    return 0;
}

} // namespace

int readProgramText(ProgramDocument *doc, const char *text, size_t size, std::string *error)
{
    // The copy supplies the terminating zero that the caller's buffer may lack. Null text becomes
    // empty text, which fails at the first literal.
    std::string copy(text ? text : "", text ? size : 0);
    return readTerminatedText(doc, copy.data(), copy.size(), error);
}

namespace {

// A file's bytes followed by a zero byte: read in place from a mapping,
// with no copy to fill first, when the rest of the last page (zeros) ends
// the text; a file that fills its last page exactly is read into a string.
struct FileBytes {
    const char *data = nullptr;
    size_t size = 0;
    void *map = nullptr;
    std::string copy;

    FileBytes() = default;
    FileBytes(const FileBytes &) = delete;
    FileBytes &operator=(const FileBytes &) = delete;
    ~FileBytes() { release(); }
    void release()
    {
        if (map) munmap(map, size);
        map = nullptr;
        copy.clear();
        data = nullptr;
        size = 0;
    }
    // 0, or -1 when the file cannot be read.
    int load(const std::string &utf8Path)
    {
        release();
        int fd = ::open(utf8Path.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat st;
        long page = sysconf(_SC_PAGESIZE);
        if (fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 && page > 0 &&
            st.st_size % page != 0) {
            size_t n = static_cast<size_t>(st.st_size);
            void *m = mmap(nullptr, n, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
            if (m != MAP_FAILED) {
                ::close(fd);
                map = m;
                data = static_cast<const char *>(m);
                size = n;
                return 0;
            }
        }
        if (fd >= 0) ::close(fd);
        if (readWhole(utf8Path.c_str(), &copy) != 0) return -1;
        data = copy.c_str();
        size = copy.size();
        return 0;
    }
};

std::string toEuc(const std::string &utf8)
{
    char *e = ZorUtf8ToEuc(utf8.c_str());
    std::string s = e ? e : "";
    std::free(e);
    return s;
}

} // namespace

int readProgramFile(ProgramDocument *doc, const char *path, std::string *error)
{
    FileBytes bytes;
    if (!path || bytes.load(toUtf8(path)) != 0) {
        if (error) *error = "cannot read the file";
        return -1;
    }
    return readTerminatedText(doc, bytes.data, bytes.size, error);
}

namespace {

// "LANG" names a file in the program directory, nothing outside it.
bool safeLibraryName(const char *name)
{
    // Any ".." is refused, even inside a name such as "a..b"; a plain name such as "std.lib"
    // passes.
    return name && *name && !std::strchr(name, '/') && !std::strchr(name, '\\') && !std::strstr(name, "..");
}

} // namespace

std::string languageLibraryFile(const char *lang)
{
    // The first folder that holds the library; the first folder names a
    // missing one in the message.
    const std::vector<std::string> dirs = gLibraryDirs.empty() ? std::vector<std::string>{gProgramDir} : gLibraryDirs;
    char path[512];
    std::snprintf(path, sizeof path, "%s%s", dirs[0].c_str(), lang ? lang : "");
    for (const std::string &dir : dirs) {
        char there[512];
        std::snprintf(there, sizeof there, "%s%s", dir.c_str(), lang ? lang : "");
        if (safeLibraryName(lang) && access(toUtf8(there).c_str(), F_OK) == 0) {
            std::memcpy(path, there, sizeof path);
            break;
        }
    }
    return path;
}

namespace {

// unresolved receives the library's selections that its own file left unbound.
void bindLanguage(ProgramDocument *doc, std::vector<Selection *> *unresolved)
{
    const char *lang = getProperty(doc->database, "LANG");
    char path[512];
    std::snprintf(path, sizeof path, "%s", languageLibraryFile(lang).c_str());
    std::vector<Selection *> own;
    Instance *lib = safeLibraryName(lang) ? BaseLoadFile(path, &own) : nullptr;
    if (lib && !classIsLanguage(instanceClass(lib))) {
        freeInstance(lib);
        lib = nullptr;
    }
    if (lib) unresolved->insert(unresolved->end(), own.begin(), own.end());
    if (!lib) {
        char buf[1024];
        std::snprintf(buf, sizeof buf, "[%s]\n言語ライブラリファイルが見つかりません。", path);
        messageBox(-2, 0, buf);
        return;
    }
    for (Instance *old : languagesOf(doc->module)) freeInstance(old);
    addLanguage(doc->module, lib);
    doc->language = lib;
    refillPickers(doc);
}

} // namespace

namespace {

// The program file and instance file a load reads: the pair itself, or
// after a save that was cut short the complete pair it left.
struct LoadedPair {
    Instance *module = nullptr;
    std::vector<Selection *> unresolved;
    FileBytes flx;
    int recovered = 0; // 1 the new pair of a save cut short, -1 the previous pair
};

Instance *loadInstanceFile(const std::string &utf8, std::vector<Selection *> *unresolved)
{
    unresolved->clear();
    Instance *m = BaseLoadFile(toEuc(utf8).c_str(), unresolved);
    if (m && !classHasFlag(instanceClass(m), kClassModule)) {
        freeInstance(m);
        m = nullptr;
    }
    if (!m) unresolved->clear();
    return m;
}

bool stampMatches(Instance *module, const FileBytes &flx)
{
    const char *stamp = getProperty(module, kDigestKey);
    return stamp && programDigest(flx.data, flx.size) == stamp;
}

bool sameInode(const std::string &a, const std::string &b)
{
    struct stat sa, sb;
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// 0 with the pair to read, or -1 after a message saying why there is none.
int choosePair(const char *path, LoadedPair *pair)
{
    std::string txm = instancePath(path);
    std::string flxU = followLinks(toUtf8(path)), txmU = followLinks(toUtf8(txm.c_str()));
    char buf[1024];
    if (pair->flx.load(flxU) != 0) {
        std::snprintf(buf, sizeof buf, "[%s]\nプログラムファイルを読み込めません。", path);
        messageBox(-2, 0, buf);
        return -1;
    }
    pair->module = loadInstanceFile(txmU, &pair->unresolved);
    if (!pair->module) {
        std::snprintf(buf, sizeof buf, "[%s]\nインスタンスファイルを読み込めません。", txm.c_str());
        messageBox(-2, 0, buf);
        return -1;
    }
    // An instance file without a digest (older saves) belongs to the program
    // file unless a save was cut short after replacing the program file.
    std::string flxBackup = flxU + kBackupMark;
    struct stat st;
    bool flxReplaced = stat(flxBackup.c_str(), &st) == 0 && !sameInode(flxU, flxBackup);
    if (getProperty(pair->module, kDigestKey) ? stampMatches(pair->module, pair->flx) : !flxReplaced) return 0;
    freeInstance(pair->module);
    pair->module = nullptr;
    // Cut short between the renames: the new instance file is complete.
    for (const std::string &t : leftoversOf({txmU}, false)) {
        Instance *m = loadInstanceFile(t, &pair->unresolved);
        if (m && stampMatches(m, pair->flx)) {
            pair->module = m;
            pair->recovered = 1;
            std::snprintf(buf, sizeof buf, "[%s]\n保存が途中で止まっていました。\n書き終えていた新しいファイルの組を読み込みます。", path);
            messageBox(-2, 0, buf);
            return 0;
        }
        freeInstance(m);
    }
    // Else the previous pair, kept until the new one was complete.
    std::string txmBackup = txmU + kBackupMark;
    if (pair->flx.load(flxBackup) == 0) {
        Instance *m = loadInstanceFile(txmBackup, &pair->unresolved);
        if (m && (!getProperty(m, kDigestKey) || stampMatches(m, pair->flx))) {
            pair->module = m;
            pair->recovered = -1;
            std::snprintf(buf, sizeof buf, "[%s]\n保存が途中で止まっていました。\n前のファイルの組を読み込みます。", path);
            messageBox(-2, 0, buf);
            return 0;
        }
        freeInstance(m);
    }
    pair->unresolved.clear();
    std::snprintf(buf, sizeof buf,
                  "[%s]\nプログラムファイルとインスタンスファイル[%s]が対になっていません。\nファイルは利用できません。",
                  path, txm.c_str());
    messageBox(-2, 0, buf);
    return -1;
}

// Leftovers of a save cut short, once the pair they belong to loaded as
// it is; only old ones, so that a save running meanwhile keeps its own.
void removeOldLeftovers(ProgramDocument *doc, const char *path)
{
    std::vector<std::string> old;
    time_t now = time(nullptr);
    std::string src = sourcePathFor(doc, path);
    for (const std::string &f : leftoversOf({followLinks(toUtf8(path)), followLinks(toUtf8(instancePath(path).c_str())),
                                             src.empty() ? src : followLinks(toUtf8(src.c_str()))},
                                            true)) {
        struct stat st;
        if (lstat(f.c_str(), &st) == 0 && now - st.st_mtime >= kLeftoverAge) old.push_back(f);
    }
    removeFiles(old);
}

} // namespace

ProgramDocument *loadProgram(ProgramList **listp, const char *path)
{
    if (!listp || !path) return nullptr;
    if (!*listp) *listp = createProgramList();
    ProgramList *list = *listp;
    if (findDocumentByPath(list, path)) {
        char buf[256];
        std::snprintf(buf, sizeof buf, "%sは既に編集中です。", path);
        messageBox(-2, 0, buf);
        return nullptr;
    }
    int kind = detectFileKind(path);
    if (kind != 1) {
        char buf[1024];
        std::snprintf(buf, sizeof buf, "[%s]\nKESTRA_VOXのファイルでは有りません。[%d]\nファイルは利用できません。",
                      path, kind);
        messageBox(-2, 0, buf);
        return nullptr;
    }
    LoadedPair pair;
    if (choosePair(path, &pair) != 0) return nullptr;
    Instance *module = pair.module;
    char buf[1024];
    ProgramDocument *doc = addDocument(list);
    doc->path = path;
    doc->database = module;
    doc->moduleName = instanceName(module);
    doc->module = createByClassName("", "system");
    addSystem(list->database->system, doc->module);
    addModule(doc->module, module);
    bindLanguage(doc, &pair.unresolved);
    // Only selections the files left unbound can be bound now: they are
    // relinked in the order a walk of the whole tree would meet them, without
    // that walk over every detail object. The walk stays while tracing, which
    // reports every selection it passes.
    if (linkerTraceOn()) {
        relinkInstance(doc->module, 0);
    } else {
        for (Selection *sel : pair.unresolved) relinkSelection(sel);
    }
    std::string error;
    if (readTerminatedText(doc, pair.flx.data, pair.flx.size, &error) != 0) {
        std::snprintf(buf, sizeof buf, "[%s]\nプログラムファイルが壊れています。\n%s", path, error.c_str());
        messageBox(-2, 0, buf);
        closeDocument(list, doc);
        return nullptr;
    }
    // A pair taken from what a cut-short save left counts as unsaved, so
    // that it is written whole again; its leftovers stay until then.
    doc->saved = pair.recovered ? -1 : 1;
    if (!pair.recovered) removeOldLeftovers(doc, path);
    return doc;
}
