// The "実行設定" dialog: the compile and run commands of each source
// extension, written to the build settings file beside kestra.cfg on "ok".
#include <string>

#include "app/appstate.h"
#include "compile/compile.h"
#include "editor/dialogs/ask.h"
#include "editor/dialogs/buttonflag.h"
#include "editor/dialogs/modal.h"
#include "editor/editor.h"
#include "platform/textcode.h"
#include "widgets/toolkitdialog.h"
#include "widgets/widget.h"
#include "widgets/widgettypes.h"

namespace {

// Edits a working copy of the build settings in a modal dialog and writes it to the settings file
// only after "ok". The two command boxes hold one extension at a time, named by
// SettingsView::shown. Whenever another extension is to appear, keepShown must first store the
// boxes into the copy and show then loads the new commands; in the other order the edits would be
// lost. Button callbacks raise flags that the waiting loop reads and clears. Settings are kept in
// UTF-8, widgets hold EUC, and the text is converted at that border.
constexpr int kW = 600, kH = 276;

struct SettingsView {
    WidgetManager *wm = nullptr;
    ListBox *extensions = nullptr;
    TextBox *extension = nullptr, *compile = nullptr, *run = nullptr;
    std::string shown; // extension whose commands the boxes hold
};

std::string euc(const std::string &s) { return ZorUtf8ToEucString(s.c_str()); }
std::string utf8(const char *s) { return ZorEucToUtf8String(s ? s : ""); }

void keepShown(SettingsView &v, BuildSettings &s)
{
    // With no extension shown there is no key to store the boxes under; without this test an entry
    // with an empty name would appear.
    if (v.shown.empty()) return;
    s.commands[v.shown] = {utf8(TextBoxText(v.compile)), utf8(TextBoxText(v.run))};
}

void show(SettingsView &v, const BuildSettings &s, const std::string &ext)
{
    v.shown = ext;
    BuildCommands c = commandsFor(s, ext);
    TextBoxSetText(v.compile, euc(c.compile).c_str());
    TextBoxSetText(v.run, euc(c.run).c_str());
    // The list is rebuilt each time, as an added extension may belong anywhere in it. The row for
    // ext is selected again, so the loop's next pass finds the picked name equal to shown and does
    // not switch once more.
    ListBoxClear(v.extensions);
    for (const auto &[e, cmd] : s.commands) {
        std::string name = euc(e);
        const char *cells[1] = {name.c_str()};
        int row = ListBoxAddRow(v.extensions, cells, 0, 0, LIST_ICON_NONE, 0);
        if (e == ext) ListBoxSelect(v.extensions, row, 0);
    }
    WidgetManager_Draw(v.wm);
}

TextBox *field(WidgetManager *wm, double y, const char *label, double w)
{
    // The label is 16 high beside a box of 20, so 2 pixels down centres it.
    LabelParams lp{120, y + 2, 72, 16, label};
    AddWidget(wm, WIDGET_LABEL, &lp);
    TextBoxParams tp{192, y, w, 20, "", 1023};
    return static_cast<TextBox *>(AddWidget(wm, WIDGET_TEXTBOX, &tp));
}

} // namespace

