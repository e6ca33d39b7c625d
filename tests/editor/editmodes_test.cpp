// The edit modes over a small flow, without a window: picks, connections,
// cut lines, moves, rectangle selection, the symbol menu's bits and the
// edit step's table of gestures.
#include "app/appstate.h"
#include "app/envfile.h"
#include "platform/media/jpeg.h"
#include "document/document.h"
#include "document/uihooks.h"
#include "flow/clipboard.h"
#include "editor/editwindow/editmodes.h"
#include "editor/editwindow/editwindow.h"
#include "flow/undo.h"
#include "linker/linker.h"
#include "support/model_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

std::vector<std::string> gBalloons;
void captureBalloon(Flow *, const char *text)
{
    if (text) gBalloons.push_back(text);
}

class ModesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestModel m = openTestModel();
        root = m.root;
        Instance *routine = createByClassName("main", "_entry");
        addEntry(m.module, routine);
        flow = createFlow("main", kFlowEntry);
        flow->node = routine;
        newFlowContents(flow);
        initFlowEdit(&w, flow);
        layoutEdit(&w);
        hooks = *consoleUiHooks();
        hooks.balloon = captureBalloon;
        setUiHooks(&hooks);
        gBalloons.clear();
        editState() = EditState{};
    }
    void TearDown() override
    {
        setUiHooks(nullptr);
        dropHistory(flow);
        freeTable(flow->table);
        delete flow;
        closeLinker(root);
    }
    SymbolRecord &rec(int i) { return flow->table->records[i]; }
    int place(int type, float x, float y) { return placeSymbol(&w, type, x, y, 0); }
    int countType(int type)
    {
        int n = 0;
        for (const SymbolRecord &r : flow->table->records)
            if (!(r.status & kStatusFree) && r.type == type) n++;
        return n;
    }

    LinkerRoot *root = nullptr;
    Flow *flow = nullptr;
    FlowEdit w;
    UiHooks hooks{};
};

TEST_F(ModesTest, PaletteTableAndSymbolsAtPoints)
{
    const int types[] = {1, 24, 200, 201, 11, 203, 202, 5, 6, 220, 204, 3, 2, 4, 15, 210, 211, 214, 212, 213};
    for (int i = 0; i < 20; i++) {
        EXPECT_EQ(paletteType(i), types[i]);
        EXPECT_EQ(paletteButtonOf(types[i]), i);
    }
    EXPECT_EQ(paletteType(20), -1);
    EXPECT_STREQ(paletteTip(21), "戻る");

    int a = place(kSymCalc, 0, 1);
    ASSERT_GT(a, 0);
    EXPECT_EQ(symbolAtPoint(&w, GridPoint{0, 1}), a);
    EXPECT_EQ(symbolAtPoint(&w, GridPoint{0, 1.5f}), -1); // the gap below is no symbol
    EXPECT_EQ(symbolAtPoint(&w, GridPoint{0, 4}), -1);
    EXPECT_EQ(symbolAtPoint(&w, GridPoint{3, 1}), -1);

    // A click in the top fifth of a row band is still that row's cell.
    FlowView v;
    v.columnWidth = 230;
    GridPoint g = cellOf(&v, 160, 50);
    EXPECT_EQ(g.x, 1.0f);
    EXPECT_EQ(g.y, 1.0f);
    EXPECT_EQ(gridPointAt(&v, 160, 50).y, 0.5f);
}

TEST_F(ModesTest, PlacementClickPlacesThePaletteSymbol)
{
    ModeResult r = placementClick(&w, kSymDecision, GridPoint{0, 1});
    EXPECT_TRUE(r.consumed && r.changed);
    EXPECT_EQ(countType(kSymDecision), 1);
    // Above the start line nothing is placed.
    r = placementClick(&w, kSymCalc, GridPoint{0, -1});
    EXPECT_TRUE(r.consumed);
    EXPECT_FALSE(r.changed);
    EXPECT_EQ(countType(kSymCalc), 0);
    // A free text carries the text asked for when it was chosen.
    editState().freeText = "メモ";
    ASSERT_TRUE(placementClick(&w, kSymFreeText, GridPoint{2, 4}).changed);
    bool found = false;
    for (const SymbolRecord &rec : flow->table->records)
        if (!(rec.status & kStatusFree) && rec.type == kSymFreeText) found = rec.comment2 == "メモ";
    EXPECT_TRUE(found);
    // The image buttons have no type.
    EXPECT_FALSE(placementClick(&w, paletteType(kPaletteUndo), GridPoint{0, 2}).changed);
}

