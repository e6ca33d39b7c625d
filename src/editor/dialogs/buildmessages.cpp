// The compiler message window.
#include "editor/dialogs/buildmessages.h"

#include <algorithm>
#include <cstdio>

#include "app/appstate.h"
#include "document/document.h"
#include "editor/dialogs/buttonflag.h"
#include "editor/editor.h"
#include "platform/textcode.h"
#include "widgets/toolkitdialog.h"
#include "widgets/widget.h"
#include "widgets/widgettypes.h"

namespace {

// Lists the messages of a build in a single window that stays open from one build to the next and
// is reached through gWindow. Every showBuildMessages call copies the messages and refills the
// rows, each row's data being its index into that copy. A double click or the close button only
// leaves a mark in the MessageWindow, which buildMessagesAfterPoll acts on later. Before a jump
// the stored pointers are compared with the open programs, because the user may have edited or
// closed them since the build.
constexpr int kW = 720, kH = 300;

// Kept on the heap at a fixed address while the window is open, since the close button's callback
// holds a pointer to closePressed. doc and the flows in messages are borrowed and can go stale, so
// a jump uses them only after stillThere.
struct MessageWindow {
    DialogSet *set = nullptr;
    int slot = -1;
    WidgetManager *wm = nullptr;
    ListBox *list = nullptr;
    LabelWidget *label = nullptr;
    ProgramDocument *doc = nullptr;
    std::vector<BuildMessage> messages;
    intptr_t closePressed = 0;
    int chosen = -1; // row double-clicked or entered
};
MessageWindow *gWindow = nullptr;

void onList(void *widget, int reason, void *)
{
    // Only the row number is noted here; the jump, which opens other windows, waits for
    // buildMessagesAfterPoll.
    if (!gWindow || reason != LISTBOX_DOUBLE_CLICK) return;
    gWindow->chosen = static_cast<ListBox *>(widget)->double_clicked;
}

bool holds(const std::vector<Flow *> &flows, const Flow *f) { return std::find(flows.begin(), flows.end(), f) != flows.end(); }

// The flow still shows the symbol: its routine is still in the program and
// the record still lives (nested pack flows go with their routine).
bool stillThere(AppState *app, const MessageWindow *w, const LineSymbol &s)
{
    if (!app->programList) return false;
    const std::vector<ProgramDocument *> &docs = app->programList->documents;
    // The document is found by its address before w->doc is followed, and the routine before
    // s.flow is. In the other order a closed program or a deleted routine would be read after it
    // was freed.
    if (std::find(docs.begin(), docs.end(), w->doc) == docs.end()) return false;
    if (!holds(w->doc->entries, s.routine) && !holds(w->doc->subroutines, s.routine)) return false;
    const SymbolRecord *r = s.flow ? symbolAt(s.flow->table, s.record) : nullptr;
    return r && !(r->status & kStatusFree);
}

void jump(AppState *app, MessageWindow *w, int row)
{
    if (row < 0 || row >= w->list->row_count) return;
    intptr_t k = w->list->rows[row].data;
    // Rows of raw compiler output carry -1 as their data and stop here, so a double click on them
    // does nothing.
    if (k < 0 || static_cast<size_t>(k) >= w->messages.size()) return;
    const BuildMessage &m = w->messages[static_cast<size_t>(k)];
    // A negative record marks a message that belongs to no symbol; its row shows just the line
    // number and leads nowhere.
    if (m.symbol.record < 0 || !stillThere(app, w, m.symbol)) return;
    markSymbol(app, m.symbol.flow, m.symbol.record);
    showSourceLines(app, w->doc, m.message.line, m.message.line);
}

std::string euc(const std::string &utf8) { return ZorUtf8ToEucString(utf8.c_str()); }

void fill(MessageWindow *w, const std::string &output, int status)
{
    ListBoxClear(w->list);
    for (size_t i = 0; i < w->messages.size(); i++) {
        const BuildMessage &m = w->messages[i];
        std::string routine, symbol;
        if (m.symbol.record >= 0 && m.symbol.routine) {
            routine = m.symbol.routine->name;
            symbol = std::to_string(m.symbol.record) + " \"" + symbolStatement(m.symbol) + "\"";
        } else {
            symbol = "line " + std::to_string(m.message.line);
        }
        std::string text = euc(m.message.kind + ": " + m.message.text);
        const char *cells[3] = {routine.c_str(), symbol.c_str(), text.c_str()};
        // The index goes along as the row's data, so jump finds the message without reading the
        // cells back.
        ListBoxAddRow(w->list, cells, 0, 0, LIST_ICON_NONE, static_cast<intptr_t>(i));
    }
    if (w->messages.empty()) {
        // A linker's complaint or anything else: shown as it came.
        size_t at = 0;
        // One row per line: "a\nb\n" gives the rows "a" and "b", and the final line feed adds no
        // empty row because at then equals the size.
        while (at < output.size()) {
            size_t nl = output.find('\n', at);
            std::string line = euc(output.substr(at, nl == std::string::npos ? std::string::npos : nl - at));
            const char *cells[3] = {"", "", line.c_str()};
            ListBoxAddRow(w->list, cells, 0, 0, LIST_ICON_NONE, -1);
            if (nl == std::string::npos) break;
            at = nl + 1;
        }
    }
    char head[160];
    std::snprintf(head, sizeof head, "コンパイルエラー  [%s]  終了コード %d  メッセージ %d件", w->doc->moduleName.c_str(),
                  status, static_cast<int>(w->messages.size()));
    LabelSetText(w->label, head);
    if (w->list->row_count > 0) ListBoxSelect(w->list, 0, 0);
    WidgetManager_Draw(w->wm);
}

} // namespace

