// "変数設定": type, name (shown only), array part and comment of a new
// variable in one grid row, and whether its declaration is written.
#include "editor/dialogs/namesdialogs.h"

#include "app/appstate.h"
#include "editor/dialogs/buttonflag.h"
#include "editor/dialogs/modal.h"
#include "language/language.h"
#include "widgets/cell.h"
#include "widgets/toolkitdialog.h"
#include "widgets/widgettypes.h"

namespace {
// Opening and closing must use this same set, together with the slot that opening returned.
DialogSet *gVariableSet = nullptr;
} // namespace

int waitNamesDialog(NamesDialogContext *c, WidgetManager *wm, intptr_t *flags, int count)
{
    // Returns the index of the first flag set, or -1 when the dialog was closed without a button.
    AppState *app = c->app;
    // The window that asked is in the middle of its own handling: it stays still.
    bool ownerActive = c->owner && WidgetManager_IsActive(c->owner);
    // The owner is woken again below only if it was active here, so a window that was already
    // inactive stays so.
    if (ownerActive) WidgetManager_Deactivate(c->owner);
    ShowToolkitDialog(wm);
    int answer = -1;
    ModalWait wait(app, wm);
    while (wait.pass()) {
        // The flags are looked at before the close request, so a click in the same pass wins; of
        // two set flags the lower index counts.
        for (int i = 0; i < count && answer < 0; i++)
            if (flags[i]) answer = i;
        if (answer >= 0 || wm->close_requested) break;
    }
    // The interface manager may be gone after the wait; then the owner is left alone.
    if (ownerActive && app->interfaceManager) WidgetManager_Activate(c->owner);
    return answer;
}

int runVariableDialog(void *user, VariableForm *form)
{
    auto *c = static_cast<NamesDialogContext *>(user);
    // Returns 0 when the variable was registered and 1 for cancel, close or failure; the form
    // changes only with 0.
    if (!c || !c->app || !c->app->interfaceManager || !form) return 1;
    const VariableDialogLayout &L = kVariableDialogLayout;
    int slot = -1;
    WidgetManager *wm = OpenToolkitDialog(c->app->interfaceManager, &gVariableSet, L.width, L.height, L.title, &slot);
    if (!wm) return 1;
    const CellColumnParams cols[4] = {{L.columns[0].caption, L.columns[0].width, CELL_CHOICE},
                                      {L.columns[1].caption, L.columns[1].width, CELL_FIXED},
                                      {L.columns[2].caption, L.columns[2].width},
                                      {L.columns[3].caption, L.columns[3].width}};
    CellParams cp{8, 8, L.width - 16.0, 58, 4, cols, 255};
    auto *grid = static_cast<CellWidget *>(AddWidget(wm, WIDGET_CELL, &cp));
    // The order follows the columns, and the reads after the wait use the same numbers: 0 type, 2
    // array, 3 comment.
    const char *cells[4] = {form->type.c_str(), form->name.c_str(), form->array.c_str(), form->comment.c_str()};
    CellAppendRow(grid, cells);
    std::vector<ListEntry> types = listEntries(c->language, "KEY_VALTYPE");
    std::vector<const char *> choices;
    // The choices point into the strings of types, so types must stay alive and unchanged while
    // they are used.
    for (const ListEntry &e : types) choices.push_back(e.value.c_str());
    CellSetChoices(grid, 0, choices.data(), static_cast<int>(choices.size()));
    ButtonParams dp{8, L.height - 32.0, 320, 24, L.declareCheck, BUTTON_CHECK};
    auto *declare = static_cast<ButtonWidget *>(AddWidget(wm, WIDGET_BUTTON, &dp));
    declare->checked = form->declare ? 1 : 0;
    intptr_t flags[2] = {};
    ButtonWidget *buttons[2];
    const char *captions[2] = {L.registerButton, L.cancelButton};
    for (int i = 0; i < 2; i++) {
        // For a width of 600 the buttons start at 384 and 488.
        ButtonParams bp{L.width - 8.0 - (2 - i) * 104, L.height - 32.0, 96, 24, captions[i]};
        buttons[i] = static_cast<ButtonWidget *>(AddWidget(wm, WIDGET_BUTTON, &bp));
        // A click writes into flags on this stack frame, so the dialog has to be closed before the
        // function returns.
        buttonWidgetOps.set_callback(buttons[i], flagOnClick, &flags[i], 0, 0, 0);
    }
    CellSetCursor(grid, 0, 0);
    int answer = waitNamesDialog(c, wm, flags, 2);
    if (answer == 0) {
        // A cell still being edited is ended first, so that CellText reads what was typed last.
        if (grid->editing) CellEndEdit(grid, 1);
        form->type = CellText(grid, 0, 0);
        form->array = CellText(grid, 0, 2);
        form->comment = CellText(grid, 0, 3);
        form->declare = declare->checked != 0;
    }
    if (c->app->interfaceManager) CloseToolkitDialog(c->app->interfaceManager, &gVariableSet, slot);
    return answer == 0 ? 0 : 1;
}
