// The print dialog: the CUPS queues (the default one first) and the PDF
// file with its name. It is a modal dialog of the application's dialog
// stack, stepped by the main loop; its answer runs the printing.
#include <cstdio>
#include <string>

#include "app/appstate.h"
#include "editor/dialogs/buttonflag.h"
#include "editor/dialogs/layout.h"
#include "editor/dialogs/modal.h"
#include "editor/dialogs/printing.h"
#include "editor/editor.h"
#include "widgets/toolkitdialog.h"
#include "widgets/widget.h"
#include "widgets/widgettypes.h"

namespace {

// Shows the print destinations in a dialog and prints a plan to the chosen one. choosePrinter
// builds the window and pushes it as a stepped dialog; the buttons merely raise flags in the
// dialog's record. printDialogStep reads those flags on each step, returning 1 to stay open and 0
// when finished. gPrint points to the one record in use and is cleared before printing starts or
// the dialog is torn down, so a late step finds nothing to do.
constexpr int kPrintW = 380, kPrintH = 250;

// On the heap because the buttons write to its two flags by address long after choosePrinter has
// returned.
struct PrintDialog {
    AppState *app = nullptr;
    WidgetDialog *dialog = nullptr;
    PrintPlan plan;
    std::vector<ZorPrintDest> dests;
    ListBox *list = nullptr;
    LabelWidget *paper = nullptr;
    TextBox *file = nullptr;
    intptr_t printPressed = 0, cancelPressed = 0;
    // Unlike a row index, -2 is negative, so the first showPaper call sees a change and fills in
    // the label.
    int shownRow = -2;
};

DialogSet *gPrintSet = nullptr;
PrintDialog *gPrint = nullptr;

// A flow called "main" gives "main.pdf"; a missing flow or an empty name gives "flow.pdf".
std::string pdfNameFor(const Flow *flow)
{
    std::string name = flow && !flow->name.empty() ? flow->name : "flow";
    return name + ".pdf";
}

// Runs on every step but touches the widgets only when the selected row has changed. A sheet of
// 210 by 297 reads "用紙 210 x 297 mm". The file name can be edited only while a PDF destination is
// selected.
void showPaper(PrintDialog *p)
{
    int row = ListBoxSelected(p->list);
    if (row == p->shownRow) return;
    p->shownRow = row;
    char text[64] = "";
    if (row >= 0 && row < static_cast<int>(p->dests.size())) {
        const ZorPrintDest &d = p->dests[static_cast<size_t>(row)];
        std::snprintf(text, sizeof text, "用紙 %.0f x %.0f mm", d.paperWidth, d.paperHeight);
    }
    LabelSetText(p->paper, text);
    SetWidgetEnable(p->file, row >= 0 && p->dests[static_cast<size_t>(row)].pdf ? WIDGET_ENABLED : WIDGET_DISABLED);
}

int printDialogStep(WidgetDialog *d)
{
    PrintDialog *p = gPrint;
    // A step for a dialog that is no longer the current one ends at once.
    if (!p || p->dialog != d) return 0;
    showPaper(p);
    // The window's close box counts as cancel, and cancel wins if both buttons were pressed.
    bool cancel = p->cancelPressed || d->wm->close_requested;
    d->wm->close_requested = 0;
    int row = ListBoxSelected(p->list);
    // Printing needs a selected row. Without one the press is forgotten and the dialog stays open.
    if (!cancel && !(p->printPressed && row >= 0)) {
        p->printPressed = 0;
        return 1;
    }
    // The dialog goes first: the printing shows its own messages.
    gPrint = nullptr;
    if (!cancel) {
        // The destination and the path are copied out first, as the record is about to be deleted.
        ZorPrintDest dest = p->dests[static_cast<size_t>(row)];
        std::string path = dest.pdf ? TextBoxText(p->file) : "";
        SetWidgetEnable(p->list, WIDGET_DISABLED);
        printPlan(p->plan, dest, path);
        redrawEditWindows(p->app);
    }
    delete p;
    return 0;
}

void addLabel(WidgetManager *wm, double x, double y, double w, const char *text, int colour = PAL_BLACK)
{
    LabelParams lp{x, y, w, 16, text, LABEL_LEFT, colour};
    AddWidget(wm, WIDGET_LABEL, &lp);
}

} // namespace

