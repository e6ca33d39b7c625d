// End to end with the shipped C library: the letter sort drawn as a flow
// (loops, a decision the generator must write in jump form, structured
// decisions, the preamble), generated, compiled with gcc for code page 932
// without warnings, and run on the sample's inputs: its output and exit
// status must equal the console sample's byte for byte.
#include "generator/generator_fixture.h"

#include "statement/statement.h"

#include <sys/wait.h>

#include <string>
#include <vector>

namespace {

const std::string kLngPath = std::string(KV_REPO_DATA_DIR) + "/c.lng";

// The array text brings its own brackets, so "letter" with "[10]" has ten elements; an empty text
// gives a scalar.
Instance *local(const char *name, const char *type, const char *array)
{
    Instance *v = createByClassName(name, "str");
    setProperty(v, "KEY_VALTYPE", type);
    setProperty(v, "KEY_VALARRY", array);
    setProperty(v, "KEY_VALDECL", "ON");
    return v;
}

struct ProgramRun {
    // WEXITSTATUS yields 0 to 255, so -1 can only mean that the run had no normal exit.
    int status = -1;
    std::string output;
};

// Input and output pass through files named after the run, so two runs sharing a directory need
// different names or the second overwrites the first.
ProgramRun runProgram(const std::string &exe, const std::string &dir, const std::string &name, const std::string &input)
{
    std::string in = dir + "/" + name + ".in", out = dir + "/" + name + ".out";
    gentest::writeFile(in, input);
    // A program that never ends is stopped after 20 seconds; timeout then exits with 124, which
    // shows up as the status instead of hanging the test.
    std::string cmd = "timeout 20 '" + exe + "' <'" + in + "' >'" + out + "'";
    int rc = std::system(cmd.c_str());
    return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, gentest::readFile(out)};
}

class LetterSortFlow : public GeneratorTest {
public:
    // The main routine as a flowchart; statements are the symbols' texts.
    void build(Instance *lang)
    {
        // The include line is held as one string literal token, the right part of a statement
        // placed first in the document's global init item.
        Head *h = newHead();
        insertToken(h, stringLiteral("#include <stdio.h>"), 0);
        Statement *include = newStatement();
        setRightPart(include, h);
        ASSERT_EQ(insertStatement(globalInitItem(doc), include, 0), 0);

        Flow *m = entry();
        seedRoutineSettings(m->node, lang);
        // Set after seeding, so a value written by seedRoutineSettings cannot replace it.
        setProperty(m->node, "KEY_MAINDEF0SW", "OFF");
        // With signed char, bytes from 0x80 up compare as negative: 0x82 is -126, below 'A' (65),
        // so both bytes of a Shift_JIS character are refused.
        for (Instance *v : {local("letter", "signed char", "[10]"), local("tmp", "signed char", ""),
                            local("i", "int", ""), local("j", "int", ""), local("k", "int", "")})
            addIndependent(m->node, v);

        // Reading: ten accepted letters.
        int r = chain(m, 0, {"i = 0;"});
        // Only the i++ on the accepting path advances i, so the loop counts accepted letters, not
        // passes: after a refused '1' the same index is prompted for again.
        int loop = below(m, r, kSymLoopStart, "i < 10");
        r = chain(m, loop, {"printf(\"アルファベットを入力してください [%d] \", i);", "letter[i] = 0;"});
        // The label stands below the prompt, so rereading after a newline does not print the
        // prompt a second time.
        int again = below(m, r, kSymMerge, "", "改行は読み直す");
        int eof = below(m, again, kSymDecision, "scanf(\"%c\", (char *)&letter[i]) != 1", "入力の終わり");
        int eofJoin = below(m, eof, kSymMerge);
        yesSideways(m, eof);
        sideBranch(m, eof, 1, {"printf(\"\\n\");", "printf(\"入力が終了しました。\\n\");", "return\t1;"}, eofJoin);
        int newline = below(m, eofJoin, kSymDecision, "letter[i] == '\\n'");
        yesSideways(m, newline);
        sideBranch(m, newline, 2, {}, again); // back up: jump form
        r = chain(m, newline, {"printf(\"\\n\");"});
        // The range 65 to 122 also takes in the six signs between 'Z' and 'a', so '[', '_' and '`'
        // count as letters, while '@' (64) and '{' (123) do not.
        int refuse = below(m, r, kSymDecision, "letter[i] < 'A' || letter[i] > 'z'", "範囲外は数えない");
        int counted = below(m, below(m, refuse, kSymCalc, "i++;"), kSymMerge);
        yesSideways(m, refuse);
        sideBranch(m, refuse, 3, {}, counted);
        r = below(m, counted, kSymLoopEnd);

        r = chain(m, r, {"printf(\"---<入力結果表示>---\\n\");"});
        r = printLetters(m, r);
        r = chain(m, r, {"printf(\"---<lettersort結果表示>---\\n\");", "j = 0;"});
        int passes = below(m, r, kSymLoopStart, "j < 9");
        r = chain(m, passes, {"k = 0;"});
        // k stops at 8, so letter[k + 1] reaches at most index 9, the last element.
        int pairs = below(m, r, kSymLoopStart, "k < 9");
        // Swapping when the left value is not greater sorts downwards: 'a','c' becomes 'c','a',
        // and "zyxwvutsrq" stays as it is.
        int swap = below(m, pairs, kSymDecision, "letter[k] <= letter[k + 1]", "等しくても入れ替える");
        ASSERT_TRUE(decisionYesDown(m->table, swap));
        int swapped = below(m, chain(m, swap, {"tmp = letter[k];", "letter[k] = letter[k + 1];",
                                               "letter[k + 1] = tmp;"}),
                            kSymMerge);
        sideBranch(m, swap, 4, {}, swapped);
        r = below(m, chain(m, swapped, {"k++;"}), kSymLoopEnd);
        // This stands inside the outer loop, so the letters are printed after each of the nine
        // passes. It may reuse k because every pass starts by setting k to 0.
        r = printLetters(m, r);
        r = below(m, chain(m, r, {"j++;"}), kSymLoopEnd);
        below(m, r, kSymEnd);
    }
    // New decisions answer YES downwards; these take the side branch.
    static void yesSideways(Flow *m, int decision)
    {
        // The lowest bit of attrHigh picks the exit that means YES; cleared, YES leaves by the
        // side link and NO goes on downwards.
        rec(m, decision).attrHigh &= ~1;
        ASSERT_FALSE(decisionYesDown(m->table, decision));
    }
    // Returns the last symbol added, so the caller can hang the next one below it. The drawn code
    // overwrites k.
    int printLetters(Flow *m, int r)
    {
        r = chain(m, r, {"k = 0;"});
        r = below(m, r, kSymLoopStart, "k < 10");
        r = below(m, chain(m, r, {"printf(\"%c \", letter[k]);", "k++;"}), kSymLoopEnd);
        return chain(m, r, {"printf(\"\\n\");"});
    }
};

