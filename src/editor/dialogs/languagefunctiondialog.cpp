// "言語関数詳細設定": the heading of one language function, its
// "パラメータを()で囲わない" switch and its parameters (at most ten) in a
// grid with the row buttons. It waits modally; "閉じる" keeps the values.
#include "editor/dialogs/libraryeditor.h"

#include <algorithm>

#include "app/appstate.h"
#include "editor/dialogs/ask.h"
#include "editor/dialogs/buttonflag.h"
#include "editor/dialogs/modal.h"
#include "widgets/cell.h"
#include "widgets/toolkitdialog.h"
#include "widgets/widgettypes.h"

namespace {

constexpr int kWidth = 480, kHeight = 380; // ten parameter rows in view
DialogSet *gDetailSet = nullptr;

} // namespace

// Returns 0 only after "閉じる"; any other way out returns 1 and leaves extra as it was, because the
// edits stay in the widgets until the loop has ended. row supplies just the heading, while the
// switch and the grid are filled from extra.
int runLanguageFunctionDialog(AppState *app, const LanguageFunction &row, LibraryFunctionExtra *extra)
{
    if (!app || !app->interfaceManager || !extra) return 1;
    int slot = -1;
    WidgetManager *wm = OpenToolkitDialog(app->interfaceManager, &gDetailSet, kWidth, kHeight, "言語関数詳細設定", &slot);
    if (!wm) return 1;
    // The heading, one label a line.
    std::string heading = languageFunctionHeading(row);
    double y = 8;
    // On the last line find returns npos, and substr cuts the oversized count to what is left. For
    // "a\nb" from goes 0, 2, 3 and two labels are added; an empty heading adds none.
    for (size_t from = 0; from < heading.size();) {
        size_t end = heading.find('\n', from);
        std::string line = heading.substr(from, end - from);
        LabelParams lp{12, y, kWidth - 24.0, 16, line.c_str()};
        AddWidget(wm, WIDGET_LABEL, &lp);
        y += 16;
        from = end == std::string::npos ? heading.size() : end + 1;
    }
    ButtonParams cp{12, y + 6, 280, 18, "パラメータを()で囲わない", BUTTON_CHECK};
    auto *fence = static_cast<ButtonWidget *>(AddWidget(wm, WIDGET_BUTTON, &cp));
    ButtonSetChecked(fence, extra->fence ? 1 : 0);
    LabelParams gl{12, y + 30, 200, 16, "パラメータ設定"};
    AddWidget(wm, WIDGET_LABEL, &gl);
    const CellColumnParams cols[3] = {{"パラメータ名", 140}, {"変数型", 120}, {"コメント", 176}};
    // The grid takes the height the heading leaves. With two heading lines y is 40, so it starts
    // at 88 and is 380 - 88 - 40 = 252 high; the last 40 pixels hold the buttons.
    double gridTop = y + 48, gridH = kHeight - gridTop - 40;
    CellParams pp{12, gridTop, kWidth - 24.0, gridH, 3, cols, 255};
    auto *grid = static_cast<CellWidget *>(AddWidget(wm, WIDGET_CELL, &pp));
    for (const LanguageParam &p : extra->params) {
        const char *cells[3] = {p.name.c_str(), p.type.c_str(), p.comment.c_str()};
        CellAppendRow(grid, cells);
    }
    if (!extra->params.empty()) CellSetCursor(grid, 0, 0);
    static const char *const kButtons[6] = {"新規", "挿入", "削除", "複写", "貼付", "閉じる"};
    intptr_t pressed[6] = {};
    ButtonWidget *buttons[6];
    for (int i = 0; i < 6; i++) {
        double x = i < 5 ? 12 + i * 60.0 : kWidth - 12 - 80.0;
        ButtonParams bp{x, kHeight - 32.0, i < 5 ? 56.0 : 80.0, 24, kButtons[i]};
        buttons[i] = static_cast<ButtonWidget *>(AddWidget(wm, WIDGET_BUTTON, &bp));
        buttonWidgetOps.set_callback(buttons[i], flagOnClick, &pressed[i], 0, 0, 0);
    }
    ShowToolkitDialog(wm);
    int answer = -1;
    {
        ModalWait wait(app, wm);
        while (answer < 0 && wait.pass()) {
            if (wm->close_requested) break;
            // One press is handled a pass, the lowest button first; another flag that is set stays
            // for a later pass.
            auto hit = std::find(std::begin(pressed), std::end(pressed), 1);
            if (hit == std::end(pressed)) continue;
            int b = static_cast<int>(hit - std::begin(pressed));
            *hit = 0;
            if (b == 5) {
                answer = 0;
                break;
            }
            if (grid->editing) CellEndEdit(grid, 1);
            // New, insert and paste add a row: refused past the limit.
            bool adds = b == 0 || b == 1 || b == 4;
            // The count is tested before the row is added. Paste is refused at the limit as well,
            // while delete and copy go through.
            if (const char *refusal = adds ? parameterRowRefusal(CellRowCount(grid)) : nullptr) {
                waitMessage(app, refusal);
                // The interface may have ended during the message, and then the grid must not be
                // touched again.
                if (!app->interfaceManager) break;
                continue;
            }
            CellRowButton(grid, b);
        }
    }
    if (answer == 0) {
        // Text still being typed is not yet in the cells that CellText reads, so the typing has to
        // end before the rows are copied.
        if (grid->editing) CellEndEdit(grid, 1);
        extra->fence = fence->checked != 0;
        extra->params.clear();
        for (int r = 0; r < CellRowCount(grid); r++)
            extra->params.push_back({CellText(grid, r, 0), CellText(grid, r, 1), CellText(grid, r, 2)});
    }
    if (app->interfaceManager) CloseToolkitDialog(app->interfaceManager, &gDetailSet, slot);
    return answer == 0 ? 0 : 1;
}
