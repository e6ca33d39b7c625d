// kestragen as a separate process: every exit status, where the text goes,
// messages on standard error in UTF-8, and the program's files untouched.
#include "document/document.h"
#include "document/programfile.h"
#include "document/uihooks.h"
#include "language/language.h"
#include "linker/basefile.h"
#include "linker/linker.h"
#include "platform/textcode.h"
#include "support/pdfcheck.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <fcntl.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <vector>

// The tests start the kestragen executable with this process's environment and judge it from
// outside, by exit status, captured streams and the files it leaves. Where a program is needed,
// makeProgram builds it in memory, saves it to the test's directory and frees it, so the child
// works from the saved files alone. run then waits for the child and returns its results as an
// Outcome. Other checks cover the linked libraries, the size of a rendered picture and the lookup
// of a language library beside the executable.
extern char **environ;

namespace {

// Binary mode keeps line ends and Shift_JIS bytes as they are. A file that cannot be opened gives
// an empty string, not an error.
std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

struct Outcome {
    int status = -1;
    std::string out, err;
    long peakKb = 0; // the process's peak resident memory
};

class KestragenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setLinkerTrace(0);
        hooks = *consoleUiHooks();
        // This silences message boxes in the test process only; the child sets up its own hooks.
        hooks.messageBox = [](int, int, const char *, uint32_t, int) {};
        setUiHooks(&hooks);
        dir = std::string(KV_TEST_OUT_DIR) + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::remove_all(dir);
        // Creates the test directory and lib together, since missing parents are made too.
        std::filesystem::create_directories(dir + "/lib");
        setProgramDirectory((dir + "/").c_str());
    }
    void TearDown() override { setUiHooks(nullptr); }

    // prog.flx / prog.txm with one routine; its library "c_test.lng" in lib/.
    void makeProgram(const char *name = "prog", const char *langFile = "c_test.lng")
    {
        ProgramList *list = createProgramList();
        ProgramDocument *doc = newProgram(list, name);
        Instance *lang = newLanguageLibrary();
        renameInstance(lang, "Ctest");
        setFormatEntry(lang, "KEY_LINECOM_", "/* %s */");
        setLibraryProperty(lang, "KEY_MAINDEF_EXP", ".c");
        ASSERT_EQ(saveLanguageLibrary((dir + "/lib/c_test.lng").c_str(), lang), 0);
        // The library was never added to the document, so freeing the list would not release it.
        freeInstance(lang);
        setProperty(doc->database, "LANG", langFile);
        Flow *f = addEntryRoutine(doc, "main");
        newFlowContents(f);
        int r = newSymbol(f, kSymCalc);
        // The single statement goes in row 1 under record 0, matching the link distance of 1
        // below. The picture test counts on these two rows.
        f->table->records[static_cast<size_t>(r)].y = 1;
        setLink1(f->table, 0, r, 1, kJoined);
        ASSERT_EQ(saveProgram(doc, (dir + "/" + name + ".flx").c_str(), kSaveNormal), 0);
        freeProgramList(list);
    }

    Outcome run(const std::vector<std::string> &args)
    {
        std::string outPath = dir + "/stdout", errPath = dir + "/stderr";
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&fa, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::vector<std::string> store = {KESTRAGEN_PATH};
        store.insert(store.end(), args.begin(), args.end());
        std::vector<char *> argv;
        for (std::string &s : store) argv.push_back(s.data());
        argv.push_back(nullptr);
        Outcome r;
        pid_t pid;
        if (posix_spawn(&pid, KESTRAGEN_PATH, &fa, nullptr, argv.data(), environ) == 0) {
            int st = 0;
            struct rusage use {};
            wait4(pid, &st, 0, &use);
            r.peakKb = use.ru_maxrss;
            r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
        }
        posix_spawn_file_actions_destroy(&fa);
        r.out = readFile(outPath);
        r.err = readFile(errPath);
        return r;
    }

    std::string p(const char *name) const { return dir + "/" + name; }
    std::string libDir() const { return dir + "/lib"; }

    UiHooks hooks{};
    std::string dir;
};

} // namespace

