// Dialogs that wait for an answer: each is modal while it waits and runs
// the application's loop passes until the user answers (modal.h).
#include <algorithm>
#include <cstring>

#include "app/appstate.h"
#include "editor/dialogs/buttonflag.h"
#include "editor/dialogs/ask.h"
#include "editor/dialogs/modal.h"
#include "editor/editor.h"
#include "widgets/colourchooser.h"
#include "widgets/look.h"
#include "widgets/toolkitdialog.h"

namespace {

// Shared by the ask windows of this file: the first openAskWindow creates it and closeAsk frees it
// with the last window, so null means none is open. Asks can nest, each holding its own slot.
DialogSet *gAskSet = nullptr;

// Text box callback; arg points to the intptr_t flag that a waiting loop polls. An edit can also
// end by other means than Enter, so the window's key event is checked before the flag is raised.
void enterPressed(void *widget, int reason, void *arg)
{
    auto *box = static_cast<TextBox *>(widget);
    if (reason == TEXTBOX_EDIT_END && WidgetEditCode(&box->head.manager->window->key_event) == EDIT_ENTER)
        *static_cast<intptr_t *>(arg) = 1;
}

// Lines of text as labels from (x, y).
// The widest line of a text.
int widestLine(const char *text)
{
    std::string all = text ? text : "";
    int widest = 0;
    // The bound is <= so that a text ending in a newline still gets its last, empty line: for
    // "ab\n" the second round starts at 3, the size, where substr gives "" rather than throwing.
    for (size_t from = 0; from <= all.size();) {
        size_t end = all.find('\n', from);
        widest = std::max(widest, LookTextWidth(all.substr(from, end == std::string::npos ? std::string::npos : end - from).c_str()));
        if (end == std::string::npos) break;
        from = end + 1;
    }
    return widest;
}

void addTextLines(WidgetManager *wm, int x, int y, int w, const char *text)
{
    std::string all = text ? text : "";
    size_t from = 0;
    // The line number advances for empty lines too, though they get no label, so blank lines keep
    // their 16 pixels: with y = 8, "a\n\nb" puts its labels at 8 and 40.
    for (int line = 0; from <= all.size(); line++) {
        size_t end = all.find('\n', from);
        std::string one = all.substr(from, end == std::string::npos ? std::string::npos : end - from);
        if (!one.empty()) {
            LabelParams lp{static_cast<double>(x), static_cast<double>(y + line * 16), static_cast<double>(w), 16,
                           one.c_str()};
            AddWidget(wm, WIDGET_LABEL, &lp);
        }
        if (end == std::string::npos) break;
        from = end + 1;
    }
}

// Returns the slot that closeAsk needs later, or -1 with *wm left as it was. The window is not
// shown yet: the caller adds its widgets first and then calls showAsk.
int openAskWindow(AppState *app, const char *title, int w, int h, WidgetManager **wm)
{
    if (!gAskSet) gAskSet = CreateDialogSet();
    int slot = OpenDialogWindow(app->interfaceManager, gAskSet, ZOR_KIND_FRAMED, -2, -2, w, h, 0, 0);
    if (slot < 0) return -1;
    *wm = DialogSetSlot(gAskSet, slot)->manager;
    ZorSetWindowTitle((*wm)->window->window, title);
    WidgetWindow_SaveBackground((*wm)->window);
    return slot;
}

void showAsk(WidgetManager *wm)
{
    WidgetManager_Activate(wm);
    ZorWindow *win = wm->window->window;
    ZorShowWindow(win);
    ZorFocusWindow(win);
}

void closeAsk(AppState *app, int slot)
{
    CloseDialogWindow(app->interfaceManager, gAskSet, slot);
    // The set may still hold an outer ask that is waiting, so it is freed only when no slot is in
    // use; the next openAskWindow then makes a new one.
    bool any = false;
    for (int i = 0; i < gAskSet->count; i++) any = any || gAskSet->slots[i];
    if (!any) {
        FreeDialogSet(app->interfaceManager, gAskSet);
        gAskSet = nullptr;
    }
}

// Marks what waits for the user while it is open; an inner dialog gives
// the mark back to the outer one when it ends.
struct OpenMark {
    AppState *app;
    void *prev = nullptr;
    int prevKind = kOpenNone;
    // The constructor keeps the mark it displaces in prev and prevKind, and the destructor sets
    // that one again. Marks must therefore end in the reverse order of their creation, which
    // scoped locals ensure.
    OpenMark(AppState *a, void *what, int kind) : app(a) { setWaitMark(app, what, kind, &prev, &prevKind); }
    ~OpenMark()
    {
        void *was = nullptr;
        int wasKind = kOpenNone;
        setWaitMark(app, prev, prevKind, &was, &wasKind);
    }
};

} // namespace

