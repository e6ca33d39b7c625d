// Source text assembly: the header block, the global preamble, the
// declarations and prototypes, the main routine and function sections, and
// the three ways a run writes its text (program file, scratch file, count).
#include "generator/generator.h"

#include "document/document.h"
#include "document/programfile.h"
#include "language/language.h"
#include "linker/basefile.h"
#include "linker/deferred.h"
#include "linker/linker.h"
#include "platform/textcode.h"
#include "statement/statement.h"
#include "symbols/symbols.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Zero means the clock is read in writeHeader; setSourceTime stores another value, which then
// stays for all later runs of the process.
time_t gSourceTime = 0;
// Path of the last scratch file that was written completely. generateSource replaces it after a
// successful scratch run, and removeScratchSource empties it.
std::string gScratchPath;

const char kRule18[] = "------------------";
const char kNone[] = " --- ";

// Turns a missing property or name into an empty string, so the callers can join results without
// testing for null.
std::string text(const char *s) { return s ? s : ""; }
// The value must be exactly "ON"; a property that is missing or spelled otherwise counts as off.
bool isOn(const Instance *inst, const char *key) { return text(getProperty(inst, key)) == "ON"; }

std::string utf8(const std::string &euc)
{
    // The converter hands over a C buffer that is released with free once copied; a null result
    // becomes an empty string.
    char *u = ZorEucToUtf8(euc.c_str());
    std::string out = u ? u : "";
    std::free(u);
    return out;
}

// Display width of the last line of the text, TAB stops every 4 columns.
int lineWidth(std::string_view s)
{
    // Without a line break the whole text counts as the last line; with one, the break itself is
    // dropped too, so text ending in "\n" has width 0.
    size_t nl = s.rfind('\n');
    if (nl != std::string_view::npos) s.remove_prefix(nl + 1);
    int width = 0;
    // Counts bytes, so a two-byte EUC-JP character adds 2 columns. Example: "ab\tc" goes 1, 2,
    // then the TAB jumps to 4, and "c" makes 5.
    for (char c : s) width = c == '\t' ? (width / 4 + 1) * 4 : width + 1;
    return width;
}

void tabsTo(std::string &line, int column)
{
    // Integer division counts the tab stops still ahead. From width 10 to column 40 it gives 10 -
    // 2 = 8 TABs, the first reaching 12 and the eighth 40. Text already at or past the column
    // gives 0 or less and is left without a TAB, so callers must not expect a separator there.
    int n = column / 4 - lineWidth(line) / 4;
    if (n > 0) line.append(static_cast<size_t>(n), '\t');
}

// ---------------------------------------------------------------- run context

struct Run {
    // Null while generateSourceTo collects the flows; it has to be set before the first put or
    // tmpl, since both pass it on unchecked.
    SourceWriter *w;
    ProgramDocument *doc;
    Instance *lang; // null without a library
    std::vector<Flow *> entries, functions;

    std::string tmpl(const char *key) const { return sourceTemplate(w, key); }
    // Without a library each flag reads as off, so callers can ask for one without testing lang
    // first.
    bool flag(const char *key) const { return lang && flagEntry(lang, key); }
    // Comment form C: the plain comment template.
    std::string commentC() const { return tmpl("KEY_LINECOM_"); }
    // Comment form H: the comment template only when it has a placeholder.
    std::string commentH() const
    {
        // Falls back to "%s " so that the header and prototype comments always have a place for
        // their text, even without a library.
        if (lang) {
            const char *f = formatEntry(lang, "KEY_LINECOM_");
            if (f && placeholderCount(f) > 0) return f;
        }
        return "%s ";
    }
    void put(std::string_view s) const { writeText(w, s); }
    // The line break is added after the template is filled, so closing marks in the template stay
    // on the same line as the text.
    void title(const std::string &form, const std::string &s) const { put(fillTemplate(form, {s}) + "\n"); }
};

std::vector<Instance *> localsOfRoutine(Instance *routine)
{
    return isEntryRoutine(routine) ? independentsOf(routine) : localsOf(routine);
}

