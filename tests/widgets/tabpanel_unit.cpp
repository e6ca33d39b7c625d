// Tab panel through clicks: pages show their own widgets, disabled tabs
// refuse, tips belong to each tab, nested panels follow their outer page.
#include <gtest/gtest.h>

#include <vector>

#include "widgets/fake_input.h"
#include "widgets/tabpanel.h"

namespace {

void pageChanged(TabPanel *, int page, void *arg) { static_cast<std::vector<int> *>(arg)->push_back(page); }

// Outer panel at (0, 0) 300 x 200 with three tabs; a button on page 0, a
// greyed button on page 1 and an inner two-tab panel with a label on each
// of its pages on page 2.
class Tabs : public kvtest::FakeWindow {
protected:
    void SetUp() override
    {
        FakeWindow::SetUp();
        WidgetManager_Deactivate(wm);
        static const char *captions[] = {"シンボル対応", "変数宣言", "変数型・演算子登録"};
        static const char *tips[] = {"フローシンボルに対応したテキスト出力フォーマット設定", nullptr, "登録"};
        TabPanelParams p{0, 0, 300, 200, 3, captions, tips};
        outer = CreateTabPanel(wm, &p);
        outer->changed = pageChanged;
        outer->changed_arg = &changes;
        ButtonParams bp{20, 40, 60, 24, "A"};
        a = static_cast<ButtonWidget *>(AddWidget(wm, WIDGET_BUTTON, &bp));
        TabPanelAdd(outer, 0, a);
        b = static_cast<ButtonWidget *>(AddWidget(wm, WIDGET_BUTTON, &bp));
        SetWidgetEnable(b, WIDGET_DISABLED);
        TabPanelAdd(outer, 1, b);
        static const char *innerCaps[] = {"変数型", "演算子"};
        TabPanelParams ip{10, 30, 280, 160, 2, innerCaps};
        inner = CreateTabPanel(wm, &ip);
        LabelParams lp{20, 70, 100, 16, "x"};
        l0 = static_cast<LabelWidget *>(AddWidget(wm, WIDGET_LABEL, &lp));
        l1 = static_cast<LabelWidget *>(AddWidget(wm, WIDGET_LABEL, &lp));
        TabPanelAdd(inner, 0, l0);
        TabPanelAdd(inner, 1, l1);
        TabPanelAddPanel(outer, 2, inner);
        WidgetManager_Activate(wm);
    }
    void TearDown() override
    {
        FreeTabPanel(inner);
        FreeTabPanel(outer);
        FakeWindow::TearDown();
    }
    void clickTab(TabPanel *p, int i)
    {
        const WidgetHead &h = p->tabs[static_cast<size_t>(i)]->head;
        click(static_cast<int>(h.x + h.w / 2), static_cast<int>(h.y + 12));
    }
    // Enable states of a, b, inner tab 0, l0, l1.
    std::vector<int> states() const
    {
        return {a->head.enable, b->head.enable, inner->tabs[0]->head.enable, l0->head.enable, l1->head.enable};
    }
    TabPanel *outer = nullptr, *inner = nullptr;
    ButtonWidget *a = nullptr, *b = nullptr;
    LabelWidget *l0 = nullptr, *l1 = nullptr;
    std::vector<int> changes;
};

constexpr int E = WIDGET_ENABLED, D = WIDGET_DISABLED, H = WIDGET_HIDDEN;

TEST_F(Tabs, ClicksShowEachPageWithItsOwnWidgetsAndNestedPanels)
{
    struct Step {
        int inner; // 1: a tab of the inner panel
        int tab;
        int outerPage, innerPage;
        std::vector<int> states;
    };
    const Step steps[] = {
        {0, 1, 1, 0, {H, D, H, H, H}},   // the greyed button comes back greyed
        {0, 2, 2, 0, {H, H, E, E, H}},   // the inner panel shows its first page
        {1, 1, 2, 1, {H, H, E, H, E}},   // inner tabs inside the outer page
        {0, 0, 0, 1, {E, H, H, H, H}},   // leaving hides the whole inner panel
        {0, 2, 2, 1, {H, H, E, H, E}},   // and it keeps its page
    };
    EXPECT_EQ(states(), (std::vector<int>{E, H, H, H, H}));
    for (const Step &s : steps) {
        clickTab(s.inner ? inner : outer, s.tab);
        EXPECT_EQ(outer->current, s.outerPage);
        EXPECT_EQ(inner->current, s.innerPage);
        EXPECT_EQ(states(), s.states) << s.outerPage << "/" << s.innerPage;
    }
    EXPECT_EQ(changes, (std::vector<int>{1, 2, 0, 2}));
}

TEST_F(Tabs, DisabledTabsRefuseAndTipsBelongToEachTab)
{
    TabPanelSetDisabled(outer, 1, 1);
    clickTab(outer, 1);
    EXPECT_EQ(outer->current, 0);
    EXPECT_EQ(TabPanelSelect(outer, 1), -1);
    EXPECT_TRUE(changes.empty());
    TabPanelSetDisabled(outer, 1, 0);
    clickTab(outer, 1);
    EXPECT_EQ(outer->current, 1);
    ASSERT_NE(outer->tabs[0]->head.help, nullptr);
    EXPECT_STREQ(outer->tabs[0]->head.help, "フローシンボルに対応したテキスト出力フォーマット設定");
    EXPECT_EQ(outer->tabs[1]->head.help, nullptr);
    // The tooltip machinery sees the tab: resting on it starts the tip.
    const WidgetHead &h = outer->tabs[0]->head;
    at(static_cast<int>(h.x + 5), 10);
    pass();
    EXPECT_EQ(ifm->tip_widget, &outer->tabs[0]->head);
}

TEST_F(Tabs, PageWidgetsStillWorkAndHiddenOnesIgnoreClicks)
{
    click(50, 52);
    EXPECT_EQ(a->clicks, 1);
    clickTab(outer, 2);
    click(50, 52); // a is hidden now
    EXPECT_EQ(a->clicks, 1);
    // A greyed widget set while its page is away stays greyed when it returns.
    TabPanelSetItemState(outer, a, WIDGET_DISABLED);
    EXPECT_EQ(a->head.enable, H);
    clickTab(outer, 0);
    EXPECT_EQ(a->head.enable, D);
}

} // namespace
