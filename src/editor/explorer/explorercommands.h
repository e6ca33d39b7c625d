// What the explorer's commands do to the programs and routines: the file
// menu, the window menu and the routine lists' buttons.
#pragma once
#include <string>
#include <vector>

struct AppState;
struct Flow;
struct ProgramDocument;

// Routines (kind kMainList or kFuncList).
// Null when renamed (or unchanged), else the refusal text; the old name stays.
const char *renameRoutine(ProgramDocument *doc, int kind, Flow *flow, const char *name);
// A new routine before index at (-1: at the end) with its text settings
// seeded; null when the program refuses the name.
Flow *createRoutine(ProgramDocument *doc, int kind, const char *name, int at);
std::string deleteQuestion(const std::vector<Flow *> &flows);
// Closes its edit windows, takes it out of the program and frees it.
void deleteRoutine(AppState *app, ProgramDocument *doc, int kind, Flow *flow);
// Replaces the clipboard with deep copies of the flows.
void copyRoutines(std::vector<Flow *> &clipboard, const std::vector<Flow *> &flows);
void freeRoutineCopies(std::vector<Flow *> &clipboard);
// Copies of the clipboard's routines inserted from index at, renamed
// where the name is taken; returns the new flows.
std::vector<Flow *> pasteRoutines(ProgramDocument *doc, int kind, const std::vector<Flow *> &clipboard, int at);

// Programs (opening and closing one: editor.h).
// The language selection for the program (file dialog, then binding).
void chooseLanguage(AppState *app, ProgramDocument *doc);
// The only program, or the one the user picks from a list; null for none.
ProgramDocument *chooseProgramOf(AppState *app);
// What binding a library to the program needs of it.
struct LanguageBinding;
void languageBindingOf(ProgramDocument *doc, LanguageBinding *b);
// Saves to the program's path (titles follow); 0 or -1.
int saveProgramToPath(AppState *app, ProgramDocument *doc);
// Asks for a new path and saves there; 1 when cancelled.
int saveProgramAs(AppState *app, ProgramDocument *doc);

// File menu.
void newProgramCommand(AppState *app);
void openProgramCommand(AppState *app);
void closeProgramCommand(AppState *app);
void saveProgramCommand(AppState *app);
void saveProgramAsCommand(AppState *app);
void exitCommand(AppState *app);

// Window menu.
void tileEditWindows(AppState *app);
void closeAllEditWindows(AppState *app);
void openAllEditWindows(AppState *app);