void editBuildSettings(AppState *app)
{
    if (!app->interfaceManager) return;
    std::string path = buildSettingsPath();
    if (path.empty()) {
        waitMessage(app, "実行設定を保存するフォルダがありません。");
        return;
    }
    BuildSettings settings;
    std::string error;
    readBuildSettings(path, &settings, &error);

    DialogSet *set = nullptr;
    int slot = -1;
    SettingsView v;
    v.wm = OpenToolkitDialog(app->interfaceManager, &set, kW, kH, "実行設定", &slot);
    if (!v.wm) return;
    LabelParams hl{8, 4, 100, 16, "拡張子"};
    AddWidget(v.wm, WIDGET_LABEL, &hl);
    ListBoxParams lp{8, 22, 100, 120, 1};
    v.extensions = static_cast<ListBox *>(AddWidget(v.wm, WIDGET_LISTBOX, &lp));
    TextBoxParams ep{8, 148, 56, 20, "", 15};
    v.extension = static_cast<TextBox *>(AddWidget(v.wm, WIDGET_TEXTBOX, &ep));
    intptr_t add = 0, reset = 0, cancel = 0, ok = 0;
    ButtonParams ap{68, 146, 40, 24, "追加"};
    buttonWidgetOps.set_callback(AddWidget(v.wm, WIDGET_BUTTON, &ap), flagOnClick, &add, 0, 0, 0);
    v.compile = field(v.wm, 22, "ｺﾝﾊﾟｲﾙ", kW - 200.0);
    v.run = field(v.wm, 50, "実行", kW - 200.0);
    const char *help = "引数は空白で区切り、空白を含む引数は \"...\" か '...' で囲みます。\n"
                       "シェルは使いません。引数全体が次の語のとき置き換えます:\n"
                       "  {source} ソースファイル  {exe} 実行ファイル\n"
                       "  {folder} プログラムのフォルダ";
    // Under the fields and the list, the whole width: its lines whole.
    LabelParams tl{8, 180, kW - 16.0, 64, help};
    AddWidget(v.wm, WIDGET_LABEL, &tl);
    ButtonParams rp{120, kH - 32.0, 96, 24, "標準に戻す"};
    buttonWidgetOps.set_callback(AddWidget(v.wm, WIDGET_BUTTON, &rp), flagOnClick, &reset, 0, 0, 0);
    ButtonParams cp{kW - 192.0, kH - 32.0, 88, 24, "ｷｬﾝｾﾙ"};
    buttonWidgetOps.set_callback(AddWidget(v.wm, WIDGET_BUTTON, &cp), flagOnClick, &cancel, 0, 0, 0);
    ButtonParams op{kW - 96.0, kH - 32.0, 88, 24, "ok"};
    buttonWidgetOps.set_callback(AddWidget(v.wm, WIDGET_BUTTON, &op), flagOnClick, &ok, 0, 0, 0);
    ShowToolkitDialog(v.wm);
    // Without any stored extension the boxes start on "c". The list is then empty, yet "ok" still
    // stores the boxes under "c" through keepShown.
    show(v, settings, settings.commands.empty() ? "c" : settings.commands.begin()->first);

    void *prev = nullptr;
    int prevKind = 0;
    setWaitMark(app, v.wm, kOpenAsk, &prev, &prevKind);
    {
        // The inner block ends the modal wait before the former wait mark is put back and the
        // dialog is closed.
        ModalWait wait(app, v.wm);
        while (!ok && !cancel && wait.pass()) {
            // The close box and Escape count as cancel, and cancel wins if "ok" was pressed in the
            // same pass.
            if (v.wm->close_requested || WidgetEditCode(&v.wm->window->key_event) == EDIT_ESCAPE) cancel = 1;
            int row = ListBoxSelected(v.extensions);
            std::string picked = row >= 0 && v.extensions->rows[row].cells[0] ? utf8(v.extensions->rows[row].cells[0]) : "";
            // True only in the pass where the user picked another row; no selection gives an empty
            // name and changes nothing.
            if (!picked.empty() && picked != v.shown) {
                keepShown(v, settings);
                show(v, settings, picked);
            }
            if (add) {
                add = 0;
                std::string ext = utf8(TextBoxText(v.extension));
                // Both ".f90" and "f90" are taken as "f90".
                if (!ext.empty() && ext[0] == '.') ext.erase(0, 1);
                // A name with a blank, tab, "=", "#" or a further dot is refused without a message
                // and stays in the box to be corrected.
                if (!ext.empty() && ext.find_first_of(" \t=.#") == std::string::npos) {
                    keepShown(v, settings);
                    // The right side is evaluated first, so commandsFor is asked while the
                    // extension is still missing from the map. An extension already listed keeps
                    // its commands and is merely shown.
                    if (!settings.commands.count(ext)) settings.commands[ext] = commandsFor(settings, ext);
                    TextBoxSetText(v.extension, "");
                    show(v, settings, ext);
                }
            }
            if (reset) {
                reset = 0;
                // Only the boxes change; the working copy takes the default commands with the next
                // keepShown, so cancel still undoes a reset.
                BuildCommands c = commandsFor(defaultBuildSettings(), v.shown);
                TextBoxSetText(v.compile, euc(c.compile).c_str());
                TextBoxSetText(v.run, euc(c.run).c_str());
                WidgetManager_Draw(v.wm);
            }
        }
    }
    setWaitMark(app, prev, prevKind, &prev, &prevKind);
    // Must come before the dialog closes, since the text is read from its boxes.
    if (ok && !cancel) keepShown(v, settings);
    CloseToolkitDialog(app->interfaceManager, &set, slot);
    if (!ok || cancel) return;
    // The dialog is gone by now, so a failed write is told in a message box of its own.
    if (writeBuildSettings(path, settings, &error) != 0) {
        std::string text = "実行設定を保存できません。\n" + path + "\n" + error;
        waitMessage(app, text.c_str());
    }
}
