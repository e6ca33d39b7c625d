// Source text assembly: whole files for a small program under several
// libraries (golden texts), the header forms, the extension rule, the
// three run modes and the save sequence.
#include "generator_fixture.h"

#include <sys/stat.h>

namespace {

Instance *variable(const char *name, const char *type, const char *array, const char *comment, bool declare)
{
    Instance *v = createByClassName(name, "str");
    setProperty(v, "KEY_VALTYPE", type);
    setProperty(v, "KEY_VALARRY", array);
    setProperty(v, "KEY_VALDECL", declare ? "ON" : "OFF");
    if (comment) setInstanceComment(v, comment);
    return v;
}

} // namespace

class AssembleTest : public GeneratorTest {
public:
    // Globals, a main routine with a local and header texts, a function
    // with parameters, locals, type, storage class and statements.
    void buildProgram()
    {
        doc->path = "/prog/prog.flx";
        addGlobal(doc->database, variable("count", "int", "", "回数", true));
        addGlobal(doc->database, variable("buf", "char", "[80]", nullptr, true));
        addGlobal(doc->database, variable("hidden", "int", "", nullptr, false));

        Flow *m = entry();
        Instance *mn = m->node;
        setInstanceComment(mn, "メイン");
        setProperty(mn, "KEY_MAINDEF0SW", "ON");
        setProperty(mn, "KEY_MAINDEF0", "/* main routine */\n\n\n");
        setProperty(mn, "KEY_MAINDEF1SW", "ON");
        setProperty(mn, "KEY_MAINDEF1", "int main(void)");
        setProperty(mn, "KEY_MAINDEF2SW", "ON");
        setProperty(mn, "KEY_MAINDEF2", "{");
        setProperty(mn, "KEY_MAINDEF3SW", "ON");
        setProperty(mn, "KEY_MAINDEF3", "}");
        addIndependent(mn, variable("i", "int", "", "添字", true));
        below(m, chain(m, 0, {"i = add(1, 2);"}), kSymEnd);

        Flow *f = function("add");
        Instance *fn = f->node;
        setInstanceComment(fn, "足し算");
        setProperty(fn, "KEY_FUNCCATEGORY", "math");
        setProperty(fn, "KEY_FUNCTYPE", "int");
        setProperty(fn, "KEY_FUNCCLASS", "static");
        setProperty(fn, "KEY_FUNCSTATEMENT", "inline");
        setProperty(fn, "KEY_FUNCSTATEMENT_E", "/* add */");
        setProperty(fn, "KEY_MAINDEF2SW", "ON");
        setProperty(fn, "KEY_MAINDEF2", "{");
        setProperty(fn, "KEY_MAINDEF3SW", "ON");
        setProperty(fn, "KEY_MAINDEF3", "}");
        Instance *a = variable("a", "int", "", nullptr, false);
        Instance *b = variable("b", "int", "[]", nullptr, false);
        addParameter(fn, a);
        addParameter(fn, b);
        setParameterPosition(a, 0);
        setParameterPosition(b, 1);
        addLocal(fn, variable("s", "int", "", "和", true));
        addLocal(fn, variable("t", "int", "", nullptr, true));
        below(f, chain(f, 0, {"s = a + b[0];", "return s;"}), kSymEnd);

        Flow *g = function("noop");
        below(g, 0, kSymEnd);
    }
};

TEST_F(AssembleTest, WholeFileWithCLibrary)
{
    bindCLibrary();
    buildProgram();
    expectGolden("file_c", generate());
}

