// Which automatic saves are offered after a crash, and what deleting one
// removes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "editor/dialogs/recovery.h"

namespace fs = std::filesystem;

namespace {

// File names on disk are UTF-8; the offers hold internal text.
fs::path onDisk(const fs::path &dir, const char8_t *name) { return dir / fs::path(name); }

// Gives the file an explicit age, so comparisons between files don't depend on how fast the test
// runs.
void touch(const fs::path &p, fs::file_time_type when)
{
    // The temporary stream closes at the end of this statement. The byte is written out before the
    // time is set, so a late flush can't move it back to the present.
    std::ofstream(p) << "x";
    fs::last_write_time(p, when);
}

TEST(Recovery, OffersAutomaticSavesNewerThanTheirPrograms)
{
    fs::path dir = fs::path(KV_TEST_OUT_DIR) / "recovery-find";
    // Leftovers of an earlier run would turn up as extra offers, since the whole folder is
    // searched.
    fs::remove_all(dir);
    fs::create_directories(dir);
    auto now = fs::file_time_type::clock::now();
    auto hour = std::chrono::hours(1);
    struct Case {
        const char8_t *autoSave;
        const char *module;
        const char *program; // null: no origin note
        int programAge;      // hours before now; -1: no program file
        bool offered;
    } cases[] = {
        {u8"【自動保存】crashed.flx", "crashed", "crashed.flx", 2, true},
        {u8"【自動保存】saved.flx", "saved", "saved.flx", 0, false}, // saved after the automatic save
        {u8"【自動保存】gone.flx", "gone", "gone.flx", -1, true},
        {u8"【自動保存】unknown.flx", "unknown", nullptr, -1, true},
    };
    // Each automatic save is one hour old. "crashed" has a program two hours old, so the save is
    // newer and offered; "saved" has one written at now, so it is not.
    for (const Case &c : cases) {
        touch(onDisk(dir, c.autoSave), now - hour);
        if (c.program) {
            // The note shares the automatic save's stem and holds the program's full path on one
            // line.
            std::string note = onDisk(dir, c.autoSave).replace_extension(".origin").string();
            std::ofstream(note) << (dir / c.program).string() << "\n";
            if (c.programAge >= 0) touch(dir / c.program, now - c.programAge * hour);
        }
    }
    touch(dir / "plain.flx", now); // not an automatic save
    std::vector<RecoveryOffer> offers = findRecoveries(dir.string() + "/");
    std::vector<std::string> modules;
    for (const RecoveryOffer &o : offers) modules.push_back(o.module);
    EXPECT_EQ(modules, (std::vector<std::string>{"crashed", "gone", "unknown"})) << "sorted by file name";
    // "gone" still reports its program's path, taken from the note, though no such file exists.
    for (const RecoveryOffer &o : offers) {
        if (o.module == "unknown") EXPECT_EQ(o.program, "");
        else EXPECT_EQ(o.program, (dir / (o.module + ".flx")).string());
        // Searching for an empty string always succeeds, so without a known program the module
        // name is looked for.
        EXPECT_NE(recoveryQuestion(o).find(o.program.empty() ? o.module : o.program), std::string::npos);
    }
}

TEST(Recovery, DeleteRemovesOnlyThatAutomaticSavesFiles)
{
    fs::path dir = fs::path(KV_TEST_OUT_DIR) / "recovery-delete";
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::vector<fs::path> gone = {onDisk(dir, u8"【自動保存】prog.flx"), onDisk(dir, u8"【自動保存】prog.txm"),
                                  onDisk(dir, u8"【自動保存】prog.origin"), onDisk(dir, u8"【自動保存】prog.c")};
    // Near misses: a longer name, a stem with a further dot, and the program's own files without
    // the prefix.
    std::vector<fs::path> kept = {onDisk(dir, u8"【自動保存】prog2.flx"), onDisk(dir, u8"【自動保存】prog.x.c"),
                                  dir / "prog.flx", dir / "prog.txm"};
    for (const fs::path &p : gone) std::ofstream(p) << "x";
    for (const fs::path &p : kept) std::ofstream(p) << "x";
    std::vector<RecoveryOffer> offers = findRecoveries(dir.string() + "/");
    // Only the two prefixed .flx files count. "prog.flx" sorts before "prog2.flx" because '.'
    // precedes '2', so offers[0] is prog.
    ASSERT_EQ(offers.size(), 2u);
    ASSERT_EQ(offers[0].module, "prog");
    deleteRecovery(offers[0]);
    for (const fs::path &p : gone) EXPECT_FALSE(fs::exists(p)) << p;
    for (const fs::path &p : kept) EXPECT_TRUE(fs::exists(p)) << p;
}

} // namespace
