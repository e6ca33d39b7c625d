// Widget toolkit logic driven through its own entry points: managers,
// dispatch and drawing order, tooltips, text utilities, placement, and
// every widget type with hand-made snapshots.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "widgets/fake_input.h"

namespace {

using kvtest::FakeWindow;

// Feeds made-up pointer and key input to widgets in a fake window and checks the widget state,
// callback counts and canvas pixels that come out. Tests built on FakeWindow share its wm, ww and
// ifm: they add widgets to wm, place the pointer or send keys, run a pass and look at the result,
// so the order of these calls matters. Callbacks capture nothing and report through their void
// pointer. The text and placement tests need no window and call plain functions; take() copies a
// returned heap string and frees it.
std::string take(char *s)
{
    std::string r = s ? s : "";
    std::free(s);
    return r;
}

// ------------------------------------------------------------ managers

struct Probe {
    std::vector<int> *log;
    int id;
    ZorPixel colour;
    int stop = 0;
    WidgetManager *closeManager = nullptr;
    InterFaceManager *ifm = nullptr;
};

// Fills the whole drawset from (0, 0), so the drawset's origin and size decide where the colour
// lands in the window.
void probePaint(DrawWidget *, ZorDrawset *ds, void *arg)
{
    auto *p = static_cast<Probe *>(arg);
    ZorSetColor(ds, p->colour);
    ZorDrawRect(ds, 0, 0, ds->width, ds->height, 1);
    p->log->push_back(p->id);
}

// Logs before closing the manager, and the return value comes from the Probe on the test's stack,
// so nothing here touches the widget or manager once they are gone.
int probeInput(DrawWidget *, WidgetWindow *, uint32_t, void *arg)
{
    auto *p = static_cast<Probe *>(arg);
    p->log->push_back(p->id);
    if (p->closeManager) InterFaceManager_Remove(p->ifm, p->closeManager);
    return p->stop;
}

using Managers = FakeWindow;

TEST_F(Managers, OverlappingWidgetsDrawBottomUpAndDispatchTopDown)
{
    std::vector<int> log;
    Probe a{&log, 1, PalettePixel(PAL_RED)}, b{&log, 2, PalettePixel(PAL_BLUE)};
    // The squares cover 10..59 and 30..79 on both axes. Point (40, 40) lies in both, (15, 15) only
    // in the first.
    DrawParams pa{10, 10, 50, 50, probePaint, probeInput, &a}, pb{30, 30, 50, 50, probePaint, probeInput, &b};
    AddWidget(wm, WIDGET_DRAW, &pa);
    AddWidget(wm, WIDGET_DRAW, &pb);
    WidgetManager_Draw(wm);
    EXPECT_EQ(log, (std::vector<int>{1, 2}));
    EXPECT_EQ(pixel(40, 40), PalettePixel(PAL_BLUE)); // the later one is on top
    EXPECT_EQ(pixel(15, 15), PalettePixel(PAL_RED));
    log.clear();
    at(40, 40);
    pass();
    EXPECT_EQ(log, (std::vector<int>{2, 1}));
    // A handler that ends the visit keeps the widgets below from seeing the pass.
    b.stop = 1;
    log.clear();
    pass();
    EXPECT_EQ(log, (std::vector<int>{2}));
}

TEST_F(Managers, DeleteMovesLastIntoPlaceAndClearsGrab)
{
    LabelParams lp{0, 0, 10, 10, "x"};
    void *w1 = AddWidget(wm, WIDGET_LABEL, &lp);
    void *w2 = AddWidget(wm, WIDGET_LABEL, &lp);
    void *w3 = AddWidget(wm, WIDGET_LABEL, &lp);
    // grab holds an entry's index plus one, with 0 for no grab, so 2 names w2.
    wm->grab = 2;
    // The last entry fills the hole, turning w1, w2, w3 into w3, w2. Indices can therefore change
    // on a delete, and the grab is dropped although w2 itself was not deleted. Code that holds an
    // index across a delete has to look it up again.
    DeleteWidget(wm, 0);
    ASSERT_EQ(wm->count, 2);
    EXPECT_EQ(wm->entries[0].object, w3);
    EXPECT_EQ(wm->entries[1].object, w2);
    EXPECT_EQ(wm->grab, 0);
    DeleteWidgetObject(wm, w3);
    ASSERT_EQ(wm->count, 1);
    EXPECT_EQ(wm->entries[0].object, w2);
    (void)w1;
}

TEST_F(Managers, ApplicationObjectsAreStoredNotDrawnOrFreed)
{
    int mine = 7;
    // For this type the pointer passed in is itself the stored object, and the caller keeps
    // ownership of it.
    EXPECT_EQ(AddWidget(wm, WIDGET_OBJECT, &mine), &mine);
    WidgetManager_Draw(wm);
    pass();
    DeleteWidget(wm, 0); // must not free a stack object (ASan would tell)
    EXPECT_EQ(wm->count, 0);
    EXPECT_EQ(AddWidget(wm, WIDGET_CELL, nullptr), nullptr); // no cell widget registered here
}

TEST_F(Managers, BringToFrontMovesListWithItsBarsAndGrabs)
{
    LabelParams lp{0, 0, 10, 10, "x"};
    ListBoxParams bp{0, 0, 100, 100};
    auto *lb = static_cast<ListBox *>(AddWidget(wm, WIDGET_LISTBOX, &bp));
    void *label = AddWidget(wm, WIDGET_LABEL, &lp);
    ASSERT_EQ(wm->count, 4); // two bars, the list, the label
    // The list and its two bars move as one block and keep their order, so bars, list, label
    // becomes label, bars, list. The list ends at index 3, which makes the grab 4.
    WidgetManager_BringToFront(wm, lb);
    EXPECT_EQ(wm->entries[0].object, label);
    EXPECT_EQ(wm->entries[1].object, lb->sub[0]);
    EXPECT_EQ(wm->entries[2].object, lb->sub[1]);
    EXPECT_EQ(wm->entries[3].object, lb);
    EXPECT_EQ(wm->grab, 4);
    // Hiding the grabbing widget releases the grab at the next dispatch.
    lb->head.enable = WIDGET_HIDDEN;
    pass();
    EXPECT_EQ(wm->grab, 0);
    // Deleting the list takes its bars along.
    DeleteWidgetObject(wm, lb);
    ASSERT_EQ(wm->count, 1);
    EXPECT_EQ(wm->entries[0].object, label);
}

TEST_F(Managers, ReleaseGrabEndsTextEditing)
{
    TextBoxParams tp{10, 10, 100, 22, "abc"};
    auto *tb = static_cast<TextBox *>(AddWidget(wm, WIDGET_TEXTBOX, &tp));
    int ends = 0;
    // The comparison adds 1 for an edit end and 0 for other reasons, so ends counts just that one
    // event.
    textBoxOps.set_callback(tb, [](void *, int reason, void *arg) { *static_cast<int *>(arg) += reason == TEXTBOX_EDIT_END; },
                            &ends, 0, 0, 0);
    click(20, 20);
    ASSERT_TRUE(tb->editing);
    EXPECT_EQ(wm->grab, WidgetManager_IndexOf(wm, tb) + 1);
    // Releasing the grab must go through the text box's own end of editing: clearing the number
    // alone would leave tb->editing set and the callback uncalled.
    WidgetManager_ReleaseGrab(wm);
    EXPECT_FALSE(tb->editing);
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(wm->grab, 0);
}

TEST_F(Managers, HandlerClosingItsOwnManagerStopsDispatch)
{
    std::vector<int> log;
    Probe a{&log, 1, 0}, b{&log, 2, 0};
    // b is added last and so gets the input first. Its handler removes the manager, and the
    // dispatch has to notice this before it moves on to a, whose entry went with the manager.
    b.closeManager = wm;
    b.ifm = ifm;
    DrawParams pa{0, 0, 50, 50, nullptr, probeInput, &a}, pb{0, 0, 50, 50, nullptr, probeInput, &b};
    AddWidget(wm, WIDGET_DRAW, &pa);
    AddWidget(wm, WIDGET_DRAW, &pb);
    at(10, 10);
    // Dispatch is called directly here, so the input's time is filled in by hand.
    ww->input.time_ms = time;
    WidgetManager_Dispatch(ifm, wm); // wm is freed inside; ASan checks no use after
    EXPECT_EQ(log, (std::vector<int>{2}));
    EXPECT_EQ(InterFaceManager_Has(ifm, wm), 0);
    // The pointer dangles after the dispatch; clearing it keeps the freed manager from being used
    // through the fixture.
    wm = nullptr;
}

TEST_F(Managers, InactiveManagerNeitherDrawsNorDispatches)
{
    std::vector<int> log;
    Probe a{&log, 1, PalettePixel(PAL_RED)};
    DrawParams pa{0, 0, 50, 50, probePaint, probeInput, &a};
    AddWidget(wm, WIDGET_DRAW, &pa);
    WidgetManager_Deactivate(wm);
    // Anything painted up to here is dropped, so the log covers only what an inactive manager
    // does.
    log.clear();
    // A grab left over from the active time has to be cleared by the next pass even though no
    // handler runs.
    wm->grab = 1;
    WidgetManager_Draw(wm);
    at(10, 10);
    pass();
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(wm->grab, 0);
    EXPECT_EQ(wm->ops->is_active(wm), 0);
    wm->ops->activate(wm);
    // Activating paints the widgets once by itself; no draw call comes between it and this check.
    EXPECT_EQ(log, (std::vector<int>{1}));
}

TEST_F(Managers, BadWidgetTypeAborts)
{
    // The threadsafe style runs the death check in a freshly started process, which avoids forking
    // a process that may already have threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The numbers 89 and 0 are refused outright, unlike WIDGET_CELL above, which is a known type
    // without a registered widget and just gives null.
    EXPECT_DEATH(AddWidget(wm, 89, nullptr), "");
    EXPECT_DEATH(AddWidget(wm, 0, nullptr), "");
}

TEST_F(Managers, RemovingUnknownManagerOnlyComplains)
{
    // stray is never added to ifm. The failed removal prints a message and leaves the manager with
    // the caller, who frees it below; removing a registered manager frees it.
    WidgetManager *stray = CreateWidget(ww);
    testing::internal::CaptureStdout();
    InterFaceManager_Remove(ifm, stray);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(out.empty());
    FreeWidgetManager(stray);
    // Slots are reused.
    WidgetManager *m2 = CreateWidget(ww);
    InterFaceManager_Add(ifm, m2);
    InterFaceManager_Remove(ifm, m2);
    // count is taken after m2 has gone and must stay the same when m3 arrives. It counts slots
    // including the empty ones, so it is not the number of live managers.
    int before = ifm->count;
    WidgetManager *m3 = CreateWidget(ww);
    InterFaceManager_Add(ifm, m3);
    EXPECT_EQ(ifm->count, before);
}

TEST_F(Managers, TabMovesFocusOverButtonsAndEnterPresses)
{
    int clicks = 0;
    ButtonParams bp{0, 0, 60, 20, "a"};
    auto *b1 = static_cast<ButtonWidget *>(AddWidget(wm, WIDGET_BUTTON, &bp));
    LabelParams lp{0, 30, 60, 20, "l"};
    AddWidget(wm, WIDGET_LABEL, &lp);
    bp.y = 60;
    auto *b2 = static_cast<ButtonWidget *>(AddWidget(wm, WIDGET_BUTTON, &bp));
    buttonWidgetOps.set_callback(b2, [](void *, int, void *arg) { ++*static_cast<int *>(arg); }, &clicks, 0, 0, 0);
    // Starting without a focus, the first Tab takes b1 and the second skips the label and takes
    // b2. Enter then clicks b2, the only button with a callback.
    wm->focus = 0;
    away();
    key(ZOR_KEY_CHAR, 0xFF09, 9);
    EXPECT_TRUE(WidgetHasFocus(&b1->head));
    key(ZOR_KEY_CHAR, 0xFF09, 9);
    EXPECT_TRUE(WidgetHasFocus(&b2->head));
    key(ZOR_KEY_CHAR, 0xFF0D, 13);
    EXPECT_EQ(clicks, 1);
}

// ------------------------------------------------------------ tooltips

TEST_F(Managers, TooltipAfter701Milliseconds)
{
    ButtonParams bp{10, 10, 80, 24, "tip"};
    auto *b = static_cast<ButtonWidget *>(AddWidget(wm, WIDGET_BUTTON, &bp));
    SetWidgetHelp(b, "ヘルプの文");
    at(20, 20);
    // The wait begins with the first pass over the widget, at 5000. At 5700 the difference is 700
    // and the state stays 1 (waiting); at 5701 it is 701 and the state becomes 2 (shown). State 0
    // means no tooltip is pending.
    time = 5000;
    pass();
    EXPECT_EQ(ifm->tip_state, 1);
    time = 5700;
    pass();
    EXPECT_EQ(ifm->tip_state, 1); // 700 ms: nothing yet
    time = 5701;
    pass();
    EXPECT_EQ(ifm->tip_state, 2);
    EXPECT_STREQ(ifm->tip_text, "ヘルプの文");
    // Leaving the widget hides it; coming back starts again.
    at(200, 200);
    pass();
    EXPECT_EQ(ifm->tip_state, 0);
    EXPECT_EQ(b->head.tip_marked, 0);
    at(20, 20);
    pass();
    EXPECT_EQ(ifm->tip_state, 1);
    // Switched off for the whole application: no state changes at all.
    InterFaceManager_ResetHover(ifm);
    InterFaceManager_DisableTips(ifm);
    time += 5000;
    pass();
    pass();
    EXPECT_EQ(ifm->tip_state, 0);
}

TEST_F(Managers, TooltipOnlyForTopMostWidgetUnderPointer)
{
    ButtonParams bp{10, 10, 80, 24, "low"};
    auto *low = static_cast<ButtonWidget *>(AddWidget(wm, WIDGET_BUTTON, &bp));
    SetWidgetHelp(low, "low");
    // The label covers exactly the button's rectangle. The search for a tooltip stops at the top
    // widget even when that one has no help text, so the button's text must not show through.
    LabelParams lp{10, 10, 80, 24, "top"};
    AddWidget(wm, WIDGET_LABEL, &lp); // no help text, covers the button
    at(20, 20);
    pass();
    EXPECT_EQ(ifm->tip_state, 0);
}

// ------------------------------------------------------------ utilities

TEST(TextUtilities, WrapNeverSplitsTwoByteCharacters)
{
    // columns counts cells, not bytes: a kanji takes two. With 3 columns, "ab" fills two cells and
    // a kanji would reach 4, so it moves to the next line, and two kanji in a row split for the
    // same reason. The size is the widest line times 8 plus 16 by the number of lines times 16
    // plus 16. Empty text still counts as one line, giving 16 x 32.
    struct Case {
        const char *in;
        int columns;
        const char *out;
        int w, h;
    } cases[] = {
        {"abcdef", 3, "abc\ndef", 3 * 8 + 16, 2 * 16 + 16},
        {"ab漢字", 3, "ab\n漢\n字", 2 * 8 + 16, 3 * 16 + 16},
        {"aｱｲｳ", 2, "aｱ\nｲｳ", 2 * 8 + 16, 2 * 16 + 16}, // half-width katakana is one cell
        {"ab\ncd", 4, "ab\ncd", 2 * 8 + 16, 2 * 16 + 16},
        {"", 4, "", 16, 16 + 16},
    };
    for (const Case &c : cases) {
        int w = 0, h = 0;
        EXPECT_EQ(take(TextWrap(c.in, c.columns, &w, &h)), c.out) << c.in;
        EXPECT_EQ(w, c.w) << c.in;
        EXPECT_EQ(h, c.h) << c.in;
    }
}

TEST(TextUtilities, KindsTabsAndNewlines)
{
    const char *text = "a漢ｱ";
    unsigned char *k = TextCharKinds(text);
    // One kind per byte: 0 for a single-byte character, 1 and 2 for the first and second byte of a
    // two-cell character, 3 and 4 for those of half-width katakana. The three characters here make
    // five bytes.
    EXPECT_EQ(std::vector<int>(k, k + 5), (std::vector<int>{0, 1, 2, 3, 4}));
    std::free(k);
    // A tab becomes a fixed number of spaces, not a jump to the next stop: after "a" a stop at
    // column 3 would add two, but three are expected.
    EXPECT_EQ(take(TextExpandTabs("a\tb", 3)), "a   b");
    // Only the two characters backslash and t are replaced; another escape such as backslash x
    // passes through unchanged.
    EXPECT_EQ(take(TextUnescapeTabs("a\\tb\\x")), "a\tb\\x");
    EXPECT_EQ(take(TextUnescapeTabsToSpace("表\\t")), "表 ");
    // These are arrays because the function shortens the text in place, which a string literal
    // would not allow.
    char s1[] = "abc\n\n", s2[] = "\n\n", s3[] = "x";
    TextStripTrailingNewlines(s1);
    TextStripTrailingNewlines(s2);
    TextStripTrailingNewlines(s3);
    EXPECT_STREQ(s1, "abc");
    EXPECT_STREQ(s2, "\n"); // the first character stays
    EXPECT_STREQ(s3, "x");
}

TEST(TextUtilities, EditCodes)
{
    // An event is its kind, key symbol and character code. Special keys give their symbol if it is
    // an editing key and 0 otherwise, control characters map to editing codes, and plain or IME
    // characters give their own code. The empty event gives 0.
    struct Case {
        ZorKeyEvent ev;
        uint32_t code;
    } cases[] = {
        {{ZOR_KEY_SPECIAL, EDIT_LEFT, 0}, EDIT_LEFT},   {{ZOR_KEY_SPECIAL, EDIT_PAGE_DOWN, 0}, EDIT_PAGE_DOWN},
        {{ZOR_KEY_SPECIAL, 0xFFBE, 0}, 0}, /* F1 */     {{ZOR_KEY_CHAR, 0xFFFF, 127}, EDIT_DELETE},
        {{ZOR_KEY_CHAR, 0xFF08, 8}, EDIT_BACKSPACE},    {{ZOR_KEY_CHAR, 0xFF0D, 13}, EDIT_ENTER},
        {{ZOR_KEY_CHAR, 0xFF1B, 27}, EDIT_ESCAPE},      {{ZOR_KEY_CHAR, 'a', 'a'}, 'a'},
        {{ZOR_KEY_IME, 0, 0xB4C1}, 0xB4C1},             {{0, 0, 0}, 0},
    };
    for (const Case &c : cases) EXPECT_EQ(WidgetEditCode(&c.ev), c.code) << c.ev.kind << " " << c.ev.code;
}

TEST(DialogPlacement, CascadeCentreAndClamp)
{
    // An x of -2 centres and -1 cascades, 4 pixels right and down of prev, or centres without one.
    // Other positions are taken as given and clamped to leave 32 pixels at the right and bottom: x
    // 1200 becomes 1280 - 200 - 32 = 1048. The lower limit of 0 wins, so a dialog 2000 wide lands
    // at 0 and not at -752.
    struct Case {
        double x, y;
        int w, h;
        bool prev;
        int ex, ey;
    } cases[] = {
        {-2, 0, 200, 100, false, (1280 - 200) / 2, (1024 - 100) / 2},
        {-1, 0, 200, 100, false, (1280 - 200) / 2, (1024 - 100) / 2}, // no earlier dialog: centred
        {-1, 0, 200, 100, true, 304, 204},                              // earlier client at (300, 200)
        {-5000, -9, 200, 100, false, 0, 0},
        {1200, 1000, 200, 100, false, 1280 - 200 - 32, 1024 - 100 - 32},
        {1048, 0, 200, 100, false, 1048, 0},   // 1048 + 200 + 32 = 1280 reaches the edge
        {1047, 0, 200, 100, false, 1047, 0},
        {10, 10, 2000, 1500, false, 0, 0},     // larger than the screen
    };
    int prev[2] = {300, 200};
    for (const Case &c : cases) {
        // No case expects -1, so a coordinate that DialogPlace leaves unwritten fails the checks.
        int x = -1, y = -1;
        DialogPlace(c.x, c.y, c.w, c.h, 1280, 1024, c.prev ? prev : nullptr, &x, &y);
        int ex = c.ex == 1048 ? 1280 - 200 - 32 : c.ex;
        EXPECT_EQ(x, ex) << c.x;
        EXPECT_EQ(y, c.ey) << c.x;
    }
    int w, h;
    // Five letters need only five cells, but the box is never narrower than 16, hence 8 * 16 + 16
    // = 144.
    MessageBoxSize("short", &w, &h);
    EXPECT_EQ(w, 8 * 16 + 16);
    EXPECT_EQ(h, 16 + 32);
    // The first line has 13 two-cell characters, 26 cells, and exceeds the minimum; the second
    // line only adds height.
    MessageBoxSize("一行目の長い長い文章です。\nb", &w, &h);
    EXPECT_EQ(w, 8 * 26 + 16);
    EXPECT_EQ(h, 2 * 16 + 32);
    // Seven two-cell characters and two spaces make 16 cells. The busy message adds 32 to the
    // width where the message box adds 16.
    BusyMessageSize(" 自動保存処理中 ", &w, &h);
    EXPECT_EQ(w, 8 * 16 + 32);
    EXPECT_EQ(h, 16 + 32);
}

// ------------------------------------------------------------ button

using Buttons = FakeWindow;

TEST_F(Buttons, ClickTogglePressedLookAndDisabled)
{
    int clicks = 0;
    ButtonParams bp{10, 10, 80, 24, "OK"};
    auto *b = static_cast<ButtonWidget *>(AddWidget(wm, WIDGET_BUTTON, &bp));
    buttonWidgetOps.set_callback(b, [](void *, int, void *arg) { ++*static_cast<int *>(arg); }, &clicks, 0, 0, 0);
    WidgetManager_Draw(wm);
    // The corner pixel of the raised frame is kept as the reference, so the test does not depend
    // on the actual frame colour.
    uint16_t raisedEdge = pixel(10, 10);
    press(20, 20);
    EXPECT_TRUE(b->pressed);
    EXPECT_NE(pixel(10, 10), raisedEdge); // sunken while held
    drag(200, 200);                       // dragged off: no click on release
    release(200, 200);
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(wm->grab, 0);
    click(20, 20);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(pixel(10, 10), raisedEdge);
    // A disabled button swallows the click without calling back, so the count stays at 1.
    buttonWidgetOps.disable(b);
    click(20, 20);
    EXPECT_EQ(clicks, 1);
    buttonWidgetOps.enable(b);
    ButtonParams tp{10, 50, 80, 20, "check", BUTTON_CHECK};
    auto *check = static_cast<ButtonWidget *>(AddWidget(wm, WIDGET_BUTTON, &tp));
    click(15, 60);
    EXPECT_EQ(check->checked, 1);
    click(15, 60);
    EXPECT_EQ(check->checked, 0);
}

// Keeps two pixels clear on each side of the rectangle it is given and counts its calls through
// arg.
void pictureProbe(ZorDrawset *ds, int x, int y, int w, int h, int, void *arg)
{
    ++*static_cast<int *>(arg);
    ZorSetColor(ds, PalettePixel(PAL_GREEN));
    ZorDrawRect(ds, x + 2, y + 2, w - 4, h - 4, 1);
}

TEST_F(Buttons, PictureButtonDrawsThroughItsCallbackClipped)
{
    int calls = 0;
    ButtonParams bp{10, 10, 40, 40, nullptr, BUTTON_PUSH, pictureProbe, &calls};
    AddWidget(wm, WIDGET_BUTTON, &bp);
    WidgetManager_Draw(wm);
    // The number of repaints is not fixed, so one call or more will do.
    EXPECT_GE(calls, 1);
    EXPECT_EQ(pixel(30, 30), PalettePixel(PAL_GREEN));
    EXPECT_NE(pixel(10, 10), PalettePixel(PAL_GREEN)); // the frame stays
}

// ------------------------------------------------------------ TextBox

class TextBoxes : public FakeWindow {
protected:
    // max limits the text in bytes, not characters; the length test below relies on this.
    TextBox *make(const char *text, double y = 10, int max = 255)
    {
        TextBoxParams tp{10, y, 200, 22, text, max};
        return static_cast<TextBox *>(AddWidget(wm, WIDGET_TEXTBOX, &tp));
    }
};

TEST_F(TextBoxes, TypingAndCaretOverMixedText)
{
    TextBox *tb = make("");
    click(20, 20);
    ASSERT_TRUE(tb->editing);
    type("ab");
    typeIme("漢字");
    type("c");
    EXPECT_STREQ(TextBoxText(tb), "ab漢字c");
    special(EDIT_LEFT);
    // The text has seven bytes, with the caret at 7. The first step passes c to 6, the second
    // passes both bytes of the kanji to 4.
    special(EDIT_LEFT);
    EXPECT_EQ(tb->caret, 4); // before 字, never inside it
    key(ZOR_KEY_CHAR, 0xFF08, 8);
    EXPECT_STREQ(TextBoxText(tb), "ab字c");
    key(ZOR_KEY_CHAR, 0xFFFF, 127);
    EXPECT_STREQ(TextBoxText(tb), "abc");
    special(EDIT_HOME);
    special(EDIT_INSERT); // overwrite
    // Overwriting replaces one character by one character whatever their byte lengths: the two
    // bytes typed here take the place of the single a, and b stays.
    typeIme("日");
    EXPECT_STREQ(TextBoxText(tb), "日bc");
    special(EDIT_INSERT);
    special(EDIT_END);
    typeIme("ｱ"); // half-width katakana: two bytes, one cell
    special(EDIT_LEFT);
    EXPECT_EQ(tb->caret, 4);
    key(ZOR_KEY_CHAR, 0xFF0D, 13);
    EXPECT_FALSE(tb->editing);
}

TEST_F(TextBoxes, SelectionWithShiftAndMouse)
{
    TextBox *tb = make("a漢字b");
    click(20, 20);
    special(EDIT_END);
    special(EDIT_LEFT, ZOR_MOD_SHIFT);
    special(EDIT_LEFT, ZOR_MOD_SHIFT);
    int from, to;
    // The text is six bytes long. Shift+Left goes from 6 to 5 over b and then to 3 over the kanji,
    // so the selection is bytes 3 to 6 and typing replaces both characters.
    ASSERT_TRUE(TextBoxSelection(tb, &from, &to));
    EXPECT_EQ(from, 3);
    EXPECT_EQ(to, 6);
    type("X");
    EXPECT_STREQ(TextBoxText(tb), "a漢X");
    // Mouse: text starts at x = 14; a press in the middle of 漢 (x 22..38) at
    // 27 lands before it, a drag to 40 selects it whole.
    press(27, 20);
    EXPECT_EQ(tb->caret, 1);
    drag(40, 20);
    release(40, 20);
    ASSERT_TRUE(TextBoxSelection(tb, &from, &to));
    EXPECT_EQ(from, 1);
    EXPECT_EQ(to, 3);
    special(EDIT_LEFT, ZOR_MOD_SHIFT); // shrinks back over the whole character
    // The caret is back at the anchor, byte 1, and an empty selection is reported as none.
    ASSERT_FALSE(TextBoxSelection(tb, &from, &to));
}

TEST_F(TextBoxes, LengthLimitKeepsCharactersWhole)
{
    TextBox *tb = make("", 10, 5);
    click(20, 20);
    type("abc");
    typeIme("漢字"); // only 漢 fits in 5 bytes with abc
    EXPECT_STREQ(TextBoxText(tb), "abc漢");
    // Setting text obeys the same limit: the first four bytes fit, the next character would end at
    // 6, so it is dropped whole and one byte stays unused.
    TextBoxSetText(tb, "ab漢字");
    EXPECT_STREQ(TextBoxText(tb), "ab漢");
}

TEST_F(TextBoxes, ClipboardAcrossTwoWindows)
{
    make("コピー元text");
    // A second window with its own manager.
    ZorDrawset *c2 = ZorAllocDrawset(nullptr, 0, 320, 240);
    WidgetWindow *w2 = CreateWidgetWindow(nullptr);
    // The window only borrows the canvas; the test allocates it and frees it itself at the end.
    w2->canvas = c2;
    WidgetManager *m2 = CreateWidget(w2);
    InterFaceManager_Add(ifm, m2);
    WidgetManager_Activate(m2);
    TextBoxParams tp{10, 10, 200, 22, "[]"};
    auto *b = static_cast<TextBox *>(AddWidget(m2, WIDGET_TEXTBOX, &tp));

    click(20, 20);
    key(ZOR_KEY_CHAR, 0xFF01, 1, ZOR_MOD_CTRL); // select all
    key(ZOR_KEY_CHAR, 0xFF03, 3, ZOR_MOD_CTRL); // copy
    // The second box is driven directly by its functions, while the fixture's clicks and keys go
    // to the first window. Editing starts with the caret at the end, so one step left puts it
    // between the brackets.
    TextBoxBeginEdit(b);
    TextBoxKey(b, EDIT_LEFT, ZOR_KEY_SPECIAL, 0);
    TextBoxKey(b, 22, ZOR_KEY_CHAR, ZOR_MOD_CTRL); // paste
    EXPECT_STREQ(TextBoxText(b), "[コピー元text]");
    // Cut removes the selection and keeps it for pasting.
    TextBoxKey(b, EDIT_HOME, ZOR_KEY_SPECIAL, 0);
    TextBoxKey(b, EDIT_RIGHT, ZOR_KEY_SPECIAL, ZOR_MOD_SHIFT);
    TextBoxKey(b, 24, ZOR_KEY_CHAR, ZOR_MOD_CTRL);
    EXPECT_STREQ(TextBoxText(b), "コピー元text]");
    // The clipboard hands out a heap copy that the caller has to free.
    char *clip = ClipboardGetText();
    EXPECT_STREQ(clip, "[");
    std::free(clip);
    // Taken down from the inside out: the manager with its widgets, then the window they belong
    // to, then the canvas.
    InterFaceManager_Remove(ifm, m2);
    FreeWidgetWindow(w2);
    ZorFreeDrawset(c2);
}

TEST_F(TextBoxes, EditCallbacksAndPressElsewhereEndsEditing)
{
    TextBox *tb = make("x");
    std::vector<int> reasons;
    textBoxOps.set_callback(tb, [](void *, int r, void *arg) { static_cast<std::vector<int> *>(arg)->push_back(r); },
                            &reasons, 0, 0, 0);
    click(20, 20);
    type("y");
    click(300, 200);
    EXPECT_FALSE(tb->editing);
    // Each reason arrives once and in this order: the click starts editing, the one typed letter
    // changes the text, and the press outside ends it.
    EXPECT_EQ(reasons, (std::vector<int>{TEXTBOX_EDIT_START, TEXTBOX_CHANGED, TEXTBOX_EDIT_END}));
    textBoxOps.disable(tb);
    click(20, 20);
    EXPECT_FALSE(tb->editing);
}

// ------------------------------------------------------------ ListBox

class Lists : public FakeWindow {
protected:
    ListBox *make(int multiple, int tree)
    {
        // Static, so the arrays outlive this function and the pointers in the parameters stay
        // valid for as long as the list exists.
        static const int widths[2] = {120, 60};
        static const char *const titles[2] = {"名前", "型"};
        ListBoxParams lp{10, 10, 216, 150, 2, widths, titles, multiple, tree};
        return static_cast<ListBox *>(AddWidget(wm, WIDGET_LISTBOX, &lp));
    }
    // Content y of visible row k (header row of 18, frame 2).
    static int rowY(int k) { return 10 + 2 + 18 + k * 18 + 5; }
};

TEST_F(Lists, SingleMultipleAndDoubleClick)
{
    ListBox *lb = make(0, 0);
    for (const char *name : {"a", "b", "c", "d"}) {
        const char *cells[2] = {name, "int"};
        ListBoxAddRow(lb, cells, 0, 0, LIST_ICON_NONE, 0);
    }
    std::vector<int> reasons;
    listBoxOps.set_callback(lb, [](void *, int r, void *arg) { static_cast<std::vector<int> *>(arg)->push_back(r); },
                            &reasons, 0, 0, 0);
    // rowY(1) is 53, five pixels into the second row, which spans 48 to 65.
    click(40, rowY(1));
    EXPECT_EQ(ListBoxSelected(lb), 1);
    click(40, rowY(2), ZOR_MOD_CTRL); // single selection ignores Ctrl
    EXPECT_EQ(ListBoxSelected(lb), 2);
    EXPECT_FALSE(ListBoxIsSelected(lb, 1));
    click(40, rowY(3), 0, true);
    EXPECT_EQ(lb->double_clicked, 3);
    EXPECT_EQ(reasons.back(), LISTBOX_DOUBLE_CLICK);
    special(EDIT_UP);
    EXPECT_EQ(ListBoxSelected(lb), 2);

    // The mode is read at each click, so it can be switched on a live list. The plain click on row
    // 0 sets the anchor, Shift selects from there to row 2, and Ctrl flips only the row it hits.
    lb->multiple = 1;
    click(40, rowY(0));
    click(40, rowY(2), ZOR_MOD_SHIFT);
    EXPECT_TRUE(ListBoxIsSelected(lb, 0) && ListBoxIsSelected(lb, 1) && ListBoxIsSelected(lb, 2));
    click(40, rowY(1), ZOR_MOD_CTRL);
    EXPECT_FALSE(ListBoxIsSelected(lb, 1));
    EXPECT_TRUE(ListBoxIsSelected(lb, 0) && ListBoxIsSelected(lb, 2));
    // A press on the header row selects nothing.
    click(40, 20);
    EXPECT_TRUE(ListBoxIsSelected(lb, 0));
}

TEST_F(Lists, TreeFoldingHidesChildren)
{
    ListBox *lb = make(0, 1);
    const char *root[2] = {"prog", ""}, *main[2] = {"main", ""}, *sub[2] = {"sub", ""}, *other[2] = {"other", ""};
    // The two numbers after the cells are the depth and the folder flag. A folder's children are
    // the rows of greater depth that follow it, so "other", back at depth 0, stays visible when
    // "prog" is closed.
    int r0 = ListBoxAddRow(lb, root, 0, 1, LIST_ICON_FOLDER, 0);
    ListBoxAddRow(lb, main, 1, 0, LIST_ICON_ROUTINE, 0);
    ListBoxAddRow(lb, sub, 1, 0, LIST_ICON_ROUTINE, 0);
    ListBoxAddRow(lb, other, 0, 0, LIST_ICON_FILE, 0);
    ListBoxSetComment(lb, 1, "メイン");
    int rows[8];
    EXPECT_EQ(ListBoxVisibleRows(lb, rows, 8), 4);
    click(40, rowY(2));
    EXPECT_EQ(ListBoxSelected(lb), 2);
    // The fold box sits at the left of the folder row.
    click(10 + 2 + 5, rowY(0));
    EXPECT_FALSE(lb->rows[r0].open);
    ASSERT_EQ(ListBoxVisibleRows(lb, rows, 8), 2);
    // Row numbers are positions in the full list, not on screen: with rows 1 and 2 hidden, the
    // second visible row is still number 3.
    EXPECT_EQ(rows[1], 3);
    EXPECT_EQ(ListBoxSelected(lb), -1); // the hidden row lost its selection
    EXPECT_EQ(ListBoxRowAt(lb, 40, rowY(1)), 3);
    click(40, rowY(0), 0, true); // double click on a folder opens it
    EXPECT_TRUE(lb->rows[r0].open);
    EXPECT_EQ(ListBoxVisibleRows(lb, rows, 8), 4);
}

TEST_F(Lists, BarScrollsRows)
{
    ListBox *lb = make(0, 0);
    for (int i = 0; i < 30; i++) {
        std::string n = "row" + std::to_string(i);
        const char *cells[2] = {n.c_str(), ""};
        ListBoxAddRow(lb, cells, 0, 0, 0, i);
    }
    ScrollWidget *bar = lb->sub[0];
    EXPECT_EQ(bar->total, 30);
    // The down arrow of the vertical bar (bottom 16 pixels of the bar).
    int bx = static_cast<int>(bar->head.x) + 8, by = static_cast<int>(bar->head.y + bar->head.h) - 8;
    click(bx, by);
    EXPECT_EQ(lb->top, 1);
    EXPECT_EQ(ListBoxRowAt(lb, 40, rowY(0)), 1);
    ListBoxSelect(lb, 29, 0);
    // Selecting a row scrolls just far enough to make it the last full row in view. The rows in
    // view are the height without the 18-pixel header divided by 18; a height of 150 gives 7 rows
    // and top 23.
    EXPECT_EQ(lb->top, 30 - (static_cast<int>(lb->head.h) - 18) / 18);
}

// ------------------------------------------------------------ scroll

TEST_F(Managers, ScrollArrowsTrackAndThumb)
{
    ScrollParams sp{10, 10, 16, 200, SCROLL_VERTICAL, 100, 10, 0};
    auto *s = static_cast<ScrollWidget *>(AddWidget(wm, WIDGET_SCROLL, &sp));
    int changes = 0;
    scrollWidgetOps.set_callback(s, [](void *, int, void *arg) { ++*static_cast<int *>(arg); }, &changes, 0, 0, 0);
    // The bar covers y 10 to 209 with an arrow of 16 pixels at each end, so 205 hits the lower
    // arrow and 15 the upper one.
    click(18, 205); // down arrow
    EXPECT_EQ(s->pos, 1);
    click(18, 15); // up arrow
    EXPECT_EQ(s->pos, 0);
    click(18, 150); // track below the thumb: a page
    EXPECT_EQ(s->pos, 10);
    click(18, 15);
    click(18, 15);
    click(18, 15);
    // Drag the thumb to the bottom: clamped at total - page.
    int thumb = 10 + 16 + 1 + (168 - 16) * s->pos / 90;
    press(18, thumb + 2);
    drag(18, 400);
    release(18, 400);
    EXPECT_EQ(s->pos, 90);
    EXPECT_GE(changes, 5);
    // Setting the position from code is clamped as well, here at the lower end.
    ScrollSetPos(s, -4);
    EXPECT_EQ(s->pos, 0);
}

} // namespace
