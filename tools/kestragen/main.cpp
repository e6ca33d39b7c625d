// kestragen: writes the source text of a program file from the command
// line, through the same load sequence and generator as the editor, with no
// window system. It reads the program and never writes its files.
#include "compile/compile.h"
#include "document/document.h"
#include "document/programfile.h"
#include "document/uihooks.h"
#include "flow/draw/flowdraw.h"
#include "flow/draw/page.h"
#include "generator/generator.h"
#include "language/language.h"
#include "linker/linker.h"
#include "platform/places.h"
#include "platform/print/print.h"
#include "platform/textcode.h"

#include <climits>
#include <filesystem>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// These values are the process's exit status and are listed in kUsage, so both must change
// together. kExitUsage also covers a routine name that the program does not have, and kExitWrite a
// refusal to write over the program's own files.
enum ExitCode {
    kExitDone = 0,
    kExitLoad = 1,
    kExitUsage = 2,
    kExitNoLanguage = 3,
    kExitWrite = 4,
    kExitCompileErrors = 5,
    kExitNoCompiler = 6,
};

const char kUsage[] =
    "usage: kestragen [--lang-dir DIR] [-o OUTPUT] PROGRAM.flx\n"
    "       kestragen --render ROUTINE [--scale S] -o FILE.png PROGRAM.flx\n"
    "       kestragen --render ROUTINE --page COL,ROW [--dpi N] -o FILE.png PROGRAM.flx\n"
    "       kestragen --print-pdf FILE.pdf [--routine NAME] [--dpi N] PROGRAM.flx\n"
    "       kestragen --check [--build-settings FILE] PROGRAM.flx\n"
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
    "  --page COL,ROW  draw only that page of the chart, as printing does\n"
    "  --dpi N         pixels of a page's longer side (1024 to 4096, default 2048)\n"
    "  --print-pdf FILE.pdf  write every page that holds symbols of every\n"
    "                  routine (main routines first, then functions), row by\n"
    "                  row, as a PDF file on A4 paper in each flow's print\n"
    "                  direction, with 10 mm left and right margins\n"
    "  --routine NAME  with --print-pdf: only that routine's pages\n"
    "  --check         generate into a temporary folder, compile with the build\n"
    "                  settings and print each compiler message on the symbol\n"
    "                  that wrote its line, as\n"
    "                  PROGRAM.flx: ROUTINE: symbol N \"statement\": message\n"
    "                  (a message outside every routine: PROGRAM.flx: line L: ...)\n"
    "  --build-settings FILE  the build settings file for --check (by default\n"
    "                  kestrabuild.cfg beside kestra.cfg)\n"
    "  -h, --help      show this text\n"
    "\n"
    "The path of the file written is printed on standard output. Messages go\n"
    "to standard error. The program's own files are never changed.\n"
    "\n"
    "Exit status:\n"
    "  0  the source text (or the picture or PDF file) was written\n"
    "  1  the program could not be loaded\n"
    "  2  wrong usage\n"
    "  3  the text was written, but without a language library: every\n"
    "     construct reads the no-library message\n"
    "  4  the output could not be written\n"
    "  5  --check: the compiler reported errors\n"
    "  6  --check: the program could not be prepared or the compiler not run\n";

// Internal texts (EUC-JP) to standard error, as UTF-8.
void quietMessage(int, int, const char *text, uint32_t, int) { ZorPrintErr("kestragen: %s\n", text ? text : ""); }
// There is no busy window, so the handle is null and noClose has nothing to release.
void *noBusy(const char *) { return nullptr; }

// The program list of a finished run, left for the process's end.
ProgramList *gKept = nullptr;
void noClose(void *) {}
// Stands in for the language layer's own message hook, so its texts get the same prefix and go to
// standard error.
void languageMessage(const char *text) { ZorPrintErr("kestragen: %s\n", text ? text : ""); }

// Names and paths from the command line pass through here before they reach the document,
// generator or picture code. Paths for stat and fopen stay as typed.
std::string toEuc(const char *utf8) { return ZorUtf8ToEucString(utf8); }

std::string toUtf8(const std::string &euc) { return ZorEucToUtf8String(euc.c_str()); }

