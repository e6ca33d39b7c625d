// kestravox's table: the platform's hooks with the explorer, the open
// programs and the edit windows, and the model's user-interface hooks
// routed to the toolkit.
#include <string>

#include "app/appstate.h"
#include "app/envfile.h"
#include "document/document.h"
#include "document/programfile.h"
#include "document/uihooks.h"
#include "editor/dialogs/ask.h"
#include "editor/dialogs/console.h"
#include "editor/dialogs/buildmessages.h"
#include "editor/dialogs/freetextdialog.h"
#include "editor/dialogs/helpwindow.h"
#include "editor/dialogs/recovery.h"
#include "editor/dialogs/settingsdialog.h"
#include "editor/dialogs/layout.h"
#include "editor/dialogs/libraryeditor.h"
#include "editor/dialogs/modal.h"
#include "editor/editor.h"
#include "editor/explorer/explorer.h"
#include "editor/explorer/explorercommands.h"
#include "language/language.h"
#include "statement/names/names.h"
#include "platform/textcode.h"
#include "platform/x11/window.h"
#include "widgets/widget.h"

namespace {

// The model's hooks carry no application state: the one of the run.
AppState *gApp = nullptr;

void editorPoll(AppState *app)
{
    gApp = app;
    appPlatformHooks()->poll(app);
    // Programs run on while a dialog waits: their output is read.
    consoleAfterPoll(app);
    // A compile ends while its busy message holds the other windows.
    buildAfterPoll(app);
    // While a dialog waits, the explorer's and the search panel's commands
    // wait too: they could free what the dialog edits.
    if (modalWaiting(app)) return;
    explorerAfterPoll(app);
    searchAfterPoll(app);
    helpAfterPoll(app);
    layoutAfterPoll(app);
    buildMessagesAfterPoll(app);
    libraryEditorAfterPoll(app);
}

void closeViewer(AppState *app)
{
    closeLibraryEditor(app);
    closeSearchWindows(app);
    stopBuild(app, nullptr);
    closeBuildMessages(app);
    closeHelpWindow(app);
    closeFreeTextDialog(app);
    closeEnvironmentDialog(app);
    closeConsoleWindows(app);
    closePrintDialog(app);
}

// The run's state is gone after this: the model's hooks print again.
int platformExit()
{
    gApp = nullptr;
    return appPlatformHooks()->platformExit();
}

void editorOpenExplorer(AppState *app)
{
    gApp = app;
    openExplorer(app);
}

int editorOpenProgram(AppState *app, const char *path)
{
    gApp = app;
    return openProgramFile(app, path) ? 0 : -1;
}

// Program numbers are positions in the program list. A missing list, a negative number or one past
// the end gives null, and the hooks below that take a program number rely on that check.
ProgramDocument *documentAt(AppState *app, int program)
{
    if (!app->programList || program < 0 || program >= static_cast<int>(app->programList->documents.size()))
        return nullptr;
    return app->programList->documents[static_cast<size_t>(program)];
}

// A program's flows share one numbering, entries first and subroutines after them. With 2 entries
// and 3 subroutines, flow 3 becomes 3 - 2 = 1 and gives subroutines[1], while flow 5 becomes 3 and
// gives null.
Flow *flowAt(AppState *app, int program, int flow)
{
    ProgramDocument *doc = documentAt(app, program);
    if (!doc || flow < 0) return nullptr;
    size_t k = static_cast<size_t>(flow);
    if (k < doc->entries.size()) return doc->entries[k];
    // The entries were ruled out above, so k is at least their count and the unsigned subtraction
    // cannot wrap.
    k -= doc->entries.size();
    return k < doc->subroutines.size() ? doc->subroutines[k] : nullptr;
}

int programCount(AppState *app)
{
    return app->programList ? static_cast<int>(app->programList->documents.size()) : 0;
}

// Must add up the same two lists as flowAt, so that 0 to count - 1 are the numbers flowAt accepts.
// An unknown program counts as 0 flows.
int flowCount(AppState *app, int program)
{
    ProgramDocument *doc = documentAt(app, program);
    return doc ? static_cast<int>(doc->entries.size() + doc->subroutines.size()) : 0;
}

// Hands out the addresses of the flow's own flags, so a write through them changes the flow. They
// hold only while the flow lives, and both are null when there is no such flow.
void flowFlags(AppState *app, int program, int flow, int **modified, int **autoModified)
{
    Flow *f = flowAt(app, program, flow);
    *modified = f ? &f->modified : nullptr;
    *autoModified = f ? &f->autoModified : nullptr;
}

const char *moduleName(AppState *app, int program)
{
    ProgramDocument *doc = documentAt(app, program);
    // The text belongs to the document: the pointer ends with the document or with a change of its
    // name.
    return doc ? doc->moduleName.c_str() : "";
}

int saveProgramHook(AppState *app, int program, const char *path)
{
    ProgramDocument *doc = documentAt(app, program);
    if (!doc) return -1;
    int r = saveProgram(doc, path, saveMode);
    // The next start finds the program an automatic save belongs to.
    if (saveMode == 2 && path) noteAutoSaveOrigin(path, doc->path);
    return r;
}

// Start-up shows the windows: then the automatic saves a crash left are
// offered.
void showInterfaces(AppState *app)
{
    appPlatformHooks()->showInterfaces(app);
    offerRecoveries(app);
}

void freePrograms(AppState *app)
{
    freeRoutineClipboards();
    freeProgramList(app->programList);
    // With the pointer cleared, programCount gives 0 and documentAt gives null instead of reading
    // the freed list.
    app->programList = nullptr;
}

// Edit windows don't get this far: the hook that installEditWindowHooks puts in front handles them
// and passes the other windows on to here.
void relayout(AppState *app, FlowWindow *win)
{
    if (isExplorerWindow(app, win)) explorerRelayout(app, win);
    else appPlatformHooks()->relayout(app, win);
}

void destroyWindow(AppState *app, FlowWindow *win)
{
    // Each window has one owner, tried in turn. destroyLayoutWindow tells by its result whether
    // the window was its own, and only a refusal leads on to the platform.
    if (isExplorerWindow(app, win)) destroyExplorer(app);
    else if (!destroyLayoutWindow(app, win)) appPlatformHooks()->destroyWindow(app, win);
}

// ---------------------------------------------------------------- model hooks

int paletteIndexOf(uint32_t pixel)
{
    // The first match wins, so of two palette entries with the same pixel the lower index is
    // returned. A pixel outside the palette falls back to black.
    for (int i = 0; i < PAL_COUNT; i++)
        if (widgetPalette[i].pixel == pixel) return i;
    return PAL_BLACK;
}

void messageBoxHook(int x, int y, const char *text, uint32_t colour, int flag)
{
    if (!gApp) {
        ZorPrint("%s\n", text ? text : "");
        return;
    }
    // Colour 0 means none given and goes straight to black, without a search that could match
    // another entry whose pixel is 0.
    appMessageBox(gApp, x, y, text, colour ? paletteIndexOf(colour) : PAL_BLACK, static_cast<uint32_t>(flag));
}

// Only the address counts, as a handle that is not null; the value is never read. busyMessageHook
// gives null when there is no application, and closeBusyHook then closes nothing.
int gBusyHandle = 0;
void *busyMessageHook(const char *text)
{
    if (!gApp) return nullptr;
    gApp->hooks->busyOpen(gApp, text);
    return &gBusyHandle;
}

void closeBusyHook(void *handle)
{
    if (gApp && handle) gApp->hooks->busyClose(gApp);
}

void showTitleHook(Flow *flow, const char *title, Instance *)
{
    if (!gApp) return;
    for (FlowWindow *w : editWindows(gApp))
        if (w->flow == flow && w->os) ZorSetWindowTitle(w->os, title);
}

void flowFreedHook(Flow *flow)
{
    // An edit window keeps a pointer to its flow, so the windows on this flow have to go with it.
    if (gApp) closeEditWindows(gApp, flow);
}

UiHooks makeUiHooks()
{
    // Starts from the console's table, so the hooks not replaced below keep their console
    // behaviour.
    UiHooks h = *consoleUiHooks();
    h.messageBox = messageBoxHook;
    h.busyMessage = busyMessageHook;
    h.closeBusy = closeBusyHook;
    h.showTitle = showTitleHook;
    h.flowFreed = flowFreedHook;
    return h;
}

void languageMessage(const char *text)
{
    if (gApp) waitMessage(gApp, text);
    else ZorPrint("%s\n", text ? text : "");
}

int askLanguageLibrary(const LanguageFileDialog *dialog, std::string *chosen)
{
    // Without an application there is nobody to ask: the result is 1 and chosen stays untouched.
    if (!gApp) return 1;
    FileDialogParams p;
    p.mode = FILE_DIALOG_OPEN;
    p.title = dialog->title;
    p.type_name = dialog->typeName;
    p.pattern = dialog->pattern;
    p.name = dialog->initialName;
    // An empty folder name is passed on as null, the same as no folder at all.
    p.folder = dialog->initialDir && *dialog->initialDir ? dialog->initialDir : nullptr;
    p.existing_only = 1;
    return askFile(gApp, p, chosen);
}

void languageChanged(void *program)
{
    // "LANG" is saved with the program: a new library is a change to save.
    if (program) static_cast<ProgramDocument *>(program)->saved = -1;
    // The statements are written with the new library's words.
    refreshProgramTexts(static_cast<ProgramDocument *>(program));
    // The program is marked and its texts are rewritten even without an application; only windows
    // and explorer need one.
    if (!gApp) return;
    for (FlowWindow *w : editWindows(gApp)) {
        auto *f = static_cast<Flow *>(w->flow);
        // Only windows on this program's flows are laid out again. A null program matches the
        // flows that have no owner.
        if (f && f->owner == program) w->needsRelayout = 1;
    }
    refreshExplorer(gApp);
}

const LanguageHooks kLanguageHooks = {languageMessage, askLanguageLibrary, languageChanged};

AppHooks makeEditorHooks()
{
    // The setters receive addresses, so the tables are static and outlive this call.
    static const UiHooks ui = makeUiHooks();
    setUiHooks(&ui);
    setLanguageHooks(&kLanguageHooks);
    // Every program gets the statement editor's language pickers.
    static const PickerOps pickers = {createLanguagePickers, freeLanguagePickers, refillLanguagePickers};
    setPickerOps(&pickers);
    // Entries not assigned below stay the platform's.
    AppHooks h = *appPlatformHooks();
    h.poll = editorPoll;
    h.openExplorer = editorOpenExplorer;
    h.openProgram = editorOpenProgram;
    h.freePrograms = freePrograms;
    h.closeViewer = closeViewer;
    h.platformExit = platformExit;
    h.programCount = programCount;
    h.flowCount = flowCount;
    h.flowFlags = flowFlags;
    h.moduleName = moduleName;
    h.saveProgram = saveProgramHook;
    h.showInterfaces = showInterfaces;
    h.relayout = relayout;
    h.destroyWindow = destroyWindow;
    h.settingsChanged = applyEnvironment;
    // Has to come last. It keeps the relayout and destroyWindow set above as the ones to fall back
    // on, and copies the model hooks set by setUiHooks before putting its own over them. Run
    // earlier, its relayout and destroyWindow would be overwritten by the assignments above.
    installEditWindowHooks(&h);
    return h;
}

} // namespace

void applyEnvironment(AppState *app)
{
    // A null state, or one without hooks, skips only the double-click time; the print defaults are
    // set either way.
    if (app && app->hooks) app->hooks->setDoubleClickTime(envSettings.dclickTime);
    setRoutinePrintDefaults(envSettings.direction, envSettings.size, envSettings.xcnt);
}

const AppHooks *editorHooks()
{
    // Built once, on the first call, and that call also installs the user-interface, language and
    // picker hooks. Later calls return the same table.
    static const AppHooks hooks = makeEditorHooks();
    return &hooks;
}
