// samplegen: draws the sample programs through the model's own operations
// (symbols placed and lines connected as the edit window's two modes do,
// variables created through the names registry, statements as token heads
// with array elements made as the statement editor makes them) and saves
// them as the editor does, with the source text beside them.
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

// One piece of a statement: typed text, a selection of a variable or a
// language function (with its arguments, each a list of pieces), or a group
// of pieces (an array element).
struct Piece {
    bool typed = false;
    std::string text;
    Instance *target = nullptr;
    std::vector<std::vector<Piece>> args;
    std::vector<Piece> group;
    Piece(const char *t) : typed(true), text(t) {}
    Piece(std::string t) : typed(true), text(std::move(t)) {}
    Piece(Instance *i, std::vector<std::vector<Piece>> a = {}) : target(i), args(std::move(a)) {}
    static Piece of(std::vector<Piece> g)
    {
        Piece p(static_cast<Instance *>(nullptr));
        p.group = std::move(g);
        return p;
    }
};

// An array element as the statement editor makes it: the variable picked,
// its brackets following as one literal per character, the index put
// between them.
Piece element(Instance *array, std::vector<Piece> index)
{
    std::string brackets = arrayBrackets(getProperty(array, "KEY_VALARRY"));
    if (brackets.size() != 2) {
        std::fprintf(stderr, "samplegen: %s is not an array of one dimension\n", array->name.c_str());
        std::exit(1);
    }
    std::vector<Piece> g = {Piece(array), Piece(brackets.substr(0, 1))};
    for (Piece &p : index) g.push_back(std::move(p));
    g.push_back(Piece(brackets.substr(1)));
    return Piece::of(std::move(g));
}

void insertPieces(Head *h, const std::vector<Piece> &pieces, int *at)
{
    for (const Piece &p : pieces) {
        if (!p.group.empty()) {
            insertPieces(h, p.group, at);
            continue;
        }
        Token *t = nullptr;
        if (p.typed) {
            t = stringLiteral(p.text.c_str());
        } else {
            Selection *sel = selectionFor(p.target);
            t = factorFor(sel);
            freeSelection(sel);
            int n = 0;
            for (const auto &arg : p.args) {
                Head *a = newHead();
                int k = 0;
                insertPieces(a, arg, &k);
                setArgument(t, a, n++);
            }
        }
        insertToken(h, t, (*at)++);
    }
}

