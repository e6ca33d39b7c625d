// A session with lettersort as a user has it, every step a real X event at
// the pace of a hand: the main routine opened from the explorer, zoomed out
// two steps and back, scrolled with the bars' arrows and thumb, the palette
// opened by a held right press and by Escape, a decision placed, connected
// and moved, everything undone back to the file's table and redone, saved
// from the file menu, the next edit undone, and the exit's question answered.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "editor/explorer/explorer.h"
#include "widgets/widgettypes.h"
#include "flowdraw/chart.h"
#include "session_fixture.h"

namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The live records as an edit leaves them (selection and flash marks are
// no edit), with the table's counts.
std::string chartDump(const SymbolTable *t)
{
    std::ostringstream o;
    o << "count " << t->count << " start " << t->startLine << " free " << t->freeText << "\n";
    constexpr uint32_t marks = kStatusSelected | kStatusChanged | kStatusHighlight | kStatusJump;
    for (size_t i = 0; i < t->records.size(); i++) {
        const SymbolRecord &r = t->records[i];
        if (r.status & kStatusFree) continue;
        o << i << ": " << (r.status & ~marks) << " " << r.type << " " << r.x << "," << r.y << " l1 " << r.next1 << "/"
          << r.link1Rows << "/" << r.link1Con << " l2 " << r.next2 << "/" << r.link2Cols << " f " << r.from1 << "/"
          << r.from2 << " a " << r.attrHigh << "/" << r.attrLow << " [" << r.comment1 << "|" << r.comment2 << "]\n";
    }
    return o.str();
}

class Session : public SessionX {
protected:
    // Steps run from the polls, also inside the loops of menus and
    // questions that wait for their answer: each waits for its condition
    // and its pause after the step before, then acts.
    struct Step {
        std::function<bool()> ready;
        std::function<void()> act;
        int afterMs;
    };
    static inline std::vector<Step> steps;
    static inline size_t at = 0;
    static inline uint64_t since = 0;
    static inline size_t stuck = static_cast<size_t>(-1);

    void SetUp() override
    {
        SessionX::SetUp();
        steps.clear();
        at = 0;
        stuck = static_cast<size_t>(-1);
        responder = [](AppState *a) {
            if (at >= steps.size()) return;
            uint64_t now = ZorGetTimeMs();
            // A step that never gets ready: the run ends instead of waiting
            // in a menu's or a question's loop for ever.
            if (now - since > 10000) {
                stuck = at;
                at = steps.size();
                a->quitRequest = 100;
                human::button(ZorGetDisplay(), 1, false);
                KeyCode esc = XKeysymToKeycode(ZorGetDisplay(), XK_Escape);
                XTestFakeKeyEvent(ZorGetDisplay(), esc, True, CurrentTime);
                XTestFakeKeyEvent(ZorGetDisplay(), esc, False, CurrentTime);
                XFlush(ZorGetDisplay());
                return;
            }
            if (now - since < static_cast<uint64_t>(steps[at].afterMs) || !steps[at].ready()) return;
            Step s = steps[at++];
            since = now;
            s.act();
        };
    }
    static bool always() { return true; }
    void queue(std::function<bool()> ready, std::function<void()> act, int afterMs)
    {
        if (at >= steps.size()) {
            steps.clear();
            at = 0;
            since = ZorGetTimeMs();
        }
        steps.push_back({std::move(ready), std::move(act), afterMs});
    }
    // A press held 150 ms at a point (found when the step runs) of a
    // window's content, after the pointer came there in steps.
    void queueClick(std::function<bool()> ready, std::function<ZorWindow *()> window,
                    std::function<std::pair<int, int>()> where)
    {
        auto target = std::make_shared<std::pair<int, int>>();
        queue(std::move(ready),
              [=] {
                  ZorWindow *w = window();
                  int32_t info[11];
                  ZorGetWindowInfo(w, info);
                  ZorRaiseWindow(w);
                  auto [x, y] = where();
                  *target = {w->geometry.client_screen_x + x, w->geometry.client_screen_y + y};
              },
              120);
        for (int i = 1; i <= human::kMoveSteps; i++)
            queue(always,
                  [=] {
                      XTestFakeMotionEvent(ZorGetDisplay(), -1, target->first - 30 + 30 * i / human::kMoveSteps,
                                           target->second - 20 + 20 * i / human::kMoveSteps, CurrentTime);
                      XFlush(ZorGetDisplay());
                  },
                  human::kMoveStepMs);
        queue(always, [] { human::button(ZorGetDisplay(), 1, true); }, 80);
        queue(always, [] { human::button(ZorGetDisplay(), 1, false); }, human::kClickHoldMs);
    }
    bool stepsDone() const { return at >= steps.size(); }

    ExplorerState *explorer() { return explorerState(&app); }
    // An item of the explorer's file menu: the menu waits in a loop of its
    // own, so the press on its row is queued before the menu opens.
    void queueFileMenu(const char *item)
    {
        std::string text = item;
        queueClick(always, [this] { return explorer()->window->os; },
                   [this] {
                       ButtonWidget *b = explorer()->fileButton;
                       return std::make_pair(static_cast<int>(b->head.x + b->head.w / 2),
                                             static_cast<int>(b->head.y + b->head.h / 2));
                   });
        queueClick([this] { return explorer()->openKind == kOpenMenu && explorer()->openMenu; },
                   [this] { return static_cast<PopupMenu *>(explorer()->openMenu)->wm->window->window; },
                   [this, text] {
                       auto *menu = static_cast<PopupMenu *>(explorer()->openMenu);
                       int row = 0;
                       while (row < menu->count && !(menu->texts[row] && text == menu->texts[row])) row++;
                       return std::make_pair(40, 1 + row * MENU_ROW_HEIGHT + MENU_ROW_HEIGHT / 2);
                   });
    }
    // The mapped window titled so, and its button with that caption.
    static WidgetManager *titled(const char *title)
    {
        InterFaceManager *ifm = GetInterFace();
        for (int i = 0; ifm && i < ifm->count; i++) {
            WidgetManager *wm = ifm->entries[i].free ? nullptr : ifm->entries[i].manager;
            ZorWindow *w = wm && wm->window ? wm->window->window : nullptr;
            if (w && w->title && w->mapped && std::string(w->title) == title) return wm;
        }
        return nullptr;
    }
    static ButtonWidget *button(WidgetManager *wm, const char *caption)
    {
        for (int i = 0; wm && i < wm->count; i++) {
            auto *b = static_cast<ButtonWidget *>(wm->entries[i].object);
            if (wm->entries[i].type == WIDGET_BUTTON && b->text && std::string(b->text) == caption) return b;
        }
        return nullptr;
    }

    // The edit window raised and focused, as a click on it would.
    void toFront(EditWindow *ew)
    {
        ZorRaiseWindow(ew->win->os);
        passUntil(
            [&] {
                ZorFocusWindow(ew->win->os);
                return ew->win->os->has_focus != 0;
            },
            2000);
    }
    void keyAt(EditWindow *ew, KeySym sym, KeySym mod = 0)
    {
        human::key(dpy(), pass(), sym, mod);
        passFor(60);
        (void)ew;
    }
    // A point of the chart in view, on no symbol and no line.
    static bool emptyPoint(EditWindow *ew, int *px, int *py)
    {
        for (int y = ew->edit.view.height - 40; y > 40; y -= 12)
            for (int x = ew->edit.view.width - 40; x > 40; x -= 24) {
                GridPoint g = gridPointAt(&ew->edit.view, x, y);
                if (g.y != static_cast<float>(static_cast<int>(g.y))) continue;
                PositionClass c = classifyPosition(&ew->edit, g.x, g.y);
                if (c.code == kPosOnSymbol || c.code == kPosInsideColumn) continue;
                if (symbolAtPoint(&ew->edit, g) >= 0) continue;
                *px = x;
                *py = y;
                return true;
            }
        return false;
    }
    // Scroll bar parts, in window pixels: the forward arrow and the thumb's middle.
    static std::pair<int, int> forwardArrow(const ScrollWidget *s)
    {
        const WidgetHead &h = s->head;
        if (s->orientation == SCROLL_VERTICAL)
            return {static_cast<int>(h.x + h.w / 2), static_cast<int>(h.y + h.h - h.w / 2)};
        return {static_cast<int>(h.x + h.w - h.h / 2), static_cast<int>(h.y + h.h / 2)};
    }
    static std::pair<int, int> thumbMiddle(const ScrollWidget *s)
    {
        const WidgetHead &h = s->head;
        bool vert = s->orientation == SCROLL_VERTICAL;
        int len = static_cast<int>(vert ? h.h : h.w), arrow = static_cast<int>(vert ? h.w : h.h);
        int track = len - 2 * arrow, maxPos = ScrollMaxPos(s);
        int size = std::min(track, std::max(8, static_cast<int>(static_cast<int64_t>(track) * s->page / s->total)));
        int at = arrow + (maxPos > 0 ? static_cast<int>(static_cast<int64_t>(track - size) * s->pos / maxPos) : 0) +
                 size / 2;
        if (vert) return {static_cast<int>(h.x + h.w / 2), static_cast<int>(h.y) + at};
        return {static_cast<int>(h.x) + at, static_cast<int>(h.y + h.h / 2)};
    }
    void clickIn(EditWindow *ew, std::pair<int, int> p, int holdMs = human::kClickHoldMs)
    {
        moveIn(ew->win->os, p.first, p.second);
        human::click(dpy(), pass(), 1, holdMs);
    }
    void dragIn(EditWindow *ew, std::pair<int, int> from, std::pair<int, int> to)
    {
        moveIn(ew->win->os, from.first, from.second);
        ZorWindow *os = ew->win->os;
        human::drag(dpy(), pass(), os->geometry.client_screen_x + to.first, os->geometry.client_screen_y + to.second);
        passFor(100);
    }
    int undoAll(EditWindow *ew, int redo)
    {
        int n = 0;
        for (int i = 0; i < 40; i++) {
            keyAt(ew, redo ? XK_y : XK_z, XK_Control_L);
            passFor(100);
            if (ew->balloon.find("できません") != std::string::npos) break;
            n++;
        }
        return n;
    }
};

TEST_F(Session, LettersortFromOpeningToExit)
{
    // The explorer lists main; a double click on its row opens the edit window.
    ASSERT_TRUE(passUntil([&] { return explorer() && explorer()->window && explorer()->window->os->present_count > 0; },
                          5000));
    ExplorerState *ex = explorer();
    ZorRaiseWindow(ex->window->os);
    passFor(200);
    ListBox *lb = ex->lists[kMainList];
    moveIn(ex->window->os, static_cast<int>(lb->head.x + 24),
           static_cast<int>(lb->head.y + 2 + 1.5 * static_cast<int>(LISTBOX_ROW_HEIGHT)));
    human::doubleClick(dpy(), pass());
    ASSERT_TRUE(passUntil([&] { return findEditWindow(&app, main) != nullptr; }, 5000));
    EditWindow *ew = editWindowOf(findEditWindow(&app, main));
    ASSERT_TRUE(passUntil([&] { return ew->win->os->mapped && ew->win->os->present_count > 0 && ew->area; }, 5000));
    toFront(ew);
    const std::string fileTable = chartDump(main->table);
    FlowView &v = ew->edit.view;

    // Zoomed out two steps and back, at the pointer.
    moveIn(ew->win->os, 200, 200);
    keyAt(ew, XK_Next);
    keyAt(ew, XK_Next);
    EXPECT_NEAR(v.scale, 1.0 / (1.4 * 1.4), 1e-9);
    keyAt(ew, XK_Prior);
    keyAt(ew, XK_Prior);
    EXPECT_NEAR(v.scale, 1.0, 1e-9);

    // Scrolled: one row by the vertical bar's arrow, one column by the
    // horizontal one's, then the thumbs dragged.
    double h0 = v.hpos, v0 = v.vpos;
    clickIn(ew, forwardArrow(ew->vbar));
    EXPECT_TRUE(passUntil([&] { return v.vpos == v0 + kRowHeight; }, 1000)) << v.vpos;
    clickIn(ew, forwardArrow(ew->hbar));
    EXPECT_TRUE(passUntil([&] { return v.hpos == h0 + v.columnWidth; }, 1000)) << v.hpos;
    std::pair<int, int> thumb = thumbMiddle(ew->vbar);
    double before = v.vpos;
    dragIn(ew, thumb, {thumb.first, thumb.second + 80});
    EXPECT_GT(v.vpos, before + kRowHeight) << "the thumb dragged down scrolls";
    thumb = thumbMiddle(ew->vbar);
    dragIn(ew, thumb, {thumb.first, -40});
    EXPECT_EQ(v.vpos, 0);
    thumb = thumbMiddle(ew->hbar);
    dragIn(ew, thumb, {-40, thumb.second});
    EXPECT_EQ(v.hpos, 0);

    // The palette by a right press held 200 ms on empty space: the decision
    // chosen from it. Then by Escape, and closed by Escape.
    int ex0 = 0, ey0 = 0;
    ASSERT_TRUE(emptyPoint(ew, &ex0, &ey0));
    moveIn(ew->win->os, ex0, ey0);
    human::click(dpy(), pass(), 3, 200);
    ASSERT_TRUE(passUntil([&] { return ew->palette != nullptr; }, 1000));
    passFor(300);
    ASSERT_NE(ew->palette, nullptr) << "the palette went away after the press";
    ZorWindow *pal = paletteOsWindow(ew->palette);
    moveIn(pal, 2 + 2 * 28 + 14, 2 + 1 * 28 + 14);
    human::click(dpy(), pass(), 1);
    ASSERT_TRUE(passUntil([&] { return ew->palette == nullptr; }, 1000));
    EXPECT_EQ(paletteType(editState().palette), kSymDecision);
    EXPECT_NE(ew->statusShown.find(catalogText(kSymDecision)), std::string::npos);
    moveIn(ew->win->os, ex0, ey0);
    keyAt(ew, XK_Escape);
    EXPECT_NE(ew->palette, nullptr);
    keyAt(ew, XK_Escape);
    EXPECT_TRUE(passUntil([&] { return ew->palette == nullptr; }, 1000));

    // Placed in the gap below the first process of column 0: inserted there.
    int proc = -1;
    size_t startColumn = static_cast<size_t>(main->table->records[0].x);
    int head = startColumn < main->table->index.size() ? main->table->index[startColumn].head : -1;
    for (int c = head, n = 0; c >= 0 && n < 1000; c = main->table->records[c].next1, n++)
        if (main->table->records[c].type == kSymCalc) {
            proc = c;
            break;
        }
    ASSERT_GE(proc, 0);
    float px = main->table->records[proc].x, py = main->table->records[proc].y;
    int decisions = count(main, kSymDecision);
    int gx = 0, gy = 0;
    gridPixel(ew, px, py, &gx, &gy, 0, 0.92);
    clickIn(ew, {gx, gy});
    ASSERT_TRUE(passUntil([&] { return count(main, kSymDecision) == decisions + 1; }, 1000));
    int dec = -1;
    for (size_t i = 0; i < main->table->records.size(); i++) {
        const SymbolRecord &r = main->table->records[i];
        if (!(r.status & kStatusFree) && r.type == kSymDecision && r.x == px && r.y == py + 1) dec = static_cast<int>(i);
    }
    ASSERT_GE(dec, 0);
    EXPECT_EQ(decisionYesDown(main->table, dec), 1);

    // Connected: connection mode, the decision's side exit to a symbol of
    // the next column, placement mode again.
    int target = -1;
    for (size_t i = 0; i < main->table->records.size(); i++) {
        const SymbolRecord &r = main->table->records[i];
        if (!(r.status & kStatusFree) && r.x == px + 1 && r.y > 0 && r.type != kSymHead &&
            symbolCategory(r.type) != kCatBranch && r.type < 50) {
            target = static_cast<int>(i);
            break;
        }
    }
    ASSERT_GE(target, 0);
    keyAt(ew, XK_space);
    EXPECT_EQ(editState().mode, kModeConnect);
    gridPixel(ew, px, py + 1, &gx, &gy);
    clickIn(ew, {gx, gy});
    EXPECT_TRUE(passUntil([&] { return ew->edit.pickPending == 1; }, 1000));
    const SymbolRecord &t = main->table->records[target];
    gridPixel(ew, t.x, t.y, &gx, &gy);
    if (gx >= v.width - 8) {
        scrollBy(ew, gx - v.width / 2.0, 0);
        passFor(100);
        gridPixel(ew, t.x, t.y, &gx, &gy);
    }
    clickIn(ew, {gx, gy});
    EXPECT_TRUE(passUntil([&] { return main->table->records[dec].next2 >= 0; }, 1000));
    moveIn(ew->win->os, ex0, ey0);
    keyAt(ew, XK_space);
    EXPECT_EQ(editState().mode, kModePlace);
    scrollBy(ew, -v.hpos, -v.vpos);
    passFor(100);

    // Moved one row down by a drag from its box.
    int fx = 0, fy = 0, tx = 0, ty = 0;
    gridPixel(ew, px, py + 1, &fx, &fy);
    gridPixel(ew, px, py + 2, &tx, &ty);
    dragIn(ew, {fx, fy}, {tx, ty});
    EXPECT_TRUE(passUntil([&] { return main->table->records[dec].y == py + 2; }, 1000));
    const std::string edited = chartDump(main->table);

    // Undone back to the file's table, step by step, and redone.
    moveIn(ew->win->os, ex0, ey0);
    EXPECT_EQ(undoAll(ew, 0), 3) << "placing, connecting and moving are three steps";
    EXPECT_EQ(chartDump(main->table), fileTable);
    EXPECT_EQ(undoAll(ew, 1), 3);
    EXPECT_EQ(chartDump(main->table), edited);

    // Saved from the file menu (one program: saved without asking).
    queueFileMenu(" 上書き保存");
    ASSERT_TRUE(passUntil([&] { return stepsDone() && main->modified == 0; }, 12000)) << "stuck at step " << stuck;
    passFor(300);
    const std::string saved = slurp(dir / "lettersort.flx");
    const std::string afterSave = chartDump(main->table); // compacted and renumbered
    EXPECT_NE(saved, slurp(fs::path(KV_TEST_DATA_DIR).parent_path().parent_path().parent_path() / "samples" /
                           "programs" / "lettersort" / "lettersort.flx"));

    // The next edit is undone: a process put in the same gap, then Ctrl+Z.
    toFront(ew);
    editState().palette = paletteButtonOf(kSymCalc);
    int processes = count(main, kSymCalc);
    gridPixel(ew, px, py, &gx, &gy, 0, 0.92);
    clickIn(ew, {gx, gy});
    ASSERT_TRUE(passUntil([&] { return count(main, kSymCalc) == processes + 1; }, 1000));
    moveIn(ew->win->os, ex0, ey0);
    keyAt(ew, XK_z, XK_Control_L);
    EXPECT_TRUE(passUntil([&] { return count(main, kSymCalc) == processes; }, 1000));
    EXPECT_EQ(ew->balloon.rfind("アンドゥしました。", 0), 0u);
    EXPECT_EQ(chartDump(main->table), afterSave);

    // " 終了": the program counts as changed, the Warning asks, "閉じる"
    // closes it unsaved and the run ends; the file keeps the saved state.
    queueFileMenu(" 終了");
    queueClick([] { return button(titled("Warning"), "閉じる") != nullptr; },
               [] { return titled("Warning")->window->window; },
               [] {
                   ButtonWidget *b = button(titled("Warning"), "閉じる");
                   return std::make_pair(static_cast<int>(b->head.x + b->head.w / 2),
                                         static_cast<int>(b->head.y + b->head.h / 2));
               });
    EXPECT_TRUE(passUntil([&] { return quit; }, 15000));
    EXPECT_EQ(stuck, static_cast<size_t>(-1)) << "stuck at step " << stuck << " of " << steps.size();
    EXPECT_EQ(slurp(dir / "lettersort.flx"), saved);
}

} // namespace

