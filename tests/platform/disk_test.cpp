/*
 * Runs the Disk_ calls for stat, listing and deletion on real files and checks their return codes,
 * their outputs and the value Disk_GetErrno reports afterwards. Callers see names in EUC-JP while
 * the file system holds UTF-8, so fixtures are created through std::filesystem with UTF-8 names
 * and then looked up or compared with narrow literals. Each DiskTest case works in its own new
 * directory, which is removed afterwards, so it may add and delete entries freely. A list obtained
 * from Disk_ListDir is handed back to Disk_FreeDirList together with its count.
 */
#include "platform/disk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <tuple>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Narrow literals are EUC-JP at run time; u8 literals keep the bytes the
// file system sees.
const char kJapaneseEuc[] = "日本語.txt";
const char8_t kJapaneseUtf8[] = u8"日本語.txt";

// char8_t is a separate type from char, so std::string cannot take it directly; the cast changes
// no bytes.
std::string Utf8(const char8_t *s) { return reinterpret_cast<const char *>(s); }

// A scratch directory holding a.txt, sub/ and a file with a Japanese name.
class DiskTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(KV_TEST_OUT_DIR);
        std::string tmpl = std::string(KV_TEST_OUT_DIR) + "/diskXXXXXX";
        // mkdtemp overwrites the XXXXXX in place, so it needs a writable buffer, and root can only
        // be taken from tmpl after the call.
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        root = tmpl;
        // Each temporary stream closes at the end of its statement, so the file is complete before
        // a test looks at it.
        std::ofstream(root + "/a.txt") << "a";
        std::ofstream(root + "/" + Utf8(kJapaneseUtf8)) << "j";
        fs::create_directory(root + "/sub");
    }
    void TearDown() override { fs::remove_all(root); }

    std::string root; // ASCII, so the same bytes in EUC-JP and UTF-8
};

TEST_F(DiskTest, StatKinds) {
    // On Linux a backslash is an ordinary character, so this stat succeeds
    // and only the trailing-separator rule says "not found".
    std::ofstream(root + "/back\\") << "b";
    // retry says whether the call is expected to print its retry line. Trailing blanks are dropped
    // on the second attempt, which lets "/sub  " succeed as a directory, whereas "/a.txt  " then
    // names a file and keeps ENOENT. "/back\\" fails without a retry because its first stat
    // succeeds.
    struct Case {
        std::string tail;
        int rc;
        int kind;
        bool retry;
    } cases[] = {
        {"/missing", ENOENT, kDiskKindNone, true},
        {"/missing/ ", ENOENT, kDiskKindNone, true},
        {"/a.txt", 0, kDiskKindFile, false},
        {"/a.txt/", ENOTDIR, kDiskKindNone, true}, // file named as a directory
        {"/back\\", ENOTDIR, kDiskKindNone, false},
        {"/sub", 0, kDiskKindDir, false},
        {"/sub/", 0, kDiskKindDir, false},
        {"/sub  ", 0, kDiskKindDir, true},
        {"/sub/  ", 0, kDiskKindDir, true},
        {"/a.txt  ", ENOENT, kDiskKindNone, true}, // retry only accepts directories
        {std::string("/") + kJapaneseEuc, 0, kDiskKindFile, false},
    };
    for (const Case &c : cases) {
        std::string path = root + c.tail;
        // An arbitrary start value shows that kind is written on failure too, as kDiskKindNone.
        int kind = 12345;
        testing::internal::CaptureStdout();
        int rc = Disk_Stat(path.c_str(), &kind);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(rc, c.rc) << path;
        EXPECT_EQ(Disk_GetErrno(), c.rc) << path;
        EXPECT_EQ(kind, c.kind) << path;
        EXPECT_EQ(out.find("SOS_StatMode_Retry[") != std::string::npos, c.retry) << path;
        // One case pins the whole output: the retried path has lost both the blanks and the
        // separator before them.
        if (c.tail == "/sub/  ") {
            EXPECT_EQ(out, "SOS_StatMode_Retry[" + root + "/sub]\n");
        }
    }
}

TEST_F(DiskTest, ListDirWithAndWithoutSeparator) {
    fs::create_directory(root + "/sub/" + Utf8(u8"フォルダ"));
    // Both spellings must give identical results, so entry paths contain exactly one separator
    // after sub whether or not the caller supplied it.
    std::string dirs[] = {root + "/sub/", root + "/sub"};
    std::ofstream(root + "/sub/x") << "x";
    for (const std::string &dir : dirs) {
        int count = -1, err = -1;
        DiskEntry *list = Disk_ListDir(dir.c_str(), &count, &err);
        ASSERT_NE(list, nullptr) << dir;
        EXPECT_EQ(err, 0);
        std::vector<std::tuple<std::string, std::string, int>> got;
        for (int i = 0; i < count; i++) got.emplace_back(list[i].name, list[i].path, list[i].kind);
        // Directory order is unspecified, so both lists are sorted by the same byte comparison
        // before they are compared. Directory entries carry a trailing slash in path but not in
        // name.
        std::sort(got.begin(), got.end());
        std::string base = root + "/sub/";
        std::vector<std::tuple<std::string, std::string, int>> want = {
            {".", base + "./", kDiskKindDir},
            {"..", base + "../", kDiskKindDir},
            {"x", base + "x", kDiskKindFile},
            {"フォルダ", base + "フォルダ/", kDiskKindDir},
        };
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want) << dir;
        Disk_FreeDirList(list, count);
    }
}

