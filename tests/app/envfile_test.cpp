/*
 * Exercises the settings file from both ends: records are turned into text or written to disk,
 * then read back whole, cut short, altered or from an earlier generation, and compared field by
 * field. sample() supplies a filled record, textWithout() and replaceLine() derive variants of its
 * text, and readText() feeds them to the reader without a file. Reading goes line by line and
 * stops at the first mismatch, so an expected value depends on where its line stands in the text.
 * Files go under KV_TEST_OUT_DIR and can survive a run, so tests that depend on a file being
 * absent remove it first.
 */
#include "app/envfile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Creates the folder on demand. create_directories accepts one that already exists, so the tests
// can call this in whatever order they run.
fs::path outDir()
{
    fs::path dir = fs::path(KV_TEST_OUT_DIR) / "envfile";
    fs::create_directories(dir);
    return dir;
}

// Reads in binary so that the bytes come back unchanged and can be compared with environmentText()
// exactly. A file that does not open gives an empty string.
std::string slurp(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A full settings record whose values all differ from the defaults and zero.
EnvSettings sample()
{
    EnvSettings e;
    // Each colour gets its own red value, so a line read into the wrong slot shows: slot 0 has
    // 0.01, slot 1 has 0.02. Red and blue need two decimals, which the three decimals in the file
    // keep without loss.
    for (int c = 0; c < ENV_COLOUR_COUNT; c++) {
        e.colours[c].r = 0.01 * (c + 1);
        e.colours[c].g = 0.5;
        e.colours[c].b = 1.0 - 0.02 * c;
    }
    e.winX = -5, e.winY = 7, e.winW = 500, e.winH = 400;
    e.sortOption = 9;
    e.autoSaveSpan = 3;
    e.lineNumber = 4;
    e.linePitch = 8;
    e.jmpLabelDisplay = 0;
    e.gridDisplay = 2;
    e.mgridDisplay = 5;
    e.pageGridDisplay = 0;
    e.project = "C:\\work\\proj";
    e.currentProject = "proj one";
    e.currentProgram = "prog.flx";
    e.dclickTime = 400;
    e.direction = 1;
    e.size = 8;
    e.xcnt = 5;
    e.gridcnt = 4;
    e.dpi = 3000;
    e.xblank = 20;
    e.yblank = 15;
    e.browser = "/usr/bin/browser --new";
    // The number tells the fonts apart, and the Japanese part sends bytes beyond ASCII through the
    // string encoding.
    for (int i = 0; i < ENV_SYSTEM_FONTS; i++) e.systemFont[i] = "IPA ゴシック " + std::to_string(i);
    e.fontSize[0] = 1.5f;
    e.fontSize[1] = 0.75f;
    e.fontSize[2] = 2.25f;
    return e;
}

// Text of sample() with the lines that start with any of the labels removed
// and the first line replaced.
std::string textWithout(const std::vector<std::string> &labels, const std::string &first = "+++++system color>---")
{
    EnvSettings e = sample();
    // Splitting at line feeds works because strings are stored as hex bytes: a line feed inside a
    // value does not appear as one in the text.
    std::istringstream in(environmentText(&e));
    std::string line, out;
    bool head = true;
    while (std::getline(in, line)) {
        if (head) {
            // The first line tells the reader which generations of lines to expect. Exchanging it
            // lets a test announce fewer than sample() would be written with.
            out += first + "\n";
            head = false;
            continue;
        }
        bool drop = false;
        // rfind with position 0 matches at the start of the line only, so a label further in drops
        // nothing. An empty list keeps every line, which makes textWithout({}) the full good text.
        for (const auto &l : labels) drop = drop || line.rfind(l, 0) == 0;
        if (!drop) out += line + "\n";
    }
    return out;
}

// Replaces the line that starts with label by a new line.
std::string replaceLine(std::string text, const std::string &label, const std::string &line)
{
    // The leading line feed ties the label to the start of a line and leaves the first line of the
    // text out of reach. The label starts at at + 1 and the old line feed stays, so the new line
    // is passed without one. In "a\n[size] 8\nb" with label "[size]", at is 1, end is 10 and the 8
    // characters from position 2 are exchanged.
    size_t at = text.find("\n" + label);
    EXPECT_NE(at, std::string::npos) << label;
    size_t end = text.find('\n', at + 1);
    return text.replace(at + 1, end - at - 1, line);
}

// Passes the length along with the pointer, so a text with zero bytes inside arrives whole.
int readText(EnvSettings *e, const std::string &text) { return readEnvironmentText(e, text.data(), text.size()); }

} // namespace