std::vector<Instance *> parametersOfRoutine(Instance *routine)
{
    std::vector<Instance *> out;
    int n = parameterCount(routine);
    // Positions that hold no parameter are skipped, so a gap in the numbering does not end the
    // list.
    for (int i = 0; i < n; i++)
        if (Instance *p = parameterAt(routine, i)) out.push_back(p);
    // Parameters that were never given a position keep their list order.
    return out.empty() ? parametersOf(routine) : out;
}

std::string nameWithArray(Instance *var) { return text(instanceName(var)) + text(getProperty(var, "KEY_VALARRY")); }

std::string fillDeclaration(const std::string &format, const std::string &name, const std::string &type, bool nameFirst)
{
    // A format with a single placeholder takes the name and the type is dropped. With two, the
    // order decides: "%s %s" with name cnt and type int gives "int cnt", or "cnt int" when
    // nameFirst is set.
    if (placeholderCount(format) == 1) return fillTemplate(format, {name});
    return nameFirst ? fillTemplate(format, {name, type}) : fillTemplate(format, {type, name});
}

// Variable format of globals and main-routine locals; false when none.
bool variableFormat(const Run &r, std::string *format)
{
    // Having no format is reported as false and the callers then write no declarations, unlike
    // functionLocalFormat, which falls back to "%s ".
    const char *f = r.lang ? formatEntry(r.lang, "KEY_VALDEF_FORMAT") : nullptr;
    if (!f) return false;
    *format = expandTabPairs(f, false);
    return true;
}

std::string functionLocalFormat(const Run &r)
{
    const char *f = r.lang ? formatEntry(r.lang, "KEY_VALDEF_FORMAT") : nullptr;
    std::string format = f && placeholderCount(f) > 0 ? f : "%s ";
    return expandTabPairs(format, r.flag("KEY_LOCALVALDEF_POSITION"));
}

std::string declaration(const Run &r, const std::string &format, Instance *var)
{
    return fillDeclaration(format, nameWithArray(var), text(getProperty(var, "KEY_VALTYPE")),
                           r.flag("KEY_VALDEF_POSITION"));
}

std::string trailingComment(const Run &r, Instance *var)
{
    // The template is expanded before the comment is filled in, so the variable's own comment text
    // does not go through the TAB expansion.
    std::string form = expandTabPairs(r.tmpl("KEY_LINECOM_"), false);
    return fillTemplate(form, {text(instanceComment(var))});
}

bool hasComment(Instance *inst) { return instanceComment(inst) && *instanceComment(inst); }

// Kept apart from the routine's node so that functionPreview can pass values that are not stored
// in it, while the real output uses storedParts.
struct DeclarationParts {
    std::string type, statement, storage; // KEY_FUNCTYPE, KEY_FUNCSTATEMENT, KEY_FUNCCLASS
};

DeclarationParts storedParts(Instance *fn)
{
    return {text(getProperty(fn, "KEY_FUNCTYPE")), text(getProperty(fn, "KEY_FUNCSTATEMENT")),
            text(getProperty(fn, "KEY_FUNCCLASS"))};
}

// Builds name and parameter list first, then wraps them as if they were one name. With both
// formats "%s %s", type first, function sum and int parameters a and b: "sum(int a,int b)", then
// "int sum(int a,int b)", then the statement and storage texts go in front. No line break is
// added; the callers close the line.
std::string functionDeclaration(const Run &r, Flow *f, const DeclarationParts &parts)
{
    Instance *fn = f->node;
    std::string pf = expandTabPairs(r.lang ? text(formatEntry(r.lang, "KEY_PARMDEF_FORMAT")) : "", true);
    // A format without a placeholder has no room for the parameter; "%s" has one, so
    // fillDeclaration then writes the name without its type. The function format below gets the
    // same fallback.
    if (placeholderCount(pf) == 0) pf = "%s";
    bool paramNameFirst = r.flag("KEY_PARMDEF_POSITION");
    std::string d = text(instanceName(fn)) + "(";
    bool first = true;
    for (Instance *p : parametersOfRoutine(fn)) {
        if (!first) d += ",";
        first = false;
        d += fillDeclaration(pf, nameWithArray(p), text(getProperty(p, "KEY_VALTYPE")), paramNameFirst);
    }
    d += ")";
    std::string ff = expandTabPairs(r.lang ? text(formatEntry(r.lang, "KEY_FUNCDEF_FORMAT")) : "", false);
    if (placeholderCount(ff) == 0) ff = "%s";
    std::string out = fillDeclaration(ff, d, parts.type, r.flag("KEY_FUNCDEF_POSITION"));
    // The statement goes on before the storage text, so storage ends up leftmost: storage,
    // statement, declaration.
    if (!parts.statement.empty()) out = parts.statement + " " + out;
    if (!parts.storage.empty()) out = parts.storage + " " + out;
    return out;
}

