// The explorer window's record, for the editor's own files and the tests.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "editor/editor.h"
#include "widgets/filedialog.h"
#include "widgets/tabpanel.h"
#include "widgets/widget.h"
#include "widgets/widgettypes.h"

struct AppState;
struct CellWidget;
struct NotePad;
struct FlowWindow;
struct Flow;
struct ProgramDocument;

enum { kMainList = 0, kFuncList = 1 };
enum { kListOpen, kListNew, kListInsert, kListDelete, kListCopy, kListPaste, kListButtons };

struct ExplorerState {
    AppState *app = nullptr;
    FlowWindow *window = nullptr;
    DialogSet *set = nullptr;
    int slot = -1;
    WidgetManager *wm = nullptr;
    int treeNeed = 0; // width the tree's longest row needs
    ButtonWidget *fileButton = nullptr, *windowButton = nullptr, *helpButton = nullptr;
    ButtonWidget *hintButton = nullptr, *searchButton = nullptr, *runButton = nullptr;
    ListBox *tree = nullptr;
    TabPanel *tabs = nullptr;
    std::string captions[2] = {"main", "func"}; // the tabs are made for these
    ListBox *lists[2] = {};
    ButtonWidget *buttons[2][kListButtons] = {};
    TextBox *editBox = nullptr; // in-place editor of a name or comment cell
    int editKind = -1, editRow = -1, editColumn = -1;
    std::string editOld; // the name when editing began, for restoring it
    ProgramDocument *shown = nullptr; // program shown in the lists
    bool clipboardShown = false;
    int hints = 1;
    // Commands noted by widget callbacks, run after the poll.
    std::vector<int> commands;
    // Slow second click on a selected row: editing starts when no double
    // click follows.
    int clickKind = -1, clickRow = -1, clickColumn = -1;
    uint64_t clickMs = 0, editDueMs = 0;
    // Open pop-up or dialog while a command waits for the user (tests look).
    void *openMenu = nullptr;
    int openKind = 0; // kOpen...
    int running = 0; // a command is running its own dialog loop
};

// The explorer of the application, or null while it is closed.
ExplorerState *explorerState(AppState *app);
// One pass of the explorer: commands noted by its widgets, tips, right
// clicks on the tree, close box. Runs after every poll of the loop.
void explorerAfterPoll(AppState *app);
// Relayout for a new client size; destroys the explorer's window.
void explorerRelayout(AppState *app, FlowWindow *win);
bool isExplorerWindow(AppState *app, const FlowWindow *win);
void destroyExplorer(AppState *app);

// Routine clipboards of the explorer (deep copies), kept while the
// application runs, freed with the programs.
std::vector<Flow *> &routineClipboard(int kind);
void freeRoutineClipboards();


// ---------------------------------------------------------------- search panel
// The "検索パネル" window and the source text views (explorersearch.cpp).

void openSearchPanel(AppState *app);
// Commands of the search panel and the source views, after the poll.
void searchAfterPoll(AppState *app);
// 0 when a symbol was found for the generated line: its routine's edit
// window is opened or raised and the symbol gets the jump mark.
int jumpToLine(AppState *app, int line);
// Generates every program into a scratch file and shows it, read-only.
void showSourceView(AppState *app);
// Closes the program's source view (before the program goes).
void closeSourceView(AppState *app, const ProgramDocument *doc);
// Closes the search panel and every source view.
void closeSearchWindows(AppState *app);
// The search list's rows (line number, comment), for the tests.
CellWidget *searchList();
NotePad *sourceViewPad(const ProgramDocument *doc);
