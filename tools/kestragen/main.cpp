// kestragen: writes the source text of a program file from the command
// line, through the same load sequence and generator as the editor, with no
// window system. It reads the program and never writes its files.
#include "document/document.h"
#include "document/programfile.h"
#include "document/uihooks.h"
#include "flow/draw/flowdraw.h"
#include "generator/generator.h"
#include "language/language.h"
#include "linker/linker.h"
#include "platform/places.h"
#include "platform/textcode.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

enum ExitCode {
    kExitDone = 0,
    kExitLoad = 1,
    kExitUsage = 2,
    kExitNoLanguage = 3,
    kExitWrite = 4,
};

const char kUsage[] =
    "usage: kestragen [--lang-dir DIR] [-o OUTPUT] PROGRAM.flx\n"
    "       kestragen --render ROUTINE [--scale S] -o FILE.png PROGRAM.flx\n"
    "\n"
    "Loads the program file PROGRAM.flx with its instance file PROGRAM.txm and\n"
    "its language library, and writes the program's generated source text.\n"
    "\n"
    "  --lang-dir DIR  folder of the language libraries (.lng); by default the\n"
    "                  user's library folder, then the folder of the kestragen\n"
    "                  executable, or share/kestravox/ when installed\n"
    "  -o OUTPUT       write the text to OUTPUT instead of next to the program\n"
    "                  (the program path with its extension from the library);\n"
    "                  \"-\" writes it to standard output\n"
    "  --render ROUTINE  lay out the named routine and write its whole chart\n"
    "                  as a PNG picture to the -o file instead\n"
    "  --scale S       size of the picture (0.01 to 4; 1 is the editor's size)\n"
    "  -h, --help      show this text\n"
    "\n"
    "The path of the file written is printed on standard output. Messages go\n"
    "to standard error. The program's own files are never changed.\n"
    "\n"
    "Exit status:\n"
    "  0  the source text (or the picture) was written\n"
    "  1  the program could not be loaded\n"
    "  2  wrong usage\n"
    "  3  the text was written, but without a language library: every\n"
    "     construct reads the no-library message\n"
    "  4  the output could not be written\n";

// Internal texts (EUC-JP) to standard error, as UTF-8.
void quietMessage(int, int, const char *text, uint32_t, int) { ZorPrintErr("kestragen: %s\n", text ? text : ""); }
void *noBusy(const char *) { return nullptr; }
void noClose(void *) {}
void languageMessage(const char *text) { ZorPrintErr("kestragen: %s\n", text ? text : ""); }

std::string toEuc(const char *utf8)
{
    char *e = ZorUtf8ToEuc(utf8);
    std::string out = e ? e : "";
    std::free(e);
    return out;
}

std::string toUtf8(const std::string &euc)
{
    char *u = ZorEucToUtf8(euc.c_str());
    std::string out = u ? u : "";
    std::free(u);
    return out;
}

