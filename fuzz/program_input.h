// The program-level fuzz targets' input: a program file and, after a line
// "@@TXM@@", its instance file. They are written to a private folder that
// holds the C language library, and read by the load sequence itself, with
// the library bound, as the editor and kestragen read them. Without the
// line the whole input is the program file, beside a small instance file.
#pragma once
#include "document/document.h"
#include "document/programfile.h"
#include "document/uihooks.h"
#include "generator/generator.h"
#include "linker/basefile.h"
#include "linker/linker.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

namespace fuzzprogram {

struct Folder {
    std::string dir; // with a trailing "/"
    std::string defaultTxm;
    ProgramList *list = nullptr;
};

inline void quiet(int, int, const char *, uint32_t, int) {}

inline Folder &folder()
{
    static Folder f = [] {
        Folder made;
        setLinkerTrace(0);
        static UiHooks hooks = *consoleUiHooks();
        hooks.messageBox = quiet;
        setUiHooks(&hooks);
        installSourceGenerator();
        const char *tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/kv-fuzz-XXXXXX";
        if (!mkdtemp(pattern.data())) std::abort();
        made.dir = pattern + "/";
        // Gone when the run ends (a run that crashes leaves it for a look).
        static const std::string kept = pattern;
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(kept, ec);
        });
        std::filesystem::copy_file(KV_FUZZ_LANGUAGE, made.dir + "c.lng");
        setProgramDirectory(made.dir.c_str());
        made.list = createProgramList();
        ProgramDocument *doc = newProgram(made.list, "p");
        setProperty(doc->database, "LANG", "c.lng");
        Instance_SaveText(doc->database, 0, &made.defaultTxm);
        closeDocument(made.list, doc);
        return made;
    }();
    return f;
}

inline void writeFile(const std::string &path, std::string_view bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Writes the pair as <name>.flx / <name>.txm (leftovers of earlier runs
// removed) and returns the program file's path.
inline std::string writePair(const uint8_t *data, size_t size, const char *name)
{
    Folder &f = folder();
    std::string_view in(reinterpret_cast<const char *>(data), size);
    static const std::string_view kMark = "\n@@TXM@@\n";
    size_t at = in.find(kMark);
    std::string flx = f.dir + name + ".flx", txm = f.dir + name + ".txm";
    for (const auto &e : std::filesystem::directory_iterator(f.dir)) {
        std::string n = e.path().filename().string();
        if (n != "c.lng") std::filesystem::remove_all(e.path());
    }
    writeFile(flx, at == std::string_view::npos ? in : in.substr(0, at + 1));
    writeFile(txm, at == std::string_view::npos ? std::string_view(f.defaultTxm) : in.substr(at + kMark.size()));
    return flx;
}

// The program file text without its start grid lines, which a load moves.
inline std::string withoutStartGrid(std::string text)
{
    for (size_t at = text.find("start grid :"); at != std::string::npos; at = text.find("start grid :", at))
        text.erase(at, text.find('\n', at) - at);
    return text;
}

} // namespace fuzzprogram
