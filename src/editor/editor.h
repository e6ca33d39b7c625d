// The editor's windows: the explorer (start window) and the edit windows
// that show one flow each. The rooms (explorer/, editwindow/, dialogs/)
// meet only through these calls.
#pragma once
#include <string>
#include <vector>

struct AppState;
struct AppHooks;
struct FlowWindow;
struct Flow;

// Edit windows (editwindow.cpp).
// Opens a window on the flow, or shows, raises and focuses the one that
// exists. Null when no window could be made.
FlowWindow *openEditWindow(AppState *app, Flow *flow);
FlowWindow *findEditWindow(AppState *app, const Flow *flow);
// Scrolls the window so that the record stands in the middle of its view
// (on the next relayout, when the window's size is known).
void bringSymbolIntoView(FlowWindow *win, int record);
// A dialog changed symbols of the flow after the edit step that opened it
// had returned: the window showing the flow records the undo step and
// draws again.
void flowEditedByDialog(AppState *app, Flow *flow);
// The picked position of the window (content pixels): the last middle
// press, Escape or right hold, else the first page's corner. -1 when the
// window is no edit window.
int pickedPosition(FlowWindow *win, double *x, double *y);
// Scroll positions, picked position and scrollable size times factor (the
// page or symbol size changed), laid out and drawn again.
void rescaleEditView(FlowWindow *win, double factor);
// Closes every edit window that shows the flow (the flow stays loaded).
void closeEditWindows(AppState *app, const Flow *flow);
// Edit windows that show a flow (the explorer is not one).
std::vector<FlowWindow *> editWindows(AppState *app);
// Every edit window draws its flow again on its next step (after a change
// of names, settings or colours that every chart shows).
void redrawEditWindows(AppState *app);
// Fills the table entries the loop uses for edit windows (edit step,
// drawing, relayout, destroying); entries for other windows are kept.
void installEditWindowHooks(AppHooks *hooks);

// Marks the symbol with the jump mark in the flow's edit window (opened or
// raised) and brings it into view.
void markSymbol(AppState *app, Flow *flow, int record);

// Page layout (dialogs/layout.cpp): the "レイアウト" dialog of the window's
// flow, attached to the window; shown again when it is open.
void openLayoutDialog(AppState *app, FlowWindow *win);

// Explorer (explorer.cpp).
void openExplorer(AppState *app);
// Refills the program tree and the routine lists after programs or
// routines changed.
void refreshExplorer(AppState *app);

// Programs (explorercommands.cpp). Opening shows the load's messages and
// lists the program; closing closes its windows first.
struct ProgramDocument;
ProgramDocument *openProgramFile(AppState *app, const char *path);
void closeProgram(AppState *app, ProgramDocument *doc);
// Every open program whose library is the file at libraryPath binds it
// again (as "言語選択" does): its statements, pickers and generated text
// follow the saved library. The number of programs rebound.
int rebindLanguageLibrary(AppState *app, const char *libraryPath);
// The language library editor (dialogs/libraryeditor.cpp), with a new,
// empty library; raised when it is open.
void openLibraryEditor(AppState *app);
// Where new programs are saved: the program directory in a build folder,
// the user's folder for an installed program (internal text, ending "/").
std::string newProgramFolder();

// The source view of the program, when one is open, scrolls to the line
// (1-based) and shows lines first..last selected (none when last < first).
void showSourceLines(AppState *app, const ProgramDocument *doc, int first, int last);
// Symbols selected in an edit window: their lines are selected in the open
// source view of their program (nothing without one).
void showSymbolSource(AppState *app, Flow *flow, const std::vector<int> &records);

// Build and run (buildrun.cpp): "実行" generates the program into its build
// folder, compiles it without holding the loop, and runs it in a console
// window or lists the compiler's messages.
void buildAndRun(AppState *app, ProgramDocument *doc);
// One pass of a running build, before the loop's other commands.
void buildAfterPoll(AppState *app);
// Whether a build is running (its compiler has not ended yet).
bool buildRunning();
// Stops a running build (its program closes, or the run ends).
void stopBuild(AppState *app, const ProgramDocument *doc);

// The "実行設定" dialog (dialogs/buildsettingsdialog.cpp): compile and run
// commands by source extension, kept beside kestra.cfg.
void editBuildSettings(AppState *app);

// What waits for the user's answer while a dialog runs (a menu, a message,
// a question, a file dialog); the explorer keeps the mark, tests read it.
enum { kOpenNone, kOpenMenu, kOpenMessage, kOpenAsk, kOpenFile, kOpenColour };
// Sets the mark and gives back the one it replaces.
void setWaitMark(AppState *app, void *what, int kind, void **prev, int *prevKind);

// The settings were read or changed (the settings dialog): the platform's
// double-click time and the print settings of new routines follow them.
void applyEnvironment(AppState *app);

// Environment settings (dialogs/settingsdialog.cpp): the "環境設定" dialog;
// raised when it is open.
void openEnvironmentDialog(AppState *app);

// The whole table for kestravox: the platform table with the explorer,
// programs and edit windows filled in (editorhooks.cpp).
const AppHooks *editorHooks();
