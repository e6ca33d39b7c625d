// Shared fixture of the generator tests: a program list with one program, a
// C-like language library built through the language API, helpers that
// build flows symbol by symbol and a text comparison with a readable diff.
#pragma once
#include "document/document.h"
#include "document/programfile.h"
#include "document/uihooks.h"
#include "generator/generator.h"
#include "language/language.h"
#include "linker/linker.h"
#include "platform/textcode.h"
#include "symbols/symbols.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace gentest {

// Text helpers move whole files and strings between bytes, lines and the encodings Shift_JIS, EUC
// and UTF-8, and the fixture uses them to check generated text. SetUp pins the clock, the time
// zone and the UI hooks and empties an output directory, then makes the one document that the
// other methods work on. A test creates a flow, appends symbols that it addresses by record index,
// and asks for the generated text. That text is held in the internal code until it is stored in a
// golden file or shown in a message.
inline std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void writeFile(const std::string &path, const std::string &text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// A final line end adds no extra entry, so "a\n" and "a" both give one line, while empty lines
// inside the text are kept. Only "\n" splits; a "\r" stays at the end of its line.
inline std::vector<std::string> splitLines(const std::string &text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// Takes over the buffer that fn returns and releases it with free. A null result becomes an empty
// string. fn gets no length, so text after an embedded NUL is not converted.
inline std::string convert(char *(*fn)(const char *), const std::string &text)
{
    char *c = fn(text.c_str());
    std::string out = c ? c : "";
    std::free(c);
    return out;
}
// Generated text (Shift_JIS) in the internal code; golden files are UTF-8.
inline std::string sjisToEuc(const std::string &sjis) { return convert(ZorSjisToEuc, sjis); }
inline std::string eucToUtf8(const std::string &euc) { return convert(ZorEucToUtf8, euc); }
inline std::string utf8ToEuc(const std::string &utf8) { return convert(ZorUtf8ToEuc, utf8); }

// Line-by-line comparison; the message shows the first differing lines
// with TABs made visible.
inline ::testing::AssertionResult sameText(const std::string &expected, const std::string &actual)
{
    // The byte comparison alone decides the result; everything after it only builds the message.
    if (expected == actual) return ::testing::AssertionSuccess();
    auto show = [](std::string s) {
        std::string out;
        for (char c : s) out += c == '\t' ? std::string("→") : std::string(1, c);
        return out;
    };
    std::vector<std::string> e = splitLines(expected), a = splitLines(actual);
    std::ostringstream msg;
    msg << "text differs (expected " << e.size() << " lines, got " << a.size() << "):\n";
    int shown = 0;
    for (size_t i = 0; i < std::max(e.size(), a.size()) && shown < 12; i++) {
        std::string el = i < e.size() ? e[i] : "<none>", al = i < a.size() ? a[i] : "<none>";
        if (el == al) continue;
        msg << "line " << i + 1 << ":\n  - " << show(el) << "\n  + " << show(al) << "\n";
        shown++;
    }
    // Reached when the strings differ but their split lines do not, for example "a\n" against "a".
    if (shown == 0) msg << "(only line ends differ)\n";
    msg << "---- whole text ----\n" << show(actual);
    return ::testing::AssertionFailure() << eucToUtf8(msg.str());
}

} // namespace gentest

// The members are public because flow builders outside the class, such as those of the translation
// tests, take a GeneratorTest reference and call them.
class GeneratorTest : public ::testing::Test {
public:
    void SetUp() override
    {
        setLinkerTrace(0);
        setenv("TZ", "UTC", 1);
        // The C library rereads TZ here; setting the variable alone need not change a zone it has
        // already loaded.
        tzset();
        setSourceTime(1700000000); // Tue Nov 14 22:13:20 2023
        hooks = *consoleUiHooks();
        hooks.messageBox = [](int, int, const char *, uint32_t, int) {};
        // Installed by address, so the copy is a member that lives until TearDown takes it out
        // again.
        setUiHooks(&hooks);
        const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "." + info->name();
        // Parameterized tests have slashes in both names, which would nest directories:
        // "Flows/FlowGolden.X/loops" becomes "Flows_FlowGolden.X_loops".
        for (char &c : name)
            if (c == '/') c = '_';
        dir = std::string(KV_TEST_OUT_DIR) + "/" + name;
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        setProgramDirectory((dir + "/").c_str());
        list = createProgramList();
        doc = newProgram(list, "prog");
        doc->path = dir + "/prog.flx";
    }
    void TearDown() override
    {
        freeProgramList(list);
        setUiHooks(nullptr);
        setSourceGenerator(nullptr);
        setSourceTime(0);
    }

    std::string path(const char *name) const { return dir + "/" + name; }

    // A C-like library; bound to the program (owned by its system).
    Instance *bindCLibrary()
    {
        Instance *lang = newLanguageLibrary();
        renameInstance(lang, "C");
        setInstanceComment(lang, "C言語");
        const char *formats[][2] = {
            {"KEY_IF_", "if (%s) {"},        {"KEY_ELSE_", "} else {"},     {"KEY_ENDIF_", "}"},
            {"KEY_WHILE_", "while (%s) {"},  {"KEY_ENDWHILE_", "}"},       {"KEY_SWITCH_", "switch (%s) {"},
            {"KEY_CASE_", "case %s:"},       {"KEY_BREAK_", "break;"},     {"KEY_DEFAULT_", "default:"},
            {"KEY_ENDSWITCH_", "}"},         {"KEY_LABEL_DEF_", "L%s:"},   {"KEY_LABEL_USE_", "L%s;"},
            {"KEY_GOTO_", "goto"},           {"KEY_LINECOM_", "/* %s */"}, {"KEY_LINEEND_", ";"},
            {"KEY_VALDEF_FORMAT", "%s\\t%s"}, {"KEY_FUNCDEF_FORMAT", "%s %s"}, {"KEY_PARMDEF_FORMAT", "%s\\t%s"},
        };
        for (auto &f : formats) setFormatEntry(lang, f[0], f[1]);
        for (const char *flag : {"KEY_VALDEF_USE", "KEY_LVALDEF_USE", "KEY_PROTO_OUT"}) setFlagEntry(lang, flag, 1);
        for (const char *flag : {"KEY_VALDEF_POSITION", "KEY_LOCALVALDEF_POSITION", "KEY_FUNCDEF_POSITION",
                                 "KEY_PARMDEF_POSITION"})
            setFlagEntry(lang, flag, 0);
        setLibraryProperty(lang, "KEY_MAINDEF_EXP", ".c");
        setLibraryProperty(lang, "KEY_PROTO_FORM", "extern %s");
        bind(lang);
        return lang;
    }
    void bind(Instance *lang)
    {
        addLanguage(doc->module, lang);
        doc->language = lang;
    }

    // The flow gets its contents at once because callers append below record 0.
    Flow *entry(const char *name = "main")
    {
        Flow *f = addEntryRoutine(doc, name);
        newFlowContents(f);
        return f;
    }
    Flow *function(const char *name)
    {
        Flow *f = addSubroutine(doc, name);
        newFlowContents(f);
        return f;
    }

    // Callers keep the index, not the reference, and look the record up again after adding
    // symbols.
    static SymbolRecord &rec(Flow *f, int r) { return f->table->records[static_cast<size_t>(r)]; }

    // A symbol below another in the same column, joined where the rules allow.
    static int below(Flow *f, int above, int type, const char *text = "", const char *comment = "")
    {
        int r = newSymbol(f, type);
        SymbolTable *t = f->table;
        rec(f, r).x = rec(f, above).x;
        rec(f, r).y = rec(f, above).y + 1;
        // comment2 is the statement or condition that becomes code; comment1 is the remark written
        // beside it as a comment.
        rec(f, r).comment2 = text;
        rec(f, r).comment1 = comment;
        setLink1(t, above, r, 1, kJoined);
        return r;
    }
    // A chain of statement symbols below `above`; returns the last.
    static int chain(Flow *f, int above, std::initializer_list<const char *> texts)
    {
        // Each new symbol becomes the one above the next. Two texts below record 0 land one and
        // two rows under it, and an empty list returns the index passed in.
        for (const char *t : texts) above = below(f, above, kSymCalc, t);
        return above;
    }
    // A new column head at column x (rows from y).
    static int column(Flow *f, int x, int y = 0)
    {
        // The head is linked to nothing, so what is put below it forms a sequence of its own until
        // a side link leads there.
        int h = newSymbol(f, kSymHead);
        rec(f, h).x = static_cast<float>(x);
        rec(f, h).y = static_cast<float>(y);
        return h;
    }
    // A side branch of a decision: side-merge at column x, statements below
    // it, then a branch-out leading to target (a merge-in junction).
    static void sideBranch(Flow *f, int decision, int x, std::initializer_list<const char *> texts, int target)
    {
        // The head sits one row higher so that the side-merge below it lands on the decision's own
        // row: a decision in row 1 gives a head in row 0 and a side-merge in row 1.
        int h = column(f, x, static_cast<int>(rec(f, decision).y) - 1);
        int sm = below(f, h, kSymSideMerge);
        setLink2(f->table, decision, sm, x - static_cast<int>(rec(f, decision).x), kJoined);
        int last = chain(f, sm, texts);
        int bo = below(f, last, kSymBranchOut);
        // Side links carry a signed column distance. From a branch in column 1, a target in column
        // 0 is -1 and one in column 2 is +1. The target must already exist.
        setLink2(f->table, bo, target, static_cast<int>(rec(f, target).x) - x, kJoined);
    }

    // The whole text of the program, in the internal code.
    std::string generate()
    {
        char *buf = nullptr;
        size_t size = 0;
        FILE *mem = open_memstream(&buf, &size);
        EXPECT_EQ(generateSourceTo(doc, mem), 0);
        // open_memstream sets buf and size reliably only on a flush or close, so the stream is
        // closed before they are read.
        std::fclose(mem);
        std::string sjis(buf, size);
        std::free(buf);
        return gentest::sjisToEuc(sjis);
    }
    // From the main routine's title line to the end.
    std::string mainSection()
    {
        std::string all = generate();
        size_t at = all.find("/* ==========[メインルーチン");
        // The first search keeps the comment opener in the result; this one finds a title without
        // it. If neither matches, the whole text is returned.
        if (at == std::string::npos) at = all.find("==========[メインルーチン");
        return at == std::string::npos ? all : all.substr(at);
    }

    // Compares with data/<name>.txt; KV_UPDATE_GOLDEN=1 rewrites the file.
    void expectGolden(const std::string &name, const std::string &actual)
    {
        std::string file = std::string(KV_TEST_DATA_DIR) + "/" + name + ".txt";
        // Only the presence of the variable counts, so even the value 0 rewrites the file. The
        // comparison below still runs, then against the new file.
        if (std::getenv("KV_UPDATE_GOLDEN")) gentest::writeFile(file, gentest::eucToUtf8(actual));
        // A missing file ends only this helper; the calling test goes on.
        ASSERT_TRUE(std::filesystem::exists(file)) << "missing golden file " << file;
        EXPECT_TRUE(gentest::sameText(gentest::utf8ToEuc(gentest::readFile(file)), actual)) << "golden file " << file;
    }

    UiHooks hooks{};
    ProgramList *list = nullptr;
    ProgramDocument *doc = nullptr;
    std::string dir;
};