// Freed records stay in the table with their free bit set, so the size of the record list would
// count too many.
int symbolCount(const Flow *f)
{
    int n = 0;
    for (const SymbolRecord &rec : f->table->records)
        if (!(rec.status & kStatusFree)) n++;
    return n;
}

// ---------------------------------------------------------------- blocks

void writeHeader(const Run &r)
{
    std::string h = r.commentH();
    // The first 18 dashes go through the comment template and 60 more follow it. The finished line
    // is kept because it also closes the block.
    std::string rule = fillTemplate(h, {kRule18}) + std::string(60, '-') + "\n";
    r.put(rule);
    time_t now = gSourceTime ? gSourceTime : std::time(nullptr);
    struct tm tmv;
    char date[64] = "";
    // If the time cannot be converted, date stays empty. asctime_r ends its text with a line
    // break, which is why this line goes through put and not title.
    if (localtime_r(&now, &tmv)) asctime_r(&tmv, date);
    r.put(fillTemplate(h, {std::string("\tdate      : ") + date}));
    const char *ext = r.lang ? libraryProperty(r.lang, "KEY_MAINDEF_EXP") : nullptr;
    r.title(h, "\tFileName  : " + r.doc->moduleName + text(ext));
    r.title(h, "\tpath      : " + r.doc->path);
    r.title(h, "");
    auto routineLines = [&](const std::vector<Flow *> &flows, bool function) {
        char buf[64];
        for (size_t i = 0; i < flows.size(); i++) {
            Flow *f = flows[i];
            // The pre-pass has already counted the live records; -1 means the flow was not
            // prepared for this writer, and the table is then counted here.
            int symbols = preparedSymbolCount(r.w, f);
            // The index starts at 0 and the count is padded to five places, so 12 symbols in the
            // first routine read "[0:   12symbols] : ".
            std::snprintf(buf, sizeof buf, "\t[%d:%5dsymbols] : ", static_cast<int>(i), symbols >= 0 ? symbols : symbolCount(f));
            std::string line = fillTemplate(h, {buf + (f->name.empty() ? std::string(kNone) : f->name)});
            tabsTo(line, 40);
            std::string comment = hasComment(f->node) ? instanceComment(f->node) : kNone;
            if (function) {
                std::string category = text(getProperty(f->node, "KEY_FUNCCATEGORY"));
                line += "(" + comment + "," + (category.empty() ? std::string(kNone) : category) + ")\n";
            } else {
                line += "(" + comment + ")\n";
            }
            r.put(line);
        }
    };
    r.title(h, "\tmain cnt  : " + std::to_string(r.entries.size()));
    routineLines(r.entries, false);
    r.title(h, "");
    r.title(h, "\tfunc cnt   : " + std::to_string(r.functions.size()));
    routineLines(r.functions, true);
    r.title(h, "");
    r.title(h, "\tlanguage  : " + text(r.lang ? instanceName(r.lang) : nullptr));
    r.title(h, "\tcomment   : " + text(r.lang ? instanceComment(r.lang) : nullptr));
    r.put(rule);
}