// Blocks until the menu ends and returns the index of the chosen item, or -1 when nothing was
// chosen or no menu could be opened.
int runPopupMenu(AppState *app, int x, int y, int width, const MenuItem *items, int count)
{
    if (!app->interfaceManager) return -1;
    PopupMenu *menu = OpenPopupMenu(app->interfaceManager, nullptr, x, y, width, items, count);
    if (!menu) return -1;
    int r = MENU_OPEN;
    {
        // The inner block ends the wait and takes the mark back before the menu is closed;
        // otherwise the application's mark would still point at a menu that is gone.
        OpenMark mark(app, menu, kOpenMenu);
        ModalWait wait(app, menu->wm);
        // The click that opened the menu is still in its window's snapshot: the
        // menu would take it for a click elsewhere. It looks at fresh ones only.
        while (wait.pass() && (r = PopupMenu_Step(menu)) == MENU_OPEN) {
        }
    }
    ClosePopupMenu(menu);
    // Only an index into items reaches the caller; any other result of the menu becomes -1.
    return r >= 0 && r < count ? r : -1;
}

// Returns once the message is dismissed or the wait ends. Without an interface manager there is no
// window to wait on, and the text goes through appMessageBox instead.
void waitMessage(AppState *app, const char *text)
{
    if (!app->interfaceManager) {
        appMessageBox(app, -2, 0, text, PAL_BLACK, 0);
        return;
    }
    WidgetDialog *d = OpenMessageBox(app->interfaceManager, -2, 0, text, PAL_BLACK, 0);
    if (!d) return;
    {
        OpenMark mark(app, d, kOpenMessage);
        ModalWait wait(app, d->wm);
        while (WidgetDialog_Step(d) && wait.pass()) {
        }
    }
    CloseWidgetDialog(d);
}

// Screen position of the widget's lower left corner, for something opened beneath it: a client
// area at (100, 50) and a widget at (8, 40) of height 24 give (108, 114).
void screenPointBelow(WidgetManager *wm, const WidgetHead *widget, int *x, int *y)
{
    ZorWindow *win = wm->window->window;
    int32_t info[11] = {};
    ZorGetWindowInfo(win, info);
    *x = win->geometry.client_screen_x + static_cast<int>(widget->x);
    *y = win->geometry.client_screen_y + static_cast<int>(widget->y + widget->h);
}

// Returns the index of the pressed button, or -1 when the window is closed, the wait ends or no
// window opens. w is only a minimum, but h is used as given: it must hold 16 pixels per text line
// above the button row at h - 32.
int askButtons(AppState *app, const char *title, const char *text, int w, int h,
               const std::vector<const char *> &buttons)
{
    if (!app->interfaceManager) return -1;
    // Every button as wide as its caption needs, the window as wide as the row.
    int bw = 96, gap = 8;
    for (const char *b : buttons) bw = std::max(bw, LookTextWidth(b) + 24);
    // The gap stands only between buttons, hence the one subtracted: three buttons of 96 take 3 *
    // 104 - 8 = 304 pixels.
    int total = static_cast<int>(buttons.size()) * (bw + gap) - gap;
    w = std::max({w, total + 16, widestLine(text) + 24});
    WidgetManager *wm = nullptr;
    int slot = openAskWindow(app, title, w, h, &wm);
    if (slot < 0) return -1;
    addTextLines(wm, 12, 8, w - 24, text);
    // One flag per button, in the same order. The buttons keep pointers into this vector, so it
    // must not be resized while the window exists.
    std::vector<intptr_t> hit(buttons.size(), 0);
    int x = std::max(8, (w - total) / 2);
    for (size_t i = 0; i < buttons.size(); i++) {
        ButtonParams bp{static_cast<double>(x + static_cast<int>(i) * (bw + gap)), static_cast<double>(h - 32),
                        static_cast<double>(bw), 24, buttons[i]};
        auto *b = static_cast<ButtonWidget *>(AddWidget(wm, WIDGET_BUTTON, &bp));
        buttonWidgetOps.set_callback(b, flagOnClick, &hit[i], 0, 0, 0);
    }
    showAsk(wm);
    int answer = -1;
    {
        OpenMark mark(app, wm, kOpenAsk);
        ModalWait wait(app, wm);
        while (wait.pass()) {
            // Looked at before the close request, so a button pressed in the same pass still
            // counts. The flag's position is the answer.
            auto it = std::find(hit.begin(), hit.end(), 1);
            if (it != hit.end()) {
                answer = static_cast<int>(it - hit.begin());
                break;
            }
            if (wm->close_requested) break;
        }
    }
    closeAsk(app, slot);
    return answer;
}

