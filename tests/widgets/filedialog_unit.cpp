// File dialogs through clicks and typing on a scratch folder: listing with
// the pattern, going into folders and up, existing-only refusal, overwrite
// confirmation, cancel, and Japanese names.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "widgets/fake_input.h"
#include "widgets/filedialog.h"

namespace fs = std::filesystem;

namespace {

// Drives the file dialog with simulated clicks and keys in a fake window, over a scratch folder
// made anew for each test. SetUp makes the files and the canvas, open() builds the dialog, and the
// other helpers send it input. The dialog acts on that input in FileDialog_Step: clickRow and
// press call it themselves, while typeName leaves it to the caller. Tests then read the folder,
// entries, result and chosen path from fd.
class Files : public kvtest::FakeWindow {
protected:
    void SetUp() override
    {
        FakeWindow::SetUp();
        // The base fixture's canvas gives way to one of the dialog's size, and ww->canvas is set
        // again so that the window does not hold the freed one.
        ZorFreeDrawset(canvas);
        canvas = ZorAllocDrawset(nullptr, 0, FILE_DIALOG_W, FILE_DIALOG_H);
        ww->canvas = canvas;
        // One folder per test: the tests may run side by side.
        root = fs::path(KV_TEST_OUT_DIR) / (std::string("filedialog_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Leftovers of an earlier run would appear in the listing, which the tests compare entry
        // by entry.
        fs::remove_all(root);
        fs::create_directories(root / "sub");
        // b.txt is there to be left out by the *.flx pattern, and sub/inner.flx to tell a listing
        // of sub from one of root.
        for (const fs::path &f : {root / "a.flx", root / "b.txt", root / "sub" / "inner.flx", root / fs::path(u8"日本語.flx")})
            std::ofstream(f) << "x";
        // canonical() needs an existing folder, so this comes after the creation. The final slash
        // lets tests append a name and matches the form of fd->folder.
        folder = fs::canonical(root).string() + "/"; // ASCII, so the same in EUC-JP
    }
    void TearDown() override
    {
        FreeFileDialog(fd);
        FakeWindow::TearDown();
    }
    // Overwrites fd without freeing it, so a test that opens a second dialog must free the first
    // itself.
    void open(int mode, const char *name = "")
    {
        FileDialogParams p;
        p.mode = mode;
        p.type_name = "kestra format";
        p.pattern = "*.flx";
        p.folder = folder.c_str();
        p.name = name;
        fd = BuildFileDialog(wm, &p);
        WidgetManager_Draw(wm);
    }
    std::vector<std::string> names() const
    {
        std::vector<std::string> out;
        for (const FileDialogEntry &e : fd->entries) out.push_back(e.name);
        return out;
    }
    int rowOf(const std::string &name) const
    {
        for (size_t i = 0; i < fd->entries.size(); i++)
            if (fd->entries[i].name == name) return static_cast<int>(i);
        return -1;
    }
    // The list must not be scrolled, since the row's place is worked out from its index alone:
    // index 1 gives y = 32 + 18 + 9 = 59, the middle of that row. A missing name fails the test
    // but returns only from this helper.
    void clickRow(const std::string &name, bool dbl = false)
    {
        int row = rowOf(name);
        ASSERT_GE(row, 0) << name;
        click(60, 32 + row * 18 + 9, 0, dbl);
        FileDialog_Step(fd);
    }
    void press(ButtonWidget *b)
    {
        click(static_cast<int>(b->head.x + 10), static_cast<int>(b->head.y + 10));
        FileDialog_Step(fd);
    }
    void typeName(const char *text)
    {
        click(130, 250);
        // Ctrl+A and Backspace empty the box first, so typing nothing really leaves it empty.
        // Enter then ends the editing.
        key(ZOR_KEY_CHAR, 1, 1, ZOR_MOD_CTRL);
        key(ZOR_KEY_CHAR, 0xFF08, 8);
        type(text);
        key(ZOR_KEY_CHAR, 0xFF0D, 13);
    }
    fs::path root;
    std::string folder;
    FileDialog *fd = nullptr;
};

TEST_F(Files, ListsFoldersThenMatchingFilesAndNavigates)
{
    open(FILE_DIALOG_OPEN);
    EXPECT_EQ(names(), (std::vector<std::string>{"..", "sub", "a.flx", "日本語.flx"}));
    clickRow("sub", true);
    EXPECT_EQ(fd->folder, folder + "sub/");
    EXPECT_EQ(names(), (std::vector<std::string>{"..", "inner.flx"}));
    clickRow("..", true);
    EXPECT_EQ(fd->folder, folder);
    press(fd->up);
    EXPECT_EQ(fd->folder, root.parent_path().string() + "/");
    // A folder typed into the name box is entered.
    typeName(root.filename().string().c_str());
    press(fd->ok);
    EXPECT_EQ(fd->folder, folder);
    EXPECT_EQ(FileDialog_Step(fd), FILE_PENDING);
}

// A relative folder is shown as its real path, and ".." and "上へ" go to
// its real parent.
TEST_F(Files, UpFromARelativeFolderReachesItsParent)
{
    // The working directory belongs to the whole process, so it is put back at the end for later
    // tests.
    fs::path here = fs::current_path();
    fs::current_path(root / "sub");
    std::string parent = fs::canonical(root).parent_path().string() + "/";
    struct Case {
        const char *start;
        bool byRow;
        // With root/sub as the working directory, "../" is shown as root, and going up from there
        // gives root's parent.
        std::string shown, up;
    } const cases[] = {
        {"./", false, folder + "sub/", folder},
        {"", true, folder + "sub/", folder},
        {"../", false, folder, parent},
        {"..", true, folder, parent},
    };
    open(FILE_DIALOG_OPEN);
    for (const Case &c : cases) {
        FileDialogShowFolder(fd, c.start);
        EXPECT_EQ(fd->folder, c.shown) << c.start;
        if (c.byRow) clickRow("..", true);
        else press(fd->up);
        EXPECT_EQ(fd->folder, c.up) << c.start;
    }
    fs::current_path(here);
}

// The name typed without Enter, then one click on "開く": the click ends
// the name's editing and is the button's.
TEST_F(Files, OneClickOnOpenAfterTyping)
{
    open(FILE_DIALOG_OPEN);
    click(130, 250);
    type("a.flx");
    // Makes sure the case is the intended one: were the editing already over, the click would have
    // nothing to end.
    ASSERT_TRUE(fd->name->editing);
    press(fd->ok);
    EXPECT_EQ(fd->result, FILE_CHOSEN);
    EXPECT_EQ(fd->chosen, folder + "a.flx");
}

TEST_F(Files, OpenTakesExistingFilesOnly)
{
    open(FILE_DIALOG_OPEN);
    struct Case {
        const char *typed;
        int result;
        std::string path;
    } const cases[] = {
        {"nothere.flx", FILE_PENDING, ""},
        {"", FILE_PENDING, ""},
        {"a", FILE_CHOSEN, "a.flx"}, // the type's extension is added
    };
    // The cases share one dialog, so the one that ends it comes last.
    for (const Case &c : cases) {
        typeName(c.typed);
        press(fd->ok);
        EXPECT_EQ(fd->result, c.result) << c.typed;
        if (c.result == FILE_CHOSEN) EXPECT_EQ(fd->chosen, folder + c.path);
        else EXPECT_NE(std::string(fd->message->text), "") << "a refusal is shown";
    }
}

TEST_F(Files, EnterInTheNameBoxIsOk)
{
    open(FILE_DIALOG_OPEN);
    typeName("a.flx"); // ends with Enter
    FileDialog_Step(fd);
    EXPECT_EQ(fd->result, FILE_CHOSEN);
    EXPECT_EQ(fd->chosen, folder + "a.flx");
}

TEST_F(Files, ClickingAFileAndJapaneseNames)
{
    open(FILE_DIALOG_OPEN);
    clickRow("日本語.flx");
    EXPECT_STREQ(TextBoxText(fd->name), "日本語.flx");
    press(fd->ok);
    EXPECT_EQ(fd->result, FILE_CHOSEN);
    EXPECT_EQ(fd->chosen, folder + "日本語.flx");
}

TEST_F(Files, DoubleClickOnAFileChoosesIt)
{
    open(FILE_DIALOG_OPEN);
    clickRow("a.flx", true);
    EXPECT_EQ(fd->result, FILE_CHOSEN);
    EXPECT_EQ(fd->chosen, folder + "a.flx");
}

TEST_F(Files, SaveAsksBeforeOverwriting)
{
    open(FILE_DIALOG_SAVE, "a");
    // The name a becomes a.flx, which SetUp has created, hence the question.
    press(fd->ok);
    ASSERT_TRUE(fd->confirming);
    EXPECT_EQ(fd->yes->head.enable, WIDGET_ENABLED);
    press(fd->ok); // greyed while the question stands
    EXPECT_EQ(fd->result, FILE_PENDING);
    press(fd->no);
    EXPECT_FALSE(fd->confirming);
    EXPECT_EQ(fd->yes->head.enable, WIDGET_HIDDEN);
    EXPECT_EQ(fd->result, FILE_PENDING);
    press(fd->ok);
    press(fd->yes);
    EXPECT_EQ(fd->result, FILE_CHOSEN);
    EXPECT_EQ(fd->chosen, folder + "a.flx");
}

TEST_F(Files, SaveOfANewNameAddsTheExtension)
{
    open(FILE_DIALOG_SAVE);
    click(130, 250);
    typeIme("新しい");
    key(ZOR_KEY_CHAR, 0xFF0D, 13);
    press(fd->ok);
    EXPECT_EQ(fd->result, FILE_CHOSEN);
    EXPECT_EQ(fd->chosen, folder + "新しい.flx");
    EXPECT_FALSE(fd->confirming);
}

TEST_F(Files, CancelAndTheCloseBoxCancel)
{
    open(FILE_DIALOG_SAVE);
    press(fd->cancel);
    EXPECT_EQ(fd->result, FILE_CANCELLED);
    FreeFileDialog(fd);
    open(FILE_DIALOG_OPEN);
    // Stands for a click on the window's close box; the next step takes it as a cancel.
    wm->close_requested = 1;
    EXPECT_EQ(FileDialog_Step(fd), FILE_CANCELLED);
}

// Letter case is ignored, a semicolon separates patterns, and the whole name has to match:
// a.flx.bak fails *.flx. The star may stand for nothing, as .flx shows.
TEST(FileNames, PatternsMatch)
{
    struct Case {
        const char *name, *patterns;
        int match;
    } const cases[] = {{"a.flx", "*.flx", 1},   {"A.FLX", "*.flx", 1},       {"a.flx.bak", "*.flx", 0},
                       {"a.txt", "*.flx;*.txt", 1}, {"lib.lng", "*", 1},      {"ab", "a?", 1},
                       {"日本語.flx", "*.flx", 1}, {".flx", "*.flx", 1},      {"x", "", 1}};
    for (const Case &c : cases) EXPECT_EQ(FileNameMatches(c.name, c.patterns), c.match) << c.name << " " << c.patterns;
}

} // namespace
