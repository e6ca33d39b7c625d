// samplegen: draws the sample programs through the model's own operations
// (new symbols linked into their columns, variables created through the
// names registry, statements as token heads) and saves them as the editor
// does, with the source text beside them.
//   samplegen C_LNG OUTDIR   writes OUTDIR/lettersort.flx, .txm and .c
#include "document/document.h"
#include "document/programfile.h"
#include "document/uihooks.h"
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

int below(Flow *f, int above, int type, std::vector<Piece> text = {}, const char *comment = "")
{
    int r = newSymbol(f, type);
    rec(f, r).x = rec(f, above).x;
    rec(f, r).y = rec(f, above).y + 1;
    rec(f, r).comment1 = comment;
    if (!text.empty()) setStatement(f, r, text);
    setLink1(f->table, above, r, 1, kJoined);
    return r;
}

int chain(Flow *f, int above, std::initializer_list<std::vector<Piece>> texts)
{
    for (const auto &t : texts) above = below(f, above, kSymCalc, t);
    return above;
}

int column(Flow *f, int x, int y)
{
    int h = newSymbol(f, kSymHead);
    rec(f, h).x = static_cast<float>(x);
    rec(f, h).y = static_cast<float>(y);
    return h;
}

// Side branch of a decision at column x: statements, then a jump back to
// target (a merge junction).
void sideBranch(Flow *f, int decision, int x, std::initializer_list<std::vector<Piece>> texts, int target)
{
    int h = column(f, x, static_cast<int>(rec(f, decision).y) - 1);
    int sm = below(f, h, kSymSideMerge);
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

Instance *variable(NamesEditor *names, const char *name, const char *type, const char *array, const char *comment)
{
    pendingForm.type = type;
    pendingForm.array = array;
    pendingForm.comment = comment;
    Token *t = newVariable(names, kVarEntry, name);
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

bool buildLetterSort(ProgramDocument *doc, Instance *lang)
{
    Head *h = newHead();
    insertToken(h, stringLiteral("#include <stdio.h>"), 0);
    Statement *include = newStatement();
    setRightPart(include, h);
    insertStatement(globalInitItem(doc), include, 0);

    Flow *m = addEntryRoutine(doc, "main");
    newFlowContents(m);
    seedRoutineSettings(m->node, lang);
    setProperty(m->node, "KEY_MAINDEF0SW", "OFF");

    NamesEditor names;
    names.routine = m->node;
    names.module = doc->module;
    names.variableDialog = fillVariable;
    Instance *letter = variable(&names, "letter", "signed char", "[10]", "入力された文字");
    Instance *tmp = variable(&names, "tmp", "signed char", "", "入れ替えの一時置き場");
    Instance *i = variable(&names, "i", "int", "", "入力の数");
    Instance *j = variable(&names, "j", "int", "", "並べ替えの回数");
    Instance *k = variable(&names, "k", "int", "", "文字の位置");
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

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: samplegen C_LNG OUTDIR\n");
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
    ProgramDocument *doc = newProgram(list, "lettersort");
    doc->path = out + "/lettersort.flx";
    addLanguage(doc->module, lang);
    doc->language = lang;
    setProperty(doc->database, "LANG", "c.lng");
    int rc = 0;
    if (!buildLetterSort(doc, lang)) {
        std::fprintf(stderr, "samplegen: lettersort could not be built\n");
        rc = 1;
    } else if (saveProgram(doc, doc->path.c_str(), kSaveNormal) != 0) {
        std::fprintf(stderr, "samplegen: %s could not be saved\n", doc->path.c_str());
        rc = 1;
    }
    freeProgramList(list);
    setUiHooks(nullptr);
    return rc;
}
