// Compiling and running a program's generated text with the user's own
// compiler. Commands come from the build settings, one compile and one run
// command per source extension of the bound library; each is split into
// arguments and started without a shell, its placeholders replaced as whole
// arguments, so no program, file or routine name can change what runs.
// Compiler messages are put on the flowchart symbols that wrote their lines.
// Paths and commands here are operating-system text (UTF-8) unless a
// comment says internal.
#pragma once
#include "generator/generator.h"

#include <map>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

struct ProgramDocument;

// ---------------------------------------------------------------- settings

struct BuildCommands {
    std::string compile, run;
};
// By source extension without its dot ("c").
struct BuildSettings {
    std::map<std::string, BuildCommands> commands;
};

// The placeholders, each standing for one whole argument.
constexpr char kSourcePlaceholder[] = "{source}";
constexpr char kExecutablePlaceholder[] = "{exe}";
constexpr char kFolderPlaceholder[] = "{folder}";

BuildSettings defaultBuildSettings();
// The settings file beside kestra.cfg (internal text); empty without a
// writable folder.
std::string buildSettingsPath();
// 0 read, 1 no file (defaults), -1 unreadable (defaults, error set). Lines
// the reader does not know are skipped.
int readBuildSettings(const std::string &path, BuildSettings *settings, std::string *error = nullptr);
// Through a temporary file beside it; -1 with error set on failure.
int writeBuildSettings(const std::string &path, const BuildSettings &settings, std::string *error = nullptr);
// The commands for an extension (with or without its dot); the defaults
// fill an extension the settings do not name, when there are any.
BuildCommands commandsFor(const BuildSettings &settings, std::string_view extension);

// Splits a command line into arguments at blanks; '...' and "..." quote
// blanks (a backslash escapes the next character inside "..." and outside
// quotes). Nothing is expanded. -1 with error set for an open quote or an
// empty command.
int splitCommand(const std::string &line, std::vector<std::string> *args, std::string *error);

struct BuildPlaces {
    std::string source, executable, folder;
};
// Each argument that is exactly a placeholder becomes its value; a
// placeholder inside a longer argument is left as it is.
std::vector<std::string> expandCommand(const std::vector<std::string> &args, const BuildPlaces &places);
// splitCommand then expandCommand.
int commandArguments(const std::string &line, const BuildPlaces &places, std::vector<std::string> *args,
                     std::string *error);

// ---------------------------------------------------------------- preparing

// Where the program is built: "<program>_build/" beside the program file.
std::string buildFolderOf(const ProgramDocument *program);

struct BuildPlan {
    BuildPlaces places;              // source and executable in the build folder
    std::string programFolder;       // the folder of the program file
    std::vector<std::string> compile, run;
    GenerateResult generated;        // the run that wrote the source
    SourceLineIndex lines;           // its lines to symbols
};
// Generates the program's text into folder (made when missing; the
// program's own files are not written) and makes both commands. -1 with
// error set (internal text).
int prepareBuild(ProgramDocument *program, const BuildSettings &settings, const std::string &folder, BuildPlan *plan,
                 std::string *error);

// ---------------------------------------------------------------- processes

// A child started without a shell in its own process group, standard
// input from /dev/null, standard output and error into one pipe.
struct ChildProcess {
    pid_t pid = -1;
    int out = -1;        // read end, non-blocking
    std::string output;  // read so far
    int status = -1;     // exit status once finished; 128 + signal when killed
    bool finished = false;
};
// -1 with error set when the program cannot be started.
int startProcess(ChildProcess *child, const std::vector<std::string> &argv, const std::string &folder,
                 std::string *error);
// Reads what is there without waiting; true once the child has ended and
// its output is read.
bool pollProcess(ChildProcess *child);
// Waits for the end; the exit status.
int finishProcess(ChildProcess *child);
// Kills the child's process group and reaps it.
void stopProcess(ChildProcess *child);

// ---------------------------------------------------------------- messages

// One diagnostic of the form FILE:LINE:COLUMN: KIND: TEXT (COLUMN optional).
struct CompilerMessage {
    std::string file;
    int line = 0, column = 0;
    std::string kind; // "error", "warning", "note", "fatal error"...
    std::string text;
};
std::vector<CompilerMessage> parseCompilerOutput(std::string_view output);

struct BuildMessage {
    CompilerMessage message;
    LineSymbol symbol; // record -1: a line outside every routine, or another file
};
// Messages on the source (by its file name) go to the symbols that wrote
// their lines, through the index of the run that wrote it.
std::vector<BuildMessage> mapCompilerMessages(const std::vector<CompilerMessage> &messages,
                                              const SourceLineIndex &index, const std::string &source);

// The first line of the symbol's statement (internal text), "" without one.
std::string symbolStatement(const LineSymbol &symbol);
// "PROGRAM: ROUTINE: symbol N \"statement\": KIND: TEXT" (UTF-8); a message
// on no routine: "PROGRAM: line L: KIND: TEXT".
std::string messageLine(const std::string &program, const BuildMessage &message);