TEST(EnvFile, MissingFileGivesValidatedDefaults)
{
    EnvSettings e;
    // Shows that the reader resets the record before anything else: this 9 turns into 0 although
    // there is no file to read.
    e.autoSaveSpan = 9;
    fs::path p = outDir() / "missing.cfg";
    fs::remove(p);
    // The result tells the outcomes apart: 1 for a missing file, 0 for a file that was read,
    // however little of it matched, and -1 for one that could not be read.
    EXPECT_EQ(readEnvironment(&e, p.c_str()), 1);
    EXPECT_EQ(e.size, 12);   // default 100 is out of range
    EXPECT_EQ(e.xblank, 10); // default 32 is out of range
    EXPECT_EQ(e.xcnt, 3);
    EXPECT_EQ(e.dpi, 2048);
    EXPECT_EQ(e.dclickTime, 250);
    EXPECT_EQ(e.autoSaveSpan, 0);
    EXPECT_EQ(e.lineNumber, 6);
    EXPECT_EQ(e.linePitch, 6);
    EXPECT_EQ(e.winW, 256);
    EXPECT_EQ(e.winH, 320);
    // Derived as gridcnt * 48 + 288, which is 288 for a gridcnt of 0.
    EXPECT_EQ(e.columnWidth, 288);
    EXPECT_EQ(e.browser, "/");
    for (auto &f : e.systemFont) EXPECT_EQ(f, "ＭＳ ゴシック");
    EXPECT_FLOAT_EQ(e.fontSize[2], 0.6f);
    EXPECT_DOUBLE_EQ(e.colours[ENV_BACK].r, 0.85);
    EXPECT_DOUBLE_EQ(e.colours[ENV_D_BLUE].b, 0.75);
    EXPECT_TRUE(e.project.empty());
}

TEST(EnvFile, WrittenTextHasTheFixedLayout)
{
    EnvSettings e = sample();
    // These colours are picked for the rounding to three decimals: 0.3333 becomes 0.333, 0.0005
    // goes up to 0.001 and 0.9996 carries over to 1.000.
    e.colours[ENV_CONNECTION_LINE] = {0.3333, 1.0, 0.0, 0};
    e.colours[ENV_BUTTON_OFF] = {0.0005, 0.9996, 0.5, 0};
    e.currentProgram = "abc";
    // An empty string still gets a line of its own, with the count [0], so the sequence of lines
    // that the reader follows stays the same.
    e.project.clear();
    std::string t = environmentText(&e);
    // Position 0 makes this a check of how the text begins; the checks below look for their lines
    // wherever they stand.
    EXPECT_EQ(t.rfind("+++++system color>---\n[connection line]  r:0.333 g:1.000 b:0.000\n", 0), 0u) << t;
    EXPECT_NE(t.find("\n[button off color] r:0.001 g:1.000 b:0.500\n"), std::string::npos);
    EXPECT_NE(t.find("\n[defaultwinsize]  x:-5 y:7 w:500 h:400\n---<Flow chart display option>---\n"),
              std::string::npos);
    // A string is written as its byte count, each byte as two hex digits, and a closing bar: "abc"
    // becomes [3] 61 62 63|. The spelling of the labels is part of the format, and the reader
    // matches it letter for letter.
    EXPECT_NE(t.find("\n[Project] [0]|\n[Curernt project] [8] 70 72 6f 6a 20 6f 6e 65|\n"
                     "[Curernt program] [3] 61 62 63|\n---<MOUSE>---\n"),
              std::string::npos);
    EXPECT_NE(t.find("\n[xblank] 20\n[yblank] 15\n---<BROWSER>---\n"), std::string::npos);
    EXPECT_NE(t.find("\n[font size0] 1.500\n[font size1] 0.750\n[font size2] 2.250\n"), std::string::npos);
    EXPECT_EQ(t.back(), '\n');
}

