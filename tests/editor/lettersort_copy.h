// A scratch folder holding a copy of the lettersort sample program and the
// C language library it names, as a program directory of its own.
#pragma once
#include <filesystem>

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
