/*
 * Carries out the explorer's work on routines and programs, from renaming and pasting to saving,
 * exiting and arranging edit windows. A routine is a Flow together with its Instance node: both
 * carry the name, and both are created, listed and freed as a pair. Functions taking a
 * ProgramDocument act on it directly, while the menu commands first let the user choose through
 * pop-ups or dialogs and then call them. The routine functions mark the program changed but leave
 * refreshing the explorer to their caller; opening and closing a program refresh it themselves.
 */
#include "editor/dialogs/ask.h"
#include "editor/explorer/explorercommands.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "app/appstate.h"
#include "app/envfile.h"
#include "document/document.h"
#include "document/programfile.h"
#include "document/uihooks.h"
#include "editor/editor.h"
#include "editor/explorer/explorer.h"
#include "editor/explorer/explorerrules.h"
#include "language/language.h"
#include "linker/linker.h"
#include "platform/places.h"
#include "platform/textcode.h"
#include "platform/x11/window.h"
#include "symbols/symbols.h"
#include "widgets/look.h"

namespace {

// Returns the document's own vector, so inserting or erasing through the reference changes the
// program. Any kind other than kMainList means the subroutines.
std::vector<Flow *> &routinesOf(ProgramDocument *doc, int kind)
{
    return kind == kMainList ? doc->entries : doc->subroutines;
}

// Names have to be unique only within one kind's list. A routine being renamed is passed as
// except, so that its present name doesn't count as a clash.
bool routineTaken(ProgramDocument *doc, int kind, const std::string &name, const Flow *except = nullptr)
{
    for (const Flow *f : routinesOf(doc, kind))
        if (f != except && f->name == name) return true;
    return false;
}

// The position counts after the flow has been taken out: moving A to 2 in A, B, C leaves B, C, and
// the insert gives B, C, A. Positions past the end are cut to the end; a negative one leaves the
// flow where it is.
void moveTo(std::vector<Flow *> &flows, Flow *flow, int at)
{
    auto it = std::find(flows.begin(), flows.end(), flow);
    if (it == flows.end() || at < 0) return;
    flows.erase(it);
    at = std::min(at, static_cast<int>(flows.size()));
    flows.insert(flows.begin() + at, flow);
}

void markChanged(Flow *flow) { flow->modified = flow->autoModified = 1; }

// A program that lost a routine still has to count as changed.
void markProgramChanged(ProgramDocument *doc)
{
    // The change mark sits on flows, so any surviving routine can carry it. Only when both lists
    // are empty does the document's saved field have to take over.
    if (!doc->entries.empty()) markChanged(doc->entries.front());
    else if (!doc->subroutines.empty()) markChanged(doc->subroutines.front());
    else doc->saved = -1;
}

// The records of src into a new flow of dst's routine; each record's
// detail object becomes its copy in the cloned routine (same place in the
// flow list), bound packs are copied the same way.
Flow *copyRecords(const Flow *src, ProgramDocument *owner, Instance *node, const std::vector<Instance *> &from,
                  const std::vector<Instance *> &to)
{
    Flow *f = createFlow(src->name.c_str(), src->type);
    f->owner = owner;
    f->node = node;
    f->printDirection = src->printDirection;
    f->printSize = src->printSize;
    f->printColumns = src->printColumns;
    f->printRange = src->printRange;
    // Copying the whole table also overwrites its link to the owning flow, so the new flow's link
    // is kept aside and put back. Without this the copied table would carry the source table's
    // link.
    Flow *back = f->table->flow;
    *f->table = *src->table;
    f->table->flow = back;
    for (size_t i = 0; i < f->table->records.size(); i++) {
        SymbolRecord &r = f->table->records[i];
        // Free slots stay in the table, so that record positions match the source, but they must
        // not keep pointers to the source's objects.
        if (r.status & kStatusFree) {
            r.detail = nullptr;
            r.pack = nullptr;
            continue;
        }
        // A record may refer to the routine's own node; that has to become the new node, not a
        // second clone of the routine.
        if (r.detail == src->node) {
            r.detail = node;
        } else if (r.detail) {
            // from and to run in parallel: a detail found at from[2] is replaced by to[2]. A null
            // there, or a detail missing from the list, leads to a separate clone below.
            auto it = std::find(from.begin(), from.end(), r.detail);
            Instance *copy = it == from.end() ? nullptr : to[static_cast<size_t>(it - from.begin())];
            if (!copy) {
                // Not in the routine's flow list: a copy of its own.
                copy = cloneInstance(r.detail, 0);
                if (copy && addToFlow(node, copy) != 0) ZorPrint("copy: detail object not added\n");
            }
            r.detail = copy;
        }
        // A pack is itself a flow, so it is copied by recursion. Passing the same node and lists
        // makes details inside packs resolve to the same cloned members as those outside.
        if (r.pack) r.pack = copyRecords(r.pack, owner, node, from, to);
    }
    return f;
}

// A deep copy of a routine with a routine node of its own (locals,
// parameters, text settings and the detail objects come along); owner may
// be null.
Flow *copyRoutine(Flow *src, ProgramDocument *owner, const std::string &name)
{
    // Returns null when there is no source, no table or the node can't be cloned. On success the
    // caller owns both the flow and its node until they are put into a program.
    if (!src || !src->table) return nullptr;
    Instance *node = cloneInstance(src->node, 0);
    if (!node) return nullptr;
    renameInstance(node, name.c_str());
    std::vector<Instance *> from = flowMembers(src->node), to = flowMembers(node);
    // Pairing by position holds only if both lists have the same length. Otherwise every partner
    // is set to null, which makes copyRecords clone each detail by itself instead of taking a
    // wrong neighbour.
    if (from.size() != to.size()) to.assign(from.size(), nullptr);
    Flow *f = copyRecords(src, owner, node, from, to);
    // copyRecords created the flow under the source's name; this brings it in line with the
    // renamed node. Packs inside keep their own names.
    f->name = name;
    return f;
}

void retitle(ProgramDocument *doc)
{
    for (Flow *f : doc->entries) setWindowTitle(f);
    for (Flow *f : doc->subroutines) setWindowTitle(f);
}

// Both kinds of slash count as separators: "dir/x.flx" gives "x.flx", and a path with neither
// comes back whole.
std::string bareName(const std::string &path)
{
    size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// Hands out a copy of the list, so a caller can close programs while looping over it. It is empty
// when there is no program list yet.
std::vector<ProgramDocument *> documents(AppState *app)
{
    return app->programList ? app->programList->documents : std::vector<ProgramDocument *>();
}

void pointerScreen(AppState *app, int *x, int *y)
{
    *x = *y = 100;
    // Without an explorer there is no window input to read, and the pop-up opens at the default
    // 100, 100.
    ExplorerState *ex = explorerState(app);
    if (!ex) return;
    const ZorInput &in = ex->wm->window->input;
    *x = in.pointer_screen_x;
    *y = in.pointer_screen_y;
}

// The program a command works on: -1 none, documents().size() for all
// (when offered).
int pickProgram(AppState *app, bool offerAll)
{
    std::vector<ProgramDocument *> docs = documents(app);
    int count = static_cast<int>(docs.size());
    return chooseProgram(count, [&]() {
        // All names are stored before any c_str() is taken. Adding to the vector later could move
        // the strings and leave the menu items with dead pointers.
        std::vector<std::string> names;
        for (ProgramDocument *d : docs) names.push_back(bareName(d->path));
        std::vector<MenuItem> items;
        for (const std::string &n : names) items.push_back({n.c_str(), 0});
        if (offerAll) {
            items.push_back({"-", 0});
            items.push_back({"全ﾌｧｲﾙ選択", 0});
        }
        int x = 0, y = 0;
        pointerScreen(app, &x, &y);
        int width = 144;
        for (const std::string &n : names) width = std::max(width, LookTextWidth(n.c_str()) + 24);
        int k = runPopupMenu(app, x, y, width, items.data(), static_cast<int>(items.size()));
        // The separator takes index count and the entry for all files count + 1. With three
        // programs that entry is item 4 and is returned as 3; item 3, the separator, becomes -1
        // below.
        if (offerAll && k == count + 1) return count;
        return k < count ? k : -1;
    });
}

} // namespace

// ---------------------------------------------------------------- routines

const char *renameRoutine(ProgramDocument *doc, int kind, Flow *flow, const char *name)
{
    // Returns null on success, else the message to show. The check comes before any change, so a
    // refused name leaves the routine untouched.
    int check = checkRoutineRename(name, flow->name.c_str(),
                                   [&](const std::string &n) { return routineTaken(doc, kind, n, flow); });
    if (check != kNameOk) return routineNameMessage(check);
    flow->name = name;
    // Flow and node must be renamed together, and before the program's texts are refreshed, so
    // that the refresh meets the new name in both.
    renameInstance(flow->node, name);
    refreshProgramTexts(doc);
    markChanged(flow);
    setWindowTitle(flow);
    return nullptr;
}

Flow *createRoutine(ProgramDocument *doc, int kind, const char *name, int at)
{
    // Only the name's form is checked here, not whether another routine already has it;
    // newProgramCommand picks a free name beforehand.
    if (!doc || !routineNameUsable(name)) return nullptr;
    Flow *f = kind == kMainList ? addEntryRoutine(doc, name) : addSubroutine(doc, name);
    if (!f) return nullptr;
    seedRoutineSettings(f->node, doc->language);
    newFlowContents(f);
    markChanged(f);
    // The add call decides the first position; this moves the routine to the wanted place. With
    // -1, as for a new program's first routine, it stays put.
    moveTo(routinesOf(doc, kind), f, at);
    return f;
}

std::string deleteQuestion(const std::vector<Flow *> &flows)
{
    char buf[2048];
    if (flows.size() == 1) {
        const char *comment = instanceComment(flows[0]->node);
        std::snprintf(buf, sizeof buf, "[name]   :%s\n[comment]:%s\n上記を削除します。\n\n", flows[0]->name.c_str(),
                      comment ? comment : "");
    } else {
        std::snprintf(buf, sizeof buf, "選択中のフロー(%d個)を削除します。\n\n", static_cast<int>(flows.size()));
    }
    // The warning is joined on outside the buffer, so a long comment that gets cut by snprintf
    // can't push it out of the question.
    return std::string(buf) + "注意)この操作はやり直せません！\nよろしいですか？";
}

// A flow that isn't in the list of the given kind is left alone. app may be null, in which case no
// edit windows are closed.
void deleteRoutine(AppState *app, ProgramDocument *doc, int kind, Flow *flow)
{
    std::vector<Flow *> &flows = routinesOf(doc, kind);
    auto it = std::find(flows.begin(), flows.end(), flow);
    if (it == flows.end()) return;
    if (app) closeEditWindows(app, flow);
    flows.erase(it);
    // The node is read before freeFlow, since the flow can't be asked for it afterwards. It is
    // then taken out of the program before being freed itself.
    Instance *node = flow->node;
    freeFlow(flow);
    if (kind == kMainList) removeEntry(node);
    else removeSubroutine(node);
    freeInstance(node);
    // Marked only after the routine has left the list, so that the mark lands on a remaining
    // routine and not on the freed one.
    markProgramChanged(doc);
}

void copyRoutines(std::vector<Flow *> &clipboard, const std::vector<Flow *> &flows)
{
    // The old contents are freed first, so flows must not contain routines of this same clipboard.
    // The new copies have no owner, and a routine that can't be copied is left out.
    freeRoutineCopies(clipboard);
    for (Flow *f : flows)
        if (Flow *copy = copyRoutine(f, nullptr, f->name)) clipboard.push_back(copy);
}

void freeRoutineCopies(std::vector<Flow *> &clipboard)
{
    for (Flow *f : clipboard) {
        Instance *node = f->node;
        freeFlow(f);
        freeInstance(node);
    }
    clipboard.clear();
}

// Each paste makes fresh copies and leaves the clipboard as it was, so the same routines can be
// pasted again. Returns the routines made, in clipboard order.
std::vector<Flow *> pasteRoutines(ProgramDocument *doc, int kind, const std::vector<Flow *> &clipboard, int at)
{
    std::vector<Flow *> made;
    if (!doc) return made;
    for (Flow *src : clipboard) {
        // Looked up anew for each routine, because those pasted earlier in this loop are already
        // in the list: two clipboard routines of one name end up with different names.
        std::string name = pasteName(src->name, [&](const std::string &n) { return routineTaken(doc, kind, n); });
        Flow *f = copyRoutine(src, doc, name);
        if (!f) continue;
        // The destination decides the type, so a main routine pasted into the function list
        // becomes a subroutine.
        f->type = kind == kMainList ? kFlowEntry : kFlowSubroutine;
        if (kind == kMainList) addEntry(doc->database, f->node);
        else addSubroutine(doc->database, f->node);
        // Selections of the copy find the program's own variables by name.
        relinkInstance(f->node, 0);
        std::vector<Flow *> &flows = routinesOf(doc, kind);
        // Counting the routines made so far keeps their order: three pasted at 2 go to 2, 3 and 4.
        // A failed copy leaves no gap, and the clamp covers a negative or too large position.
        int pos = std::clamp(at + static_cast<int>(made.size()), 0, static_cast<int>(flows.size()));
        flows.insert(flows.begin() + pos, f);
        markChanged(f);
        made.push_back(f);
    }
    return made;
}

// ---------------------------------------------------------------- programs

namespace {

// The document layer finds libraries and automatic saves here: the user's
// own library folder first, then the shipped libraries.
void usePlaces()
{
    setProgramDirectory(programDirectory.c_str());
    setLibraryDirectories(libraryDirectories());
}

} // namespace

// Callers append the file name directly, so the folder has to end in a separator.
std::string newProgramFolder()
{
    std::string dir = userDirectory();
    return dir.empty() ? programFileDirectory() : dir;
}

ProgramDocument *openProgramFile(AppState *app, const char *path)
{
    usePlaces();
    ProgramDocument *doc = loadProgram(&app->programList, path);
    // After a failed load the explorer keeps showing what it showed before; the caller learns of
    // the failure from the null result.
    if (doc) {
        if (ExplorerState *ex = explorerState(app)) {
            ex->shown = doc;
            ex->clipboardShown = false;
        }
        refreshExplorer(app);
    }
    return doc;
}

ProgramDocument *chooseProgramOf(AppState *app)
{
    int k = pickProgram(app, false);
    std::vector<ProgramDocument *> docs = documents(app);
    // The list is fetched again after the menu has closed, and the index is checked against it.
    // Null means that nothing was chosen.
    return k >= 0 && k < static_cast<int>(docs.size()) ? docs[static_cast<size_t>(k)] : nullptr;
}

// Doesn't ask about unsaved changes; the menu commands do that first. Edit windows, source view
// and build all refer to the document or its flows, so they end before closeDocument.
void closeProgram(AppState *app, ProgramDocument *doc)
{
    if (!app->programList || !doc) return;
    for (Flow *f : doc->entries) closeEditWindows(app, f);
    for (Flow *f : doc->subroutines) closeEditWindows(app, f);
    closeSourceView(app, doc);
    stopBuild(app, doc);
    closeDocument(app->programList, doc);
    // The pointer is only compared here, not followed, as the document is already gone. It has to
    // be cleared before the refresh, which would otherwise find a dead program in shown.
    if (ExplorerState *ex = explorerState(app); ex && ex->shown == doc) ex->shown = nullptr;
    refreshExplorer(app);
}

void languageBindingOf(ProgramDocument *doc, LanguageBinding *b)
{
    b->system = doc->module;
    b->module = doc->database;
    // The address is bound, not the value, so a selection can write straight into the document;
    // newProgramCommand tests doc->language afterwards. The binding must not outlive the document.
    b->language = &doc->language;
    b->pickers = doc->pickers;
    b->program = doc;
}

namespace {

// Compares device and inode, so two spellings of a path or a link to the file still match. If
// either file can't be examined, the answer is false.
bool sameFile(const std::string &a, const std::string &b)
{
    struct stat sa {}, sb {};
    return stat(ZorEucToUtf8String(a.c_str()).c_str(), &sa) == 0 && stat(ZorEucToUtf8String(b.c_str()).c_str(), &sb) == 0 &&
           sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

} // namespace

void chooseLanguage(AppState *app, ProgramDocument *doc)
{
    (void)app;
    LanguageBinding b;
    languageBindingOf(doc, &b);
    // The dialog opens on the user's own library folder (the program
    // directory unless the program is installed).
    selectLanguageCommand(&b, userDirectory().c_str());
}

// Returns how many programs took the library again. With three programs open, two of them using it
// and one of those failing to select it, the result is 1.
int rebindLanguageLibrary(AppState *app, const char *libraryPath)
{
    if (!app->programList || !libraryPath) return 0;
    int rebound = 0;
    for (ProgramDocument *doc : app->programList->documents) {
        if (!doc->language) continue;
        const char *lang = getProperty(doc->database, "LANG");
        if (!lang || !sameFile(languageLibraryFile(lang), libraryPath)) continue;
        LanguageBinding b;
        languageBindingOf(doc, &b);
        if (selectLanguage(&b, libraryPath) == 0) rebound++;
    }
    return rebound;
}

int saveProgramToPath(AppState *app, ProgramDocument *doc)
{
    (void)app;
    int r = saveProgram(doc, doc->path.c_str(), kSaveNormal);
    retitle(doc);
    return r;
}

namespace {

// Keeps the trailing slash: "dir/x.flx" gives "dir/". With no slash, rfind yields npos, adding 1
// wraps to 0, and the result is empty.
std::string folderOf(const std::string &path) { return path.substr(0, path.rfind('/') + 1); }

// The program the user works on: the one the explorer lists, else the one
// of the current edit window.
ProgramDocument *currentProgram(AppState *app)
{
    if (ExplorerState *ex = explorerState(app); ex && ex->shown) return ex->shown;
    if (app->currentWindow && app->currentWindow->state >= 0 && app->currentWindow->flow)
        return static_cast<Flow *>(app->currentWindow->flow)->owner;
    return nullptr;
}

} // namespace

// Returns 0 when saved, 1 when the dialog ended without a path, and -1 when the path was refused
// or the save failed.
int saveProgramAs(AppState *app, ProgramDocument *doc)
{
    std::string path;
    if (askSaveProgramAs(app, &path, folderOf(doc->path)) != 0) return 1;
    if (path.find(".flx") == std::string::npos) path += ".flx";
    // A name whose instance file or source text would land on the program
    // file (or on each other) would lose the program: refused before the
    // document takes it.
    std::string problem = savePathProblem(doc, path.c_str());
    if (!problem.empty()) {
        messageBox(-2, 0, problem.c_str());
        return -1;
    }
    // The program takes the name only when it is saved under it: after a
    // failure it keeps the path and name it can still be saved to.
    std::string oldPath = doc->path, oldModule = doc->moduleName, oldInstance = instanceName(doc->database);
    doc->path = path;
    std::string bare = bareName(path);
    doc->moduleName = bare;
    renameInstance(doc->database, bare.c_str());
    int r = saveProgram(doc, path.c_str(), kSaveNormal);
    if (r != 0) {
        doc->path = oldPath;
        doc->moduleName = oldModule;
        renameInstance(doc->database, oldInstance.c_str());
    }
    retitle(doc);
    refreshExplorer(app);
    return r == 0 ? 0 : -1;
}

// ---------------------------------------------------------------- file menu

void newProgramCommand(AppState *app)
{
    usePlaces();
    if (!app->programList) app->programList = createProgramList();
    ProgramList *list = app->programList;
    // A name whose file already lies in the folder counts as taken: saving
    // the new program would replace that file without a word.
    std::string name = firstFreeName("newfile_%d", [&](const std::string &n) {
        if (findDocumentByModule(list, n.c_str())) return true;
        char *os = ZorEucToUtf8((newProgramFolder() + n + ".flx").c_str());
        bool onDisk = os && access(os, F_OK) == 0;
        std::free(os);
        return onDisk;
    });
    ProgramDocument *doc = newProgram(list, name.c_str());
    if (!doc) return;
    doc->path = newProgramFolder() + name + ".flx";
    waitMessage(app, "新規ファイルを作成します。\n使用する言語ライブラリを選択してください。");
    chooseLanguage(app, doc);
    // No language after the dialog means none was selected, so the new program is dropped.
    // closeDocument is enough here, as no routine or edit window exists for it yet.
    if (!doc->language) {
        closeDocument(list, doc);
        refreshExplorer(app);
        return;
    }
    // The language library decides whether the first routine is a main routine or a function, and
    // the free name is sought in that list only.
    int kind = flagEntry(doc->language, "KEY_USEMAIN") ? kMainList : kFuncList;
    std::string flowName =
        firstFreeName("newflow_%d", [&](const std::string &n) { return routineTaken(doc, kind, n); });
    Flow *f = createRoutine(doc, kind, flowName.c_str(), -1);
    if (ExplorerState *ex = explorerState(app)) {
        ex->shown = doc;
        ex->clipboardShown = false;
    }
    refreshExplorer(app);
    if (f) openEditWindow(app, f);
}

void openProgramCommand(AppState *app)
{
    std::string path;
    ProgramDocument *doc = currentProgram(app);
    if (askOpenProgram(app, &path, doc ? folderOf(doc->path) : std::string()) != 0) return;
    openProgramFile(app, path.c_str());
}

void closeProgramCommand(AppState *app)
{
    int k = pickProgram(app, false);
    if (k < 0) return;
    ProgramDocument *doc = documents(app)[static_cast<size_t>(k)];
    if (hasUnsavedChanges(doc)) {
        char buf[2048];
        std::snprintf(buf, sizeof buf,
                      "ファイル[%s]を閉じます。\n         %s             \n"
                      "このファイルは変更されていますが、よろしいですか？",
                      doc->path.c_str(), doc->moduleName.c_str());
        int w = 0, lines = 0;
        TextMeasure(buf, &w, &lines);
        // The box grows with the text but is at least 384 wide: 60 cells and 3 lines give 512 by
        // 104. Only button 1 closes the program; every other answer keeps it open.
        if (askButtons(app, "ファイル閉じる", buf, std::max(384, 8 * w + 32), 16 * lines + 56, {"ｷｬﾝｾﾙ", "閉じる"}) != 1)
            return;
    }
    closeProgram(app, doc);
}

void saveProgramCommand(AppState *app)
{
    // Taken before the menu so that an index equal to its size can be recognised as the entry for
    // all files.
    std::vector<ProgramDocument *> docs = documents(app);
    int k = pickProgram(app, true);
    if (k < 0) return;
    if (k == static_cast<int>(docs.size())) {
        for (ProgramDocument *d : docs) saveProgramToPath(app, d);
    } else {
        saveProgramToPath(app, docs[static_cast<size_t>(k)]);
    }
    refreshExplorer(app);
}

void saveProgramAsCommand(AppState *app)
{
    int k = pickProgram(app, false);
    if (k < 0) return;
    saveProgramAs(app, documents(app)[static_cast<size_t>(k)]);
}

void exitCommand(AppState *app)
{
    // The loop runs over a copy of the list, since closeProgram takes documents out of the real
    // one.
    for (ProgramDocument *doc : documents(app)) {
        // Asked again while the changes are still unsaved (a cancelled file
        // dialog, a failed save): only "閉じる" drops them. The close box
        // calls the exit off.
        bool open = true;
        while (open && hasUnsavedChanges(doc) && app->interfaceManager && app->quitRequest != 100) {
            std::string text = exitWarningText(doc->path.c_str(), LookTextWidth(doc->path.c_str()));
            int cells = 0, lines = 0;
            TextMeasure(text.c_str(), &cells, &lines);
            int w = exitWarningWidth(8 * cells + 32);
            switch (askButtons(app, "Warning", text.c_str(), w, 16 * lines + 56, {"名前を付けて保存", "上書き", "閉じる"})) {
            case 0: saveProgramAs(app, doc); break;
            case 1: saveProgramToPath(app, doc); break;
            case 2:
                closeProgram(app, doc);
                // The document no longer exists after closeProgram. The loop condition tests open
                // first, so hasUnsavedChanges isn't called on it again.
                open = false;
                break;
            default:
                // Returning here leaves quitRequest unset, so the application goes on; programs
                // already closed in earlier rounds stay closed. If a quit was requested meanwhile,
                // the loop condition ends the questions instead.
                if (app->interfaceManager && app->quitRequest != 100) return;
                break;
            }
        }
    }
    // Reached only when no program called the exit off. It is the same value the loop above checks
    // for.
    app->quitRequest = 100;
}

// ---------------------------------------------------------------- window menu

void tileEditWindows(AppState *app)
{
    std::vector<FlowWindow *> wins = editWindows(app);
    // The first window's screen size serves for the whole layout, so without its system window
    // nothing is tiled.
    if (wins.empty() || !wins[0]->os) return;
    int sw = wins[0]->os->screen_width, sh = wins[0]->os->screen_height;
    std::vector<TileCell> cells = tileCells(static_cast<int>(wins.size()), sw, sh);
    for (size_t i = 0; i < wins.size() && i < cells.size(); i++) {
        FlowWindow *w = wins[i];
        app->hooks->raise(w);
        // Checked after raising, because a window without a system window can't be sized or moved.
        // It still uses up its cell.
        if (!w->os) continue;
        ZorResizeWindow(w->os, std::max(64, cells[i].w), std::max(64, cells[i].h));
        ZorMoveWindow(w->os, cells[i].x, cells[i].y);
    }
}

void closeAllEditWindows(AppState *app)
{
    for (FlowWindow *w : editWindows(app))
        if (w->flow) closeEditWindows(app, static_cast<const Flow *>(w->flow));
}

void openAllEditWindows(AppState *app)
{
    for (ProgramDocument *doc : documents(app)) {
        for (int kind = 0; kind < 2; kind++) {
            for (Flow *f : routinesOf(doc, kind)) {
                // Tested before each routine and counting windows that were already open: once 21
                // exist, no more are opened and those present are tiled.
                if (editWindows(app).size() > 20) {
                    tileEditWindows(app);
                    return;
                }
                if (!findEditWindow(app, f)) openEditWindow(app, f);
            }
        }
    }
    tileEditWindows(app);
}