// Compares device and inode, so another spelling of the path or a link to the file counts as the
// same file. If either file does not exist the answer is false, which lets a new output file
// through.
bool sameFile(const char *a, const std::string &b)
{
    struct stat sa, sb;
    return stat(a, &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Returns the exit status, so parseArgs can report and leave in one statement.
int usageError(const char *what)
{
    std::fprintf(stderr, "kestragen: %s\n", what);
    std::fputs("usage: kestragen [--lang-dir DIR] [-o OUTPUT] PROGRAM.flx (see kestragen --help)\n"
               "       kestragen --render ROUTINE [--scale S] -o FILE.png PROGRAM.flx\n",
               stderr);
    return kExitUsage;
}

// The pointers refer to argv and are not owned; null means the option was not given. An empty
// langDir means the same for --lang-dir.
struct Options {
    std::string langDir;
    const char *output = nullptr;
    const char *program = nullptr;
    const char *render = nullptr; // routine whose chart is drawn
    double scale = 1.0;
    bool page = false; // --page given
    PageNumber pageNumber;
    int dpi = 2048;
    const char *printPdf = nullptr;
    const char *routine = nullptr; // --routine for --print-pdf
    bool check = false;
    const char *buildSettings = nullptr;
};

// 0 to go on, else the exit status; help sets *help.
int parseArgs(int argc, char **argv, Options *o, bool *help)
{
    // Set by "--". From then on each argument is taken as the program file, even one that starts
    // with a dash.
    bool optionsDone = false;
    for (int i = 1; i < argc; i++) {
        const char *a = argv[i];
        // Help ends the parsing at once, so a missing program file is not reported. A bad option
        // that stands before it still is.
        if (!optionsDone && (std::strcmp(a, "-h") == 0 || std::strcmp(a, "--help") == 0)) {
            *help = true;
            return 0;
        }
        if (!optionsDone && std::strcmp(a, "--") == 0) {
            optionsDone = true;
        } else if (!optionsDone && std::strcmp(a, "--lang-dir") == 0) {
            // The next argument is taken as the value whatever it looks like, even if it starts
            // with a dash. The other options with a value work the same way.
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
            // Refuses text without a number, trailing characters as in "1.5x", and values out of
            // range. The isfinite test is needed for NaN, since both range comparisons are false
            // for it.
            if (end == argv[i] || *end || !std::isfinite(o->scale) || o->scale < 0.01 || o->scale > 4)
                return usageError("--scale needs a number from 0.01 to 4");
        } else if (!optionsDone && std::strcmp(a, "--page") == 0) {
            if (++i >= argc) return usageError("--page needs COL,ROW");
            // The extra %c catches trailing text: "2,3" converts two items and passes, "2,3x"
            // converts three and "2," one, and both are refused.
            char tail = 0;
            if (std::sscanf(argv[i], "%d,%d%c", &o->pageNumber.col, &o->pageNumber.row, &tail) != 2)
                return usageError("--page needs COL,ROW (two whole numbers)");
            o->page = true;
        } else if (!optionsDone && std::strcmp(a, "--dpi") == 0) {
            if (++i >= argc) return usageError("--dpi needs a number");
            char *end = nullptr;
            long dpi = std::strtol(argv[i], &end, 10);
            // A number too big for long comes back from strtol as the largest long, so the range
            // test refuses it too.
            if (end == argv[i] || *end || dpi < 1024 || dpi > 4096) return usageError("--dpi needs a number from 1024 to 4096");
            o->dpi = static_cast<int>(dpi);
        } else if (!optionsDone && std::strcmp(a, "--print-pdf") == 0) {
            if (++i >= argc || !*argv[i]) return usageError("--print-pdf needs a file name");
            o->printPdf = argv[i];
        } else if (!optionsDone && std::strcmp(a, "--routine") == 0) {
            if (++i >= argc) return usageError("--routine needs a routine name");
            o->routine = argv[i];
        } else if (!optionsDone && std::strcmp(a, "--check") == 0) {
            o->check = true;
        } else if (!optionsDone && std::strcmp(a, "--build-settings") == 0) {
            if (++i >= argc || !*argv[i]) return usageError("--build-settings needs a file");
            o->buildSettings = argv[i];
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
    // Rules between options are tested after the loop, so the order on the command line does not
    // matter.
    if (!o->program) return usageError("no program file given");
    if (o->output && !*o->output) return usageError("-o needs an output file");
    // A picture always needs a named file; "-" is refused because standard output is meant for
    // text.
    if (o->render && (!o->output || std::strcmp(o->output, "-") == 0))
        return usageError("--render needs -o FILE.png");
    if (o->page && !o->render) return usageError("--page goes with --render");
    if (o->printPdf && (o->render || o->output)) return usageError("--print-pdf goes without --render and -o");
    if (o->routine && !o->printPdf) return usageError("--routine goes with --print-pdf");
    // After these tests at most one of --check, --render and --print-pdf is set, which the chain
    // of modes in main relies on.
    if (o->check && (o->render || o->printPdf || o->output))
        return usageError("--check goes without --render, --print-pdf and -o");
    if (o->buildSettings && !o->check) return usageError("--build-settings goes with --check");
    return 0;
}

// The name must already be EUC-JP, like the names in the document. Entries are searched before
// subroutines, so a name found in both gives the entry. Empty slots are skipped, and the flow
// returned still belongs to the document.
Flow *findRoutine(ProgramDocument *doc, const std::string &name)
{
    for (Flow *f : doc->entries)
        if (f && f->name == name) return f;
    for (Flow *f : doc->subroutines)
        if (f && f->name == name) return f;
    return nullptr;
}

// Refuses (with the message) an output that is the program's own file.
bool programsOwnFile(const Options &opt, const char *output)
{
    std::string program(opt.program);
    // The last four characters are replaced: "demo.flx" gives "demo.txm". The length test keeps
    // the subtraction from wrapping around on a shorter name.
    std::string instance = program.size() >= 4 ? program.substr(0, program.size() - 4) + ".txm" : program;
    if (!sameFile(output, program) && !sameFile(output, instance)) return false;
    std::fprintf(stderr, "kestragen: %s: refusing to write over the program's own file\n", output);
    return true;
}

// Every page that holds symbols of the routines, in one PDF file.
int printRoutines(ProgramDocument *doc, const Options &opt, std::string *written)
{
    // Fixes the order of the pages in the file: entries first, then subroutines, each in document
    // order.
    std::vector<Flow *> flows;
    if (opt.routine) {
        Flow *flow = findRoutine(doc, toEuc(opt.routine));
        if (!flow) {
            std::fprintf(stderr, "kestragen: %s: no such routine in %s\n", opt.routine, opt.program);
            return kExitUsage;
        }
        flows.push_back(flow);
    } else {
        for (Flow *f : doc->entries)
            if (f) flows.push_back(f);
        for (Flow *f : doc->subroutines)
            if (f) flows.push_back(f);
    }
    // Tested before the printer is started, so nothing has been opened for writing when the output
    // is refused.
    if (programsOwnFile(opt, opt.printPdf)) return kExitWrite;
    ZorPrintSetup setup;
    setup.xblank = 10;
    setup.pdfPath = toEuc(opt.printPdf);
    std::string error;
    ZorPrinter *printer = ZorPrintBegin(ZorPdfDest(), setup, &error);
    // The error text also works as the stop flag: a printer that did not start or the first failed
    // page ends the loop.
    for (size_t i = 0; printer && i < flows.size() && error.empty(); i++) {
        FlowView view;
        view.flow = flows[i];
        // The flow is laid out afresh before its pages are listed and drawn. renderRoutine does
        // the same before it draws a single page.
        relayout(&view, 7);
        // Set again for each flow, since routines in one file may print in different directions.
        ZorPrintSetDirection(printer, flows[i]->printDirection);
        for (PageNumber page : pagesWithSymbols(flows[i])) {
            ZorDrawset *ds = renderPage(flows[i], nullptr, page, opt.dpi);
            int status = ds ? ZorPrintPage(printer, ds, &error) : -1;
            ZorFreeDrawset(ds);
            if (status != 0) {
                // The general text is used only if the printer gave no reason of its own. It also
                // makes error non-empty, which ends the outer loop; the break leaves just the page
                // loop.
                if (error.empty()) error = "a page could not be drawn";
                break;
            }
        }
    }
    // Read before ZorPrintEnd, after which the printer is not used again.
    int pages = ZorPrintedPages(printer);
    // The printer is ended after a failure too. It gets the error string only while that is empty,
    // so the first reason is not overwritten.
    if (printer && ZorPrintEnd(printer, error.empty() ? &error : nullptr) != 0 && error.empty())
        error = "the PDF file could not be written";
    if (!error.empty()) {
        ZorPrintErr("kestragen: %s\n", error.c_str());
        return kExitWrite;
    }
    // A run without pages counts as a failed write, so a caller does not go looking for a PDF
    // file.
    if (pages == 0) {
        std::fprintf(stderr, "kestragen: no page holds a symbol; %s was not written\n", opt.printPdf);
        return kExitWrite;
    }
    *written = opt.printPdf;
    return kExitDone;
}

// The chart of one routine as a PNG picture, drawn with the default colours.
int renderRoutine(ProgramDocument *doc, const Options &opt, std::string *written)
{
    Flow *flow = findRoutine(doc, toEuc(opt.render));
    // An unknown routine is treated as wrong usage, not as a failed write.
    if (!flow) {
        std::fprintf(stderr, "kestragen: %s: no such routine in %s\n", opt.render, opt.program);
        return kExitUsage;
    }
    if (programsOwnFile(opt, opt.output)) return kExitWrite;
    if (opt.page) {
        FlowView view;
        view.flow = flow;
        relayout(&view, 7);
        ZorDrawset *ds = renderPage(flow, nullptr, opt.pageNumber, opt.dpi);
        // A page that could not be drawn gives -1 and so shares the message and exit status of a
        // failed write.
        int status = ds ? writePng(ds, toEuc(opt.output).c_str()) : -1;
        ZorFreeDrawset(ds);
        if (status != 0) {
            std::fprintf(stderr, "kestragen: %s: the picture could not be written\n", opt.output);
            return kExitWrite;
        }
    } else if (renderFlowToPng(flow, nullptr, toEuc(opt.output).c_str(), opt.scale) != 0) {
        std::fprintf(stderr, "kestragen: %s: the picture could not be written (or is too large)\n", opt.output);
        return kExitWrite;
    }
    *written = opt.output;
    return kExitDone;
}

// Generates into a temporary folder, compiles and prints each message on
// its symbol; the program's own files are not touched.
int checkProgram(ProgramDocument *doc, const Options &opt, FILE *text)
{
    BuildSettings settings;
    std::string settingsPath = opt.buildSettings ? toEuc(opt.buildSettings) : buildSettingsPath();
    std::string error;
    // Settings that cannot be read are reported, but the check goes on with what settings holds.
    if (!settingsPath.empty() && readBuildSettings(settingsPath, &settings, &error) < 0)
        ZorPrintErr("kestragen: %s: %s\n", toUtf8(settingsPath).c_str(), error.c_str());
    const char *tmp = std::getenv("TMPDIR");
    // An unset or empty TMPDIR means /tmp. mkdtemp replaces the six X in place, so from then on
    // pattern is the real folder name.
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/kestragen-check-XXXXXX";
    if (!mkdtemp(pattern.data())) {
        std::fprintf(stderr, "kestragen: %s: %s\n", pattern.c_str(), std::strerror(errno));
        return kExitNoCompiler;
    }
    // The build code gets the folder with a trailing slash; pattern stays without one for the
    // removal at the end.
    std::string folder = pattern + "/";
    BuildPlan plan;
    int rc = kExitDone;
    ChildProcess compiler;
    // The compiler is started only if the build was prepared. Either step leaves its reason in
    // error, so one message serves both.
    if (prepareBuild(doc, settings, ZorUtf8ToEucString(folder.c_str()), &plan, &error) != 0 ||
        startProcess(&compiler, plan.compile, folder, &error) != 0) {
        ZorPrintErr("kestragen: %s\n", error.c_str());
        rc = kExitNoCompiler;
    } else {
        // The process is finished before its output is read, so the parser sees all of the
        // messages.
        int status = finishProcess(&compiler);
        std::vector<CompilerMessage> parsed = parseCompilerOutput(compiler.output);
        // Messages are printed whatever the status, so warnings from a successful compile appear
        // as well.
        for (const BuildMessage &m : mapCompilerMessages(parsed, plan.lines, plan.places.source))
            std::fprintf(text, "%s\n", messageLine(opt.program, m).c_str());
        // The status alone decides the result: messages with status 0 still give kExitDone.
        if (status != 0) {
            // What is not a message (a linker's complaint) is still shown.
            if (parsed.empty()) std::fputs(compiler.output.c_str(), stderr);
            std::fprintf(stderr, "kestragen: the compiler ended with status %d\n", status);
            rc = kExitCompileErrors;
        }
    }
    std::error_code ec;
    // Both outcomes above reach this line, so the folder is removed after a failure too. The
    // error_code form does not throw when removal fails, and rc stays as it was.
    std::filesystem::remove_all(pattern, ec);
    return rc;
}

} // namespace

int main(int argc, char **argv)
{
    Options opt;
    bool help = false;
    // Wrong usage ends here, before any stream or hook has been changed.
    if (int rc = parseArgs(argc, argv, &opt, &help)) return rc;
    if (help) {
        std::fputs(kUsage, stdout);
        return kExitDone;
    }

    // Console lines of the model go to standard error; standard output
    // carries only the text (with -o -) or the path written.
    int textFd = dup(STDOUT_FILENO);
    // text wraps a duplicate of the original standard output and stays valid after descriptor 1 is
    // redirected below. The duplicate has to be made first, or it would point to standard error.
    FILE *text = textFd >= 0 ? fdopen(textFd, "w") : nullptr;
    if (!text) {
        std::perror("kestragen: standard output");
        return kExitWrite;
    }
    // Anything still buffered must leave before the switch, or it would come out on standard
    // error.
    std::fflush(stdout);
    dup2(STDERR_FILENO, STDOUT_FILENO);

    setLinkerTrace(0);
    // Starts from a copy of the console hooks and replaces three, so the others keep their
    // behaviour. The hooks are set before loadProgram so that messages during loading already use
    // them.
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
        // langDir is not empty in this branch, so back() is valid. The slash is added when
        // missing: "libs" becomes "libs/".
        std::string dir = opt.langDir;
        if (dir.back() != '/') dir += '/';
        setProgramDirectory(toEuc(dir.c_str()).c_str());
    }

    ProgramList *list = nullptr;
    ProgramDocument *doc = loadProgram(&list, toEuc(opt.program).c_str());
    if (!doc) {
        std::fprintf(stderr, "kestragen: %s: the program could not be loaded\n", opt.program);
        // A failed load may still have created the list, so it is freed here if it exists.
        if (list) freeProgramList(list);
        std::fclose(text);
        return kExitLoad;
    }

    int rc = kExitDone;
    std::string written;
    // parseArgs has ruled out conflicting modes, so the order of these tests hides none of them.
    // Each branch fills written only on success; --check and "-o -" leave it empty.
    if (opt.check) {
        rc = checkProgram(doc, opt, text);
    } else if (opt.render) {
        rc = renderRoutine(doc, opt, &written);
    } else if (opt.printPdf) {
        rc = printRoutines(doc, opt, &written);
    } else if (!opt.output) {
        GenerateResult res;
        // Without -o the generator chooses the path itself and returns it in res. On failure the
        // path for the message is worked out again from the document.
        if (generateSource(doc, kGenerateProgramFile, &res) != 0) {
            std::string target = toUtf8(sourceFilePath(doc->path.c_str(), doc->language));
            std::fprintf(stderr, "kestragen: %s: the source text could not be written\n", target.c_str());
            rc = kExitWrite;
        } else {
            written = toUtf8(res.path);
        }
    } else if (std::strcmp(opt.output, "-") == 0) {
        // The text is buffered, so a full disk or closed pipe may show only at the flush, which is
        // why its result counts too.
        if (generateSourceTo(doc, text) != 0 || std::fflush(text) != 0) {
            std::fputs("kestragen: standard output could not be written\n", stderr);
            rc = kExitWrite;
        }
    } else {
        // Must come before fopen, because opening with "w" empties the file at once.
        if (programsOwnFile(opt, opt.output)) {
            rc = kExitWrite;
        } else if (FILE *f = std::fopen(opt.output, "w")) {
            int status = generateSourceTo(doc, f);
            // The last buffered bytes are written by fclose, so its failure makes the whole output
            // count as failed. The file is closed even if generating failed.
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
    // Concerns generated text alone: pictures, PDF files and checks keep their own status. A
    // failure already in rc is not replaced.
    if (rc == kExitDone && !doc->language && !opt.render && !opt.printPdf && !opt.check) {
        std::fputs("kestragen: warning: no language library is bound; every construct reads the no-library "
                    "message\n",
                    stderr);
        rc = kExitNoLanguage;
    }
    // Empty after a failure, and also for "-o -", where an extra line would end up inside the
    // generated text.
    if (!written.empty()) std::fprintf(text, "%s\n", written.c_str());
    // A failed close means the output did not get out completely. It changes the status only if
    // nothing went wrong before, so an earlier and more exact code survives.
    if (std::fclose(text) != 0 && rc == kExitDone) rc = kExitWrite;
    // The process ends here and its memory with it: taking a big program
    // apart piece by piece would cost a quarter of the run. Kept reachable,
    // so that leak checkers see it still in use.
    gKept = list;
    return rc;
}