// Comment form "// %s", both positions ON, locals joined to the function
// line, a parameter format without placeholder, no prototype format.
TEST_F(AssembleTest, WholeFileWithPositionsAndJoinedLocals)
{
    Instance *lang = bindCLibrary();
    setFormatEntry(lang, "KEY_LINECOM_", "// %s");
    setFormatEntry(lang, "KEY_VALDEF_FORMAT", "%s : %s");
    setFormatEntry(lang, "KEY_FUNCDEF_FORMAT", "%s\\t: %s");
    setFormatEntry(lang, "KEY_PARMDEF_FORMAT", "param");
    setFormatEntry(lang, "KEY_LINEEND_", "");
    for (const char *flag : {"KEY_VALDEF_POSITION", "KEY_LOCALVALDEF_POSITION", "KEY_FUNCDEF_POSITION",
                             "KEY_PARMDEF_POSITION"})
        setFlagEntry(lang, flag, 1);
    setLibraryProperty(lang, "KEY_PROTO_FORM", "no placeholder");
    buildProgram();
    expectGolden("file_positions", generate());
}

// Formats without placeholders: a global format is written unchanged for
// each variable, a function-local one becomes "%s ".
TEST_F(AssembleTest, WholeFileWithFormatsWithoutPlaceholders)
{
    Instance *lang = bindCLibrary();
    setFormatEntry(lang, "KEY_VALDEF_FORMAT", "var");
    setFormatEntry(lang, "KEY_FUNCDEF_FORMAT", "function");
    setFlagEntry(lang, "KEY_PROTO_OUT", 0);
    buildProgram();
    expectGolden("file_no_placeholders", generate());
}

TEST_F(AssembleTest, WholeFileWithoutLibrary)
{
    buildProgram();
    expectGolden("file_no_library", generate());
}

TEST_F(AssembleTest, HeaderRuleFollowsTheCommentForm)
{
    struct Case {
        const char *comment; // null: no library
        std::string first;
    };
    const std::string d60(60, '-'), d18(18, '-');
    const Case cases[] = {
        {"// %s", ("// " + d18 + d60)},
        {"/* %s */", ("/* " + d18 + " */" + d60)},
        {"#", (d18 + " " + d60)}, // no placeholder: text and a blank
        {nullptr, (d18 + " " + d60)},
    };
    for (const Case &c : cases) {
        if (doc->language) {
            removeLanguage(doc->language);
            freeInstance(doc->language);
            doc->language = nullptr;
        }
        if (c.comment) setFormatEntry(bindCLibrary(), "KEY_LINECOM_", c.comment);
        std::string text = generate();
        EXPECT_EQ(text.substr(0, text.find('\n')), c.first) << (c.comment ? c.comment : "no library");
    }
    // Without a library the date line's blank starts the next line.
    std::string text = generate();
    EXPECT_NE(text.find("2023\n \tFileName  : prog \n"), std::string::npos) << text;
}

TEST_F(AssembleTest, TwoMainRoutinesAndNoFunctions)
{
    bindCLibrary();
    Flow *a = entry("alpha");
    below(a, chain(a, 0, {"x();"}), kSymEnd);
    entry("beta");
    std::string text = generate();
    EXPECT_NE(text.find("/* \t[0:    4symbols] : alpha */\t\t\t( --- )\n"
                        "/* \t[1:    2symbols] : beta */\t\t\t( --- )\n"
                        "/*  */\n"
                        "/* \tfunc cnt   : 0 */\n/*  */\n"),
              std::string::npos)
        << text;
    // Each section ends in three empty lines, then one more after the mains.
    const std::string tail = "\t/* beta */\n\n\n\n\n";
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
}

