// samplegen: draws the sample programs through the model's own operations
// (new symbols linked into their columns, variables created through the
// names registry, statements as token heads) and saves them as the editor
// does, with the source text beside them.
//   samplegen C_LNG OUTDIR [lettersort|tour]   writes OUTDIR/NAME.flx, .txm and .c
#include "document/document.h"
#include "document/programfile.h"
#include "document/uihooks.h"
#include "flow/edit.h"
#include "generator/generator.h"
#include "language/language.h"
#include "linker/linker.h"
#include "platform/textcode.h"
#include "statement/names/names.h"
#include "statement/statement.h"
#include "symbols/symbols.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

void quietMessage(int, int, const char *text, uint32_t, int) { std::fprintf(stderr, "samplegen: %s\n", text ? text : ""); }

SymbolRecord &rec(Flow *f, int r) { return f->table->records[static_cast<size_t>(r)]; }

// One piece of a statement: typed text, or a selection of a variable or a
// language function (with its arguments, each a list of pieces).
struct Piece {
    const char *text = nullptr;
    Instance *target = nullptr;
    std::vector<std::vector<Piece>> args;
    Piece(const char *t) : text(t) {}
    Piece(Instance *i, std::vector<std::vector<Piece>> a = {}) : target(i), args(std::move(a)) {}
};

Head *headOf(const std::vector<Piece> &pieces)
{
    Head *h = newHead();
    int at = 0;
    for (const Piece &p : pieces) {
        Token *t = nullptr;
        if (p.text) {
            t = stringLiteral(p.text);
        } else {
            Selection *sel = selectionFor(p.target);
            t = factorFor(sel);
            freeSelection(sel);
            int n = 0;
            for (const auto &arg : p.args) setArgument(t, headOf(arg), n++);
        }
        insertToken(h, t, at++);
    }
    return h;
}

// The symbol's statement, and its shown text rebuilt from it as the
// statement editor does.
void setStatement(Flow *f, int r, const std::vector<Piece> &pieces)
{
    Instance *detail = rec(f, r).detail;
    Statement *s = newStatement();
    setRightPart(s, headOf(pieces));
    insertStatement(detail, s, statementCount(detail));
    rec(f, r).comment2 = detailText(detail);
}

int newColumn(Flow *f, int type, int x, int y);

// A symbol placed below the bottom of a column, one row down, as the
// editor places it.
int below(Flow *f, int above, int type, std::vector<Piece> text = {}, const char *comment = "")
{
    int r = newColumn(f, type, static_cast<int>(rec(f, above).x), static_cast<int>(rec(f, above).y) + 1);
    if (r < 0 || rec(f, r).next1 != -1 || rec(f, r).from1 != above) {
        std::fprintf(stderr, "samplegen: a symbol could not be placed below record %d\n", above);
        std::exit(1);
    }
    rec(f, r).comment1 = comment;
    if (!text.empty()) setStatement(f, r, text);
    return r;
}

int chain(Flow *f, int above, std::initializer_list<std::vector<Piece>> texts)
{
    for (const auto &t : texts) above = below(f, above, kSymCalc, t);
    return above;
}

// A symbol placed at (x, y) as the editor places it: a new column's head
// joins the start line, a jump-out comes with its jump-in below it.
int newColumn(Flow *f, int type, int x, int y)
{
    FlowEdit w;
    initFlowEdit(&w, f);
    return placeSymbol(&w, type, static_cast<float>(x), static_cast<float>(y), 0);
}

// Side branch of a decision at column x: statements, then a jump back to
// target (a merge junction).
void sideBranch(Flow *f, int decision, int x, std::initializer_list<std::vector<Piece>> texts, int target)
{
    int sm = newColumn(f, kSymSideMerge, x, static_cast<int>(rec(f, decision).y));
    setLink2(f->table, decision, sm, x - static_cast<int>(rec(f, decision).x), kJoined);
    int last = chain(f, sm, texts);
    int bo = below(f, last, kSymBranchOut);
    setLink2(f->table, bo, target, static_cast<int>(rec(f, target).x) - x, kJoined);
}

// New decisions answer YES downwards; these take the side branch.
void yesSideways(Flow *f, int decision) { rec(f, decision).attrHigh &= ~1; }

// The variable dialog answered as the program wants it.
VariableForm pendingForm;
int fillVariable(void *, VariableForm *form)
{
    form->type = pendingForm.type;
    form->array = pendingForm.array;
    form->comment = pendingForm.comment;
    form->declare = true;
    return 0;
}

