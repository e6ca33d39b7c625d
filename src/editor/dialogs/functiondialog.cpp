// "関数設定": category, name (shown only) and comment of a new function,
// and its parameters in a grid with the row buttons. A failed parameter
// check comes back here with its message and the row to correct.
#include "editor/dialogs/namesdialogs.h"

#include "app/appstate.h"
#include "document/document.h"
#include "editor/editor.h"
#include "editor/dialogs/ask.h"
#include "editor/dialogs/buttonflag.h"
#include "language/language.h"
#include "linker/linker.h"
#include "widgets/cell.h"
#include "widgets/toolkitdialog.h"
#include "widgets/widgettypes.h"

#include <algorithm>

namespace {

// Lets the user fill in a new function and turns a finished subroutine into a flow of the program.
// runFunctionDialog loads a FunctionForm into two grids, one row for the function and one row for
// each parameter, then waits in its own loop until a button or the window ends it. The form is
// written back only on registering, so the caller can pass the same form again with a message and
// a row to correct. adoptSubroutine is the separate step that gives the subroutine its flow.
DialogSet *gFunctionSet = nullptr;

// The categories of the library's functions, in order of first appearance.
std::vector<std::string> categories(Instance *lang)
{
    std::vector<std::string> out;
    for (Instance *f : langFuncsOf(lang)) {
        const char *cat = getProperty(f, "KEY_FUNCCATEGORY");
        if (cat && *cat && std::find(out.begin(), out.end(), cat) == out.end()) out.push_back(cat);
    }
    return out;
}

// The pointers borrow the strings of items, so items must stay unchanged until CellSetChoices has
// returned.
void setChoices(CellWidget *g, int col, const std::vector<std::string> &items)
{
    std::vector<const char *> p;
    for (const std::string &s : items) p.push_back(s.c_str());
    CellSetChoices(g, col, p.data(), static_cast<int>(p.size()));
}

} // namespace

