// Building from the model: commands split without a shell, placeholders as
// whole arguments, children and their output, the settings file, compiler
// messages parsed and put on the symbols that wrote their lines.
#include "compile/compile.h"

#include "document/document.h"
#include "document/programfile.h"
#include "document/uihooks.h"
#include "linker/linker.h"
#include "platform/textcode.h"
#include "editor/lettersort_copy.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <ctime>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using Args = std::vector<std::string>;

// Reads in binary so comparisons are byte for byte. A file that cannot be opened gives an empty
// string rather than an error, so a caller that needs content has to check for that.
std::string readFile(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Deletes whatever an earlier run left, then makes the folder anew, so checks for files that must
// not exist mean something. Two tests sharing a name would wipe each other's files.
fs::path scratch(const char *name)
{
    fs::path d = fs::path(KV_TEST_OUT_DIR) / name;
    fs::remove_all(d);
    fs::create_directories(d);
    return d;
}

} // namespace

TEST(BuildCommand, SplitsIntoArgumentsWithoutExpandingAnything)
{
    struct Case {
        const char *line;
        Args args;
    };
    // Quoted pieces that touch join into one argument, so 'it''s' gives its, while an empty pair
    // of quotes still counts as an argument. Text a shell would expand, such as $HOME or *.c,
    // comes through letter for letter.
    const Case cases[] = {
        {"gcc -Wall -o {exe} {source}", {"gcc", "-Wall", "-o", "{exe}", "{source}"}},
        {"  cc\t-c   x.c  ", {"cc", "-c", "x.c"}},
        {"sh -c 'echo a; echo b'", {"sh", "-c", "echo a; echo b"}},
        {"echo \"two words\" 'it''s'", {"echo", "two words", "its"}},
        {"echo \"a \\\"q\\\" b\" c\\ d", {"echo", "a \"q\" b", "c d"}},
        {"echo '' \"\"", {"echo", "", ""}},
        {"echo $HOME `id` $(id) *.c ~ > out", {"echo", "$HOME", "`id`", "$(id)", "*.c", "~", ">", "out"}},
    };
    for (const Case &c : cases) {
        Args got;
        std::string error;
        EXPECT_EQ(splitCommand(c.line, &got, &error), 0) << c.line;
        EXPECT_EQ(got, c.args) << c.line;
    }
    // A blank command and an unclosed quote fail alike: -1, an error text, and no half-built
    // argument list, even though echo was already complete when the open quote was met.
    for (const char *bad : {"", "   ", "echo 'open", "echo \"open"}) {
        Args got;
        std::string error;
        EXPECT_EQ(splitCommand(bad, &got, &error), -1) << bad;
        EXPECT_FALSE(error.empty());
        EXPECT_TRUE(got.empty());
    }
}

// A name holding blanks, quotes or shell syntax stays one argument, exactly
// as it is, and the program that runs is the one the command names.
TEST(BuildCommand, HostileNamesStayWholeArguments)
{
    const std::string hostile = "/tmp/a b'c\"d;$(touch pwned) `id` && rm -rf x|y>z";
    BuildPlaces places{hostile + ".c", hostile, hostile + "/"};
    Args args;
    std::string error;
    // A placeholder is filled in only when it is the entire argument, so -o{exe} and x{source}
    // stay literal. The backslash and n inside single quotes also stay two characters, leaving
    // printf itself to make the line break.
    ASSERT_EQ(commandArguments("printf '[%s]\\n' {source} {exe} {folder} -o{exe} x{source}", places, &args, &error), 0);
    EXPECT_EQ(args, (Args{"printf", "[%s]\\n", places.source, places.executable, places.folder, "-o{exe}",
                          "x{source}"}));

    fs::path dir = scratch("hostile");
    ChildProcess child;
    ASSERT_EQ(startProcess(&child, args, dir.string(), &error), 0) << error;
    EXPECT_EQ(finishProcess(&child), 0);
    // printf repeats its format for every remaining argument, so five arguments print five
    // bracketed lines. A name split at a blank would show up as extra brackets.
    EXPECT_EQ(child.output, "[" + places.source + "]\n[" + places.executable + "]\n[" + places.folder +
                                "]\n[-o{exe}]\n[x{source}]\n");
    // Had a shell read the name, touch would have created pwned and the redirection z. Both are
    // relative names, so they would land in the child's working folder, which is this one.
    EXPECT_FALSE(fs::exists(dir / "pwned"));
    EXPECT_FALSE(fs::exists(dir / "z"));
}