// A variable made as the statement editor makes it (kind: kVarEntry,
// kVarGlobal or kVarLocal).
Instance *newNamed(Flow *f, ProgramDocument *doc, int kind, const char *name, const char *type, const char *array,
                  const char *comment)
{
    NamesEditor names;
    names.routine = f->node;
    names.module = doc->database;
    names.variableDialog = fillVariable;
    pendingForm.type = type;
    pendingForm.array = array;
    pendingForm.comment = comment;
    Token *t = newVariable(&names, kind, name);
    if (!t) return nullptr;
    Instance *v = selectionTarget(tokenSelection(t));
    freeToken(t);
    return v;
}

Instance *languageFunction(Instance *lang, const char *name)
{
    // "define", "user", "langfunc"
    for (Instance *fn : findMembers(documentList(lang, 2), name))
        if (isSubroutine(fn)) return fn;
    return nullptr;
}

// The global preamble: one statement of the module's init item.
void setPreamble(ProgramDocument *doc, const char *text)
{
    Head *h = newHead();
    insertToken(h, stringLiteral(text), 0);
    Statement *s = newStatement();
    setRightPart(s, h);
    insertStatement(globalInitItem(doc), s, 0);
}

// A main routine with the library's settings.
Flow *newEntry(ProgramDocument *doc, Instance *lang, const char *name)
{
    Flow *m = addEntryRoutine(doc, name);
    newFlowContents(m);
    seedRoutineSettings(m->node, lang);
    return m;
}

bool buildLetterSort(ProgramDocument *doc, Instance *lang)
{
    setPreamble(doc, "#include <stdio.h>");

    Flow *m = newEntry(doc, lang, "main");
    setProperty(m->node, "KEY_MAINDEF0SW", "OFF");

    Instance *letter = newNamed(m, doc, kVarEntry, "letter", "signed char", "[10]", "入力された文字");
    Instance *tmp = newNamed(m, doc, kVarEntry, "tmp", "signed char", "", "入れ替えの一時置き場");
    Instance *i = newNamed(m, doc, kVarEntry, "i", "int", "", "入力の数");
    Instance *j = newNamed(m, doc, kVarEntry, "j", "int", "", "並べ替えの回数");
    Instance *k = newNamed(m, doc, kVarEntry, "k", "int", "", "文字の位置");
    Instance *printf_ = languageFunction(lang, "printf");
    Instance *scanf_ = languageFunction(lang, "scanf");
    if (!letter || !tmp || !i || !j || !k || !printf_ || !scanf_) {
        std::fprintf(stderr, "samplegen: a variable or printf/scanf is missing from the library\n");
        return false;
    }
    const std::vector<Piece> newline = {Piece(printf_, {{"\"\\n\""}}), ";"};

    // Reading: ten accepted letters.
    int r = chain(m, 0, {{i, " = 0;"}});
    int loop = below(m, r, kSymLoopStart, {i, " < 10"});
    r = chain(m, loop, {{Piece(printf_, {{"\"アルファベットを入力してください [%d] \""}, {i}}), ";"},
                        {"letter[", i, "] = 0;"}});
    int again = below(m, r, kSymMerge, {}, "改行は読み直す");
    int eof = below(m, again, kSymDecision,
                    {Piece(scanf_, {{"\"%c\""}, {"(char *)&letter[", i, "]"}}), " != 1"}, "入力の終わり");
    int eofJoin = below(m, eof, kSymMerge);
    yesSideways(m, eof);
    sideBranch(m, eof, 1, {newline, {Piece(printf_, {{"\"入力が終了しました。\\n\""}}), ";"}, {"return\t1;"}},
               eofJoin);
    int nl = below(m, eofJoin, kSymDecision, {"letter[", i, "] == '\\n'"});
    yesSideways(m, nl);
    sideBranch(m, nl, 2, {}, again); // back up: jump form
    r = chain(m, nl, {newline});
    int refuse = below(m, r, kSymDecision, {"letter[", i, "] < 'A' || letter[", i, "] > 'z'"}, "範囲外は数えない");
    int counted = below(m, below(m, refuse, kSymCalc, {i, "++;"}), kSymMerge);
    yesSideways(m, refuse);
    sideBranch(m, refuse, 3, {}, counted);
    r = below(m, counted, kSymLoopEnd);

    auto printLetters = [&](int at) {
        at = chain(m, at, {{k, " = 0;"}});
        at = below(m, at, kSymLoopStart, {k, " < 10"});
        at = below(m, chain(m, at, {{Piece(printf_, {{"\"%c \""}, {"letter[", k, "]"}}), ";"}, {k, "++;"}}),
                   kSymLoopEnd);
        return chain(m, at, {newline});
    };
    r = chain(m, r, {{"printf(\"---<入力結果表示>---\\n\");"}});
    r = printLetters(r);
    r = chain(m, r, {{"printf(\"---<lettersort結果表示>---\\n\");"}, {j, " = 0;"}});
    int passes = below(m, r, kSymLoopStart, {j, " < 9"});
    r = chain(m, passes, {{k, " = 0;"}});
    int pairs = below(m, r, kSymLoopStart, {k, " < 9"});
    int swap = below(m, pairs, kSymDecision, {"letter[", k, "] <= letter[", k, " + 1]"}, "等しくても入れ替える");
    int swapped = below(m,
                        chain(m, swap,
                              {{tmp, " = letter[", k, "];"}, {"letter[k] = letter[k + 1];"},
                               {"letter[", k, " + 1] = ", tmp, ";"}}),
                        kSymMerge);
    sideBranch(m, swap, 4, {}, swapped);
    r = below(m, chain(m, swapped, {{k, "++;"}}), kSymLoopEnd);
    r = printLetters(r);
    r = below(m, chain(m, r, {{j, "++;"}}), kSymLoopEnd);
    below(m, r, kSymEnd);
    return true;
}


