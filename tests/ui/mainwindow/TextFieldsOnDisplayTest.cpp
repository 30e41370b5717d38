// The advanced page's text fields answer the keys and clicks a desktop user expects, on an X
// display (Xvfb) with XTest: Control-A and Shift-Home select the text and a digit typed then
// replaces it; Tab moves to the next field and Shift-Tab back.
#include "MainWindowOnDisplayFixture.h"

#include "ui/framework/CFVEditText.h"
#include "ui/framework/CFVTabsControl.h"

#include <string>

namespace {

std::string TextOf(LPane* pane) {
    Str255 text{};
    pane->GetDescriptor(text);
    return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

class TextFieldsOnDisplayTest : public fv::test::MainWindowOnDisplayFixture {
protected:
    void SetUp() override {
        MainWindowOnDisplayFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_NO_FATAL_FAILURE(ShowWindow());
        auto* tabs = dynamic_cast<CFVTabsControl*>(window_->FindPaneByID(CFarvellaUI::kModeTabs));
        ASSERT_NE(tabs, nullptr);
        ClickOn(window_, tabs->GetImp()->GetTabButtonByIndex(2));
        RunUntil([&] { return window_->IsAdvancedMode(); });
        ASSERT_TRUE(window_->IsAdvancedMode());
        window_->UpdatePort();
        display_.Presenter().Sync();
    }

    CFVEditText* Field(PaneIDT id) {
        return dynamic_cast<CFVEditText*>(window_->FindPaneByID(id));
    }
    // A click at the field's right end.
    void ClickInto(CFVEditText* field) {
        Rect r{};
        field->CalcPortFrameRect(r);
        const Point p = fv::test::OnDisplay::GlobalOf(window_->GetMacWindow(), short(r.right - 6),
                                                      short((r.top + r.bottom) / 2));
        display_.Probe().Click(p.h, p.v);
        RunUntil([&] { return field->IsTarget(); });
    }
    void Type(CFVEditText* field, const std::string& key, const std::string& expect,
              const std::vector<std::string>& modifiers = {}) {
        display_.Probe().Type(key, modifiers);
        RunUntil([&] { return TextOf(field) == expect; }, 120);
    }
};

TEST_F(TextFieldsOnDisplayTest, SelectionKeysAndTab) {
    CFVEditText* scale = Field('aSca');
    ASSERT_NE(scale, nullptr);
    ClickInto(scale);
    ASSERT_TRUE(scale->IsTarget());
    ASSERT_EQ(TextOf(scale), "100");

    // Control-A, then a digit: the digit replaces the whole text.
    display_.Probe().Type("a", {"Control_L"});
    Type(scale, "5", "5");
    EXPECT_EQ(TextOf(scale), "5") << "Control-A selected everything";
    Type(scale, "0", "50");
    ASSERT_EQ(TextOf(scale), "50");

    // Shift-Home selects back to the start.
    display_.Probe().Type("Home", {"Shift_L"});
    Type(scale, "7", "7");
    EXPECT_EQ(TextOf(scale), "7") << "Shift-Home selected to the start";
    Type(scale, "5", "75");
    ASSERT_EQ(TextOf(scale), "75");

    // Tab: the next field in reading order, Shift-Tab the one before.
    CFVEditText* width = Field('aWid');
    CFVEditText* height = Field('aHei');
    ASSERT_TRUE(width && height);
    ClickInto(width);
    ASSERT_TRUE(width->IsTarget());
    display_.Probe().Type("Tab");
    RunUntil([&] { return height->IsTarget(); });
    EXPECT_TRUE(height->IsTarget()) << "Tab moved to the height beside the width";
    display_.Probe().Type("Tab", {"Shift_L"});
    RunUntil([&] { return width->IsTarget(); });
    EXPECT_TRUE(width->IsTarget()) << "Shift-Tab moved back";
}

} // namespace
