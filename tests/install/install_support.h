// Running commands and looking at folders for the install and package tests.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

namespace kvinstall {

namespace fs = std::filesystem;

// Runs a shell command; its exit status, with standard output and error in out.
inline int run(const std::string &command, std::string *out = nullptr)
{
    FILE *p = popen((command + " 2>&1").c_str(), "r");
    if (!p) return -1;
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
    int status = pclose(p);
    if (out) *out = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline std::string quoted(const fs::path &p) { return "'" + p.string() + "'"; }

// Every file below root with its size and modification time.
inline std::map<std::string, std::string> snapshot(const fs::path &root)
{
    std::map<std::string, std::string> files;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        const fs::directory_entry &e = *it;
        std::string what = e.is_directory() ? "dir" : std::to_string(e.is_regular_file() ? e.file_size() : 0);
        what += " " + std::to_string(e.last_write_time().time_since_epoch().count());
        files[fs::relative(e.path(), root).string()] = what;
    }
    return files;
}

// A fresh scratch folder in the test's output folder, one per test: ctest
// runs the tests of one program side by side, each in its own process.
inline fs::path scratch(const char *name)
{
    const ::testing::TestInfo *t = ::testing::UnitTest::GetInstance()->current_test_info();
    fs::path dir = fs::path(KV_TEST_OUT_DIR) / (std::string(t ? t->name() : "any") + "-" + name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

} // namespace kvinstall