void writeGlobals(const Run &r)
{
    // With the flag off the block vanishes completely, including the two line breaks that
    // otherwise close it.
    if (!r.flag("KEY_VALDEF_USE")) return;
    std::vector<Instance *> vars = globalsOf(r.doc->database);
    // The title depends on the list alone: it is written even when no variable is marked for
    // declaration or the library has no format.
    if (!vars.empty()) r.title(r.commentC(), "==========[グローバル変数宣言]==========");
    std::string format;
    if (variableFormat(r, &format)) {
        std::string lineEnd = r.tmpl("KEY_LINEEND_");
        for (Instance *v : vars) {
            if (!isOn(v, "KEY_VALDECL")) continue;
            std::string line = declaration(r, format, v) + lineEnd;
            if (hasComment(v)) {
                tabsTo(line, 48);
                line += trailingComment(r, v);
            }
            r.put(line + "\n");
        }
    }
    r.put("\n\n");
}

void writePrototypes(const Run &r)
{
    if (!r.lang || !r.flag("KEY_PROTO_OUT")) return;
    std::string h = r.commentH();
    r.put(fillTemplate(h, {"==========[ プロトタイプ宣言 ]==========\n"}));
    const char *pf = libraryProperty(r.lang, "KEY_PROTO_FORM");
    std::string form = pf && placeholderCount(pf) > 0 ? pf : "%s ";
    std::string lineEnd = r.tmpl("KEY_LINEEND_");
    for (Flow *f : r.functions) {
        // Uses the same functionDeclaration call as the function section, so prototype and
        // definition agree in parameters, type and storage.
        std::string line = fillTemplate(form, {functionDeclaration(r, f, storedParts(f->node))}) + lineEnd;
        if (hasComment(f->node)) {
            tabsTo(line, 48);
            line += fillTemplate(h, {instanceComment(f->node)});
        }
        r.put(line + "\n");
    }
    r.put("\n\n");
}