// Rows of the function dialog answered as the program wants them.
FunctionForm pendingFunction;
int fillFunction(void *, FunctionForm *form)
{
    form->category = pendingFunction.category;
    form->comment = pendingFunction.comment;
    form->rows = pendingFunction.rows;
    return 0;
}

Flow *tourFunction(ProgramDocument *doc, Instance *lang, const char *name, const char *type, const char *comment,
                   std::vector<ParamRow> rows)
{
    Flow *f = addSubroutine(doc, name);
    newFlowContents(f);
    seedRoutineSettings(f->node, lang);
    setProperty(f->node, "KEY_FUNCTYPE", type);
    NamesEditor names;
    names.routine = f->node;
    names.module = doc->module;
    names.functionDialog = fillFunction;
    pendingFunction.category = "tour";
    pendingFunction.comment = comment;
    pendingFunction.rows = std::move(rows);
    if (editFunction(&names, f->node) != 0) return nullptr;
    return f;
}

// Every construct the generator knows, in a program that compiles.
bool buildTour(ProgramDocument *doc, Instance *lang)
{
    setPreamble(doc, "#include <stdio.h>\n#include <string.h>");

    Flow *m = newEntry(doc, lang, "main");
    setInstanceComment(m->node, "一つ目のメインルーチン");
    Instance *total = newNamed(m, doc, kVarGlobal, "total", "int", "", "合計");
    Instance *table = newNamed(m, doc, kVarGlobal, "table", "int", "[4]", "値の表");
    Instance *title = newNamed(m, doc, kVarGlobal, "title", "char", "[16]", "見出し");
    Instance *i = newNamed(m, doc, kVarEntry, "i", "int", "", "添字");
    Instance *printf_ = languageFunction(lang, "printf");
    Instance *strcpy_ = languageFunction(lang, "strcpy");
    if (!total || !table || !title || !i || !printf_ || !strcpy_) return false;

    Flow *add = tourFunction(doc, lang, "add", "int", "足し算", {{"int", "a", "", "一つ目"}, {"int", "b", "", "二つ目"}});
    Flow *show = tourFunction(doc, lang, "show", "void", "番号の名前を出す", {{"int", "n", "", "番号"}});
    if (!add || !show) return false;
    Instance *s = newNamed(add, doc, kVarLocal, "s", "int", "", "和");
    if (!s) return false;

    // add: locals and parameters through selections.
    below(add, chain(add, 0, {{s, " = a + b;"}, {"return ", s, ";"}}), kSymEnd);

    // show: a switch with cases, breaks and a default.
    int sw = below(show, 0, kSymSwitch, {"n"}, "番号で分ける");
    int r = below(show, sw, kSymCase, {"1"});
    r = below(show, chain(show, r, {{Piece(printf_, {{"\"one\\n\""}}), ";"}}), kSymBreak);
    r = below(show, r, kSymCase, {"2"});
    r = below(show, chain(show, r, {{Piece(printf_, {{"\"two\\n\""}}), ";"}}), kSymBreak);
    r = below(show, r, kSymDefault);
    r = below(show, chain(show, r, {{Piece(printf_, {{"\"other %d\\n\""}, {"n"}}), ";"}}), kSymEndSwitch);
    below(show, r, kSymEnd);

    // main: a loop, a bound pack, a decision whose side branch runs through
    // jump terminals, and a second sequence in its own column.
    r = chain(m, 0, {{Piece(strcpy_, {{title}, {"\"tour\""}}), ";"}, {total, " = 0;"}, {i, " = 0;"}});
    int loop = below(m, r, kSymLoopStart, {i, " < 4"}, "表を埋める");
    r = chain(m, loop, {{table, "[", i, "] = add(", i, ", ", i, ");"}, {total, " += ", table, "[", i, "];"}, {i, "++;"}});
    r = below(m, r, kSymLoopEnd);
    int pack = below(m, r, kSymBoundPack, {}, "まとめた処理");
    Flow *inner = createFlow(m->name.c_str(), kFlowPack);
    inner->owner = m->owner;
    inner->node = m->node;
    newFlowContents(inner);
    chain(inner, 0, {{"show(1);"}});
    int second = newColumn(inner, kSymCalc, 1, 1);
    setStatement(inner, second, {"show(3);"});
    rec(m, pack).pack = inner;
    int d = below(m, pack, kSymDecision, {total, " > 10"}, "合計が大きいか");
    int join = below(m, below(m, d, kSymCalc, {{Piece(printf_, {{"\"%s large %d\\n\""}, {title}, {total}}), ";"}}),
                     kSymMerge);
    {
        int sm = newColumn(m, kSymSideMerge, 1, static_cast<int>(rec(m, d).y));
        setLink2(m->table, d, sm, 1, kJoined);
        int out = newColumn(m, kSymJumpOut, 1, static_cast<int>(rec(m, sm).y) + 1);
        if (out < 0 || symbolType(m->table, rec(m, out).next1) != kSymJumpIn) return false;
        int in = rec(m, out).next1;
        int bo = below(m, chain(m, in, {{Piece(printf_, {{"\"%s small %d\\n\""}, {title}, {total}}), ";"}}),
                       kSymBranchOut);
        setLink2(m->table, bo, join, -2, kJoined);
    }
    below(m, chain(m, join, {{"show(", total, " % 3);"}}), kSymEnd, {}, "終わり");
    int other = newColumn(m, kSymCalc, 3, 1);
    setStatement(m, other, {Piece(printf_, {{"\"unreached\\n\""}}), ";"});
    below(m, other, kSymEnd, {}, "別の並び");

    // A second main routine with its own header line.
    Flow *m2 = newEntry(doc, lang, "second");
    setInstanceComment(m2->node, "二つ目のメインルーチン");
    setProperty(m2->node, "KEY_MAINDEF2", "int second(void)\n{");
    below(m2, chain(m2, 0, {{"show(", total, ");"}}), kSymEnd);
    return true;
}

