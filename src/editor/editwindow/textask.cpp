// A small dialog that asks for one line of text (the free text of the
// palette). It is stepped by its edit window on every pass, so the main
// loop goes on meanwhile.
#include "editor/editwindow/editwindow.h"

#include "app/appstate.h"
#include "widgets/widget.h"
#include "widgets/widgettypes.h"

// Shows a small dialog with a text box and two buttons and keeps its outcome for polling. The
// button callbacks set result to 1 or 0, and stepTextAsk does the same for Enter, Escape and the
// close box; -2 means still open. The accepted text is copied into the record, so textAskValue can
// be read after the step that returned 1. The caller must finish with closeTextAsk, which frees
// the record and ends the life of that pointer.
struct TextAsk {
    InterFaceManager *ifm = nullptr;
    int32_t slot = -1;
    WidgetManager *wm = nullptr;
    TextBox *box = nullptr;
    int result = -2;
    std::string text;
};

namespace {

// Made once and shared by later dialogs; closing one gives back its slot.
DialogSet *gAskSet = nullptr;

void accept(TextAsk *a)
{
    a->text = TextBoxText(a->box);
    a->result = 1;
}

void okPressed(void *, int reason, void *arg)
{
    if (reason == BUTTON_CLICKED) accept(static_cast<TextAsk *>(arg));
}

void cancelPressed(void *, int reason, void *arg)
{
    if (reason == BUTTON_CLICKED) static_cast<TextAsk *>(arg)->result = 0;
}

} // namespace

TextAsk *openTextAsk(AppState *app, const char *title, const char *label, const char *initial)
{
    InterFaceManager *ifm = app ? app->interfaceManager : nullptr;
    if (!ifm) return nullptr;
    if (!gAskSet) gAskSet = CreateDialogSet();
    int slot = OpenDialogWindow(ifm, gAskSet, ZOR_KIND_FRAMED, -2, -2, 384, 72, 0, 0);
    if (slot < 0) return nullptr;
    auto *a = new TextAsk;
    a->ifm = ifm;
    a->slot = slot;
    a->wm = DialogSetSlot(gAskSet, slot)->manager;
    ZorWindow *win = a->wm->window->window;
    ZorSetWindowTitle(win, title);
    LabelParams lp{8, 10, 96, 16, label};
    AddWidget(a->wm, WIDGET_LABEL, &lp);
    TextBoxParams tp{104, 8, 272, 20, initial ? initial : "", 255};
    a->box = static_cast<TextBox *>(AddWidget(a->wm, WIDGET_TEXTBOX, &tp));
    ButtonParams cp{192, 40, 88, 24, "ｷｬﾝｾﾙ"};
    buttonWidgetOps.set_callback(AddWidget(a->wm, WIDGET_BUTTON, &cp), cancelPressed, a, 0, 0, 0);
    ButtonParams op{288, 40, 88, 24, "ok"};
    buttonWidgetOps.set_callback(AddWidget(a->wm, WIDGET_BUTTON, &op), okPressed, a, 0, 0, 0);
    WidgetManager_Activate(a->wm);
    WidgetManager_Draw(a->wm);
    ZorShowWindow(win);
    ZorRaiseWindow(win);
    ZorFocusWindow(win);
    // Editing starts at once, so the user can type without clicking into the box.
    TextBoxBeginEdit(a->box);
    return a;
}

int stepTextAsk(TextAsk *a)
{
    if (!a) return 0;
    // A button's result goes before the close box and the keys of the same pass.
    if (a->result != -2) return a->result;
    if (a->wm->close_requested) {
        a->result = 0;
    } else {
        uint32_t code = WidgetEditCode(&a->wm->window->key_event);
        if (code == EDIT_ENTER) accept(a);
        else if (code == EDIT_ESCAPE) a->result = 0;
    }
    return a->result;
}

// Empty until the text is accepted, and so after a cancel too.
const char *textAskValue(const TextAsk *a) { return a ? a->text.c_str() : ""; }

void closeTextAsk(TextAsk *a)
{
    if (!a) return;
    CloseDialogWindow(a->ifm, gAskSet, a->slot);
    delete a;
}