// KEY_MAINDEF0 without the line breaks at its end (never its first character).
void writeRoutineHeaderText(const Run &r, Instance *node)
{
    if (!isOn(node, "KEY_MAINDEF0SW")) return;
    std::string s = text(getProperty(node, "KEY_MAINDEF0"));
    while (s.size() > 1 && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    if (!s.empty()) r.put(s + "\n");
}

void writeSwitchedText(const Run &r, Instance *node, const char *sw, const char *key)
{
    // Needs both the switch on and a text that is not empty. One line break is added and none
    // removed, so breaks at the end of the text show up as empty lines.
    if (!isOn(node, sw)) return;
    std::string s = text(getProperty(node, key));
    if (!s.empty()) r.put(s + "\n");
}

void writeEndLabel(const Run &r, Flow *f)
{
    r.put(fillTemplate(r.tmpl("KEY_LABEL_DEF_"), {endLabel(r.w, f)}) + "\n");
}

void writeMainSection(const Run &r, Flow *f)
{
    Instance *node = f->node;
    r.w->indent = 1;
    // Taken before the title is written, so the title line belongs to the routine's range.
    int first = r.w->line;
    r.title(r.commentC(), "==========[メインルーチン <" + f->name + ">]==========");
    writeRoutineHeaderText(r, node);
    writeSwitchedText(r, node, "KEY_MAINDEF1SW", "KEY_MAINDEF1");
    writeSwitchedText(r, node, "KEY_MAINDEF2SW", "KEY_MAINDEF2");
    std::string format;
    if (r.flag("KEY_VALDEF_USE") && variableFormat(r, &format)) {
        std::string lineEnd = r.tmpl("KEY_LINEEND_");
        for (Instance *v : localsOfRoutine(node)) {
            if (!isOn(v, "KEY_VALDECL")) continue;
            std::string line = declaration(r, format, v) + lineEnd;
            // Main-routine locals put a fixed three TABs before the comment, where globals and
            // function locals align it to column 48.
            if (hasComment(v)) line += "\t\t\t" + trailingComment(r, v);
            r.put(line + "\n");
        }
    }
    // writeFlowBody returns the number of sequence heads, so the end label is written for flows
    // with two or more sequences, after the last of them.
    if (writeFlowBody(f, r.w) > 1) writeEndLabel(r, f);
    writeSwitchedText(r, node, "KEY_MAINDEF3SW", "KEY_MAINDEF3");
    r.put("\n\n\n");
    r.w->routines.push_back({f, first, r.w->line - 1});
}

// A function's local declarations as written after its declaration: joined
// to the declaration line (each after a ",") or one line each.
std::string functionLocalsText(const Run &r, Instance *node, bool joined)
{
    if (!r.flag("KEY_LVALDEF_USE")) {
        // The joined form would otherwise leave the declaration line open.
        return joined ? "\n" : "";
    }
    std::string out;
    std::string format = functionLocalFormat(r);
    std::string lineEnd = r.tmpl("KEY_LINEEND_");
    for (Instance *v : localsOfRoutine(node)) {
        if (!isOn(v, "KEY_VALDECL")) continue;
        if (joined) {
            // No line end and no comment here, since the locals all share the declaration's line.
            // Two int locals i and j give ",int i,int j" with a type-first format "%s %s".
            out += "," + declaration(r, format, v);
            continue;
        }
        std::string line = declaration(r, format, v) + lineEnd;
        if (hasComment(v)) {
            tabsTo(line, 48);
            line += trailingComment(r, v);
        }
        out += line + "\n";
    }
    // In the joined form this break closes the declaration line; in the other form it leaves an
    // empty line after the locals.
    return out + "\n";
}

void writeFunctionSection(const Run &r, Flow *f)
{
    Instance *node = f->node;
    r.w->indent = 1;
    int first = r.w->line;
    r.title(r.commentC(), "==========[ファンクション <" + f->name + ">]==========");
    writeRoutineHeaderText(r, node);
    // Leaves the line open on purpose: the branch below either ends it with "\n" or continues it
    // with the joined locals, which bring their own break. Nothing may be written in between.
    r.put(functionDeclaration(r, f, storedParts(node)));
    if (!r.flag("KEY_LOCALVALDEF_POSITION")) {
        r.put("\n");
        writeSwitchedText(r, node, "KEY_MAINDEF2SW", "KEY_MAINDEF2");
        r.put(functionLocalsText(r, node, false));
    } else {
        r.put(functionLocalsText(r, node, true));
        // The KEY_MAINDEF2 text has to wait until the joined locals have closed the declaration
        // line; in the other form it comes before the locals.
        writeSwitchedText(r, node, "KEY_MAINDEF2SW", "KEY_MAINDEF2");
    }
    if (writeFlowBody(f, r.w) > 1) writeEndLabel(r, f);
    writeSwitchedText(r, node, "KEY_MAINDEF3SW", "KEY_MAINDEF3");
    std::string end = text(getProperty(node, "KEY_FUNCSTATEMENT_E"));
    r.put(end + "\n\n\n");
    r.w->routines.push_back({f, first, r.w->line - 1});
}

// ---------------------------------------------------------------- files

// A new private file in the folder (mode 0600 until made public); its FILE.
FILE *createTemp(const std::string &pattern, std::string *path)
{
    // mkstemp writes the chosen name into the buffer it is given, so it needs a writable copy
    // ending in a null byte. The pattern must end in XXXXXX.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = mkstemp(name.data());
    if (fd < 0) return nullptr;
    FILE *f = fdopen(fd, "w");
    // Without a FILE nobody else owns the descriptor, so it is closed and the new file removed
    // here; path is set on success alone.
    if (!f) {
        close(fd);
        unlink(name.data());
        return nullptr;
    }
    *path = name.data();
    return f;
}

int finish(FILE *f, int status)
{
    // Buffered text may fail to reach the disk as late as the flush or the close, so both are
    // checked. The close runs whatever happened before, and a status of -1 passed in is kept.
    if (std::fflush(f) != 0 || std::ferror(f)) status = -1;
    if (std::fclose(f) != 0) status = -1;
    return status;
}

} // namespace

// ---------------------------------------------------------------- entry points

void initSourceWriter(SourceWriter *w, ProgramDocument *program, FILE *out)
{
    w->out = out;
    w->indent = 0;
    w->line = 1;
    w->program = program;
    // A library that fails the check is treated as no library, so the rest of the run has just the
    // null case to handle.
    w->language = program && isLanguageLibrary(program->language) ? program->language : nullptr;
    w->failed = false;
    w->labelTokens.clear();
    w->templates.clear();
    w->routines.clear();
}