TEST_F(DiskTest, ListDirNamesComeBackInEucJp) {
    int count = 0, err = 0;
    DiskEntry *list = Disk_ListDir((root + "/").c_str(), &count, &err);
    ASSERT_NE(list, nullptr);
    bool seen = false;
    for (int i = 0; i < count; i++) {
        if (std::string(list[i].name) != kJapaneseEuc) continue;
        seen = true;
        EXPECT_EQ(list[i].kind, kDiskKindFile);
        EXPECT_EQ(std::string(list[i].path), root + "/" + kJapaneseEuc);
    }
    EXPECT_TRUE(seen);
    EXPECT_EQ(count, 5); // . .. a.txt sub and the Japanese file
    Disk_FreeDirList(list, count);
}

TEST_F(DiskTest, ListDirGrowsPastOneBlock) {
    std::string dir = root + "/many/";
    fs::create_directory(dir);
    // 300 files plus "." and ".." make the 302 entries expected below, enough to force the list to
    // grow.
    for (int i = 0; i < 300; i++) std::ofstream(dir + "f" + std::to_string(i)) << i;
    int count = 0, err = 0;
    DiskEntry *list = Disk_ListDir(dir.c_str(), &count, &err);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(count, 302);
    std::vector<std::string> names;
    for (int i = 0; i < count; i++) names.push_back(list[i].name);
    std::sort(names.begin(), names.end());
    // In a sorted list equal names are neighbours, so finding none proves that growth repeated no
    // entry.
    EXPECT_TRUE(std::adjacent_find(names.begin(), names.end()) == names.end());
    EXPECT_TRUE(std::binary_search(names.begin(), names.end(), "f299"));
    Disk_FreeDirList(list, count);
}

TEST_F(DiskTest, ListDirThatCannotBeOpened) {
    struct Case {
        std::string dir;
        int err;
    } cases[] = {{root + "/missing/", ENOENT}, {root + "/a.txt/", ENOTDIR}};
    for (const Case &c : cases) {
        // The non-zero start value shows that count is reset to 0 when no list is returned.
        int count = 9, err = 0;
        EXPECT_EQ(Disk_ListDir(c.dir.c_str(), &count, &err), nullptr);
        EXPECT_EQ(count, 0);
        EXPECT_EQ(err, c.err) << c.dir;
    }
}

TEST(Disk, NullDirListsTheRoot) {
    int count = 0, err = -1;
    DiskEntry *list = Disk_ListDir(nullptr, &count, &err);
    // A fatal check, because the lines below read list[0]. A null directory yields the root itself
    // as one entry, not its contents.
    ASSERT_EQ(count, 1);
    EXPECT_EQ(err, 0);
    EXPECT_STREQ(list[0].name, "/");
    EXPECT_STREQ(list[0].path, "/");
    EXPECT_EQ(list[0].kind, kDiskKindDir);
    Disk_FreeDirList(list, count);
}

TEST_F(DiskTest, Delete) {
    fs::create_directory(root + "/empty");
    struct Case {
        int (*fn)(const char *);
        std::string tail;
        int rc;
    } cases[] = {
        {Disk_DeleteFile, "/a.txt", 0},
        {Disk_DeleteFile, "/a.txt", ENOENT},
        {Disk_DeleteFile, "/sub", EISDIR},
        {Disk_DeleteFile, std::string("/") + kJapaneseEuc, 0},
        {Disk_DeleteDir, "/sub/missing", ENOENT},
        {Disk_DeleteDir, "/empty", 0},
        {Disk_DeleteDir, "/", ENOTEMPTY},
    };
    for (const Case &c : cases) {
        std::string path = root + c.tail;
        EXPECT_EQ(c.fn(path.c_str()), c.rc) << path;
        EXPECT_EQ(Disk_GetErrno(), c.rc) << path;
    }
    // The return codes are confirmed against the file system: the deleted entries are gone, and
    // sub, refused by Disk_DeleteFile, is still there.
    struct stat st;
    EXPECT_NE(stat((root + "/a.txt").c_str(), &st), 0);
    EXPECT_NE(stat((root + "/" + Utf8(kJapaneseUtf8)).c_str(), &st), 0); // the UTF-8 name is gone
    EXPECT_NE(stat((root + "/empty").c_str(), &st), 0);
    EXPECT_EQ(stat((root + "/sub").c_str(), &st), 0);
}

} // namespace
