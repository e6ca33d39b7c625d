// Shared by the generator benchmarks: a monotonic clock (<chrono> cannot be
// compiled with the EUC-JP execution charset), a C-like language library,
// and kestragen run as a process the way a build runs it.
#pragma once
#include "document/document.h"
#include "flow/flow.h"
#include "language/language.h"
#include "linker/linker.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

extern char **environ;

inline double benchNow()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// CPU seconds of this process: on a shared machine the wall clock also
// counts the other processes' turns.
inline double benchCpu()
{
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// A C-like library with the templates the generator uses; not yet bound.
inline Instance *benchLibrary()
{
    Instance *lang = newLanguageLibrary();
    renameInstance(lang, "C");
    const char *formats[][2] = {
        {"KEY_IF_", "if (%s) {"},       {"KEY_ELSE_", "} else {"},      {"KEY_ENDIF_", "}"},
        {"KEY_WHILE_", "while (%s) {"}, {"KEY_ENDWHILE_", "}"},         {"KEY_LABEL_DEF_", "L%s:"},
        {"KEY_LABEL_USE_", "L%s;"},     {"KEY_GOTO_", "goto"},         {"KEY_LINECOM_", "/* %s */"},
        {"KEY_LINEEND_", ";"},          {"KEY_FUNCDEF_FORMAT", "%s %s"}, {"KEY_PARMDEF_FORMAT", "%s %s"},
    };
    for (auto &f : formats) setFormatEntry(lang, f[0], f[1]);
    setFlagEntry(lang, "KEY_PROTO_OUT", 1);
    setLibraryProperty(lang, "KEY_MAINDEF_EXP", ".c");
    return lang;
}

// The kestragen beside this benchmark's build tree, "" when not built.
inline std::string kestragenPath()
{
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    std::string exe = n > 0 ? std::string(self, static_cast<size_t>(n)) : "";
    exe = std::filesystem::path(exe).parent_path().parent_path() / "tools/kestragen/kestragen";
    return std::filesystem::exists(exe) ? exe : "";
}

// Runs `kestragen --lang-dir DIR -o OUT FLX` once per iteration; the total
// seconds of the runs (the printed path goes nowhere), and in *cpu the
// CPU seconds the runs used.
inline double runKestragen(benchmark::State &state, const std::string &exe, const std::string &langDir,
                           const std::string &out, const std::string &flx, double *cpu = nullptr)
{
    std::vector<std::string> args = {exe, "--lang-dir", langDir, "-o", out, flx};
    std::vector<char *> argv;
    for (std::string &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    double total = 0;
    if (cpu) *cpu = 0;
    for (auto _ : state) {
        double t0 = benchNow();
        pid_t pid;
        int st = -1;
        rusage ru{};
        if (posix_spawn(&pid, exe.c_str(), &fa, nullptr, argv.data(), environ) == 0) wait4(pid, &st, 0, &ru);
        total += benchNow() - t0;
        if (cpu)
            *cpu += static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
                    static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) * 1e-6;
        if (st != 0) state.SkipWithError("kestragen failed");
    }
    posix_spawn_file_actions_destroy(&fa);
    return total;
}

inline int benchBelow(Flow *f, int above, int type, const char *text)
{
    int r = newSymbol(f, type);
    SymbolTable *t = f->table;
    t->records[static_cast<size_t>(r)].x = t->records[static_cast<size_t>(above)].x;
    t->records[static_cast<size_t>(r)].y = t->records[static_cast<size_t>(above)].y + 1;
    t->records[static_cast<size_t>(r)].comment2 = text;
    setLink1(t, above, r, 1, kJoined);
    return r;
}

// A program "bench" of routines (the first a main routine, the others
// functions) of blocks x 10 symbols each (a loop around statements and a
// structured decision), with the C-like library bound.
inline ProgramDocument *benchProgram(ProgramList *list, int routines, int blocks)
{
    ProgramDocument *doc = newProgram(list, "bench");
    Instance *lang = benchLibrary();
    addLanguage(doc->module, lang);
    doc->language = lang;
    for (int i = 0; i < routines; i++) {
        std::string name = "routine" + std::to_string(i);
        Flow *f = i == 0 ? addEntryRoutine(doc, name.c_str()) : addSubroutine(doc, name.c_str());
        newFlowContents(f);
        int at = 0;
        for (int b = 0; b < blocks; b++) {
            at = benchBelow(f, at, kSymLoopStart, "counter < limit");
            at = benchBelow(f, at, kSymCalc, "total = total + value;");
            at = benchBelow(f, at, kSymCalc, "value = next(value);");
            int d = benchBelow(f, at, kSymDecision, "value > threshold");
            at = benchBelow(f, d, kSymCalc, "report(value);");
            at = benchBelow(f, at, kSymCalc, "count = count + 1;");
            int m = benchBelow(f, at, kSymMerge, "");
            setLink2(f->table, d, m, 0, kJoined);
            at = benchBelow(f, m, kSymLoopEnd, "");
            at = benchBelow(f, at, kSymCalc, "reset(&state);");
            at = benchBelow(f, at, kSymCalc, "counter = counter + 1;");
        }
    }
    return doc;
}