// kind 0 asks for a main routine, any other value for a function. check receives the typed name
// and returns null to accept it or the message refusing it. Returns 0 when accepted, 1 when
// cancelled, -1 when no window opens; the name is not handed back, so check has to keep it.
int askRoutineName(AppState *app, int kind, const std::function<const char *(const std::string &)> &check)
{
    if (!app->interfaceManager) return -1;
    bool main = kind == 0;
    WidgetManager *wm = nullptr;
    int slot = openAskWindow(app, main ? "新規メインルーチン作成" : "新規ファンクション作成", 384, 96, &wm);
    if (slot < 0) return -1;
    addTextLines(wm, 8, 4, 368,
                 main ? "・新規メインルーチンを作成します。\n  メインルーチン名を入力してください。"
                      : "・新規ファンクションを作成します。\n  ファンクション名を入力してください。");
    LabelParams lp{8, 42, 96, 16, main ? "ﾒｲﾝﾙｰﾁﾝ名" : "ﾌｧﾝｸｼｮﾝ名"};
    AddWidget(wm, WIDGET_LABEL, &lp);
    TextBoxParams tp{104, 40, 272, 20, "", 255};
    auto *box = static_cast<TextBox *>(AddWidget(wm, WIDGET_TEXTBOX, &tp));
    intptr_t cancel = 0, ok = 0;
    ButtonParams cp{192, 66, 88, 24, "ｷｬﾝｾﾙ"};
    buttonWidgetOps.set_callback(AddWidget(wm, WIDGET_BUTTON, &cp), flagOnClick, &cancel, 0, 0, 0);
    ButtonParams op{288, 66, 88, 24, "ok"};
    buttonWidgetOps.set_callback(AddWidget(wm, WIDGET_BUTTON, &op), flagOnClick, &ok, 0, 0, 0);
    // Enter in the field is "ok".
    textBoxOps.set_callback(box, enterPressed, &ok, 0, 0, 0);
    showAsk(wm);
    TextBoxBeginEdit(box);
    int result = 1;
    OpenMark mark(app, wm, kOpenAsk);
    ModalWait wait(app, wm);
    while (wait.pass()) {
        if (cancel || wm->close_requested) break;
        if (!ok) continue;
        // Cleared before the check; left set, a refused name would be checked and refused again on
        // every pass without a new press.
        ok = 0;
        const char *refusal = check(TextBoxText(box));
        if (!refusal) {
            result = 0;
            break;
        }
        // A nested modal wait: its own mark replaces this dialog's and gives it back on return.
        // Editing then starts again so that the name can be corrected.
        waitMessage(app, refusal);
        TextBoxBeginEdit(box);
    }
    closeAsk(app, slot);
    return result;
}

// Returns 0 with the entry in *text, or 1 with *text untouched. An empty entry is accepted like
// any other.
int askText(AppState *app, const char *title, const char *label, const char *initial, std::string *text)
{
    if (!app->interfaceManager) return 1;
    WidgetManager *wm = nullptr;
    int slot = openAskWindow(app, title, 384, 72, &wm);
    if (slot < 0) return 1;
    LabelParams lp{8, 10, 96, 16, label};
    AddWidget(wm, WIDGET_LABEL, &lp);
    TextBoxParams tp{104, 8, 272, 20, initial ? initial : "", 255};
    auto *box = static_cast<TextBox *>(AddWidget(wm, WIDGET_TEXTBOX, &tp));
    intptr_t cancel = 0, ok = 0;
    ButtonParams cp{192, 40, 88, 24, "ｷｬﾝｾﾙ"};
    buttonWidgetOps.set_callback(AddWidget(wm, WIDGET_BUTTON, &cp), flagOnClick, &cancel, 0, 0, 0);
    ButtonParams op{288, 40, 88, 24, "ok"};
    buttonWidgetOps.set_callback(AddWidget(wm, WIDGET_BUTTON, &op), flagOnClick, &ok, 0, 0, 0);
    showAsk(wm);
    TextBoxBeginEdit(box);
    {
        OpenMark mark(app, wm, kOpenAsk);
        ModalWait wait(app, wm);
        while (!ok && !cancel && wait.pass()) {
            // Enter and Escape are read from the window's key event after each pass, so no text
            // box callback is needed here. The loop condition tests the flags first and leaves
            // without another pass.
            uint32_t code = WidgetEditCode(&wm->window->key_event);
            if (code == EDIT_ENTER) ok = 1;
            if (code == EDIT_ESCAPE || wm->close_requested) cancel = 1;
        }
    }
    // Cancel wins if both flags are set. The text is copied out before closeAsk because the box
    // belongs to the window.
    if (ok && !cancel) *text = TextBoxText(box);
    closeAsk(app, slot);
    return ok && !cancel ? 0 : 1;
}