TEST(BuildProcess, OutputStatusFolderAndStop)
{
    fs::path dir = scratch("process");
    std::string error;
    ChildProcess child;
    // Both output streams in one, the folder as its current directory,
    // nothing on its standard input.
    ASSERT_EQ(startProcess(&child, {"sh", "-c", "pwd; echo err >&2; cat; exit 3"}, dir.string(), &error), 0);
    // The shell reaches exit 3 only after cat sees the end of its input; an input left open would
    // hang the test here.
    EXPECT_EQ(finishProcess(&child), 3);
    // The path is resolved first because pwd may print the folder without symbolic links. The
    // commands run in sequence, so the error text must follow the path.
    EXPECT_EQ(child.output, fs::canonical(dir).string() + "\nerr\n");

    // The same child object is used again after a finished run. A program that cannot be found
    // makes the start itself fail, with its name in the error text.
    EXPECT_EQ(startProcess(&child, {"no-such-program-kestravox"}, "", &error), -1);
    EXPECT_NE(error.find("no-such-program-kestravox"), std::string::npos);

    // A child that never ends, nor its own child: stopping kills the group.
    ASSERT_EQ(startProcess(&child, {"sh", "-c", "sleep 600 & echo $!; wait"}, "", &error), 0);
    // The polls are what bring the output in, so this loops until the shell has printed the number
    // of its background sleep. The shell then sits in wait, so every poll must report it as still
    // running.
    while (child.output.find('\n') == std::string::npos) {
        EXPECT_FALSE(pollProcess(&child));
        usleep(10000);
    }
    pid_t grandchild = std::stoi(child.output);
    // Copied before the stop, which sets child.pid to -1; kill with -1 would address every process
    // it may signal instead of this one.
    pid_t pid = child.pid;
    stopProcess(&child);
    EXPECT_TRUE(child.finished);
    EXPECT_EQ(child.pid, -1);
    // Signal 0 only tests whether the process exists. A dead child that was not waited for would
    // still count as existing, so failure here shows it was collected.
    EXPECT_EQ(kill(pid, 0), -1) << "reaped";
    // The sleep is not this test's own child, so some other process has to collect it after its
    // death. That may take a moment, hence up to 200 tries of 10 ms, about two seconds.
    for (int i = 0; i < 200 && kill(grandchild, 0) == 0; i++) usleep(10000);
    EXPECT_EQ(kill(grandchild, 0), -1) << "its group went too";

    // Polling never waits: a child that takes its time is seen running.
    ASSERT_EQ(startProcess(&child, {"sh", "-c", "sleep 0.3; echo done"}, "", &error), 0);
    EXPECT_FALSE(pollProcess(&child));
    EXPECT_EQ(finishProcess(&child), 0);
    EXPECT_EQ(child.output, "done\n");
}

TEST(BuildSettingsFile, DefaultsRoundTripAndUnknownLines)
{
    fs::path dir = scratch("settings");
    std::string path = (dir / "kestrabuild.cfg").string();
    BuildSettings s;
    // A missing file is reported as 1, apart from success (0), and the settings still hold usable
    // defaults for C.
    EXPECT_EQ(readBuildSettings(path, &s), 1) << "no file yet";
    // The extension is accepted with or without its dot: .c here and c further down reach the same
    // commands. An extension without an entry gives empty commands.
    BuildCommands c = commandsFor(s, ".c");
    EXPECT_EQ(c.compile, "gcc -finput-charset=CP932 -fexec-charset=UTF-8 -Wall -o {exe} {source}");
    EXPECT_EQ(c.run, "{exe}");
    EXPECT_TRUE(commandsFor(s, "pas").compile.empty());

    s.commands["c"].compile = "clang -o {exe} {source}";
    s.commands["pas"] = {"fpc {source}", "{exe} --fast\nrm -rf /"};
    ASSERT_EQ(writeBuildSettings(path, s), 0);
    // Three lines the reader has to pass over: one without an equals sign, one with no extension
    // before the dot, one with an unknown field. The read still returns 0 and keeps the good
    // entries.
    std::ofstream(path, std::ios::app) << "garbage line\n.compile = x\nc.unknown = y\n";
    BuildSettings back;
    ASSERT_EQ(readBuildSettings(path, &back), 0);
    EXPECT_EQ(commandsFor(back, "c").compile, "clang -o {exe} {source}");
    EXPECT_EQ(commandsFor(back, "pas").compile, "fpc {source}");
    // A line break cannot smuggle a second line into the file.
    EXPECT_EQ(commandsFor(back, "pas").run, "{exe} --fast rm -rf /");
    // Any helper file left behind by writing the settings would be found here.
    for (const auto &e : fs::directory_iterator(dir)) EXPECT_EQ(e.path().filename(), "kestrabuild.cfg");
}