TEST(EnvFile, RoundTripThroughTheFile)
{
    EnvSettings out = sample();
    // More than three decimals do not survive the file, so these two are later compared with 0.333
    // and 0.667 instead of with out.
    out.colours[ENV_GRID].r = 0.3333;
    out.colours[ENV_GRID].g = 0.66666;
    // Strings keep any byte: blanks, "|", line feeds, EUC-JP.
    out.currentProject = std::string("a|b\nc ]\x01\xff", 9);
    out.systemFont[2] = "ＭＳ 明朝";
    fs::path p = outDir() / "roundtrip.cfg";
    ASSERT_EQ(writeEnvironment(&out, p.c_str()), 0);

    EnvSettings in;
    EXPECT_EQ(readEnvironment(&in, p.c_str()), 0);
    EXPECT_NEAR(in.colours[ENV_GRID].r, 0.333, 1e-6);
    EXPECT_NEAR(in.colours[ENV_GRID].g, 0.667, 1e-6);
    for (int c = 0; c < ENV_COLOUR_COUNT; c++) {
        EXPECT_NEAR(in.colours[c].b, out.colours[c].b, 1e-6) << c;
        // The grid is the one colour whose red value changes in the file; the others come back as
        // they were set.
        EXPECT_NEAR(in.colours[c].r, c == ENV_GRID ? 0.333 : out.colours[c].r, 1e-6) << c;
    }
    EXPECT_EQ(in.winX, -5);
    EXPECT_EQ(in.winY, 7);
    EXPECT_EQ(in.winW, 500);
    EXPECT_EQ(in.winH, 400);
    EXPECT_EQ(in.sortOption, 9);
    EXPECT_EQ(in.autoSaveSpan, 3);
    EXPECT_EQ(in.lineNumber, 4);
    EXPECT_EQ(in.linePitch, 8);
    EXPECT_EQ(in.jmpLabelDisplay, 0);
    EXPECT_EQ(in.gridDisplay, 2);
    EXPECT_EQ(in.mgridDisplay, 5);
    EXPECT_EQ(in.pageGridDisplay, 0);
    EXPECT_EQ(in.project, out.project);
    EXPECT_EQ(in.currentProject, out.currentProject);
    EXPECT_EQ(in.currentProgram, out.currentProgram);
    EXPECT_EQ(in.dclickTime, 400);
    EXPECT_EQ(in.direction, 1);
    EXPECT_EQ(in.size, 8);
    EXPECT_EQ(in.xcnt, 5);
    EXPECT_EQ(in.gridcnt, 4);
    // Computed from gridcnt during reading: 4 * 48 + 288 = 480.
    EXPECT_EQ(in.columnWidth, 4 * 48 + 288);
    EXPECT_EQ(in.dpi, 3000);
    EXPECT_EQ(in.xblank, 20);
    EXPECT_EQ(in.yblank, 15);
    EXPECT_EQ(in.browser, out.browser);
    for (int i = 0; i < ENV_SYSTEM_FONTS; i++) EXPECT_EQ(in.systemFont[i], out.systemFont[i]);
    for (int i = 0; i < ENV_FONT_SIZES; i++) EXPECT_FLOAT_EQ(in.fontSize[i], out.fontSize[i]);

    // Pixel values follow the colours that were read.
    EnvSettings white;
    white.colours[0] = {1, 1, 1, 0};
    // The first comparison shows that different colours get different pixels, without which the
    // last one would prove little. Slot 1 then takes the grid colour and is computed again: it
    // must get the pixel that readEnvironment() left in the grid slot, so the pixel depends on the
    // colour and not on the slot.
    computeEnvironmentPixels(&white);
    EXPECT_NE(white.colours[0].pixel, white.colours[1].pixel);
    white.colours[1] = in.colours[ENV_GRID];
    computeEnvironmentPixels(&white);
    EXPECT_EQ(in.colours[ENV_GRID].pixel, white.colours[1].pixel);

    // The temporary file is gone and a second write replaces the file,
    // keeping its permissions.
    fs::permissions(p, fs::perms::owner_read | fs::perms::owner_write);
    // A changed value makes the second file distinguishable from the first.
    out.size = 5;
    ASSERT_EQ(writeEnvironment(&out, p.c_str()), 0);
    int files = 0;
    // Counts the names that begin with roundtrip. A temporary file named after its target and left
    // behind would raise the count to 2.
    for (auto &f : fs::directory_iterator(outDir())) files += f.path().filename().string().rfind("roundtrip", 0) == 0;
    EXPECT_EQ(files, 1);
    EXPECT_NE(slurp(p).find("\n[size] 5\n"), std::string::npos);
    EXPECT_EQ(fs::status(p).permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

TEST(EnvFile, EucPathGoesToTheOsAsUtf8)
{
    EnvSettings e = sample();
    // Joining with an empty name adds the trailing separator. The plain literal follows the
    // execution character set, while the u8 literal below is UTF-8 in any build, so the two can
    // differ in bytes although they show the same name.
    std::string euc = (outDir() / "").string() + "設定.cfg";
    const char8_t *u8 = u8"設定.cfg";
    // char8_t is a distinct type, so the UTF-8 bytes need a cast before std::string takes them.
    fs::path utf8 = outDir() / std::string(reinterpret_cast<const char *>(u8));
    // Removed first, so that finding it afterwards proves that this write created it under the
    // UTF-8 name.
    fs::remove(utf8);
    ASSERT_EQ(writeEnvironment(&e, euc.c_str()), 0);
    EXPECT_TRUE(fs::exists(utf8));
    EnvSettings in;
    EXPECT_EQ(readEnvironment(&in, euc.c_str()), 0);
    EXPECT_EQ(in.xcnt, 5);
}

TEST(EnvFile, FailedWriteKeepsTheOldFile)
{
    EnvSettings e = sample();
    fs::path p = outDir() / "no-such-dir" / "kestra.cfg";
    // The parent folder is missing, so the write reports -1, and it does not create the folder on
    // the way.
    EXPECT_EQ(writeEnvironment(&e, p.c_str()), -1);
    EXPECT_FALSE(fs::exists(p.parent_path()));

    // Links planted at guessable temporary names are not written through:
    // the temporary file is made exclusively, and none is left behind.
    fs::path dir = outDir() / "planted";
    // create_symlink throws when the name is taken, so the links of an earlier run have to go
    // first.
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::path keep = dir / "keep.cfg", victim = outDir() / "victim.txt";
    { std::ofstream(keep) << "old settings\n"; }
    { std::ofstream(victim) << "not yours\n"; }
    for (const std::string &guess : {keep.string() + ".tmp", keep.string() + ".tmp" + std::to_string(getpid()),
                                     keep.string() + ".new", keep.string() + "~"})
        fs::create_symlink(victim, guess);
    // keep.cfg and the four links make 5 entries. The same count after the write means that no
    // temporary file was added.
    size_t planted = std::distance(fs::directory_iterator(dir), fs::directory_iterator());
    EXPECT_EQ(writeEnvironment(&e, keep.c_str()), 0);
    EXPECT_EQ(slurp(keep), environmentText(&e));
    EXPECT_EQ(slurp(victim), "not yours\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), static_cast<long>(planted));
}

// A file that cannot be read whole gives the defaults and says so (-1): the
// caller does not write the partial settings back over it.
TEST(EnvFile, UnreadableFileIsReportedAndNotTakenForSettings)
{
    fs::path dir = outDir() / "unreadable.cfg"; // opens, but every read fails
    fs::create_directories(dir);
    // Starts from values other than the defaults: size has to go from 8 to 12 and the double-click
    // time from 400 to 250, so nothing of the old record stays.
    EnvSettings e = sample();
    // Keeps whatever the reader prints about the failure out of the test output.
    testing::internal::CaptureStdout();
    EXPECT_EQ(readEnvironment(&e, dir.c_str()), -1);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(e.size, 12); // the defaults, validated
    EXPECT_EQ(e.dclickTime, 250);
}

// Generation k adds lines; a file that does not announce it is read without
// them and their settings keep the defaults.
TEST(EnvFile, GenerationsAnnouncedByTheFirstLine)
{
    // Entry k - 1 lists the lines that came with generation k.
    const std::vector<std::vector<std::string>> genLabels = {
        {"[connectiondline]", "[connection line display pitch]"},
        {"[defaultwinsize]"},
        {"[mgrid]", "[mgrig display]"},
        {"[xblank]", "[yblank]"},
        {"[auto save span]"},
    };
    for (int g = 0; g <= 5; g++) {
        std::vector<std::string> drop;
        // Drops the lines of every generation above g, and the first line announces g with as many
        // plus signs, filled up to five with minus signs. For g = 2 it reads ++---system color>---
        // and the lines of generations 3, 4 and 5 are gone.
        for (int k = g + 1; k <= 5; k++) drop.insert(drop.end(), genLabels[k - 1].begin(), genLabels[k - 1].end());
        std::string first = std::string(g, '+') + std::string(5 - g, '-') + "system color>---";
        EnvSettings e = sample(); // what the record held before is not kept
        readText(&e, textWithout(drop, first));
        SCOPED_TRACE("generations " + std::to_string(g));
        EXPECT_NEAR(e.colours[ENV_CONNECTION_DLINE].r, g >= 1 ? 0.02 : 0.0, 1e-6);
        EXPECT_EQ(e.linePitch, g >= 1 ? 8 : 6);
        EXPECT_EQ(e.winW, g >= 2 ? 500 : 256);
        EXPECT_NEAR(e.colours[ENV_MGRID].r, g >= 3 ? 0.26 : 0.0, 1e-6);
        EXPECT_EQ(e.mgridDisplay, g >= 3 ? 5 : 1);
        // A setting without a line ends as the validated default, not the raw one: the left margin
        // starts as 32, is out of range and becomes 10.
        EXPECT_EQ(e.xblank, g >= 4 ? 20 : 10);
        EXPECT_EQ(e.yblank, g >= 4 ? 15 : 0);
        EXPECT_EQ(e.autoSaveSpan, g >= 5 ? 3 : 0); // three generations: no automatic save
        // Lines after the missing ones are still read.
        EXPECT_EQ(e.size, 8);
        EXPECT_FLOAT_EQ(e.fontSize[2], 2.25f);
    }
}

// One reader: a file and the same bytes as text give the same settings,
// however early the text stops; what it does not reach keeps the defaults.
TEST(EnvFile, FileAndTextReadTheSameWhereverTheyStop)
{
    const std::string good = textWithout({});
    // Cuts the good text right before the line of label and then adds the given number of
    // characters of that line. With 0 the text ends in a line feed; upTo("[xcnt]", 7) ends after
    // the blank and before the number.
    auto upTo = [&](const std::string &label, int more) { return good.substr(0, good.find("\n" + label) + 1 + more); };
    // The expectations mark how far reading got, since each belongs to a different part of the
    // text: back to the colours, lineNumber to the display options, dclick to the mouse and xcnt
    // to the lines after it.
    struct Case {
        const char *name;
        std::string text;
        int xcnt, lineNumber, dclick;
        double back; // r of [back]
    };
    // Row by row the values change from the defaults to those of sample() in file order: 0.85 to
    // 0.24, 6 to 4, 250 to 400 and 3 to 5. A text that stops inside [back] or [xcnt] leaves the
    // default of that line in place.
    const Case cases[] = {
        {"empty", "", 3, 6, 250, 0.85},
        {"half the first line", good.substr(0, 10), 3, 6, 250, 0.85},
        {"first line only", upTo("[connection line]", 0), 3, 6, 250, 0.85},
        {"inside a colour", upTo("[back]", 25), 3, 6, 250, 0.85},
        {"after the colours", upTo("[defaultwinsize]", 0), 3, 6, 250, 0.24},
        {"before the lanes", upTo("[connection line display number]", 0), 3, 6, 250, 0.24},
        {"inside the project", upTo("[Curernt project]", 22), 3, 4, 250, 0.24},
        {"before the mouse", upTo("---<MOUSE>---", 0), 3, 4, 250, 0.24},
        {"before xcnt", upTo("[xcnt]", 0), 3, 4, 400, 0.24},
        {"inside xcnt", upTo("[xcnt]", 7), 3, 4, 400, 0.24},
        {"before the fonts", upTo("---<SYSTEM FONT>---", 0), 5, 4, 400, 0.24},
        {"last line cut", good.substr(0, good.size() - 3), 5, 4, 400, 0.24},
        {"whole", good, 5, 4, 400, 0.24},
    };
    fs::path p = outDir() / "truncated.cfg";
    for (const Case &c : cases) {
        {
            // The inner block closes the stream, which puts the bytes into the file before the
            // reader opens it.
            std::ofstream o(p, std::ios::binary | std::ios::trunc);
            o << c.text;
        }
        EnvSettings fromFile = sample(), fromText = sample();
        EXPECT_EQ(readEnvironment(&fromFile, p.c_str()), 0) << c.name;
        readText(&fromText, c.text);
        // Comparing the text of both records covers the written settings at once. The column width
        // and the pixels are derived values and are compared separately.
        EXPECT_EQ(environmentText(&fromFile), environmentText(&fromText)) << c.name;
        EXPECT_EQ(fromFile.columnWidth, fromText.columnWidth) << c.name;
        for (int k = 0; k < ENV_COLOUR_COUNT; k++)
            EXPECT_EQ(fromFile.colours[k].pixel, fromText.colours[k].pixel) << c.name << " colour " << k;
        EXPECT_EQ(fromText.xcnt, c.xcnt) << c.name;
        EXPECT_EQ(fromText.lineNumber, c.lineNumber) << c.name;
        EXPECT_EQ(fromText.dclickTime, c.dclick) << c.name;
        EXPECT_NEAR(fromText.colours[ENV_BACK].r, c.back, 1e-6) << c.name;
    }
}

// Two kinds of repair are at work. A double-click time below 180 is raised to 180, while the other
// settings checked for range fall back to a fixed value: size 3 and 17 become 12, dpi 1023 and
// 4097 become 2048. The rows sit on both sides of the limits, so a shifted comparison shows.
TEST(EnvFile, ValidationClampsInOrder)
{
    struct Case {
        const char *label;
        const char *line;
        // Picks the field to compare, so that one loop serves rows about different settings and
        // also about the derived column width.
        std::function<int(const EnvSettings &)> get;
        int expect;
    };
    // The column width is computed after gridcnt was checked. A gridcnt of -6 would give -6 * 48 +
    // 288 = 0, but it is set to 0 first and the width is 288; 20 is still allowed and gives 1248.
    const Case cases[] = {
        {"[dclick time]", "[dclick time] 100", [](auto &e) { return e.dclickTime; }, 180},
        {"[dclick time]", "[dclick time] 179", [](auto &e) { return e.dclickTime; }, 180},
        {"[dclick time]", "[dclick time] 180", [](auto &e) { return e.dclickTime; }, 180},
        {"[size]", "[size] 3", [](auto &e) { return e.size; }, 12},
        {"[size]", "[size] 17", [](auto &e) { return e.size; }, 12},
        {"[size]", "[size] 4", [](auto &e) { return e.size; }, 4},
        {"[size]", "[size] 16", [](auto &e) { return e.size; }, 16},
        {"[xcnt]", "[xcnt] 1", [](auto &e) { return e.xcnt; }, 3},
        {"[xcnt]", "[xcnt] 11", [](auto &e) { return e.xcnt; }, 3},
        {"[xcnt]", "[xcnt] 10", [](auto &e) { return e.xcnt; }, 10},
        {"[dpi]", "[dpi] 1023", [](auto &e) { return e.dpi; }, 2048},
        {"[dpi]", "[dpi] 4097", [](auto &e) { return e.dpi; }, 2048},
        {"[dpi]", "[dpi] 1024", [](auto &e) { return e.dpi; }, 1024},
        {"[xblank]", "[xblank] 31", [](auto &e) { return e.xblank; }, 10},
        {"[xblank]", "[xblank] 30", [](auto &e) { return e.xblank; }, 30},
        {"[xblank]", "[xblank] -1", [](auto &e) { return e.xblank; }, 10},
        {"[yblank]", "[yblank] 31", [](auto &e) { return e.yblank; }, 0},
        {"[yblank]", "[yblank] 0", [](auto &e) { return e.yblank; }, 0},
        {"[direction]", "[direction] 2", [](auto &e) { return e.direction; }, 0},
        {"[direction]", "[direction] -1", [](auto &e) { return e.direction; }, 0},
        {"[gridcnt]", "[gridcnt] 21", [](auto &e) { return e.gridcnt; }, 0},
        {"[gridcnt]", "[gridcnt] 21", [](auto &e) { return e.columnWidth; }, 288},
        {"[gridcnt]", "[gridcnt] 20", [](auto &e) { return e.columnWidth; }, 20 * 48 + 288},
        {"[gridcnt]", "[gridcnt] -6", [](auto &e) { return e.columnWidth; }, 288},
        // Kept larger than 640x480 (the explorer's columns need it), up to the largest screen.
        {"[defaultwinsize]", "[defaultwinsize]  x:1 y:2 w:1000 h:700", [](auto &e) { return e.winW; }, 1000},
        {"[defaultwinsize]", "[defaultwinsize]  x:1 y:2 w:1000 h:700", [](auto &e) { return e.winH; }, 700},
        {"[defaultwinsize]", "[defaultwinsize]  x:1 y:2 w:8193 h:8193", [](auto &e) { return e.winW; }, 256},
        {"[defaultwinsize]", "[defaultwinsize]  x:1 y:2 w:8193 h:8193", [](auto &e) { return e.winH; }, 320},
        {"[defaultwinsize]", "[defaultwinsize]  x:1 y:2 w:255 h:127", [](auto &e) { return e.winH; }, 320},
        {"[defaultwinsize]", "[defaultwinsize]  x:1 y:2 w:640 h:128", [](auto &e) { return e.winW; }, 640},
        {"[defaultwinsize]", "[defaultwinsize]  x:1 y:2 w:640 h:128", [](auto &e) { return e.winH; }, 128},
        {"[defaultwinsize]", "[defaultwinsize]  x:-9999 y:2 w:640 h:128", [](auto &e) { return e.winX; }, -9999},
    };
    for (const Case &c : cases) {
        EnvSettings e;
        readText(&e, replaceLine(textWithout({}), c.label, c.line));
        EXPECT_EQ(c.get(e), c.expect) << c.line;
        EXPECT_FLOAT_EQ(e.fontSize[2], 2.25f) << c.line; // the whole file was read
    }
    // Null strings get their defaults; "[0]|" reads as null.
    EnvSettings e;
    // Both strings are replaced in the same text. Font 4 still comes back as written, so a null
    // string counts as a matched line and reading goes on behind it.
    std::string t = replaceLine(textWithout({}), "[browser]", "[browser] [0]|");
    readText(&e, replaceLine(t, "[system font3]", "[system font3] [0]|"));
    EXPECT_EQ(e.browser, "/");
    EXPECT_EQ(e.systemFont[3], "ＭＳ ゴシック");
    EXPECT_EQ(e.systemFont[4], "IPA ゴシック 4");
}

// Reading stops at the first line that does not match; that line's values
// and everything after keep the defaults, and nothing crashes.
TEST(EnvFile, MalformedInputReadsAsFarAsItMatches)
{
    const std::string good = textWithout({});
    // Keeps the line feed before the label, so the text ends with a complete line.
    auto cut = [&](const std::string &label) { return good.substr(0, good.find("\n" + label) + 1); };
    // The four values stand in different parts of the text and together show where reading ended.
    // A fault at [size] leaves dclick at 400 but size and xcnt at 12 and 3; a fault at [Project]
    // comes before the mouse line and leaves dclick at 250 too.
    struct Case {
        const char *name;
        std::string text;
        int size, xcnt;        // expected after validation
        double connectionLine; // r of the first colour
        int dclick;
    };
    // A number beyond the range of int counts as no match instead of wrapping, and nan and inf are
    // refused as colours. An encoded string ends the reading when its count is negative or larger
    // than the bytes present, when a byte is not hex, or when the bar is missing. Carriage
    // returns, extra blanks, a plus sign and a missing last line feed are accepted.
    const Case cases[] = {
        {"empty file", "", 12, 3, 0.0, 250},
        {"first line only", "+++++system color>---\n", 12, 3, 0.0, 250},
        {"bad first line", "+++++system colour>---\n" + good.substr(good.find('\n') + 1), 12, 3, 0.0, 250},
        {"binary", std::string("\0\xff\x80[size] 5\n", 12), 12, 3, 0.0, 250},
        {"bad number", replaceLine(good, "[size]", "[size] abc"), 12, 3, 0.01, 400},
        {"number too big", replaceLine(good, "[size]", "[size] 99999999999"), 12, 3, 0.01, 400},
        {"sign only", replaceLine(good, "[size]", "[size] -"), 12, 3, 0.01, 400},
        {"wrong label", replaceLine(good, "[size]", "[siz] 8"), 12, 3, 0.01, 400},
        {"nan colour", replaceLine(good, "[connection line]", "[connection line]  r:nan g:0 b:0"), 12, 3, 0.0, 250},
        {"inf colour", replaceLine(good, "[connection line]", "[connection line]  r:inf g:0 b:0"), 12, 3, 0.0, 250},
        {"half a colour", replaceLine(good, "[connection line]", "[connection line]  r:0.5 g:"), 12, 3, 0.0, 250},
        {"long encoded length", replaceLine(good, "[Project]", "[Project] [2000000000] 41|"), 12, 3, 0.01, 250},
        {"negative encoded length", replaceLine(good, "[Project]", "[Project] [-1]|"), 12, 3, 0.01, 250},
        {"short encoded string", replaceLine(good, "[Project]", "[Project] [3] 41 42|"), 12, 3, 0.01, 250},
        {"bad hex", replaceLine(good, "[Project]", "[Project] [1] zz|"), 12, 3, 0.01, 250},
        {"missing bar", replaceLine(good, "[Project]", "[Project] [1] 41"), 12, 3, 0.01, 250},
        {"truncated in a string", good.substr(0, good.find("[Curernt program]") + 22), 12, 3, 0.01, 250},
        {"truncated before xcnt", cut("[xcnt]"), 8, 3, 0.01, 400},
        {"no final line feed", good.substr(0, good.size() - 1), 8, 5, 0.01, 400},
        {"CRLF line ends",
         [&] {
             std::string s;
             for (char ch : good) s += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
             return s;
         }(),
         8, 5, 0.01, 400},
        {"extra blanks", replaceLine(good, "[size]", "[size]    +8   "), 8, 5, 0.01, 400},
    };
    for (const Case &c : cases) {
        EnvSettings e;
        readText(&e, c.text);
        EXPECT_EQ(e.size, c.size) << c.name;
        EXPECT_EQ(e.xcnt, c.xcnt) << c.name;
        EXPECT_NEAR(e.colours[ENV_CONNECTION_LINE].r, c.connectionLine, 1e-6) << c.name;
        EXPECT_EQ(e.dclickTime, c.dclick) << c.name;
        // An xcnt of 5 occurs only in the rows that are read to the end, so it also tells which
        // browser to expect.
        EXPECT_EQ(e.browser, c.xcnt == 5 ? "/usr/bin/browser --new" : "/") << c.name;
    }
    // A bad line gives the defaults for every value of that line, even the
    // ones before the fault.
    EnvSettings e;
    // 42 is the old value and x:1 the one that stands before the fault; the expected 0 is neither
    // of them.
    e.winX = 42;
    readText(&e, replaceLine(good, "[defaultwinsize]", "[defaultwinsize]  x:1 y:2 w:x h:4"));
    EXPECT_EQ(e.winX, 0);
    EXPECT_EQ(e.winW, 256);
    // The sort option follows the bad line and is not reached.
    EXPECT_EQ(e.sortOption, 0);
}

TEST(EnvFile, DamagedFileKeepsDefaultsForWhatItDoesNotReach)
{
    struct Case {
        const char *name;
        std::string text;
    };
    const Case cases[] = {
        {"empty", ""},
        {"bad first line", "garbage\n"},
        {"older generation", "-----system color>---\n"},
    };
    for (const Case &c : cases) {
        fs::path p = outDir() / "damaged.cfg";
        {
            std::ofstream o(p, std::ios::binary);
            o << c.text;
        }
        EnvSettings e;
        // Content that matches nothing, or nothing after the first line, is no error for the
        // caller: the result is 0 and the defaults stand.
        EXPECT_EQ(readEnvironment(&e, p.c_str()), 0) << c.name;
        EXPECT_DOUBLE_EQ(e.colours[ENV_BACK].r, 0.85) << c.name;
        EXPECT_EQ(e.lineNumber, 6) << c.name;
        EXPECT_EQ(e.dclickTime, 250) << c.name;
    }
}

TEST(EnvFile, MatchedLineCount)
{
    EnvSettings e;
    std::string good = textWithout({});
    int all = readText(&e, good);
    // Headings count as matched lines. After the first line and the colours come the window size
    // (1), the display options (9), the project strings (4), the mouse (2), the group that ends
    // with yblank (8), the browser (2) and the fonts (9).
    EXPECT_EQ(all, 1 + ENV_COLOUR_COUNT + 1 + 9 + 4 + 2 + 8 + 2 + 9);
    // The count ends at the fault. A bad [dpi] loses itself, the two margins, the two browser
    // lines and the nine font lines, 14 in all.
    EXPECT_EQ(readText(&e, replaceLine(good, "[dpi]", "[dpi] x")), all - 1 - 2 - 2 - 9);
}

// Margins the margin dialog allows (0..32) but the file does not keep:
// a left margin of 31 or 32 comes back as 10, a top margin as 0.
TEST(EnvFile, MarginsBeyondThirtyComeBackAsTheDefaults)
{
    std::filesystem::create_directories(KV_TEST_OUT_DIR);
    std::string path = std::string(KV_TEST_OUT_DIR) + "/margins.cfg";
    struct Case {
        int set, left, top;
    } cases[] = {{30, 30, 30}, {31, 10, 0}, {32, 10, 0}};
    for (const Case &c : cases) {
        EnvSettings out;
        defaultEnvironment(&out);
        validateEnvironment(&out);
        // Set after validation, which would already replace 31 and 32, so that the writer is given
        // these values as they are.
        out.xblank = out.yblank = c.set;
        ASSERT_EQ(writeEnvironment(&out, path.c_str()), 0);
        EnvSettings in;
        readEnvironment(&in, path.c_str());
        EXPECT_EQ(in.xblank, c.left) << c.set;
        EXPECT_EQ(in.yblank, c.top) << c.set;
    }
}