namespace {

// The edit window on lettersort's main routine as a user sees it, at the
// opening scale and at half of it, kept as golden pictures (the window's
// client area: chart, corner status, scroll bars).
TEST_F(SessionX, EditWindowPicturesAtFullAndHalfScale)
{
    EditWindow *ew = openMain();
    ASSERT_NE(ew, nullptr);
    // The pointer far away: no hover look on the bars.
    human::moveTo(dpy(), pass(), 1270, 1010);
    struct Shot {
        double scale;
        const char *name;
    } shots[] = {{1.0, "editwindow_scale100"}, {0.5, "editwindow_scale050"}};
    for (const Shot &s : shots) {
        SCOPED_TRACE(s.name);
        ew->edit.view.scale = s.scale;
        scrollBy(ew, -ew->edit.view.hpos, -ew->edit.view.vpos);
        passFor(300);
        ASSERT_EQ(ew->needsRedraw, 0);
        const FlowWindow *win = ew->win;
        ZorDrawset *canvas = ZorGetWindowDrawset(win->os);
        ZorDrawset *shot = ZorAllocDrawset(nullptr, 0, win->width, win->height);
        ZorBlit(canvas, shot, 0, 0, win->width, win->height, 0, 0);
        expectImage(shot, s.name);
        ZorFreeDrawset(shot);
    }
}

} // namespace
