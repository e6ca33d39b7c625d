// A scratch folder holding a copy of the lettersort sample program and the
// C language library it names, as a program directory of its own.
#pragma once
#include <filesystem>
#include <string>

inline std::filesystem::path lettersortCopy(const char *name)
{
    namespace fs = std::filesystem;
    // The data folder need not exist: the repository is found lexically.
    fs::path repo = fs::path(KV_TEST_DATA_DIR).parent_path().parent_path().parent_path();
    fs::path dir = fs::path(KV_TEST_OUT_DIR) / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    for (const char *f : {"lettersort.flx", "lettersort.txm"})
        fs::copy_file(repo / "samples" / "programs" / "lettersort" / f, dir / f);
    fs::copy_file(repo / "data" / "c.lng", dir / "c.lng");
    return dir;
}

// The folder of argv[0] as the program directory, so a run uses the copy's
// folder instead of the test program's own.
inline std::string argvFolder(const char *argv0)
{
    std::string s = argv0;
    size_t cut = s.find_last_of('/');
    return cut == std::string::npos ? std::string() : s.substr(0, cut + 1);
}