bool sameFile(const char *a, const std::string &b)
{
    struct stat sa, sb;
    return stat(a, &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

int usageError(const char *what)
{
    std::fprintf(stderr, "kestragen: %s\n", what);
    std::fputs("usage: kestragen [--lang-dir DIR] [-o OUTPUT] PROGRAM.flx (see kestragen --help)\n"
               "       kestragen --render ROUTINE [--scale S] -o FILE.png PROGRAM.flx\n",
               stderr);
    return kExitUsage;
}

struct Options {
    std::string langDir;
    const char *output = nullptr;
    const char *program = nullptr;
    const char *render = nullptr; // routine whose chart is drawn
    double scale = 1.0;
};

// 0 to go on, else the exit status; help sets *help.
int parseArgs(int argc, char **argv, Options *o, bool *help)
{
    bool optionsDone = false;
    for (int i = 1; i < argc; i++) {
        const char *a = argv[i];
        if (!optionsDone && (std::strcmp(a, "-h") == 0 || std::strcmp(a, "--help") == 0)) {
            *help = true;
            return 0;
        }
        if (!optionsDone && std::strcmp(a, "--") == 0) {
            optionsDone = true;
        } else if (!optionsDone && std::strcmp(a, "--lang-dir") == 0) {
            if (++i >= argc) return usageError("--lang-dir needs a folder");
            o->langDir = argv[i];
        } else if (!optionsDone && std::strncmp(a, "--lang-dir=", 11) == 0) {
            o->langDir = a + 11;
        } else if (!optionsDone && std::strcmp(a, "--render") == 0) {
            if (++i >= argc) return usageError("--render needs a routine name");
            o->render = argv[i];
        } else if (!optionsDone && std::strcmp(a, "--scale") == 0) {
            if (++i >= argc) return usageError("--scale needs a number");
            char *end = nullptr;
            o->scale = std::strtod(argv[i], &end);
            if (end == argv[i] || *end || !std::isfinite(o->scale) || o->scale < 0.01 || o->scale > 4)
                return usageError("--scale needs a number from 0.01 to 4");
        } else if (!optionsDone && std::strcmp(a, "-o") == 0) {
            if (++i >= argc) return usageError("-o needs an output file");
            o->output = argv[i];
        } else if (!optionsDone && a[0] == '-' && a[1] != '\0') {
            std::string msg = std::string("unknown option ") + a;
            return usageError(msg.c_str());
        } else if (o->program) {
            return usageError("only one program file can be given");
        } else {
            o->program = a;
        }
    }
    if (!o->program) return usageError("no program file given");
    if (o->output && !*o->output) return usageError("-o needs an output file");
    if (o->render && (!o->output || std::strcmp(o->output, "-") == 0))
        return usageError("--render needs -o FILE.png");
    return 0;
}

Flow *findRoutine(ProgramDocument *doc, const std::string &name)
{
    for (Flow *f : doc->entries)
        if (f && f->name == name) return f;
    for (Flow *f : doc->subroutines)
        if (f && f->name == name) return f;
    return nullptr;
}

// The chart of one routine as a PNG picture, drawn with the default colours.
int renderRoutine(ProgramDocument *doc, const Options &opt, std::string *written)
{
    Flow *flow = findRoutine(doc, toEuc(opt.render));
    if (!flow) {
        std::fprintf(stderr, "kestragen: %s: no such routine in %s\n", opt.render, opt.program);
        return kExitUsage;
    }
    std::string program(opt.program);
    std::string instance = program.size() >= 4 ? program.substr(0, program.size() - 4) + ".txm" : program;
    if (sameFile(opt.output, program) || sameFile(opt.output, instance)) {
        std::fprintf(stderr, "kestragen: %s: refusing to write over the program's own file\n", opt.output);
        return kExitWrite;
    }
    if (renderFlowToPng(flow, nullptr, toEuc(opt.output).c_str(), opt.scale) != 0) {
        std::fprintf(stderr, "kestragen: %s: the picture could not be written (or is too large)\n", opt.output);
        return kExitWrite;
    }
    *written = opt.output;
    return kExitDone;
}

} // namespace

int main(int argc, char **argv)
{
    Options opt;
    bool help = false;
    if (int rc = parseArgs(argc, argv, &opt, &help)) return rc;
    if (help) {
        std::fputs(kUsage, stdout);
        return kExitDone;
    }

    // Console lines of the model go to standard error; standard output
    // carries only the text (with -o -) or the path written.
    int textFd = dup(STDOUT_FILENO);
    FILE *text = textFd >= 0 ? fdopen(textFd, "w") : nullptr;
    if (!text) {
        std::perror("kestragen: standard output");
        return kExitWrite;
    }
    std::fflush(stdout);
    dup2(STDERR_FILENO, STDOUT_FILENO);

    setLinkerTrace(0);
    UiHooks ui = *consoleUiHooks();
    ui.messageBox = quietMessage;
    ui.busyMessage = noBusy;
    ui.closeBusy = noClose;
    setUiHooks(&ui);
    LanguageHooks lh = *languageHooks();
    lh.message = languageMessage;
    setLanguageHooks(&lh);

    if (opt.langDir.empty()) {
        // The shipped libraries: beside the executable in a build folder,
        // share/kestravox/ when installed; the user's own folder first.
        programDirectory = executableDirectory(nullptr);
        setProgramDirectory(programDirectory.c_str());
        setLibraryDirectories(libraryDirectories());
    } else {
        std::string dir = opt.langDir;
        if (dir.back() != '/') dir += '/';
        setProgramDirectory(toEuc(dir.c_str()).c_str());
    }

    ProgramList *list = nullptr;
    ProgramDocument *doc = loadProgram(&list, toEuc(opt.program).c_str());
    if (!doc) {
        std::fprintf(stderr, "kestragen: %s: the program could not be loaded\n", opt.program);
        if (list) freeProgramList(list);
        std::fclose(text);
        return kExitLoad;
    }

    int rc = kExitDone;
    std::string written;
    if (opt.render) {
        rc = renderRoutine(doc, opt, &written);
    } else if (!opt.output) {
        GenerateResult res;
        if (generateSource(doc, kGenerateProgramFile, &res) != 0) {
            std::string target = toUtf8(sourceFilePath(doc->path.c_str(), doc->language));
            std::fprintf(stderr, "kestragen: %s: the source text could not be written\n", target.c_str());
            rc = kExitWrite;
        } else {
            written = toUtf8(res.path);
        }
    } else if (std::strcmp(opt.output, "-") == 0) {
        if (generateSourceTo(doc, text) != 0 || std::fflush(text) != 0) {
            std::fputs("kestragen: standard output could not be written\n", stderr);
            rc = kExitWrite;
        }
    } else {
        std::string program(opt.program);
        std::string instance = program.size() >= 4 ? program.substr(0, program.size() - 4) + ".txm" : program;
        if (sameFile(opt.output, program) || sameFile(opt.output, instance)) {
            std::fprintf(stderr, "kestragen: %s: refusing to write over the program's own file\n", opt.output);
            rc = kExitWrite;
        } else if (FILE *f = std::fopen(opt.output, "w")) {
            int status = generateSourceTo(doc, f);
            if (std::fclose(f) != 0) status = -1;
            if (status != 0) {
                std::fprintf(stderr, "kestragen: %s: the source text could not be written\n", opt.output);
                rc = kExitWrite;
            } else {
                written = opt.output;
            }
        } else {
            std::fprintf(stderr, "kestragen: %s: %s\n", opt.output, std::strerror(errno));
            rc = kExitWrite;
        }
    }
    if (rc == kExitDone && !doc->language && !opt.render) {
        std::fputs("kestragen: warning: no language library is bound; every construct reads the no-library "
                    "message\n",
                    stderr);
        rc = kExitNoLanguage;
    }
    if (!written.empty()) std::fprintf(text, "%s\n", written.c_str());
    if (std::fclose(text) != 0 && rc == kExitDone) rc = kExitWrite;
    freeProgramList(list);
    return rc;
}