void setSourceTime(time_t t) { gSourceTime = t; }

FunctionPreview functionPreview(ProgramDocument *program, Flow *function, const std::string &storage,
                                const std::string &type, const std::string &statement)
{
    FunctionPreview p;
    if (!program || !function || !function->node) return p;
    // This writer has no output file; it serves the template lookups, and the two texts are
    // returned instead of written.
    SourceWriter w;
    initSourceWriter(&w, program, nullptr);
    Run r{&w, program, w.language, {}, {}};
    p.declaration = functionDeclaration(r, function, {type, statement, storage});
    p.locals = functionLocalsText(r, function->node, r.flag("KEY_LOCALVALDEF_POSITION"));
    return p;
}

// Finds the item or creates it, so a first run over a program without one adds to the program's
// database. The holder search does not stop at a match, so the last fitting entry is used; the
// item search returns the first.
Instance *globalInitItem(ProgramDocument *program)
{
    if (!program || !program->database) return nullptr;
    Instance *holder = nullptr;
    for (Instance *e : entriesOf(program->database))
        if (std::strcmp(instanceName(e), "_gloval_ent_") == 0 && isEntryRoutine(e)) holder = e;
    if (!holder) {
        holder = createByClassName("_gloval_ent_", "_entry");
        if (!holder) return nullptr;
        addEntry(program->database, holder);
    }
    for (Instance *d : flowMembers(holder))
        if (std::strcmp(instanceName(d), "globalinit") == 0) return d;
    Instance *item = createByClassName("globalinit", "_calc");
    if (item && addToFlow(holder, item) != 0) {
        // An item the flow did not take still belongs to this function, so it is freed here.
        freeInstance(item);
        return nullptr;
    }
    return item;
}

int generateSourceTo(ProgramDocument *program, FILE *out, GenerateResult *result)
{
    if (!program) return -1;
    Run r{nullptr, program, nullptr, {}, {}};
    // Flows without a node or table are left out here, which is what lets the writers below use
    // both without checks.
    for (Flow *f : program->entries)
        if (f && f->node && f->table) r.entries.push_back(f);
    for (Flow *f : program->subroutines)
        if (f && f->node && f->table) r.functions.push_back(f);
    SourceWriter w;
    initSourceWriter(&w, program, out);
    // The buffer of the line ranges is the last run's (a big routine's
    // would otherwise be grown again from nothing).
    thread_local std::vector<DeferredNumbers> ranges;
    w.lineRanges.swap(ranges);
    // All flows are prepared before any text is written, because the header already prints their
    // symbol counts.
    for (Flow *f : r.entries) prepareFlowFor(f, &w);
    for (Flow *f : r.functions) prepareFlowFor(f, &w);
    // This run's line ranges will name the last run's detail objects again.
    beginDeferredRound();
    r.w = &w;
    r.lang = w.language;
    w.indent = 1;
    writeHeader(r);
    // The global init text starts at the left margin; each routine section sets the indentation
    // back to 1 for itself.
    w.indent = 0;
    Instance *init = globalInitItem(program);
    writeStatementLines(&w, init ? detailText(init) : "");
    r.put("\n\n");
    writeGlobals(r);
    writePrototypes(r);
    for (Flow *f : r.entries) writeMainSection(r, f);
    r.put("\n");
    for (Flow *f : r.functions) writeFunctionSection(r, f);
    if (result) {
        // The writer counts from 1 and names the next line, so the number of finished lines is one
        // less.
        result->lines = w.line - 1;
        result->routines = std::move(w.routines);
        result->status = w.failed ? -1 : 0;
    }
    // clear keeps the vector's capacity, so the swap gives the grown buffer back for the next run
    // on this thread.
    w.lineRanges.clear();
    w.lineRanges.swap(ranges);
    return w.failed ? -1 : 0;
}

