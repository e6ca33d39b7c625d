// The program file (".flx"): every flow of a program, symbol by symbol,
// beside its instance file (".txm"); the save and load sequences.
#pragma once
#include "document/document.h"

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

constexpr float kProgramVersion = 1.25f;
constexpr int kSaveNormal = 0;
constexpr int kSaveAuto = 2;
constexpr int kFirstDetailNumber = 10000;

// -1 (cannot open, no marker), 0 (a "version" line), 1 KESTRA_VOX,
// 2 KESTRA_REV, 3 MORVANE. Only kind 1 is loaded.
int detectFileKind(const char *path);
int detectTextKind(const char *text, size_t size);

// Appends "[n] xx xx|"; null and "" are both "[0]|".
void writeEncodedString(std::string &out, const std::string &text);

// Where the programs' language libraries and automatic saves live.
// Setting the program directory makes it the only library folder.
void setProgramDirectory(const char *dir);
const std::string &programFileDirectory();
// Folders searched in order for a program's language library (each ending
// in "/"); the message of a missing library names the first.
void setLibraryDirectories(const std::vector<std::string> &dirs);
// The library file that a program's "LANG" names: in the first library
// folder that holds it, else in the first folder.
std::string languageLibraryFile(const char *lang);
// "<dir>【自動保存】<module>.flx"
std::string autoSavePath(const char *moduleName);
// The generator's part of a save: the path of the program's source text
// when the program is saved under programPath ("" for none), and the text
// written into an open file (0, or -1 when it could not be made).
struct SourceGenerator {
    std::string (*target)(ProgramDocument *document, const char *programPath) = nullptr;
    int (*write)(ProgramDocument *document, FILE *out) = nullptr;
};
// Null: saves write no source text.
void setSourceGenerator(const SourceGenerator *generator);

// The program file's text. Unless saveMode is kSaveAuto every flow is
// compacted first and its unused pack flows and undo history dropped.
// Detail objects get numbers from 10000 in the order written.
std::string programFileText(ProgramDocument *document, int saveMode);
// Writes the program file and marks the document saved (not for kSaveAuto).
// 0, or -1 when the file could not be written (the old one is kept).
int writeProgramFile(ProgramDocument *document, const char *path, int saveMode);
// Why the program cannot be saved under path, as a message ("" when it
// can): its instance file or source text would land on the program file,
// or on each other.
std::string savePathProblem(ProgramDocument *document, const char *path);
// Program file, instance file and source text, saved as one step: a save
// cut short at any moment leaves the old pair or the new one for the load.
// 0, or -1 after reporting a program file that its instance file would
// replace or a file that could not be written (the old files are then
// kept); a source text that would land on either file is reported and left
// out.
int saveProgram(ProgramDocument *document, const char *path, int saveMode);

// Reads the flows of a program file into a document whose database is
// bound. 0, or -1 with error set when the text is malformed; the document
// then has no flows.
int readProgramText(ProgramDocument *document, const char *text, size_t size, std::string *error);
// readProgramText on the file's bytes; -1 also when it cannot be read.
int readProgramFile(ProgramDocument *document, const char *path, std::string *error);
// The load sequence; creates the list when *list is null. The new document,
// or null after a message saying why.
ProgramDocument *loadProgram(ProgramList **list, const char *path);