int askFile(AppState *app, const FileDialogParams &params, std::string *path)
{
    if (!app->interfaceManager) return 1;
    FileDialog *fd = OpenFileDialog(app->interfaceManager, &params);
    if (!fd) return 1;
    int r = FILE_PENDING;
    {
        OpenMark mark(app, fd, kOpenFile);
        ModalWait wait(app, fd->wm);
        while ((r = FileDialog_Step(fd)) == FILE_PENDING && wait.pass()) {
        }
    }
    // The path is copied while the dialog still exists; on any other outcome *path keeps its
    // value.
    if (r == FILE_CHOSEN) *path = fd->chosen;
    CloseFileDialog(fd);
    return r == FILE_CHOSEN ? 0 : 1;
}

// rgb is both the colour the chooser starts with and the result; it changes only when a colour is
// chosen, which returns 0.
int askColour(AppState *app, double rgb[3])
{
    if (!app->interfaceManager) return 1;
    ColourChooser *cc = OpenColourChooser(app->interfaceManager, rgb[0], rgb[1], rgb[2]);
    if (!cc) return 1;
    int r = COLOUR_OPEN;
    {
        OpenMark mark(app, cc, kOpenColour);
        ModalWait wait(app, cc->wm);
        while ((r = ColourChooser_Step(cc)) == COLOUR_OPEN && wait.pass()) {
        }
    }
    if (r == COLOUR_CHOSEN)
        for (int i = 0; i < 3; i++) rgb[i] = cc->rgb[i];
    CloseColourChooser(cc);
    return r == COLOUR_CHOSEN ? 0 : 1;
}

namespace {

// Shared by the open and save dialogs and kept with its trailing "/"; empty until a program file
// has been chosen.
std::string gLastProgramFolder;

// A program dialog in folder, or where the last one chose its file.
int askProgramFile(AppState *app, FileDialogParams &p, const std::string &folder, std::string *path)
{
    const std::string &start = folder.empty() ? gLastProgramFolder : folder;
    // Points into the string behind start, which must stay unchanged while the dialog uses it;
    // null when there is no folder to suggest.
    p.folder = start.empty() ? nullptr : start.c_str();
    int r = askFile(app, p, path);
    // Remembered even when the caller named a folder. "/a/b/x.flx" gives "/a/b/"; without a slash,
    // rfind's npos plus 1 wraps to 0 and the folder becomes empty.
    if (r == 0) gLastProgramFolder = path->substr(0, path->rfind('/') + 1);
    return r;
}

} // namespace

int askOpenProgram(AppState *app, std::string *path, const std::string &folder)
{
    FileDialogParams p;
    p.mode = FILE_DIALOG_OPEN;
    p.title = "KESTRA  ファイル開く";
    p.type_name = "kestra format";
    p.pattern = "*.flx";
    p.name = ".flx";
    p.existing_only = 1;
    return askProgramFile(app, p, folder, path);
}

// Differs from opening in that the name need not exist yet. The path comes back as the dialog
// chose it; no ".flx" is added here.
int askSaveProgramAs(AppState *app, std::string *path, const std::string &folder)
{
    FileDialogParams p;
    p.mode = FILE_DIALOG_SAVE;
    p.title = "KESTRA  名前を付けて保存";
    p.type_name = "kestra format";
    p.pattern = "*.flx";
    p.name = ".flx";
    p.existing_only = 0;
    return askProgramFile(app, p, folder, path);
}
