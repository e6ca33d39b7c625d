// The committed sample programs: kestragen writes lettersort's C text, gcc
// compiles it for code page 932 without warnings, and the program's output
// and exit status equal the console sample's byte for byte; the tour's text
// is the reviewed one and compiles; samplegen makes the same files again,
// and a load and a save leave them unchanged but for the order of keyed
// properties.
#include "document/document.h"
#include "document/programfile.h"
#include "document/uihooks.h"
#include "flow/edit.h"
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

class SamplePrograms : public ::testing::Test {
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

TEST_F(SamplePrograms, GeneratedProgramBehavesLikeTheSample)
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

const char *const kPrograms[] = {"lettersort", "tour"};

std::string programDir(const std::string &name) { return std::string(KV_SAMPLE_PROGRAMS_DIR) + "/" + name; }

TEST_F(SamplePrograms, SamplegenMakesTheCommittedFiles)
{
    for (std::string name : kPrograms) {
        std::string out = p(name);
        std::filesystem::create_directories(out);
        ASSERT_EQ(shell(std::string("'") + SAMPLEGEN_PATH + "' '" + KV_REPO_DATA_DIR + "/c.lng' '" + out + "' " + name +
                        " >'" + p("samplegen.log") + "' 2>&1"),
                  0)
            << readFile(p("samplegen.log"));
        for (const char *ext : {".flx", ".txm"})
            EXPECT_TRUE(readFile(out + "/" + name + ext) == readFile(programDir(name) + "/" + name + ext)) << name << ext;
        EXPECT_FALSE(readFile(out + "/" + name + ".c").empty()) << name;
    }
}

// The keyed properties of an Instance are written newest first and read
// back in file order, so each load and save turns their order round: the
// instance file saved once holds the same lines in another order, and saved
// twice it is the committed file again.
TEST_F(SamplePrograms, LoadAndSaveLeaveTheFilesUnchanged)
{
    setLinkerTrace(0);
    UiHooks hooks = *consoleUiHooks();
    hooks.messageBox = [](int, int, const char *, uint32_t, int) {};
    setUiHooks(&hooks);
    setProgramDirectory((std::string(KV_REPO_DATA_DIR) + "/").c_str());
    auto sortedLines = [](const std::string &text) {
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        std::sort(lines.begin(), lines.end());
        return lines;
    };
    for (std::string name : kPrograms) {
        auto resave = [&](const std::string &from, const std::string &to) {
            ProgramList *list = nullptr;
            ProgramDocument *doc = loadProgram(&list, (from + "/" + name + ".flx").c_str());
            ASSERT_NE(doc, nullptr) << from;
            // The editor's structure checks hold for every routine read (the
            // load leaves the column index empty; it is built here as the
            // generator builds it).
            for (const auto *flows : {&doc->entries, &doc->subroutines})
                for (Flow *f : *flows) {
                    rebuildColumnIndex(f->table);
                    EXPECT_EQ(checkFlowStructure(f->table), "") << name << " " << f->name;
                }
            std::filesystem::create_directories(to);
            EXPECT_EQ(saveProgram(doc, (to + "/" + name + ".flx").c_str(), kSaveNormal), 0);
            freeProgramList(list);
        };
        std::string once = p(name + "_once"), twice = p(name + "_twice");
        resave(programDir(name), once);
        resave(once, twice);
        std::string flx = readFile(programDir(name) + "/" + name + ".flx");
        std::string txm = readFile(programDir(name) + "/" + name + ".txm");
        EXPECT_TRUE(readFile(once + "/" + name + ".flx") == flx) << name;
        EXPECT_TRUE(sortedLines(readFile(once + "/" + name + ".txm")) == sortedLines(txm)) << name;
        EXPECT_TRUE(readFile(twice + "/" + name + ".flx") == flx) << name;
        EXPECT_TRUE(readFile(twice + "/" + name + ".txm") == txm) << name;
    }
    setUiHooks(nullptr);
}

// The tour uses every construct the generator knows: its text is reviewed
// (tests/samples/data/tour.txt, the date and path lines left out) and the
// shipped library must make it C that gcc accepts.
TEST_F(SamplePrograms, TourTextIsTheReviewedTextAndCompiles)
{
    std::string src = p("tour.c");
    ASSERT_EQ(shell(std::string("'") + KESTRAGEN_PATH + "' --lang-dir '" + KV_REPO_DATA_DIR + "' -o '" + src + "' '" +
                    programDir("tour") + "/tour.flx' >'" + p("kestragen.log") + "' 2>&1"),
              0)
        << readFile(p("kestragen.log"));
    ASSERT_EQ(shell("iconv -f CP932 -t UTF-8 '" + src + "' | grep -v -e '^// \tdate      : ' -e '^// \tpath      : ' >'" +
                    p("tour.txt") + "'"),
              0);
    std::string golden = std::string(KV_TEST_DATA_DIR) + "/tour.txt";
    if (std::getenv("KV_UPDATE_GOLDEN")) writeFile(golden, readFile(p("tour.txt")));
    EXPECT_TRUE(readFile(p("tour.txt")) == readFile(golden)) << "diff " << p("tour.txt") << " " << golden;
    if (shell("gcc --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no gcc";
    EXPECT_EQ(shell("gcc -fsyntax-only -finput-charset=CP932 -fexec-charset=CP932 -Wall -Werror -x c '" + src + "' >'" +
                    p("gcc.log") + "' 2>&1"),
              0)
        << readFile(p("gcc.log"));
}

} // namespace