TEST_F(AssembleTest, ProgramFileModeUsesTheExtensionRule)
{
    Instance *lang = bindCLibrary();
    Flow *m = entry();
    below(m, chain(m, 0, {"x();"}), kSymEnd);
    doc->path = path("a.flx.bak");
    GenerateResult res;
    ASSERT_EQ(generateSource(doc, kGenerateProgramFile, &res), 0);
    EXPECT_EQ(res.path, path("a.c"));
    std::string text = gentest::readFile(path("a.c"));
    EXPECT_NE(text.find("\tx();\n"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(path("a.flx.bak")));
    // Only the generated file is left in the folder (no temporary).
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 1);

    // An extension that names the instance file is refused; nothing changes.
    setLibraryProperty(lang, "KEY_MAINDEF_EXP", ".txm");
    doc->path = path("b.flx");
    gentest::writeFile(path("b.txm"), "instance");
    EXPECT_EQ(generateSource(doc, kGenerateProgramFile, &res), -1);
    EXPECT_EQ(gentest::readFile(path("b.txm")), "instance");

    // No ".flx" in the path: nothing written, line ranges untouched.
    setLibraryProperty(lang, "KEY_MAINDEF_EXP", ".c");
    doc->path = path("c.prog");
    Instance *detail = m->table->records[2].detail;
    removeProperty(detail, "KEY_LINESTART");
    EXPECT_EQ(generateSource(doc, kGenerateProgramFile, &res), -1);
    EXPECT_EQ(getProperty(detail, "KEY_LINESTART"), nullptr);
    EXPECT_FALSE(std::filesystem::exists(path("c.prog.c")));
}

TEST_F(AssembleTest, ScratchFilesArePrivateAndReplaced)
{
    bindCLibrary();
    Flow *m = entry();
    below(m, chain(m, 0, {"x();"}), kSymEnd);
    setenv("TMPDIR", dir.c_str(), 1);
    GenerateResult first, second;
    ASSERT_EQ(generateSource(doc, kGenerateScratch, &first), 0);
    EXPECT_EQ(first.path.rfind(dir + "/kestravox-source-", 0), 0u) << first.path;
    struct stat st;
    ASSERT_EQ(stat(first.path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 077, 0u); // readable by its owner only
    EXPECT_EQ(scratchSourcePath(), first.path);
    ASSERT_EQ(generateSource(doc, kGenerateScratch, &second), 0);
    EXPECT_NE(second.path, first.path);
    EXPECT_FALSE(std::filesystem::exists(first.path));
    EXPECT_EQ(gentest::sjisToEuc(gentest::readFile(second.path)), generate());
    EXPECT_FALSE(std::filesystem::exists("tmp"));
    removeScratchSource();
    EXPECT_FALSE(std::filesystem::exists(second.path));
    unsetenv("TMPDIR");
}

TEST_F(AssembleTest, SaveWritesTheSourceTextAndThePreambleItemIsMade)
{
    bindCLibrary();
    Flow *m = entry();
    below(m, chain(m, 0, {"x();"}), kSymEnd);
    installSourceGenerator();
    ASSERT_EQ(saveProgram(doc, path("prog.flx").c_str(), kSaveNormal), 0);
    std::string text = gentest::sjisToEuc(gentest::readFile(path("prog.c")));
    EXPECT_NE(text.find("<main>]========== */\n\t/* main */\n\tx();\n"), std::string::npos) << text;
    Instance *init = globalInitItem(doc);
    ASSERT_NE(init, nullptr);
    EXPECT_STREQ(instanceName(instanceOwner(instanceOwner(init))), "_gloval_ent_");
    EXPECT_EQ(globalInitItem(doc), init); // found again, not made twice
}

TEST_F(AssembleTest, ShiftJisOutput)
{
    bindCLibrary();
    Flow *m = entry();
    below(m, chain(m, 0, {"表示(\"ｱｲｳ\");"}), kSymEnd);
    char *buf = nullptr;
    size_t size = 0;
    FILE *mem = open_memstream(&buf, &size);
    ASSERT_EQ(generateSourceTo(doc, mem), 0);
    std::fclose(mem);
    std::string sjis(buf, size);
    std::free(buf);
    // 表示 is 0x95 0x5C 0x8E 0xA6 in Shift_JIS; half-width kana are one byte each.
    EXPECT_NE(sjis.find("\t\x95\x5C\x8E\xA6(\"\xB1\xB2\xB3\");\n"), std::string::npos);
}