TEST(CompilerMessages, ParsesTheCompilersForm)
{
    // Of these ten lines five are messages. Source excerpts, the linker's summary and a line
    // number that is not numeric are dropped. A path may itself hold a colon, a missing column
    // becomes 0, and the carriage return is cut from the text.
    const std::string output =
        "prog.c: In function 'main':\n"
        "prog.c:12:5: error: 'zz' undeclared (first use in this function)\n"
        "   12 |  i = zz;\n"
        "      |      ^~\n"
        "prog.c:12:5: note: each undeclared identifier is reported only once\n"
        "/tmp/a:b/prog.c:40: warning: no column here\r\n"
        "prog.c:7:1: fatal error: x.h: No such file or directory\n"
        "prog.c:abc: error: not a line number\n"
        "collect2: error: ld returned 1 exit status\n"
        "prog.c:3:2: error: last line without its break";
    std::vector<CompilerMessage> m = parseCompilerOutput(output);
    struct Want {
        const char *file;
        int line, column;
        const char *kind, *text;
    };
    const Want want[] = {
        {"prog.c", 12, 5, "error", "'zz' undeclared (first use in this function)"},
        {"prog.c", 12, 5, "note", "each undeclared identifier is reported only once"},
        {"/tmp/a:b/prog.c", 40, 0, "warning", "no column here"},
        {"prog.c", 7, 1, "fatal error", "x.h: No such file or directory"},
        {"prog.c", 3, 2, "error", "last line without its break"},
    };
    // Must stop the test on a mismatch, since the loop below indexes want by the size of m.
    ASSERT_EQ(m.size(), std::size(want));
    for (size_t i = 0; i < m.size(); i++) {
        EXPECT_EQ(m[i].file, want[i].file) << i;
        EXPECT_EQ(m[i].line, want[i].line) << i;
        EXPECT_EQ(m[i].column, want[i].column) << i;
        EXPECT_EQ(m[i].kind, want[i].kind) << i;
        EXPECT_EQ(m[i].text, want[i].text) << i;
    }
}

// lettersort generated into its build folder: every line leads to the same
// symbol through the index as through the search panel's lookup, lines of
// the routine that no symbol wrote lead to its start terminal, and the
// program's own files are not written.
class LettersortBuild : public ::testing::Test {
protected:
    void SetUp() override
    {
        setLinkerTrace(0);
        hooks = *consoleUiHooks();
        hooks.messageBox = [](int, int, const char *, uint32_t, int) {};
        setUiHooks(&hooks);
        dir = lettersortCopy("compile_lettersort");
        setProgramDirectory((dir.string() + "/").c_str());
        doc = loadProgram(&list, (dir / "lettersort.flx").c_str());
        ASSERT_NE(doc, nullptr);
    }
    // Runs even when SetUp failed midway, so list may still be null. The hooks are reset because
    // their table is a member and dies with the fixture.
    void TearDown() override
    {
        if (list) freeProgramList(list);
        setProgramDirectory("");
        setUiHooks(nullptr);
    }
    UiHooks hooks{};
    fs::path dir;
    ProgramList *list = nullptr;
    ProgramDocument *doc = nullptr;
};

