// The main loop's hooks reach the toolkit: poll, dialog steps, message box
// and busy message on the dialog stack.
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/appstate.h"
#include "widgets/widget.h"
#include "widgets/widgettypes.h"

namespace {

TEST(AppWiring, MessageBoxAndBusyMessageLiveOnTheDialogStack)
{
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    const AppHooks *h = appPlatformHooks();
    AppState app;
    app.hooks = h;
    h->platformInit();
    h->toolkitInit(&app);
    h->createInterfaceManager(&app);
    ASSERT_NE(app.interfaceManager, nullptr);
    DialogStack stack;
    app.dialogStack = &stack;

    appMessageBox(&app, -2, 0, "保存できません。", PAL_RED, 0);
    ASSERT_EQ(stack.entries.size(), 1u);
    auto *box = reinterpret_cast<WidgetDialog *>(stack.entries.back());
    h->poll(&app);
    EXPECT_EQ(h->modalStep(&app), 1); // modal while it is up
    // "ok" pressed: its callback ends the dialog; the next step closes it.
    box->ok->head.callback(box->ok, BUTTON_CLICKED, box->ok->head.callback_arg);
    EXPECT_EQ(h->modalStep(&app), 0);
    EXPECT_TRUE(stack.entries.empty());

    h->busyOpen(&app, " 自動保存処理中 ");
    ASSERT_EQ(stack.entries.size(), 1u);
    auto *busy = reinterpret_cast<WidgetDialog *>(stack.entries.back());
    EXPECT_TRUE(busy->wm->window->window->mapped); // shown at once
    EXPECT_EQ(h->modalStep(&app), 0);               // not modal
    EXPECT_EQ(stack.entries.size(), 1u);
    h->busyClose(&app);
    EXPECT_TRUE(stack.entries.empty());

    h->refresh(&app);
    h->destroyInterfaceManager(&app);
    h->toolkitExit(&app);
    app.dialogStack = nullptr;
}

} // namespace