ListBox *buildMessageList() { return gWindow ? gWindow->list : nullptr; }

void showBuildMessages(AppState *app, ProgramDocument *doc, const std::vector<BuildMessage> &messages,
                       const std::string &output, int status)
{
    if (!app->interfaceManager) return;
    if (!gWindow) {
        auto *w = new MessageWindow;
        w->wm = OpenToolkitDialog(app->interfaceManager, &w->set, kW, kH, "コンパイルメッセージ", &w->slot);
        if (!w->wm) {
            delete w;
            return;
        }
        LabelParams lp{8, 4, kW - 16.0, 16, ""};
        w->label = static_cast<LabelWidget *>(AddWidget(w->wm, WIDGET_LABEL, &lp));
        static const int widths[3] = {96, 200, 1200};
        static const char *const titles[3] = {"ルーチン", "シンボル", "メッセージ"};
        ListBoxParams p{8, 24, kW - 16.0, kH - 60.0, 3, widths, titles, 0, 0};
        w->list = static_cast<ListBox *>(AddWidget(w->wm, WIDGET_LISTBOX, &p));
        listBoxOps.set_callback(w->list, onList, nullptr, 0, 0, 0);
        ButtonParams bp{kW - 88.0, kH - 30.0, 80, 24, "閉じる"};
        buttonWidgetOps.set_callback(AddWidget(w->wm, WIDGET_BUTTON, &bp), flagOnClick, &w->closePressed, 0, 0, 0);
        ShowToolkitDialog(w->wm);
        // Set last, when the window is complete; until then onList ignores whatever the list
        // reports.
        gWindow = w;
    }
    gWindow->doc = doc;
    gWindow->messages = messages;
    // A row chosen from the previous list must not be applied to the new messages.
    gWindow->chosen = -1;
    fill(gWindow, output, status);
    ZorWindow *win = gWindow->wm->window->window;
    ZorRaiseWindow(win);
    ZorFocusWindow(win);
}

void buildMessagesAfterPoll(AppState *app)
{
    if (!gWindow) return;
    // The button and the window's close box take the same way out, here and not in a callback, so
    // no widget is destroyed while it is still calling.
    if (gWindow->closePressed || gWindow->wm->close_requested) {
        closeBuildMessages(app);
        return;
    }
    if (gWindow->chosen >= 0) {
        int row = gWindow->chosen;
        // Taken back before the jump so that one double click jumps once.
        gWindow->chosen = -1;
        jump(app, gWindow, row);
    }
}

void closeBuildMessages(AppState *app)
{
    if (!gWindow) return;
    CloseToolkitDialog(app->interfaceManager, &gWindow->set, gWindow->slot);
    delete gWindow;
    gWindow = nullptr;
}
