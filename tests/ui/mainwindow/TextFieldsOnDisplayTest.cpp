// The advanced page's text fields answer the keys and clicks a desktop user expects, on an X
// display (Xvfb) with XTest: Control-A, Shift-Home, Shift with the arrows and a double or triple
// click select the text and a digit typed then replaces the selection (a caret takes it in
// where it stands); Tab moves to the next field and Shift-Tab back.
#include "MainWindowOnDisplayFixture.h"

#include "ui/framework/CFVEditText.h"

#include <functional>
#include <string>
#include <vector>

namespace {
namespace text_fields_on_display_test {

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
        ASSERT_NE(ClickAdvancedTab(), nullptr);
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

public:
    // Keys the field handles without changing its text.
    void Keys(const std::string& key, const std::vector<std::string>& modifiers = {}) {
        display_.Probe().Type(key, modifiers);
        RunUntil([&] { return GetNumEventsInQueue(GetMainEventQueue()) == 0; }, 30);
    }
    // Two (or three) quick clicks on the middle of the field's text.
    void DoubleClickInto(CFVEditText* field, int clicks = 2) {
        Rect r{};
        field->CalcPortFrameRect(r);
        const Point p = fv::test::OnDisplay::GlobalOf(window_->GetMacWindow(), short(r.left + 12),
                                                      short((r.top + r.bottom) / 2));
        for (int i = 0; i < clicks; ++i)
            display_.Probe().Click(p.h, p.v);
        RunUntil([&] { return GetNumEventsInQueue(GetMainEventQueue()) == 0; }, 30);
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

// How the user selects in a size field before typing a digit, and what the field reads then:
// a selection is replaced by the digit, a caret takes it in where it stands. The field's
// text before is t; `expect` gives the text after from t.
struct SelectCase {
    const char* how;
    std::function<void(TextFieldsOnDisplayTest&, CFVEditText*)> select;
    // The text after the digit, from the text before and the field's longest text.
    std::function<std::string(const std::string&, size_t)> expect;
};

TEST_F(TextFieldsOnDisplayTest, ADigitTypedReplacesTheSelectionOrGoesInAtTheCaret) {
    const std::vector<SelectCase> cases = {
        {"Control-A", [](auto& t, auto*) { t.Keys("a", {"Control_L"}); },
         [](const std::string&, size_t) { return std::string("8"); }},
        {"Shift-Home from the end", [](auto& t, auto*) { t.Keys("Home", {"Shift_L"}); },
         [](const std::string&, size_t) { return std::string("8"); }},
        {"a double click on the number", [](auto& t, auto* f) { t.DoubleClickInto(f); },
         [](const std::string&, size_t) { return std::string("8"); }},
        {"a triple click", [](auto& t, auto* f) { t.DoubleClickInto(f, 3); },
         [](const std::string&, size_t) { return std::string("8"); }},
        {"Shift-Left twice from the end",
         [](auto& t, auto*) {
             t.Keys("Left", {"Shift_L"});
             t.Keys("Left", {"Shift_L"});
         },
         [](const std::string& before, size_t) {
             return before.substr(0, before.size() - 2) + "8";
         }},
        {"Home, then the digit before the number", [](auto& t, auto*) { t.Keys("Home"); },
         [](const std::string& before, size_t longest) {
             // A full field takes no more.
             return before.size() < longest ? "8" + before : before;
         }},
    };
    // The input width (a decimal size) and the scale (a whole number).
    for (PaneIDT id : {PaneIDT('aWid'), PaneIDT('aSca')}) {
        CFVEditText* field = Field(id);
        ASSERT_NE(field, nullptr);
        for (const SelectCase& c : cases) {
            SCOPED_TRACE(testing::Message()
                         << c.how << " in " << (id == 'aSca' ? "Scale" : "Width"));
            ClickInto(field);
            ASSERT_TRUE(field->IsTarget());
            const std::string before = TextOf(field);
            ASSERT_FALSE(before.empty());
            c.select(*this, field);
            const std::string expect = c.expect(before, size_t(field->GetMaxChars()));
            Type(field, "8", expect);
            EXPECT_EQ(TextOf(field), expect) << "from " << before;
            // The field's own text comes back for the next case, typed as a user would.
            Keys("a", {"Control_L"});
            for (size_t n = 1; n <= before.size(); ++n)
                Type(field, before[n - 1] == '.' ? "period" : std::string(1, before[n - 1]),
                     before.substr(0, n));
            ASSERT_EQ(TextOf(field), before);
        }
    }
}

} // namespace text_fields_on_display_test
} // namespace