TEST_F(ModesTest, ConnectionModePicksSourceAndTarget)
{
    int dec = place(kSymDecision, 0, 1);
    place(kSymCalc, 0, 2);
    int other = place(kSymCalc, 1, 3);
    ASSERT_GT(other, 0);
    // Sideways: the decision itself, then the symbol in the other column.
    connectionClick(&w, GridPoint{0, 1});
    EXPECT_EQ(w.pickPending, 1);
    EXPECT_EQ(w.source, dec);
    EXPECT_EQ(w.direction, 1);
    ModeResult r = connectionClick(&w, GridPoint{1, 3});
    EXPECT_TRUE(r.changed);
    EXPECT_EQ(w.pickPending, 0);
    EXPECT_GE(rec(dec).next2, 0);
    EXPECT_EQ(checkFlowStructure(flow->table), "");

    // A process is no sideways source; a click on nothing drops the pick.
    connectionClick(&w, GridPoint{0, 2});
    EXPECT_EQ(w.pickPending, 0);
}

TEST_F(ModesTest, DownwardPickBelowAnOpenLineAndLineCuts)
{
    int a = place(kSymCalc, 0, 1);
    int b = place(kSymCalc, 0, 2);
    ASSERT_EQ(rec(a).next1, b);
    ASSERT_EQ(rec(a).link1Con, kJoined);
    // Half a row below a joined line: a click on the line cuts it.
    ModeResult r = connectionClick(&w, GridPoint{0, 1.5f});
    EXPECT_TRUE(r.changed);
    EXPECT_EQ(w.pickPending, 0);
    EXPECT_EQ(rec(a).link1Con, kUnjoined);
    // Now the line is open: the same click picks a downward source.
    connectionClick(&w, GridPoint{0, 1.5f});
    EXPECT_EQ(w.pickPending, 1);
    EXPECT_EQ(w.source, a);
    EXPECT_EQ(w.direction, 2);
    int far = place(kSymCalc, 2, 4);
    ASSERT_GT(far, 0);
    EXPECT_TRUE(connectionClick(&w, GridPoint{2, 4}).changed);
    EXPECT_EQ(countType(kSymBranchOut), 1);
    EXPECT_EQ(countType(kSymMerge), 1);
    EXPECT_EQ(checkFlowStructure(flow->table), "");
}

TEST_F(ModesTest, RectangleSelectionAndCapabilities)
{
    int a = place(kSymCalc, 0, 1);
    int b = place(kSymCalc, 0, 2);
    int c = place(kSymCalc, 1, 2);
    EXPECT_EQ(selectionCapabilities(&w, nullptr), unsigned(kCapAdd));
    EXPECT_EQ(selectRectangle(&w, GridPoint{0, 1}, GridPoint{0, 2}, kSelectReplace), 2);
    EXPECT_FALSE(rec(0).status & kStatusSelected); // the start terminal stays out
    EXPECT_EQ(selectRectangle(&w, GridPoint{1, 0}, GridPoint{1, 5}, kSelectAdd), 3);
    EXPECT_EQ(selectRectangle(&w, GridPoint{0, 2}, GridPoint{1, 2}, kSelectRemove), 1);
    EXPECT_TRUE(rec(a).status & kStatusSelected);
    EXPECT_FALSE(rec(b).status & kStatusSelected);
    EXPECT_FALSE(rec(c).status & kStatusSelected);
    // Without a program list nothing can be copied or pasted.
    EXPECT_EQ(selectionCapabilities(&w, nullptr), unsigned(kCapAdd | kCapPack | kCapDelete | kCapRemove));
    // A symbol outside the selection replaces it; one inside keeps it.
    selectSymbol(&w, b);
    EXPECT_EQ(selectedCount(&w), 1);
    selectRectangle(&w, GridPoint{0, 1}, GridPoint{1, 2}, kSelectReplace);
    selectSymbol(&w, c);
    EXPECT_EQ(selectedCount(&w), 3);
}

TEST_F(ModesTest, DroppedSymbolMovesAndUndoAvailability)
{
    recordStep(&w); // the window's first step: the baseline
    EXPECT_FALSE(canUndo(flow));
    int a = place(kSymCalc, 0, 1);
    recordStep(&w);
    EXPECT_TRUE(canUndo(flow));
    EXPECT_FALSE(canRedo(flow));
    EXPECT_FALSE(dropSymbol(&w, a, GridPoint{0, 1}).changed); // where it stands
    EXPECT_TRUE(dropSymbol(&w, a, GridPoint{0, 3}).changed);
    EXPECT_EQ(rec(a).y, 3.0f);
    recordStep(&w);
    ASSERT_EQ(undoRedo(&w, 0), 1);
    EXPECT_TRUE(canRedo(flow));
    EXPECT_EQ(rec(a).y, 1.0f);
}