int generateSource(ProgramDocument *program, int mode, GenerateResult *result)
{
    GenerateResult local;
    GenerateResult *res = result ? result : &local;
    // Set to failure first, so the early returns below report -1 and an empty path without further
    // care.
    res->status = -1;
    res->path.clear();
    if (!program) return -1;
    // A count run goes through the same code as a written one, with no file, so its line numbers
    // match those of the written text.
    if (mode == kGenerateCount) return generateSourceTo(program, nullptr, res);

    std::string target, tmp;
    FILE *f = nullptr;
    if (mode == kGenerateProgramFile) {
        if (program->path.find(".flx") == std::string::npos) return -1;
        std::string path = sourceFilePath(program->path.c_str(), program->language);
        // An extension such as ".txm" must not put the text over the program's own files.
        std::string instance = program->path.substr(0, program->path.size() - 4) + ".txm";
        if (path == program->path || path == instance) return -1;
        // The file system is given the UTF-8 name, while res->path keeps the internal text.
        target = utf8(path);
        // Written beside the target and renamed over it: a failed run keeps the old text.
        f = createTemp(target + kTempMark + "XXXXXX", &tmp);
        if (!f) return -1;
        res->path = path;
    } else {
        const char *dir = std::getenv("TMPDIR");
        // An empty TMPDIR counts as unset; otherwise the file would land in the root folder.
        std::string base = dir && *dir ? dir : "/tmp";
        f = createTemp(base + "/kestravox-source-XXXXXX", &tmp);
        if (!f) return -1;
        res->path = tmp;
    }
    int status = generateSourceTo(program, f, res);
    // Runs after a failed generation too, so the file is closed before it is renamed or removed.
    status = finish(f, status);
    if (mode == kGenerateProgramFile) {
        if (status == 0) {
            // umask can be read just by setting it, so it is set to 0 and put back at once.
            mode_t mask = umask(0);
            umask(mask);
            struct stat st;
            // An existing target passes its mode on to the new file. A new one gets the usual
            // default: with mask 022, 0666 becomes 0644. Otherwise the private 0600 of the
            // temporary file would remain.
            mode_t perm = stat(target.c_str(), &st) == 0 ? (st.st_mode & 07777) : (0666 & ~mask);
            // The mode is set before the rename, so the target never appears under its name with
            // the private mode. If chmod fails, the rename is not tried.
            if (chmod(tmp.c_str(), perm) != 0 || std::rename(tmp.c_str(), target.c_str()) != 0) status = -1;
        }
        // Also reached when chmod or the rename failed, so the temporary file does not stay beside
        // the target.
        if (status != 0) unlink(tmp.c_str());
    } else {
        if (status != 0) {
            unlink(tmp.c_str());
        } else {
            // The previous scratch file goes away once the new one is complete; after a failed run
            // it still exists and scratchSourcePath still names it.
            if (!gScratchPath.empty() && gScratchPath != tmp) unlink(gScratchPath.c_str());
            gScratchPath = tmp;
        }
    }
    res->status = status;
    if (status != 0) res->path.clear();
    return status;
}

int generateProgramSource(ProgramDocument *program) { return generateSource(program, kGenerateProgramFile); }

namespace {

std::string saveTarget(ProgramDocument *program, const char *programPath)
{
    std::string path = programPath ? programPath : "";
    // An empty result stands for no target: no program, or a path without ".flx".
    if (!program || path.find(".flx") == std::string::npos) return "";
    return sourceFilePath(path.c_str(), program->language);
}

int saveText(ProgramDocument *program, FILE *out) { return generateSourceTo(program, out); }

} // namespace

void installSourceGenerator()
{
    // setSourceGenerator receives the address, so the object is static and outlives this call;
    // calling again hands over the same one.
    static const SourceGenerator generator{saveTarget, saveText};
    setSourceGenerator(&generator);
}

const std::string &scratchSourcePath() { return gScratchPath; }

void removeScratchSource()
{
    // Clearing the path makes a second call do nothing. The result of unlink is ignored, so a file
    // that is already gone is no error.
    if (!gScratchPath.empty()) unlink(gScratchPath.c_str());
    gScratchPath.clear();
}