// Returns 0 when the form was registered and 1 in every other case, with the form then left as it
// came.
int runFunctionDialog(void *user, FunctionForm *form)
{
    auto *c = static_cast<NamesDialogContext *>(user);
    if (!c || !c->app || !c->app->interfaceManager || !form) return 1;
    // Back after a failed check: its message first.
    if (!form->message.empty()) waitMessage(c->app, form->message.c_str());
    // Tested a second time because the application may have shut its windows down while the
    // message was waiting.
    if (!c->app->interfaceManager) return 1;
    const FunctionDialogLayout &L = kFunctionDialogLayout;
    int slot = -1;
    WidgetManager *wm = OpenToolkitDialog(c->app->interfaceManager, &gFunctionSet, L.width, L.height, L.title, &slot);
    if (!wm) return 1;
    const CellColumnParams head[3] = {{L.head[0].caption, L.head[0].width, CELL_CHOICE},
                                      {L.head[1].caption, L.head[1].width, CELL_FIXED},
                                      {L.head[2].caption, L.head[2].width}};
    CellParams hp{8, 4, L.width - 16.0, 40, 3, head, 255};
    auto *top = static_cast<CellWidget *>(AddWidget(wm, WIDGET_CELL, &hp));
    const char *headCells[3] = {form->category.c_str(), form->name.c_str(), form->comment.c_str()};
    CellAppendRow(top, headCells);
    setChoices(top, 0, categories(c->language));
    LabelParams lp{8, 46, 200, 16, L.paramGrid};
    AddWidget(wm, WIDGET_LABEL, &lp);
    const CellColumnParams cols[4] = {{L.params[0].caption, L.params[0].width, CELL_CHOICE},
                                      {L.params[1].caption, L.params[1].width},
                                      {L.params[2].caption, L.params[2].width},
                                      {L.params[3].caption, L.params[3].width}};
    CellParams pp{8, 62, L.width - 16.0, 72, 4, cols, 255};
    auto *params = static_cast<CellWidget *>(AddWidget(wm, WIDGET_CELL, &pp));
    for (const ParamRow &r : form->rows) {
        const char *cells[4] = {r.type.c_str(), r.name.c_str(), r.array.c_str(), r.comment.c_str()};
        CellAppendRow(params, cells);
    }
    std::vector<std::string> types;
    for (const ListEntry &e : listEntries(c->language, "KEY_VALTYPE")) types.push_back(e.value);
    setChoices(params, 0, types);
    // Row buttons, then "登録" and "ｷｬﾝｾﾙ".
    intptr_t flags[7] = {};
    ButtonWidget *buttons[7];
    for (int i = 0; i < 5; i++) {
        ButtonParams bp{8 + i * 60.0, L.height - 30.0, 56, 24, L.rowButtons[i]};
        buttons[i] = static_cast<ButtonWidget *>(AddWidget(wm, WIDGET_BUTTON, &bp));
    }
    const char *captions[2] = {L.registerButton, L.cancelButton};
    for (int i = 0; i < 2; i++) {
        // Places the pair from the right edge: registering starts 216 before it and cancelling
        // 112, each 96 wide with 8 between them.
        ButtonParams bp{L.width - 8.0 - (2 - i) * 104, L.height - 30.0, 96, 24, captions[i]};
        buttons[5 + i] = static_cast<ButtonWidget *>(AddWidget(wm, WIDGET_BUTTON, &bp));
    }
    for (int i = 0; i < 7; i++) buttonWidgetOps.set_callback(buttons[i], flagOnClick, &flags[i], 0, 0, 0);
    // Column 1 is the parameter's name, so a row sent back for correction opens there.
    if (form->selectedRow >= 0) CellSetCursor(params, form->selectedRow, 1);
    int answer = -1;
    for (;;) {
        // Cleared on each round, or the row button just handled would still count as pressed in
        // the next wait.
        std::fill(std::begin(flags), std::end(flags), 0);
        answer = waitNamesDialog(c, wm, flags, 7);
        if (answer < 0 || answer >= 5) break;
        if (answer == 0) params->col = 1; // a new row is typed from its name
        CellRowButton(params, answer);
    }
    if (answer == 5) {
        // A cell may still be open for typing when the button is pressed. Its edit is ended first,
        // since CellText is read right after.
        for (CellWidget *g : {top, params})
            if (g->editing) CellEndEdit(g, 1);
        // The name in column 1 is a fixed cell and cannot have changed, so only category and
        // comment are taken from the top row.
        form->category = CellText(top, 0, 0);
        form->comment = CellText(top, 0, 2);
        form->rows.clear();
        for (int i = 0; i < CellRowCount(params); i++)
            form->rows.push_back({CellText(params, i, 0), CellText(params, i, 1), CellText(params, i, 2), CellText(params, i, 3)});
        // The old message and row belong to the check that failed before; left in place they would
        // show up again the next time the form is opened.
        form->message.clear();
        form->selectedRow = -1;
    }
    // The manager can be gone after the wait, and then there is nothing left to close the window
    // through.
    if (c->app->interfaceManager) CloseToolkitDialog(c->app->interfaceManager, &gFunctionSet, slot);
    return answer == 5 ? 0 : 1;
}

// Does nothing without a program or a subroutine; without an app the flow is still made and only
// the explorer is not refreshed. The new flow is marked modified at once, as it exists only in
// memory so far.
void adoptSubroutine(void *user, Instance *subroutine)
{
    auto *c = static_cast<NamesDialogContext *>(user);
    if (!c || !c->program || !subroutine) return;
    Flow *f = createRoutineFlow(c->program, instanceName(subroutine), kFlowSubroutine);
    f->node = subroutine;
    seedRoutineSettings(subroutine, c->program->language);
    newFlowContents(f);
    f->modified = f->autoModified = 1;
    if (c->app) refreshExplorer(c->app);
}
