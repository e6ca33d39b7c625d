// The committed lettersort program: kestragen writes its C text, gcc
// compiles it for code page 932 without warnings, and the program's output
// and exit status equal the console sample's byte for byte; samplegen makes
// the same files again, and a load and a save leave them unchanged but for
// the order of keyed properties.
#include "document/document.h"
#include "document/programfile.h"
#include "document/uihooks.h"
#include "linker/linker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

const std::string kProgramDir = std::string(KV_SAMPLE_PROGRAMS_DIR) + "/lettersort";

std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const std::string &path, const std::string &text) { std::ofstream(path, std::ios::binary) << text; }

int shell(const std::string &cmd)
{
    int rc = std::system(cmd.c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

struct ProgramRun {
    int status = -1;
    std::string output;
};

class LetterSortProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = std::string(KV_TEST_OUT_DIR) + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    std::string p(const std::string &name) const { return dir + "/" + name; }

    ProgramRun run(const std::string &exe, const std::string &name, const std::string &input)
    {
        writeFile(p(name + ".in"), input);
        int status = shell("timeout 20 '" + exe + "' <'" + p(name + ".in") + "' >'" + p(name + ".out") + "'");
        return {status, readFile(p(name + ".out"))};
    }

    std::string dir;
};

TEST_F(LetterSortProgram, GeneratedProgramBehavesLikeTheSample)
{
    if (shell("gcc --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no gcc";
    std::string src = p("lettersort.c"), exe = p("lettersort");
    ASSERT_EQ(shell(std::string("'") + KESTRAGEN_PATH + "' --lang-dir '" + KV_REPO_DATA_DIR + "' -o '" + src + "' '" +
                    kProgramDir + "/lettersort.flx' >'" + p("kestragen.log") + "' 2>&1"),
              0)
        << readFile(p("kestragen.log"));
    ASSERT_EQ(shell("gcc -finput-charset=CP932 -fexec-charset=CP932 -Wall -Werror -o '" + exe + "' '" + src + "' >'" +
                    p("gcc.log") + "' 2>&1"),
              0)
        << readFile(p("gcc.log"));

    const std::pair<const char *, std::string> inputs[] = {
        {"one_per_line", "a\nB\nc\nd\ne\nf\ng\nh\ni\nj\n"},
        {"one_line", "abcdefghij"},
        {"sorted", "zyxwvutsrq\n"},
        {"equal_letters", "aaaaabbbbb\n"},
        {"refusals", "1\n \n@A\n{\nZ\n\x82\xA0\n[\n_\n`\nabcd\n\x7Fz\n"},
        {"empty", ""},
        {"ends_after_two", "ab"},
        {"ends_after_refusal", "1\n\n\n"},
        {"ends_after_nine", "abcdefghi\n"},
    };
    for (const auto &[name, input] : inputs) {
        ProgramRun want = run(LETTERSORT_BIN, std::string("sample_") + name, input);
        ProgramRun got = run(exe, std::string("flow_") + name, input);
        EXPECT_EQ(got.status, want.status) << name;
        EXPECT_TRUE(got.output == want.output) << name;
    }
}

TEST_F(LetterSortProgram, SamplegenMakesTheCommittedFiles)
{
    ASSERT_EQ(shell(std::string("'") + SAMPLEGEN_PATH + "' '" + KV_REPO_DATA_DIR + "/c.lng' '" + dir + "' >'" +
                    p("samplegen.log") + "' 2>&1"),
              0)
        << readFile(p("samplegen.log"));
    for (const char *file : {"lettersort.flx", "lettersort.txm"})
        EXPECT_TRUE(readFile(p(file)) == readFile(kProgramDir + "/" + file)) << file;
    EXPECT_FALSE(readFile(p("lettersort.c")).empty());
}

// The keyed properties of an Instance are written newest first and read
// back in file order, so each load and save turns their order round: the
// instance file saved once holds the same lines in another order, and saved
// twice it is the committed file again.
TEST_F(LetterSortProgram, LoadAndSaveLeaveTheFilesUnchanged)
{
    setLinkerTrace(0);
    UiHooks hooks = *consoleUiHooks();
    hooks.messageBox = [](int, int, const char *, uint32_t, int) {};
    setUiHooks(&hooks);
    setProgramDirectory((std::string(KV_REPO_DATA_DIR) + "/").c_str());
    auto resave = [&](const std::string &from, const std::string &to) {
        ProgramList *list = nullptr;
        ProgramDocument *doc = loadProgram(&list, (from + "/lettersort.flx").c_str());
        ASSERT_NE(doc, nullptr) << from;
        std::filesystem::create_directories(to);
        EXPECT_EQ(saveProgram(doc, (to + "/lettersort.flx").c_str(), kSaveNormal), 0);
        freeProgramList(list);
    };
    resave(kProgramDir, p("once"));
    resave(p("once"), p("twice"));
    setUiHooks(nullptr);
    auto sortedLines = [](const std::string &text) {
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        std::sort(lines.begin(), lines.end());
        return lines;
    };
    std::string flx = readFile(kProgramDir + "/lettersort.flx"), txm = readFile(kProgramDir + "/lettersort.txm");
    EXPECT_TRUE(readFile(p("once/lettersort.flx")) == flx);
    EXPECT_TRUE(sortedLines(readFile(p("once/lettersort.txm"))) == sortedLines(txm));
    EXPECT_TRUE(readFile(p("twice/lettersort.flx")) == flx);
    EXPECT_TRUE(readFile(p("twice/lettersort.txm")) == txm);
}

} // namespace
