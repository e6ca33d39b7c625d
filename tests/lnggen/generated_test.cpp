// The shipped C library under the real generator: a small program that uses
// every construct the generator writes (globals with comments and arrays,
// prototypes, a loop left by a jump, a switch with default, a structured
// decision with comments, a function with storage class, statement and
// parameters, routines of two sequences joined by end labels, one of them
// closing a block) must come out as C that compiles cleanly.
#include "generator/generator_fixture.h"

#include <string>

namespace {

const std::string kLngPath = std::string(KV_REPO_DATA_DIR) + "/c.lng";

Instance *variable(const char *name, const char *type, const char *array, const char *comment)
{
    Instance *v = createByClassName(name, "str");
    setProperty(v, "KEY_VALTYPE", type);
    setProperty(v, "KEY_VALARRY", array);
    setProperty(v, "KEY_VALDECL", "ON");
    if (comment) setInstanceComment(v, comment);
    return v;
}

class ShippedLibraryGeneration : public GeneratorTest {
public:
    Instance *bindShipped()
    {
        std::string error;
        Instance *lang = loadLanguageLibrary(kLngPath.c_str(), &error);
        EXPECT_NE(lang, nullptr) << error;
        if (lang) bind(lang);
        return lang;
    }
    void buildProgram(Instance *lang)
    {
        addGlobal(doc->database, variable("count", "int", "", "回数"));
        addGlobal(doc->database, variable("name", "char", "[16]", nullptr));

        Flow *m = entry();
        seedRoutineSettings(m->node, lang);
        addIndependent(m->node, variable("i", "int", "", "添字"));
        int r = chain(m, 0, {"i = 0;", "count = 0;"});
        int loop = below(m, r, kSymLoopStart, "i < 10", "十回");
        int d = below(m, loop, kSymDecision, "i == 5");
        r = chain(m, d, {"count = add(count, i);", "i++;"});
        int end = below(m, r, kSymLoopEnd);
        // The exit of the loop: a jump from inside it to a label after it.
        int out = below(m, end, kSymMerge, "", "抜け先");
        sideBranch(m, d, 1, {"puts(\"五\");"}, out);
        r = below(m, out, kSymSwitch, "count");
        r = below(m, r, kSymCase, "1", "一");
        r = below(m, chain(m, r, {"puts(\"一\");"}), kSymBreak);
        r = below(m, r, kSymDefault);
        r = below(m, chain(m, r, {"show();"}), kSymBreak);
        r = below(m, r, kSymEndSwitch);
        int d2 = below(m, r, kSymDecision, "count > 0", "正のとき");
        int j = below(m, chain(m, d2, {"printf(\"%d\\n\", count);"}), kSymMerge);
        setLink2(m->table, d2, j, 0, kJoined);
        rec(m, d2).attrHigh |= 1; // link 1 is the YES exit
        below(m, chain(m, j, {"name[0] = '\\0';"}), kSymEnd);
        int h = column(m, 3);
        below(m, chain(m, h, {"count = -1;"}), kSymEnd);

        Flow *f = function("add");
        seedRoutineSettings(f->node, lang);
        Instance *fn = f->node;
        setProperty(fn, "KEY_FUNCTYPE", "int");
        setProperty(fn, "KEY_FUNCCLASS", "static");
        setProperty(fn, "KEY_FUNCSTATEMENT", listEntries(lang, "KEY_STATEMENT").at(1).value.c_str());
        setInstanceComment(fn, "足し算");
        Instance *x = variable("x", "int", "", nullptr);
        Instance *y = variable("y", "int", "", nullptr);
        addParameter(fn, x);
        addParameter(fn, y);
        setParameterPosition(x, 0);
        setParameterPosition(y, 1);
        addLocal(fn, variable("sum", "int", "", "和"));
        below(f, chain(f, 0, {"sum = x + y;", "return\tsum;"}), kSymEnd);

        // Two sequences: the end label is the last thing in the body.
        Flow *s = function("show");
        seedRoutineSettings(s->node, lang);
        setProperty(s->node, "KEY_FUNCTYPE", "void");
        below(s, chain(s, 0, {"printf(\"%d\\n\", count);"}), kSymEnd);
        h = column(s, 2);
        below(s, chain(s, h, {"puts(name);"}), kSymEnd);
    }
};

TEST_F(ShippedLibraryGeneration, ProgramOfEveryConstructCompiles)
{
    if (std::system("gcc --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no gcc";
    Instance *lang = bindShipped();
    ASSERT_NE(lang, nullptr);
    buildProgram(lang);
    std::string text = generate();
    // The constructs the program is meant to reach.
    for (const char *piece : {"goto\tL", "\nL", ": ;\n", "Lends_", "switch (count) {", "default:", "} else {",
                              "static inline int add(int x,int y);", "int\tcount;", "char\tname[16];"})
        EXPECT_NE(text.find(piece), std::string::npos) << piece;
    std::string src = path("prog.c"), log = path("prog.log");
    // The preamble is left empty; the include goes in front of the header.
    gentest::writeFile(src, "#include <stdio.h>\n" + gentest::convert(ZorEucToSjis, text));
    std::string cmd = "gcc -finput-charset=CP932 -fexec-charset=CP932 -std=c99 -pedantic-errors -Wall -Wextra "
                      "-Werror -fsyntax-only '" + src + "' >'" + log + "' 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << gentest::readFile(log) << "\n" << gentest::eucToUtf8(text);
}

} // namespace