Head *headOf(const std::vector<Piece> &pieces)
{
    Head *h = newHead();
    int at = 0;
    insertPieces(h, pieces, &at);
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

// The two picks of the connection mode as the edit window makes them: the
// source with its direction (1: the first click hit its side exit, 2: half
// a row below it), then a second click on the line into target, half a row
// above it (target pick kind 0). Returns the source's second exit.
int toLineInto(Flow *f, int source, int direction, int target)
{
    FlowEdit w;
    initFlowEdit(&w, f);
    w.source = source;
    w.direction = direction;
    w.target = target;
    w.targetKind = 0;
    w.clickX = rec(f, target).x;
    w.clickY = rec(f, target).y - 0.5f;
    if (connectSymbols(&w) != 1) {
        std::fprintf(stderr, "samplegen: record %d could not be connected to the line into record %d\n", source,
                     target);
        std::exit(1);
    }
    return rec(f, source).next2;
}

// A side exit that only skips ahead or goes back: connected to the line
// into target in the decision's own column, where a merge junction comes in.
int sideToLine(Flow *f, int decision, int target, const char *comment = "")
{
    int j = toLineInto(f, decision, 1, target);
    rec(f, j).comment1 = comment;
    return j;
}

// A side branch drawn in a column of its own (first to last): the side exit
// connected to the line into its first symbol (a side-merge junction comes
// in above it), and its last symbol connected down to the line into rejoin
// in the decision's column (a branch-out junction below it, a merge
// junction there).
void sideBranch(Flow *f, int decision, int first, int last, int rejoin)
{
    toLineInto(f, decision, 1, first);
    toLineInto(f, last, 2, rejoin);
}

// Statements in a new column from (x, y) down; the last one's record.
int column(Flow *f, int x, int y, std::initializer_list<std::vector<Piece>> texts, int *first)
{
    *first = -1;
    int r = -1;
    for (const auto &t : texts) {
        r = r < 0 ? newColumn(f, kSymCalc, x, y) : below(f, r, kSymCalc, t);
        if (r < 0) {
            std::fprintf(stderr, "samplegen: no new column at %d, %d\n", x, y);
            std::exit(1);
        }
        if (*first < 0) {
            *first = r;
            setStatement(f, r, t);
        }
    }
    return r;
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
                        {element(letter, {i}), " = 0;"}});
    int eof = below(m, r, kSymDecision,
                    {Piece(scanf_, {{"\"%c\""}, {"(char *)&", element(letter, {i})}}), " != 1"}, "入力の終わり");
    int nl = below(m, eof, kSymDecision, {element(letter, {i}), " == '\\n'"});
    yesSideways(m, nl);
    sideToLine(m, nl, eof, "改行は読み直す"); // back up: jump form
    yesSideways(m, eof);
    int first = -1;
    int last = column(m, 1, static_cast<int>(rec(m, eof).y) + 1,
                      {newline, {Piece(printf_, {{"\"入力が終了しました。\\n\""}}), ";"}, {"return\t1;"}}, &first);
    sideBranch(m, eof, first, last, nl);
    r = chain(m, nl, {newline});
    int refuse = below(m, r, kSymDecision,
                       {element(letter, {i}), " < 'A' || ", element(letter, {i}), " > 'z'"}, "範囲外は数えない");
    r = below(m, below(m, refuse, kSymCalc, {i, "++;"}), kSymLoopEnd);
    yesSideways(m, refuse);
    sideToLine(m, refuse, r);

    auto printLetters = [&](int at) {
        at = chain(m, at, {{k, " = 0;"}});
        at = below(m, at, kSymLoopStart, {k, " < 10"});
        at = below(m, chain(m, at, {{Piece(printf_, {{"\"%c \""}, {element(letter, {k})}}), ";"}, {k, "++;"}}),
                   kSymLoopEnd);
        return chain(m, at, {newline});
    };
    r = chain(m, r, {{"printf(\"---<入力結果表示>---\\n\");"}});
    r = printLetters(r);
    r = chain(m, r, {{"printf(\"---<lettersort結果表示>---\\n\");"}, {j, " = 0;"}});
    int passes = below(m, r, kSymLoopStart, {j, " < 9"});
    r = chain(m, passes, {{k, " = 0;"}});
    int pairs = below(m, r, kSymLoopStart, {k, " < 9"});
    int swap = below(m, pairs, kSymDecision, {element(letter, {k}), " <= ", element(letter, {k, " + 1"})},
                     "等しくても入れ替える");
    r = chain(m, swap,
              {{tmp, " = ", element(letter, {k}), ";"},
               {element(letter, {k}), " = ", element(letter, {k, " + 1"}), ";"},
               {element(letter, {k, " + 1"}), " = ", tmp, ";"}});
    int step = below(m, r, kSymCalc, {k, "++;"});
    sideToLine(m, swap, step);
    r = below(m, step, kSymLoopEnd);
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
    r = chain(m, loop,
              {{element(table, {i}), " = add(", i, ", ", i, ");"}, {total, " += ", element(table, {i}), ";"}, {i, "++;"}});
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
    int rest = below(m, below(m, d, kSymCalc, {{Piece(printf_, {{"\"%s large %d\\n\""}, {title}, {total}}), ";"}}),
                     kSymCalc, {"show(", total, " % 3);"});
    below(m, rest, kSymEnd, {}, "終わり");
    {
        int out = newColumn(m, kSymJumpOut, 1, static_cast<int>(rec(m, d).y) + 1);
        if (out < 0 || symbolType(m->table, rec(m, out).next1) != kSymJumpIn) return false;
        int small = below(m, rec(m, out).next1, kSymCalc,
                          {{Piece(printf_, {{"\"%s small %d\\n\""}, {title}, {total}}), ";"}});
        sideBranch(m, d, out, small, rest);
    }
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