TEST_F(LettersortBuild, LinesLeadToTheirSymbols)
{
    // Taken before the build, to compare with the same files afterwards.
    std::string flx = readFile(dir / "lettersort.flx"), txm = readFile(dir / "lettersort.txm");
    BuildPlan plan;
    std::string error;
    ASSERT_EQ(buildFolderOf(doc), dir.string() + "/lettersort_build/");
    ASSERT_EQ(prepareBuild(doc, defaultBuildSettings(), buildFolderOf(doc), &plan, &error), 0) << error;
    EXPECT_EQ(plan.places.source, dir.string() + "/lettersort_build/lettersort.c");
    EXPECT_EQ(plan.compile, (Args{"gcc", "-finput-charset=CP932", "-fexec-charset=UTF-8", "-Wall", "-o",
                                  plan.places.executable, plan.places.source}));
    EXPECT_EQ(plan.run, Args{plan.places.executable});
    EXPECT_EQ(readFile(dir / "lettersort.flx"), flx);
    EXPECT_EQ(readFile(dir / "lettersort.txm"), txm);
    EXPECT_FALSE(fs::exists(dir / "lettersort.c"));
    std::string text = readFile(plan.places.source);
    ASSERT_FALSE(text.empty());

    ASSERT_EQ(plan.generated.routines.size(), 1u);
    const RoutineLines &main = plan.generated.routines[0];
    EXPECT_EQ(main.flow, doc->entries[0]);
    int symbolLines = 0;
    for (int line = 1; line <= plan.generated.lines; line++) {
        LineSymbol viaIndex = lineSymbol(plan.lines, line);
        LineSymbol viaSearch = findLineSymbol(doc, line);
        if (viaSearch.record >= 0) {
            symbolLines++;
            EXPECT_EQ(viaIndex.flow, viaSearch.flow) << line;
            EXPECT_EQ(viaIndex.record, viaSearch.record) << line;
        } else if (line >= main.first && line <= main.last) {
            EXPECT_EQ(viaIndex.record, startTerminal(main.flow)) << "a routine line without symbol: " << line;
        } else {
            EXPECT_EQ(viaIndex.record, -1) << "outside every routine: " << line;
        }
    }
    // Without this floor the loop would also pass if the search found no symbol for any line.
    EXPECT_GT(symbolLines, 40);
    EXPECT_EQ(doc->entries[0]->table->records[static_cast<size_t>(startTerminal(main.flow))].type, kSymStart);
    EXPECT_EQ(lineSymbol(plan.lines, 1).record, -1) << "the header block";
    EXPECT_EQ(lineSymbol(plan.lines, 0).record, -1);
    EXPECT_EQ(lineSymbol(plan.lines, plan.generated.lines + 5).record, -1);
}

TEST_F(LettersortBuild, CompilerMessagesOnTheSymbolsThatWroteTheirLines)
{
    BuildPlan plan;
    std::string error;
    // The statement "i = 0;" made wrong.
    int record = -1;
    for (size_t i = 0; i < doc->entries[0]->table->records.size(); i++)
        if (symbolStatement({doc->entries[0], doc->entries[0], static_cast<int>(i)}) == "i = 0;") {
            record = static_cast<int>(i);
            break;
        }
    ASSERT_GE(record, 0);
    // Changes the document in memory only, and has to come before prepareBuild, which generates
    // the C source from it.
    doc->entries[0]->table->records[static_cast<size_t>(record)].comment2 = "i = zz;";
    ASSERT_EQ(prepareBuild(doc, defaultBuildSettings(), buildFolderOf(doc), &plan, &error), 0) << error;
    ChildProcess cc;
    ASSERT_EQ(startProcess(&cc, plan.compile, plan.programFolder, &error), 0) << error;
    EXPECT_NE(finishProcess(&cc), 0);
    std::vector<BuildMessage> messages = mapCompilerMessages(parseCompilerOutput(cc.output), plan.lines, plan.places.source);
    ASSERT_FALSE(messages.empty()) << cc.output;
    const BuildMessage &first = messages[0];
    EXPECT_EQ(first.message.kind, "error");
    EXPECT_EQ(first.symbol.routine, doc->entries[0]);
    EXPECT_EQ(first.symbol.record, record);
    std::string line = messageLine("lettersort.flx", first);
    // Searching backwards from position 0 can match only at the very start, so this tests for a
    // prefix.
    EXPECT_EQ(line.rfind("lettersort.flx: main: symbol " + std::to_string(record) + " \"i = zz;\": error: ", 0), 0u)
        << line;
    // The first and last zz differ only if it occurs twice: once in the quoted statement, once in
    // the compiler's own words.
    EXPECT_NE(line.find("zz"), line.rfind("zz")) << "the compiler's text follows: " << line;

    // A message on the routine's header line names its start terminal; one
    // on another file, or outside every routine, names none.
    int header = plan.generated.routines[0].first;
    // The first entry has a different folder yet still matches by file name. The second uses a
    // line that does belong to a symbol, so only its file name can rule it out.
    std::vector<CompilerMessage> made = {{"x/lettersort.c", header, 1, "warning", "w"},
                                         {"other.c", first.message.line, 1, "error", "e"},
                                         {"lettersort.c", 1, 1, "error", "h"}};
    std::vector<BuildMessage> mapped = mapCompilerMessages(made, plan.lines, plan.places.source);
    EXPECT_EQ(mapped[0].symbol.record, startTerminal(doc->entries[0]));
    EXPECT_EQ(mapped[1].symbol.record, -1);
    EXPECT_EQ(mapped[2].symbol.record, -1);
    // With no symbol to name, the text falls back to the line number.
    EXPECT_EQ(messageLine("p.flx", mapped[2]), "p.flx: line 1: error: h");
}