// The edit step's table on a window record without an OS window.
TEST_F(ModesTest, GestureTableOnAWindowRecord)
{
    EditWindow ew;
    initFlowEdit(&ew.edit, flow);
    ew.edit.view.scale = 1.0;
    ew.edit.view.width = 600;
    ew.edit.view.height = 400;
    layoutEdit(&ew.edit);
    recordStep(&ew.edit);
    Flow *f = flow;

    // Placement click at a window point: column 0, row 1 (scale 1, no scroll).
    editState().palette = paletteButtonOf(kSymDecision);
    editGesture(&ew, kGestureClick, 100, 70);
    EXPECT_EQ(countType(kSymDecision), 1);
    EXPECT_TRUE(canUndo(f));
    editGesture(&ew, kGestureUndo, 100, 70);
    EXPECT_EQ(countType(kSymDecision), 0);
    ASSERT_FALSE(gBalloons.empty());
    EXPECT_EQ(gBalloons.back().rfind("アンドゥしました。", 0), 0u);
    editGesture(&ew, kGestureRedo, 100, 70);
    EXPECT_EQ(countType(kSymDecision), 1);

    // Space switches the mode and says so.
    editGesture(&ew, kGestureSpace, 0, 0);
    EXPECT_EQ(editState().mode, kModeConnect);
    EXPECT_EQ(ew.balloon, "接続モード");
    editGesture(&ew, kGestureSpace, 0, 0);
    EXPECT_EQ(editState().mode, kModePlace);
    EXPECT_EQ(ew.balloon, "配置モード");

    // Zoom keeps the point under the pointer; zoom in stops at 2.0.
    for (int i = 0; i < 10; i++) editGesture(&ew, kGestureZoomIn, 300, 200);
    EXPECT_DOUBLE_EQ(ew.edit.view.scale, 2.0);
    editGesture(&ew, kGestureZoomOut, 300, 200);
    EXPECT_NEAR(ew.edit.view.scale, 2.0 / 1.4, 1e-9);

    // Pan: the first event takes the pointer, the next ones scroll by its
    // movement; any other code ends the pan.
    double s = ew.edit.view.scale;
    ew.edit.view.hpos = ew.edit.view.vpos = 100;
    editGesture(&ew, kGesturePan, 200, 200);
    editGesture(&ew, kGesturePan, 180, 170);
    EXPECT_NEAR(ew.edit.view.hpos, 100 + 20 / s, 1);
    EXPECT_NEAR(ew.edit.view.vpos, 100 + 30 / s, 1);
    EXPECT_EQ(ew.edit.hpos, static_cast<int>(ew.edit.view.hpos)); // kept for the undo steps
    editGesture(&ew, kGestureNone, 0, 0);
    EXPECT_EQ(ew.panning, 0);

    // A drag on a symbol moves it when dropped; on empty space it selects.
    editGesture(&ew, kGestureDrag, 10, 300);
    EXPECT_EQ(ew.drag, kDragSelect);
    ew.drag = kDragNone;
}

// Ctrl+V pastes the newest clipboard flow at the pointer; the copy
// offers itself to the symbol menu.
TEST_F(ModesTest, PasteAtThePointer)
{
    AppState app;
    app.programList = createProgramList();
    EditWindow ew;
    ew.app = &app;
    FlowWindow win;
    ew.win = &win;
    initFlowEdit(&ew.edit, flow);
    ew.edit.view.scale = 1.0;
    layoutEdit(&ew.edit);
    recordStep(&ew.edit);
    int a = place(kSymCalc, 0, 1);
    ASSERT_GT(a, 0);
    EXPECT_FALSE(selectionCapabilities(&ew.edit, app.programList) & kCapPaste);
    selectSymbol(&ew.edit, a);
    ASSERT_NE(copyToClipboard(app.programList, &ew.edit, 0), nullptr);
    EXPECT_EQ(newestClipboardSlot(app.programList), 0);
    EXPECT_TRUE(selectionCapabilities(&ew.edit, app.programList) & kCapPaste);
    clearSelection(&ew.edit);

    GridPoint at = gridPointAt(&ew.edit.view, 500, 3 * 48 + 20);
    ASSERT_GE(at.x, 1.0f); // another column than the original
    ASSERT_EQ(at.y, 3.0f);
    editGesture(&ew, kGesturePaste, 500, 3 * 48 + 20);
    EXPECT_EQ(countType(kSymCalc), 2);
    EXPECT_EQ(app.currentWindow, &win);
    bool there = false;
    for (const SymbolRecord &r : flow->table->records)
        if (!(r.status & kStatusFree) && r.type == kSymCalc && r.x == at.x) there = r.y == at.y;
    EXPECT_TRUE(there);
    EXPECT_EQ(checkFlowStructure(flow->table), "");
    EXPECT_TRUE(canUndo(flow));
    app.currentWindow = nullptr;
    freeProgramList(app.programList);
}