// The structure checks of the edit operations, on every routine.
bool soundStructure(ProgramDocument *doc)
{
    bool sound = true;
    for (const auto *flows : {&doc->entries, &doc->subroutines})
        for (Flow *f : *flows) {
            std::string problems = checkFlowStructure(f->table);
            if (problems.empty()) continue;
            std::fprintf(stderr, "samplegen: routine %s:\n%s", f->name.c_str(), problems.c_str());
            sound = false;
        }
    return sound;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: samplegen C_LNG OUTDIR [lettersort|tour]\n");
        return 2;
    }
    UiHooks hooks = *consoleUiHooks();
    hooks.messageBox = quietMessage;
    setUiHooks(&hooks);
    installSourceGenerator();
    std::string out = argv[2];
    setProgramDirectory((out + "/").c_str());

    setLinkerTrace(0);
    ProgramList *list = createProgramList(); // registers the classes
    std::string error;
    Instance *lang = loadLanguageLibrary(argv[1], &error);
    if (!lang) {
        std::fprintf(stderr, "samplegen: %s: %s\n", argv[1], error.c_str());
        freeProgramList(list);
        return 1;
    }
    std::string name = argc == 4 ? argv[3] : "lettersort";
    bool tour = name == "tour";
    if (!tour && name != "lettersort") {
        std::fprintf(stderr, "samplegen: no sample program named %s\n", name.c_str());
        freeProgramList(list);
        return 2;
    }
    ProgramDocument *doc = newProgram(list, name.c_str());
    doc->path = out + "/" + name + ".flx";
    addLanguage(doc->module, lang);
    doc->language = lang;
    setProperty(doc->database, "LANG", "c.lng");
    int rc = 0;
    if (!(tour ? buildTour(doc, lang) : buildLetterSort(doc, lang))) {
        std::fprintf(stderr, "samplegen: %s could not be built\n", name.c_str());
        rc = 1;
    } else if (!soundStructure(doc)) {
        rc = 1;
    } else if (saveProgram(doc, doc->path.c_str(), kSaveNormal) != 0) {
        std::fprintf(stderr, "samplegen: %s could not be saved\n", doc->path.c_str());
        rc = 1;
    }
    freeProgramList(list);
    setUiHooks(nullptr);
    return rc;
}
