// The free text dialog on the X server: a click places a free text, a
// double click opens "フリーテキスト入力" (modal, stepped by the loop), its
// text, colour and size are edited by real input and kept by "閉じる";
// Ctrl+Z and Ctrl+Y take the edit back and forth; "ｷｬﾝｾﾙ" keeps nothing.
#include <string>

#include "editor/dialogs/freetextdialog.h"
#include "editor/editwindow/editmodes.h"
#include "widgets/colourchooser.h"
#include "widgets/notepad.h"
#include "widgets/slider.h"
#include "widgets/widgettypes.h"
#include "editwindow_fixture.h"

#include <X11/keysym.h>

namespace {

class FreeTextX : public EditWindowX {
protected:
    void TearDown() override
    {
        if (started) closeFreeTextDialog(&app);
        EditWindowX::TearDown();
    }
    // Centre of a widget of a manager's window, then a held click.
    void clickWidget(WidgetManager *wm, const void *widget)
    {
        auto *h = static_cast<const WidgetHead *>(widget);
        pointerTo(wm->window->window, static_cast<int>(h->x + h->w / 2), static_cast<int>(h->y + h->h / 2));
        click(1);
        passFor(ZorGetDoubleClickTime() + 120);
    }
    void key(KeySym sym, KeySym modifier = 0)
    {
        KeyCode m = modifier ? XKeysymToKeycode(dpy(), modifier) : 0, k = XKeysymToKeycode(dpy(), sym);
        if (m) XTestFakeKeyEvent(dpy(), m, True, CurrentTime);
        XTestFakeKeyEvent(dpy(), k, True, CurrentTime);
        XSync(dpy(), False);
        passFor(90);
        XTestFakeKeyEvent(dpy(), k, False, CurrentTime);
        if (m) XTestFakeKeyEvent(dpy(), m, False, CurrentTime);
        XSync(dpy(), False);
        passFor(120);
    }
    // Two presses held ~80 ms with ~100 ms between them.
    void doubleClick()
    {
        for (int k = 0; k < 2; k++) {
            XTestFakeButtonEvent(dpy(), 1, True, CurrentTime);
            XSync(dpy(), False);
            passFor(80);
            XTestFakeButtonEvent(dpy(), 1, False, CurrentTime);
            XSync(dpy(), False);
            if (k == 0) passFor(100);
        }
    }
    FreeTextEdit look(int rec)
    {
        FreeTextEdit e;
        readFreeText(flow->table, rec, &e);
        return e;
    }
};

TEST_F(FreeTextX, DialogEditsTextColourAndSizeWithUndo)
{
    FlowWindow *win = openFocusedWindow();
    ASSERT_NE(win, nullptr);
    ZorWindow *os = win->os;
    // Placed by a click with the palette's free text and its asked text.
    editState().palette = paletteButtonOf(kSymFreeText);
    editState().freeText = "memo";
    pointerTo(os, 300, 70);
    click(1);
    ASSERT_TRUE(passUntil([&] { return count(kSymFreeText) == 1; }, 3000));
    int rec = recordOfType(kSymFreeText);
    EXPECT_EQ("memo", look(rec).text);
    passFor(ZorGetDoubleClickTime() + 100);

    doubleClick();
    FreeTextDialogView v;
    ASSERT_TRUE(passUntil([&] { return freeTextDialogView(&v); }, 3000));
    ZorWindow *dlg = v.wm->window->window;
    EXPECT_STREQ("フリーテキスト入力", dlg->title);
    ASSERT_TRUE(passUntil([&] { return dlg->mapped != 0; }, 3000));
    passFor(200);

    // Text: typed at the end of the pad.
    clickWidget(v.wm, v.pad);
    key(XK_End);
    key(XK_x);
    key(XK_y);
    EXPECT_EQ("memoxy", std::string(NotePadLine(static_cast<NotePad *>(v.pad), 0)));

    // Size: a click on the slider's track where it means 16.
    Slider *s = v.size;
    int at = -1;
    for (int x = static_cast<int>(s->track->head.x); x < s->track->head.x + s->track->head.w; x++)
        if (SliderValueAt(s, x) == 16) {
            at = x;
            break;
        }
    ASSERT_GE(at, 0);
    pointerTo(dlg, at, static_cast<int>(s->track->head.y + s->track->head.h / 2));
    click(1);
    ASSERT_TRUE(passUntil([&] { return s->value == 16; }, 2000));
    passFor(ZorGetDoubleClickTime() + 100);

    // Colour: the chooser opens over the dialog; its OK takes pure red.
    clickWidget(v.wm, v.colour);
    ASSERT_TRUE(passUntil([&] { return freeTextDialogView(&v) && v.chooser != nullptr; }, 3000));
    ColourChooserSet(v.chooser, 1.0, 0.0, 0.0);
    passFor(300);
    clickWidget(v.chooser->wm, v.chooser->ok);
    ASSERT_TRUE(passUntil([&] { return freeTextDialogView(&v) && v.chooser == nullptr; }, 3000));

    // Meanwhile the edit window took no commands: the record is unchanged.
    EXPECT_EQ("memo", look(rec).text);
    clickWidget(v.wm, v.close);
    ASSERT_TRUE(passUntil([&] { return !freeTextDialogView(&v); }, 3000));
    FreeTextEdit kept = look(rec);
    EXPECT_EQ("memoxy", kept.text);
    EXPECT_EQ(16, kept.look.size);
    EXPECT_EQ(kFreeTextColourSet | 0x7C00, kept.look.colour);
    EXPECT_EQ(1, flow->modified);

    // Undo and redo through the edit window's keys.
    ZorFocusWindow(os);
    passFor(200);
    pointerTo(os, 100, 300);
    key(XK_z, XK_Control_L);
    ASSERT_TRUE(passUntil([&] { return look(rec).text == "memo"; }, 3000));
    EXPECT_EQ(kFreeTextSizeDefault, look(rec).look.size);
    EXPECT_EQ(0, look(rec).look.colour);
    key(XK_y, XK_Control_L);
    ASSERT_TRUE(passUntil([&] { return look(rec).text == "memoxy"; }, 3000));
    EXPECT_EQ(16, look(rec).look.size);

    // The window shows it in red and in its TrueType face: "memoxy" spans
    // more rows than a 16-pixel cell of the built-in font can.
    passFor(300);
    ZorDrawset *fb = os->framebuffer;
    int red = 0, top = 1 << 30, bottom = -1;
    for (int y = 0; y < std::min(fb->height, 200); y++)
        for (int x = 200; x < std::min(fb->width, 520); x++)
            if (fb->pixels[y * fb->stride + x] == 0x7C00) {
                red++;
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    EXPECT_GT(red, 30);
    EXPECT_GT(bottom - top, 16);

    // "ｷｬﾝｾﾙ" leaves the record as it was.
    pointerTo(os, 300, 70);
    doubleClick();
    ASSERT_TRUE(passUntil([&] { return freeTextDialogView(&v); }, 3000));
    passFor(300);
    clickWidget(v.wm, v.clear);
    EXPECT_EQ("", std::string(NotePadLine(static_cast<NotePad *>(v.pad), 0)));
    clickWidget(v.wm, v.cancel);
    ASSERT_TRUE(passUntil([&] { return !freeTextDialogView(&v); }, 3000));
    EXPECT_EQ("memoxy", look(rec).text);
}

} // namespace