// A double click (or Enter) on a pack's top closes the pack, and again
// opens it; on another symbol it does nothing yet.
TEST_F(ModesTest, DoubleClickTogglesAPack)
{
    EditWindow ew;
    initFlowEdit(&ew.edit, flow);
    ew.edit.view.scale = 1.0;
    layoutEdit(&ew.edit);
    recordStep(&ew.edit);
    int a = placeSymbol(&ew.edit, kSymCalc, 0, 1, 0);
    int b = placeSymbol(&ew.edit, kSymCalc, 0, 2, 0);
    selectRectangle(&ew.edit, GridPoint{0, 1}, GridPoint{0, 2}, kSelectReplace);
    combineIntoPack(&ew.edit);
    int top = -1;
    for (size_t i = 0; i < flow->table->records.size(); i++)
        if (!(rec(static_cast<int>(i)).status & kStatusFree) && rec(static_cast<int>(i)).type == kSymPackTop)
            top = static_cast<int>(i);
    ASSERT_GE(top, 0);
    auto pixelOf = [&](int r, int *px, int *py) {
        *px = static_cast<int>(rec(r).x) * ew.edit.view.columnWidth - 72 + ew.edit.view.columnWidth / 2;
        *py = static_cast<int>(rec(r).y) * kRowHeight + kRowHeight / 2;
    };
    int px, py;
    pixelOf(top, &px, &py);
    editGesture(&ew, kGestureDouble, px, py);
    EXPECT_TRUE(packClosed(flow->table, top));
    pixelOf(top, &px, &py);
    editGesture(&ew, kGestureDouble, px, py);
    EXPECT_FALSE(packClosed(flow->table, top));
    EXPECT_TRUE(canUndo(flow));
    // On a process the structure stays (its property dialog needs a running toolkit, absent here).
    float ay = rec(a).y;
    pixelOf(b, &px, &py);
    editGesture(&ew, kGestureDouble, px, py);
    EXPECT_EQ(rec(a).y, ay);
    EXPECT_EQ(checkFlowStructure(flow->table), "");
}

} // namespace

// The palette's command buttons show their picture files from the program
// directory, and their drawn forms when the files are missing.
TEST(PalettePictures, FromTheirFilesOrDrawn)
{
    std::string keep = programDirectory;
    std::filesystem::path dir = std::filesystem::path(KV_TEST_OUT_DIR) / "pictures";
    std::filesystem::create_directories(dir);
    ZorDrawset *pic = ZorAllocDrawset(nullptr, 0, 20, 20);
    ZorClearDrawset(pic, 0x03E0);
    ASSERT_EQ(0, ZorSaveJpeg(pic, 95, 0, (dir / "undo.jpg").c_str()));
    ZorFreeDrawset(pic);
    programDirectory = dir.string() + "/";
    ZorDrawset *face = ZorAllocDrawset(nullptr, 1, 24, 24);
    for (int button : {kPaletteUndo, kPaletteRedo}) {
        ZorClearDrawset(face, 0x7FFF);
        paintPaletteButton(face, 0, 0, 24, 24, button);
        int green = 0, other = 0;
        for (int y = 0; y < 24; y++)
            for (int x = 0; x < 24; x++) {
                uint16_t p = face->pixels[y * face->stride + x];
                green += (p >> 5 & 31) >= 30 && (p >> 10) <= 1 && (p & 31) <= 1;
                other += p != 0x7FFF;
            }
        if (button == kPaletteUndo) {
            EXPECT_EQ(400, green); // the 20 x 20 picture, centred
        } else {
            EXPECT_EQ(0, green); // no redo.jpg: the drawn arrow
            EXPECT_GT(other, 10);
        }
    }
    ZorFreeDrawset(face);
    programDirectory = keep;
}