TEST_F(LetterSortFlow, GeneratedProgramBehavesLikeTheSample)
{
    if (std::system("gcc --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no gcc";
    std::string error;
    Instance *lang = loadLanguageLibrary(kLngPath.c_str(), &error);
    ASSERT_NE(lang, nullptr) << error;
    bind(lang);
    build(lang);
    std::string text = generate();
    // The retry decision jumps back up to its label.
    EXPECT_NE(text.find("\t\t\tgoto\tL"), std::string::npos) << gentest::eucToUtf8(text);

    std::string src = path("lettersort.c"), exe = path("lettersort"), log = path("gcc.log");
    gentest::writeFile(src, gentest::convert(ZorEucToSjis, text));
    // The execution charset keeps string literals in Shift_JIS, so the printed bytes can be
    // compared directly with the sample's.
    std::string cmd = "gcc -finput-charset=CP932 -fexec-charset=CP932 -Wall -Werror -o '" + exe + "' '" + src +
                      "' >'" + log + "' 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << gentest::readFile(log) << "\n" << gentest::eucToUtf8(text);

    // "refusals" holds exactly ten accepted letters (A Z [ _ ` a b c d z) among refused bytes and
    // newlines. "empty" and the two "ends_after" inputs run out early and take the path that
    // returns 1.
    const std::pair<const char *, std::string> inputs[] = {
        {"a_B_then_eight", "a\nB\nc\nd\ne\nf\ng\nh\ni\nj\n"},
        {"one_line", "abcdefghij"},
        {"sorted", "zyxwvutsrq\n"},
        {"refusals", "1\n \n@A\n{\nZ\n\x82\xA0\n[\n_\n`\nabcd\n\x7Fz\n"},
        {"empty", ""},
        {"ends_after_two", "ab"},
        {"ends_after_refusal", "1\n\n\n"},
    };
    for (const auto &[name, input] : inputs) {
        ProgramRun want = runProgram(LETTERSORT_BIN, dir, std::string("sample_") + name, input);
        ProgramRun got = runProgram(exe, dir, std::string("flow_") + name, input);
        EXPECT_EQ(got.status, want.status) << name;
        EXPECT_TRUE(got.output == want.output) << name << "\n--- sample\n" << gentest::eucToUtf8(gentest::sjisToEuc(want.output))
                                               << "\n--- generated\n" << gentest::eucToUtf8(gentest::sjisToEuc(got.output));
    }
}

} // namespace
