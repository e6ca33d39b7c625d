// Where data is found and what the program writes goes, for a build folder
// and for an installed program (bin/ beside share/kestravox/).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/places.h"

namespace fs = std::filesystem;

namespace {

// Checks the path lookups against throwaway directory trees. The fixture gives each test an empty
// root, points HOME into it and unsets the XDG variables. A test then lays out a build or an
// installed tree, assigns the global programDirectory and compares the strings that the lookup
// functions return. Both programDirectory and the environment are process-wide, so TearDown puts
// back what SetUp saved.
class Places : public ::testing::Test {
protected:
    void SetUp() override
    {
        // One folder per test: ctest runs them side by side.
        root = fs::path(KV_TEST_OUT_DIR) /
               (std::string("places-") +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Leftovers of an earlier run would upset the checks that nothing was created, such as the
        // one on home/.config.
        fs::remove_all(root);
        fs::create_directories(root);
        saved = programDirectory;
        for (const char *v : {"HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME"}) {
            const char *x = std::getenv(v);
            // The value is copied into a string because a later setenv or unsetenv may invalidate
            // the pointer from getenv.
            env.push_back({v, x ? x : "", x != nullptr});
        }
        setenv("HOME", (root / "home").c_str(), 1);
        fs::create_directories(root / "home");
        unsetenv("XDG_CONFIG_HOME");
        unsetenv("XDG_STATE_HOME");
    }
    void TearDown() override
    {
        programDirectory = saved;
        for (const Var &v : env) {
            if (v.set) setenv(v.name, v.value.c_str(), 1);
            else unsetenv(v.name);
        }
    }
    // The expected strings end in a slash, since file names are appended to them directly, as in
    // programDirectory + "c.lng".
    std::string dir(const fs::path &p) { return p.string() + "/"; }
    // <root>/usr/bin/ with its data folder holding c.lng.
    std::string installed()
    {
        fs::create_directories(root / "usr/bin");
        fs::create_directories(root / "usr/share/kestravox");
        // Only the data folder gets c.lng, so a lookup has to go on past bin/ to find it.
        std::ofstream(root / "usr/share/kestravox/c.lng") << "lib";
        return dir(root / "usr/bin");
    }
    struct Var {
        const char *name;
        std::string value;
        // Tells an unset variable from an empty one; TearDown unsets the former and sets the
        // latter to "".
        bool set;
    };
    fs::path root;
    std::string saved;
    std::vector<Var> env;
};

TEST_F(Places, BuildFolderKeepsEverythingBesideTheExecutable)
{
    fs::create_directories(root / "build/src/app");
    programDirectory = dir(root / "build/src/app");
    std::ofstream(root / "build/src/app/c.lng") << "lib";
    EXPECT_FALSE(placesInstalled());
    EXPECT_EQ(dataDirectories(), std::vector<std::string>{programDirectory});
    EXPECT_EQ(dataFilePath("c.lng"), programDirectory + "c.lng");
    EXPECT_EQ(dataFilePath("help1.JPG"), programDirectory + "help1.JPG"); // missing: the expected place
    EXPECT_EQ(userDirectory(), programDirectory);
    EXPECT_EQ(autoSaveDirectory(), programDirectory);
    EXPECT_EQ(libraryDirectories(), std::vector<std::string>{programDirectory});
    EXPECT_FALSE(fs::exists(root / "home/.config")) << "nothing made in the home";
}

TEST_F(Places, InstalledProgramWritesToTheUsersFolders)
{
    programDirectory = installed();
    std::string data = dir(root / "usr/share/kestravox");
    ASSERT_TRUE(placesInstalled());
    // The order matters: the executable's folder comes before the shared data.
    EXPECT_EQ(dataDirectories(), (std::vector<std::string>{programDirectory, data}));
    EXPECT_EQ(dataFilePath("c.lng"), data + "c.lng");

    // Defaults under HOME, created on first use, private.
    std::string config = dir(root / "home/.config/kestravox");
    EXPECT_EQ(userDirectory(), config);
    EXPECT_TRUE(fs::is_directory(config));
    // The mask drops the setuid, setgid and sticky bits, leaving 0700 as the required mode.
    EXPECT_EQ(fs::status(config).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(autoSaveDirectory(), dir(root / "home/.local/state/kestravox"));
    EXPECT_EQ(libraryDirectories(), (std::vector<std::string>{config, programDirectory, data}));

    // The XDG variables when absolute; a relative one is ignored.
    setenv("XDG_CONFIG_HOME", (root / "cfg").c_str(), 1);
    setenv("XDG_STATE_HOME", "relative/state", 1);
    // The earlier call returned the folder under HOME, so this passes only if the variable is read
    // again on each call.
    EXPECT_EQ(userDirectory(), dir(root / "cfg/kestravox"));
    EXPECT_EQ(autoSaveDirectory(), dir(root / "home/.local/state/kestravox"));
    EXPECT_FALSE(fs::exists("relative"));

    // Nothing was written beside the executable or into the data folder.
    EXPECT_TRUE(fs::is_empty(root / "usr/bin"));
}

TEST_F(Places, ExecutableDirectoryIsTheRealFolderWhateverArgv0Says)
{
    // The kernel's link to the running binary serves as the reference, independent of argv[0].
    std::string want = fs::canonical("/proc/self/exe").parent_path().string() + "/";
    for (const char *argv0 : {"kestravox", "./kestravox", "/nowhere/kestravox", static_cast<const char *>(nullptr)})
        EXPECT_EQ(executableDirectory(argv0), want) << (argv0 ? argv0 : "null");
}

} // namespace