// Without -o the output is named after the program, with the extension .c that makeProgram put in
// the library, and standard output carries just the path.
TEST_F(KestragenTest, WritesNextToTheProgramAndLeavesItsFilesAlone)
{
    makeProgram();
    std::string flx = readFile(p("prog.flx")), txm = readFile(p("prog.txm"));
    // The time catches a file that was rewritten with the same bytes, which comparing contents
    // would miss.
    auto flxTime = std::filesystem::last_write_time(p("prog.flx"));
    Outcome r = run({"--lang-dir", libDir(), p("prog.flx")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, p("prog.c") + "\n");
    std::string text = readFile(p("prog.c"));
    EXPECT_NE(text.find(" <main>]========== */\n\t/* main */\n"), std::string::npos) << text;
    EXPECT_NE(text.find("language  : Ctest"), std::string::npos);
    EXPECT_EQ(readFile(p("prog.flx")), flx);
    EXPECT_EQ(readFile(p("prog.txm")), txm);
    EXPECT_EQ(std::filesystem::last_write_time(p("prog.flx")), flxTime);
}

// Covers both spellings of the option, --lang-dir=DIR and --lang-dir DIR.
TEST_F(KestragenTest, OutputOptionAndStandardOutput)
{
    makeProgram();
    Outcome toFile = run({"--lang-dir=" + libDir(), "-o", p("out.txt"), p("prog.flx")});
    EXPECT_EQ(toFile.status, 0) << toFile.err;
    EXPECT_EQ(toFile.out, p("out.txt") + "\n");
    // Checked before the second run: -o replaces the default file and does not add to it.
    EXPECT_FALSE(std::filesystem::exists(p("prog.c")));
    Outcome toStdout = run({"--lang-dir", libDir(), "-o", "-", p("prog.flx")});
    EXPECT_EQ(toStdout.status, 0) << toStdout.err;
    // Only the text on standard output, the same text as the file.
    // The runs may straddle a second: the date lines are left out.
    auto undated = [](std::string t) {
        size_t at = t.find("date      : ");
        // Cuts from the label up to the line end, which stays, so the line count is unchanged.
        if (at != std::string::npos) t.erase(at, t.find('\n', at) - at);
        return t;
    };
    EXPECT_EQ(undated(toStdout.out), undated(readFile(p("out.txt"))));
    // Makes sure there was a date line to cut; otherwise the comparison above would pass even if
    // the label had changed.
    EXPECT_NE(toStdout.out.find("date      : "), std::string::npos);
}

TEST_F(KestragenTest, ExitStatuses)
{
    makeProgram();
    std::string flx = readFile(p("prog.flx"));
    // The temporary stream closes at the end of this statement, so the text is on disk before a
    // child reads it.
    std::ofstream(p("plain.flx")) << "not a program\n";
    struct Case {
        std::vector<std::string> args;
        int status;
        const char *errHas;
    };
    // Status 1 is a program that cannot be loaded, 2 a faulty command line, 3 a language library
    // that was not found and 4 output that cannot be written, including a target that is one of
    // the program's own files.
    const Case cases[] = {
        {{"--help"}, 0, ""},
        {{p("missing.flx")}, 1, "could not be loaded"},
        {{p("plain.flx")}, 1, "KESTRA_VOXのファイルでは有りません。"},
        {{}, 2, "no program file"},
        {{"--bogus", p("prog.flx")}, 2, "unknown option --bogus"},
        {{p("prog.flx"), p("prog.flx")}, 2, "only one program"},
        {{p("prog.flx"), "-o"}, 2, "-o needs"},
        {{"--lang-dir", dir + "/nolib", p("prog.flx")}, 3, "言語ライブラリファイルが見つかりません。"},
        {{"--lang-dir", libDir(), "-o", dir + "/no/such/dir/x.c", p("prog.flx")}, 4, "x.c"},
        {{"--lang-dir", libDir(), "-o", p("prog.flx"), p("prog.flx")}, 4, "program's own file"},
        {{"--lang-dir", libDir(), "-o", p("prog.txm"), p("prog.flx")}, 4, "program's own file"},
    };
    for (const Case &c : cases) {
        // The joined arguments identify the failing row in the messages.
        std::string joined;
        for (const std::string &a : c.args) joined += a + " ";
        Outcome r = run(c.args);
        EXPECT_EQ(r.status, c.status) << joined << "\n" << r.err;
        char *want = ZorEucToUtf8(c.errHas); // messages arrive in UTF-8
        EXPECT_NE(r.err.find(want), std::string::npos) << joined << "\n" << r.err;
        std::free(want);
    }
    // Compared after all rows, so it also covers the one that names prog.flx as its output.
    EXPECT_EQ(readFile(p("prog.flx")), flx);
    // Without its library the text was still written, with the no-library message.
    std::string text = readFile(p("prog.txt"));
    // The text comes from the status 3 row, which has no -o and so writes beside the program. With
    // no library to supply .c, the name ends in .txt.
    char *euc = ZorSjisToEuc(text.c_str());
    EXPECT_NE(std::string(euc).find("言語モジュールが選択されていません。"), std::string::npos);
    std::free(euc);
    // Help goes to standard output and not to the error stream that the table checks.
    Outcome help = run({"--help"});
    EXPECT_NE(help.out.find("Exit status"), std::string::npos);
    EXPECT_NE(help.out.find("--lang-dir DIR"), std::string::npos);
}

// Its own code links no window system (cairo, for PDF files, brings its
// X11 surface along as a library of its own).
TEST_F(KestragenTest, LinksNoWindowSystem)
{
    FILE *pipe = popen((std::string("readelf -d ") + KESTRAGEN_PATH + " | grep NEEDED").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string libs;
    char buf[512];
    while (std::fgets(buf, sizeof buf, pipe)) libs += buf;
    pclose(pipe);
    ASSERT_NE(libs.find("libc.so"), std::string::npos) << libs;
    EXPECT_EQ(libs.find("libX11"), std::string::npos) << libs;
    EXPECT_EQ(libs.find("libXext"), std::string::npos) << libs;
}

// Width and height from a PNG file's header; 0, 0 when it is not one.
static std::pair<int, int> pngSize(const std::string &bytes)
{
    // Width and height are the 4-byte numbers at offsets 16 and 20, so 24 bytes are the least that
    // can be read.
    if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return {0, 0};
    auto word = [&](size_t at) {
        int v = 0;
        // The highest byte comes first. The cast matters where char is signed: the bytes 0, 0, 0,
        // 0xE7 must give 231, not a negative number.
        for (size_t i = 0; i < 4; i++) v = v * 256 + static_cast<unsigned char>(bytes[at + i]);
        return v;
    };
    return {word(16), word(20)};
}

// At scale 0.5 the 461 pixel column comes to 230.5, and the expected width of 231 is the next
// whole pixel.
TEST_F(KestragenTest, RendersARoutineAsAPicture)
{
    makeProgram();
    Outcome r = run({"--lang-dir", libDir(), "--render", "main", "--scale", "0.5", "-o", p("main.png"), p("prog.flx")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, p("main.png") + "\n");
    // One column (461 pixels at the default print size 12), rows 0 and 1 and
    // a row of margin, at half size.
    EXPECT_EQ(pngSize(readFile(p("main.png"))), std::make_pair(231, 72));
    EXPECT_FALSE(std::filesystem::exists(p("prog.c"))); // no source text in this mode

    // Status 2 covers an unknown routine, a missing -o, standard output as the target and a scale
    // that is zero or not a number. A target that cannot be written gives 4 and a missing program
    // 1, as without --render.
    struct Case {
        std::vector<std::string> args;
        int status;
    } cases[] = {
        {{"--render", "nosuch", "-o", p("x.png"), p("prog.flx")}, 2},
        {{"--render", "main", p("prog.flx")}, 2},
        {{"--render", "main", "-o", "-", p("prog.flx")}, 2},
        {{"--render", "main", "--scale", "0", "-o", p("x.png"), p("prog.flx")}, 2},
        {{"--render", "main", "--scale", "abc", "-o", p("x.png"), p("prog.flx")}, 2},
        {{"--render", "main", "-o", p("nodir/x.png"), p("prog.flx")}, 4},
        {{"--render", "main", "-o", p("prog.flx"), p("prog.flx")}, 4},
        {{"--render", "main", "-o", p("x.png"), p("missing.flx")}, 1},
    };
    std::string flx = readFile(p("prog.flx"));
    for (const Case &c : cases) {
        std::vector<std::string> args = {"--lang-dir", libDir()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        EXPECT_EQ(run(args).status, c.status) << c.args[1] << " " << c.args.back();
    }
    EXPECT_EQ(readFile(p("prog.flx")), flx);
}

// Without --lang-dir the libraries beside the executable are used; the
// build puts the shipped C library there.
TEST_F(KestragenTest, ShippedLibraryBesideTheExecutable)
{
    std::string shipped = std::filesystem::path(KESTRAGEN_PATH).parent_path() / "c.lng";
    // A build without the shipped library skips the test instead of failing it.
    if (!std::filesystem::exists(shipped)) GTEST_SKIP() << "no shipped c.lng beside kestragen";
    // The program asks for c.lng while lib holds only c_test.lng, and the run passes no
    // --lang-dir, so the file beside the executable has to be the one found.
    makeProgram("prog", "c.lng");
    Outcome r = run({p("prog.flx")});
    EXPECT_EQ(r.status, 0) << r.err;
    std::string text = readFile(p("prog.c"));
    char *euc = ZorSjisToEuc(text.c_str());
    // The absence of the no-library message shows that the library was loaded.
    EXPECT_EQ(std::string(euc).find("言語モジュールが選択されていません。"), std::string::npos) << r.err;
    std::free(euc);
}

namespace {

// One number of a record line in the first flow block (main): group is the
// "|"-separated field, item the blank- or comma-separated number in it.
std::string patchRecord(const std::string &flx, int slot, int group, int item, int value)
{
    char head[16];
    std::snprintf(head, sizeof head, "\n\t%6d|", slot);
    size_t at = flx.find(head);
    if (at == std::string::npos) return flx;
    at += 2;
    size_t end = flx.find('\n', at);
    std::string line = flx.substr(at, end - at);
    size_t from = 0;
    for (int g = 0; g < group; g++) from = line.find('|', from) + 1;
    size_t to = line.find('|', from);
    std::vector<std::string> items;
    std::string field = line.substr(from, to - from), cur;
    char sep = field.find(',') != std::string::npos ? ',' : ' ';
    std::istringstream in(field);
    while (std::getline(in, cur, sep))
        if (!cur.empty() && cur.find_first_not_of(' ') != std::string::npos) items.push_back(cur);
    items.at(static_cast<size_t>(item)) = std::to_string(value);
    std::string joined;
    for (size_t i = 0; i < items.size(); i++) joined += (i ? std::string(1, sep) : "") + items[i];
    line.replace(from, to - from, joined);
    return flx.substr(0, at) + line + flx.substr(end);
}

} // namespace

// Hostile program files, each a small change to a sound program: every one
// is refused with a message naming what is wrong (and no source text is
// written), or loads within a stated memory bound.
TEST_F(KestragenTest, HostileProgramFiles)
{
    // main: start 0, head 1, calculations 2 and 3, free text 4; 200 small
    // subroutines, so that the file is some 100 KB. The list stays open
    // while the fixtures are made from its files.
    ProgramList *list = createProgramList();
    {
        ProgramDocument *doc = newProgram(list, "prog");
        Instance *lang = newLanguageLibrary();
        renameInstance(lang, "Ctest");
        setLibraryProperty(lang, "KEY_MAINDEF_EXP", ".c");
        ASSERT_EQ(saveLanguageLibrary((dir + "/lib/c_test.lng").c_str(), lang), 0);
        freeInstance(lang);
        setProperty(doc->database, "LANG", "c_test.lng");
        auto column = [](Flow *f, int n) {
            newFlowContents(f);
            for (int i = 0, above = 0; i < n; i++) {
                int r = newSymbol(f, kSymCalc);
                f->table->records[static_cast<size_t>(r)].y = static_cast<float>(i + 1);
                setLink1(f->table, above, r, 1, kJoined);
                above = r;
            }
        };
        Flow *main = addEntryRoutine(doc, "main");
        column(main, 2);
        int ft = newSymbol(main, kSymFreeText);
        main->table->records[static_cast<size_t>(ft)].comment2 = "note";
        linkFreeText(main->table, ft);
        // A global string, whose body is read line by line.
        Instance *note = createByClassName("note", "str");
        setStrValue(note, "ab", 2);
        addGlobal(doc->database, note);
        for (int i = 0; i < 200; i++) column(addSubroutine(doc, ("sub" + std::to_string(i)).c_str()), 1);
        ASSERT_EQ(saveProgram(doc, p("prog.flx").c_str(), kSaveNormal), 0);
        // A different program for the mixed pair.
        main->table->records[2].comment1 = "other";
        std::filesystem::create_directories(dir + "/other");
        ASSERT_EQ(saveProgram(doc, (dir + "/other/prog.flx").c_str(), kSaveNormal), 0);
    }
    const std::string good = readFile(p("prog.flx"));
    ASSERT_GT(good.size(), 80000u);
    // The instance file of a save made before instance files held their
    // program file's digest, so that the changed program files are read.
    auto fixture = [&](const std::string &name, const std::string &flx) {
        std::ofstream(p((name + ".flx").c_str()), std::ios::binary) << flx;
        Instance *top = BaseLoadFile(p("prog.txm").c_str());
        ASSERT_NE(top, nullptr);
        removeProperty(top, "FLXDIGEST");
        ASSERT_EQ(Instance_SaveFile(p((name + ".txm").c_str()).c_str(), top, 0), 0);
        freeInstance(top);
    };
    std::string hugeIndex = good;
    for (size_t at = hugeIndex.find("index size :"); at != std::string::npos; at = hugeIndex.find("index size :", at + 1))
        hugeIndex.replace(at + 12, hugeIndex.find('\n', at) - at - 12, "1000000");
    // main's column head (record 1) far right: more index than the file may take.
    std::string farRight = patchRecord(good, 1, 7, 0, 999999);
    ASSERT_NE(farRight, good);
    const int calcDetail = [&] {
        size_t at = good.find("\n\t     2|");
        size_t from = at;
        for (int k = 0; k < 8; k++) from = good.find('|', from) + 1;
        return std::stoi(good.substr(from, good.find('|', from) - from));
    }();
    std::string cycle = patchRecord(patchRecord(patchRecord(good, 0, 3, 2, -1), 2, 5, 0, 3), 3, 3, 2, 2);
    struct Case {
        const char *name;
        std::string flx; // empty: the fixture is made otherwise
        int status;
        const char *errHas;
    } cases[] = {
        {"sound", good, 0, ""},
        {"cycle", cycle, 1, "routine main, record 2: first links run in a circle"},
        {"unknown_type", patchRecord(good, 3, 1, 1, 999), 1, "routine main, record 3: unknown symbol type"},
        {"link_to_free_text", patchRecord(good, 3, 3, 2, 4), 1,
         "routine main, record 3: link 1 to a symbol of a kind it cannot reach"},
        {"detail_number_twice", patchRecord(good, 3, 8, 0, calcDetail), 1,
         "routine main, record 3: detail number used by two symbols"},
        {"heads_far_right", farRight, 1, "column heads too far right for the size of the file"},
        {"huge_index_size", hugeIndex, 0, ""},
        {"long_body", good, 0, ""},
        {"mixed_pair", "", 1, "が対になっていません。"},
    };
    std::filesystem::copy_file(dir + "/other/prog.flx", p("mixed_pair.flx"));
    std::filesystem::copy_file(p("prog.txm"), p("mixed_pair.txm"));
    long soundPeak = 0, hugePeak = 0, longBodyPeak = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.flx.empty()) fixture(c.name, c.flx);
        if (std::string(c.name) == "long_body") {
            // Four million empty lines in the string's body.
            std::string txm = readFile(p("long_body.txm"));
            size_t at = txm.find("class = str");
            ASSERT_NE(at, std::string::npos);
            at = txm.find("[\n", at);
            ASSERT_NE(at, std::string::npos);
            txm.insert(at + 2, std::string(4000000, '\n'));
            std::ofstream(p("long_body.txm"), std::ios::binary | std::ios::trunc) << txm;
        }
        std::string flx = p((std::string(c.name) + ".flx").c_str());
        Outcome r = run({"--lang-dir", libDir(), flx});
        EXPECT_EQ(r.status, c.status) << r.err;
        char *want = ZorEucToUtf8(c.errHas);
        EXPECT_NE(r.err.find(want), std::string::npos) << r.err;
        std::free(want);
        EXPECT_EQ(std::filesystem::exists(p((std::string(c.name) + ".c").c_str())), c.status == 0);
        if (std::string(c.name) == "sound") soundPeak = r.peakKb;
        if (std::string(c.name) == "huge_index_size") hugePeak = r.peakKb;
        if (std::string(c.name) == "long_body") longBodyPeak = r.peakKb;
    }
    // 201 routines claiming a million column entries each once took 1.6 GB;
    // now the index follows the heads present. (The margin is for the
    // sanitizers' own bookkeeping, which varies from run to run.)
    // A body's lines once took some 54 bytes each (220 MB for these 4 MB);
    // now 4 bytes and a bit, beside the file's mapping.
    std::printf("peak memory: sound program %ld KB, huge index sizes %ld KB (file %zu KB), "
                "4 MB of empty body lines %ld KB\n",
                soundPeak, hugePeak, good.size() / 1024, longBodyPeak);
    EXPECT_LT(hugePeak - soundPeak, 64 * 1024);
    EXPECT_LT(longBodyPeak - soundPeak, 64 * 1024);
    freeProgramList(list);
}

// Every page of every routine as a PDF file; a page looks like the same page
// rendered as a picture.
TEST_F(KestragenTest, PrintsPagesAsPdf)
{
    makeProgram();
    Outcome r = run({"--lang-dir", libDir(), "--print-pdf", p("prog.pdf"), "--dpi", "1024", p("prog.flx")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, p("prog.pdf") + "\n");
    std::vector<PdfPage> pages = pdfPages(p("prog.pdf"));
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_NEAR(pages[0].width, 595.3, 0.5);
    EXPECT_NEAR(pages[0].height, 841.9, 0.5);

    r = run({"--lang-dir", libDir(), "--render", "main", "--page", "0,0", "--dpi", "1024", "-o", p("page.png"),
             p("prog.flx")});
    ASSERT_EQ(r.status, 0) << r.err;
    int w = 0, h = 0;
    std::vector<uint8_t> want, got;
    ASSERT_EQ(readPngRgb(p("page.png").c_str(), &w, &h, &want), 0);
    EXPECT_EQ(h, 1024);
    // 10 mm stay free on the left and right; the picture fills the 190 mm between.
    double perMm = w / 190.0;
    int left = static_cast<int>(std::lround(10 * perMm));
    int gw = static_cast<int>(std::lround(210 * perMm)), gh = static_cast<int>(std::lround(297 * perMm));
    ASSERT_GE(gh, h);
    ASSERT_TRUE(pdfRaster(p("prog.pdf"), 1, gw, gh, &got));
    size_t differing = 0, ink = 0;
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++) {
            const uint8_t *a = &want[(size_t(y) * w + x) * 3], *b = &got[(size_t(y) * gw + x + left) * 3];
            if (a[0] != want[0] || a[1] != want[1] || a[2] != want[2]) ink++;
            for (int c = 0; c < 3; c++) {
                if (std::abs(int(a[c]) - int(b[c])) > 64) {
                    differing++;
                    break;
                }
            }
        }
    }
    EXPECT_GT(ink, 100u);
    EXPECT_LT(differing, size_t(w) * h / 100) << "of " << w * h;

    struct Case {
        std::vector<std::string> args;
        int status;
    } cases[] = {
        {{"--print-pdf", p("x.pdf"), "--routine", "nosuch", p("prog.flx")}, 2},
        {{"--print-pdf", p("nodir/x.pdf"), p("prog.flx")}, 4},
        {{"--print-pdf", p("x.pdf"), "-o", p("y"), p("prog.flx")}, 2},
        {{"--print-pdf", p("x.pdf"), "--dpi", "100", p("prog.flx")}, 2},
        {{"--render", "main", "--page", "0", "-o", p("x.png"), p("prog.flx")}, 2},
        {{"--routine", "main", p("prog.flx")}, 2},
    };
    for (const Case &c : cases) {
        std::vector<std::string> args = {"--lang-dir", libDir()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        EXPECT_EQ(run(args).status, c.status) << c.args[1] << " " << c.args.back();
    }
    EXPECT_FALSE(std::filesystem::exists(p("nodir")));
}

// --check: lettersort compiles (0, nothing printed); with one statement made
// wrong the compiler's error is printed on that symbol (5). Names with
// blanks, quotes and shell syntax, in the program's file name and in a
// routine's name, reach the compiler as they are and run nothing else.
TEST_F(KestragenTest, CheckPrintsCompilerMessagesOnTheirSymbols)
{
    namespace fs = std::filesystem;
    fs::path repo = fs::path(KV_TEST_DATA_DIR).parent_path().parent_path().parent_path();
    fs::path lib = repo / "data" / "c.lng";
    fs::path sample = repo / "samples" / "programs" / "lettersort";
    fs::path tmp = p("tmp");
    fs::create_directories(tmp);
    setenv("TMPDIR", tmp.c_str(), 1);
    std::ofstream(p("build.cfg")) << "c.compile = gcc -finput-charset=CP932 -fexec-charset=UTF-8 -Wall -o {exe} {source}\n";
    fs::copy_file(lib, p("c.lng"));
    auto check = [&](const std::string &flx) {
        return run({"--check", "--lang-dir", dir, "--build-settings", p("build.cfg"), flx});
    };

    const std::string hostile = "let ter'sort\"; touch pwned; $(touch pwned2)";
    fs::copy_file(sample / "lettersort.flx", p((hostile + ".flx").c_str()));
    fs::copy_file(sample / "lettersort.txm", p((hostile + ".txm").c_str()));
    std::string good = p((hostile + ".flx").c_str());
    std::string flx = readFile(good);
    Outcome ok = check(good);
    EXPECT_EQ(ok.status, 0) << ok.err;
    EXPECT_EQ(ok.out, "");
    EXPECT_EQ(readFile(good), flx);

    // "i = 0;" made "i = zz;" in the instance file, and the routine renamed.
    std::string txm = readFile(sample / "lettersort.txm");
    const std::string from = "bytes = 5\n\t\t\t\t20 3d 20 30 3b ";
    size_t at = txm.find(from);
    ASSERT_NE(at, std::string::npos);
    txm.replace(at, from.size(), "bytes = 6\n\t\t\t\t20 3d 20 7a 7a 3b ");
    fs::copy_file(sample / "lettersort.flx", p("wrong.flx"));
    std::ofstream(p("wrong.txm"), std::ios::binary) << txm;
    Outcome bad = check(p("wrong.flx"));
    EXPECT_EQ(bad.status, 5) << bad.err;
    std::string wanted = p("wrong.flx") + ": main: symbol 2 \"i = zz;\": error: ";
    EXPECT_EQ(bad.out.rfind(wanted, 0), 0u) << bad.out;
    EXPECT_NE(bad.out.find("zz", wanted.size()), std::string::npos) << bad.out;
    for (size_t line = 0; line < bad.out.size(); line = bad.out.find('\n', line) + 1)
        EXPECT_EQ(bad.out.compare(line, p("wrong.flx").size() + 2, p("wrong.flx") + ": "), 0) << bad.out;

    {
        ProgramList *list = nullptr;
        setProgramDirectory((dir + "/").c_str());
        ProgramDocument *doc = loadProgram(&list, p("wrong.flx").c_str());
        ASSERT_NE(doc, nullptr);
        // (Routine names cannot hold blanks: the instance file refuses them.)
        const std::string name = "ma\"in';$(touch${IFS}pwned3)";
        doc->entries[0]->name = name;
        renameInstance(doc->entries[0]->node, name.c_str());
        ASSERT_EQ(saveProgram(doc, p("renamed.flx").c_str(), kSaveNormal), 0);
        freeProgramList(list);
    }
    Outcome renamed = check(p("renamed.flx"));
    EXPECT_EQ(renamed.status, 5) << renamed.err;
    EXPECT_EQ(renamed.out.rfind(p("renamed.flx") + ": ma\"in';$(touch${IFS}pwned3): symbol ", 0), 0u) << renamed.out;

    std::ofstream(p("none.cfg")) << "c.compile = no-such-compiler-kestravox {source}\n";
    Outcome noCompiler = run({"--check", "--lang-dir", dir, "--build-settings", p("none.cfg"), p("wrong.flx")});
    EXPECT_EQ(noCompiler.status, 6) << noCompiler.err;
    EXPECT_NE(noCompiler.err.find("no-such-compiler-kestravox"), std::string::npos) << noCompiler.err;
    EXPECT_EQ(run({"--check", "-o", "x", p("wrong.flx")}).status, 2);

    for (const char *f : {"pwned", "pwned2", "pwned3"}) {
        EXPECT_FALSE(fs::exists(p(f)));
        EXPECT_FALSE(fs::exists(fs::current_path() / f));
    }
    EXPECT_TRUE(fs::is_empty(tmp)) << "the temporary build folders are removed";
    unsetenv("TMPDIR");
}
