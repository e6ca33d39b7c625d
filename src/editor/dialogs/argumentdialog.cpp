// The argument editor: a click on an argument box of a call opens the
// statement editor in argument mode on that argument's head, with the
// pickers beside it; "閉じる" puts the argument back into the call.
#include "editor/dialogs/statementeditor.h"

#include "app/appstate.h"
#include "editor/dialogs/buttonflag.h"
#include "statement/statement.h"
#include "widgets/toolkitdialog.h"

namespace {
DialogSet *gArgumentSet = nullptr;
constexpr int kPickerWidth = 440;
} // namespace

int editArgument(StatementEditor *ed, int line, int box, int arg)
{
    ExperFrame &f = ed->frame;
    NamesDialogContext &c = ed->dialogs;
    if (!c.app || !c.app->interfaceManager || line < 0 || line >= static_cast<int>(f.lines.size())) return -1;
    const auto &boxes = f.lines[static_cast<size_t>(line)].boxes;
    if (box < 0 || box >= static_cast<int>(boxes.size()) || arg < 0 ||
        arg >= static_cast<int>(boxes[static_cast<size_t>(box)].args.size()))
        return -1;
    int pos = 0;
    for (int i = 0; i < box; i++) pos += boxes[static_cast<size_t>(i)].committed ? 1 : 0;
    Head *h = lineHead(&f, line);
    if (!h || pos >= tokenCount(h)) return -1;
    Head *argument = argumentAt(h->tokens[static_cast<size_t>(pos)], arg);
    if (!argument) return -1;
    std::string title = boxes[static_cast<size_t>(box)].args[static_cast<size_t>(arg)].hint;
    if (title.empty()) title = "Property Setup";

    const int W0 = 640, W = W0 + kPickerWidth + 8, H = 240;
    int slot = -1;
    WidgetManager *wm = OpenToolkitDialog(c.app->interfaceManager, &gArgumentSet, W, H, title.c_str(), &slot);
    if (!wm) return -1;
    intptr_t closeHit = 0;
    ButtonParams bp{W0 - 8.0 - 128, H - 8.0 - 24, 128, 24, "閉じる"};
    auto *closeButton = static_cast<ButtonWidget *>(AddWidget(wm, WIDGET_BUTTON, &bp));
    buttonWidgetOps.set_callback(closeButton, flagOnClick, &closeHit, 0, 0, 0);
    StatementEditorParams p{8, 8, W0 - 30.0, H - 48.0};
    p.singleHead = argument;
    p.routine = f.names.routine;
    p.module = f.names.module;
    p.language = f.names.language;
    p.programDir = f.names.programDir.c_str();
    StatementEditor *inner = CreateStatementEditor(wm, &p);
    inner->dialogs = c;
    inner->dialogs.owner = wm;
    NamesEditor &n = inner->frame.names;
    n.variableDialog = f.names.variableDialog;
    n.functionDialog = f.names.functionDialog;
    n.dialogUser = &inner->dialogs;
    n.subroutineCreated = f.names.subroutineCreated;
    n.ownerUser = &inner->dialogs;
    PickerPanel *pickers = CreatePickerPanel(wm, inner, W0, 8, kPickerWidth, H - 16.0);
    NamesDialogContext wait = c;
    wait.owner = ed->head.manager;
    // Typing goes into the argument at once.
    ShowToolkitDialog(wm);
    StatementEditorFocus(inner, -1, -2);
    waitNamesDialog(&wait, wm, &closeHit, 1);
    StatementEditorStore(inner);
    if (c.app->interfaceManager) CloseToolkitDialog(c.app->interfaceManager, &gArgumentSet, slot);
    FreePickerPanel(pickers);
    // The call shows its arguments again, and the statement is stored.
    rebuildLine(&f, line);
    storeEditor(&f);
    return 0;
}