void choosePrinter(AppState *app, const PrintPlan &plan)
{
    // One print dialog at a time: a second request is dropped while the first is waiting.
    if (!app || !app->interfaceManager || gPrint) return;
    auto *p = new PrintDialog;
    p->app = app;
    p->plan = plan;
    std::string error;
    p->dests = ZorListPrintDests(&error);
    int slot = -1;
    WidgetManager *wm = OpenToolkitDialog(app->interfaceManager, &gPrintSet, kPrintW, kPrintH, "印刷", &slot);
    if (!wm) {
        // gPrint is not set yet, so deleting the record is all there is to undo.
        delete p;
        return;
    }
    addLabel(wm, 8, 8, 200, "プリンタ");
    ListBoxParams lp{8, 28, kPrintW - 16, 110, 1};
    p->list = static_cast<ListBox *>(AddWidget(wm, WIDGET_LISTBOX, &lp));
    // Rows are added in the order of dests, so a row's index is also the index of its destination.
    for (const ZorPrintDest &d : p->dests) {
        std::string row = d.name;
        if (d.isDefault) row += " (既定)";
        if (!d.description.empty() && d.description != d.name) row += "  " + d.description;
        const char *cells[] = {row.c_str()};
        ListBoxAddRow(p->list, cells, 0, 0, d.pdf ? LIST_ICON_FILE : LIST_ICON_NONE, 0);
    }
    ListBoxSelect(p->list, 0, 0);
    LabelParams pp{8, 142, kPrintW - 16, 16, ""};
    p->paper = static_cast<LabelWidget *>(AddWidget(wm, WIDGET_LABEL, &pp));
    // Without a print server the PDF file is still there; the reason shows.
    if (!error.empty()) addLabel(wm, 8, 160, kPrintW - 16, error.substr(0, error.find('\n')).c_str(), PAL_RED);
    addLabel(wm, 8, 182, 80, "ファイル名");
    std::string pdfName = pdfNameFor(plan.flow);
    TextBoxParams tp{92, 180, kPrintW - 100, 20, pdfName.c_str(), 1024};
    p->file = static_cast<TextBox *>(AddWidget(wm, WIDGET_TEXTBOX, &tp));
    ButtonParams ok{kPrintW - 184, kPrintH - 34, 80, 24, "印刷"};
    auto *okButton = static_cast<ButtonWidget *>(AddWidget(wm, WIDGET_BUTTON, &ok));
    buttonWidgetOps.set_callback(okButton, flagOnClick, &p->printPressed, 0, 0, 0);
    ButtonParams cancel{kPrintW - 96, kPrintH - 34, 88, 24, "キャンセル"};
    auto *cancelButton = static_cast<ButtonWidget *>(AddWidget(wm, WIDGET_BUTTON, &cancel));
    buttonWidgetOps.set_callback(cancelButton, flagOnClick, &p->cancelPressed, 0, 0, 0);
    showPaper(p);

    // Published once all widgets exist, because the step function uses them without checking.
    gPrint = p;
    ShowToolkitDialog(wm);
    WidgetManager_Draw(wm);
    // Modal like every dialog that holds an answer: nothing else may close
    // the program whose flow it is about to print.
    p->dialog = pushSteppedDialog(app, gPrintSet, slot, wm, printDialogStep);
}

void closePrintDialog(AppState *app)
{
    PrintDialog *p = gPrint;
    if (!p) return;
    gPrint = nullptr;
    // The stack's record is needed after p is deleted: its slot closes the window, and it is
    // dropped last.
    WidgetDialog *record = p->dialog;
    CloseToolkitDialog(app->interfaceManager, &gPrintSet, record->slot);
    delete p;
    dropSteppedDialog(app, record);
}
