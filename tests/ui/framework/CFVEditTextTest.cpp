/*
 * Drives CFVEditText with posted keys and direct calls, and checks how a confirmation rewrites the
 * text, what listeners hear and in which order, and when a listener may hold the focus. The fields
 * sit in the window that SetUp shows and selects, and report to the shared log_, so the counts in
 * a test add up over its fields. Posted keys wait in the queue until RunEvents dispatches them to
 * the current target, so a target is chosen first and results are read after RunEvents.
 */
#include "ui/framework/CFVEditText.h"

#include "ui/framework/FrameworkFixture.h"
#include "ui/framework/UUIKeyFilters.h"

#include <string>

namespace {

using fv::test::FrameworkTest;
using fv::test::MessageLog;
using fv::test::PostKeyDown;

using fv::test::TextOf;

fv::test::PStr PascalOf(const std::string& text) {
    return fv::test::PStr(text.c_str());
}

class CFVEditTextTest : public FrameworkTest {
protected:
    void SetUp() override {
        // The base fixture is set up first and torn down last, so the window lives entirely inside
        // it.
        FrameworkTest::SetUp();
        window_ = NewWindow();
        window_->FinishCreate();
        window_->Show();
        window_->Select();
    }
    void TearDown() override {
        delete window_;
        FrameworkTest::TearDown();
    }
    CFVEditText* NewField(const std::string& text, UInt32 options, MessageT valueMessage = 0,
                          PaneIDT id = 'Fld1', short top = 10) {
        // The 10 after the text is the character limit that the full-field test counts on. The
        // window is the superview and owns the field, so a test deletes one itself just where its
        // early end matters.
        auto* field = new CFVEditText(PaneIn(window_, id, 10, top, 80, 18), window_,
                                      PascalOf(text), 10,
                                      valueMessage, options);
        field->AddListener(&log_);
        return field;
    }

    CFVWindow* window_ = nullptr;
    MessageLog log_;
};

TEST_F(CFVEditTextTest, ConfirmationTidiesTheText) {
    struct Case {
        const char* typed;
        UInt32 options;
        const char* shown;
    };
    // Bit 0x1 tidies: zeros in front go as long as a digit follows, so "0012" gives "12" but
    // "00.5" keeps one zero before the point, and "000" ends as "0". An empty text becomes "0"
    // unless 0x2 is set too, and with 0x0 the text stays as typed.
    const Case cases[] = {
        {"007", 0x1, "7"},   {"000", 0x1, "0"},   {"00.5", 0x1, "0.5"}, {"0", 0x1, "0"},
        {"", 0x1, "0"},      {"", 0x3, ""},       {"0012", 0x1, "12"},  {"0012", 0x0, "0012"},
        {"", 0x0, ""},       {"100", 0x1, "100"}, {"0.05", 0x1, "0.05"}, {"000.", 0x1, "0."},
    };
    for (const Case& c : cases) {
        CFVEditText* field = NewField(c.typed, c.options);
        EXPECT_FALSE(field->Confirm(false));
        EXPECT_EQ(TextOf(field), c.shown) << "typed \"" << c.typed << "\" options " << c.options;
        // The whole text is selected after a confirmation.
        TERec& rec = **field->GetMacTEH();
        EXPECT_EQ(rec.selStart, 0);
        EXPECT_EQ(rec.selEnd, rec.teLength);
        delete field;
    }
    // One broadcast for each case, including those whose text was tidy already or has no tidy
    // option.
    EXPECT_EQ(log_.Count(CFVEditText::msg_Confirm), int(std::size(cases)));
}

TEST_F(CFVEditTextTest, TabConfirmsAndARejectingListenerKeepsTheFocus) {
    CFVEditText* first = NewField("", CFVEditText::kOptionTidy, 0, 'Fld1', 10);
    CFVEditText* second = NewField("5", CFVEditText::kOptionTidy, 0, 'Fld2', 40);
    // Tab moves on to the next field when nobody objects (the window's key handling).
    struct TabToNext : LAttachment {
        TabToNext(LCommander* next) : LAttachment(msg_KeyPress, true), next_(next) {}
        void ExecuteSelf(MessageT, void* param) override {
            if ((static_cast<EventRecord*>(param)->message & charCodeMask) == char_Tab) {
                LCommander::SwitchTarget(next_);
                SetExecuteHost(false);
            } else {
                SetExecuteHost(true);
            }
        }
        LCommander* next_;
    };
    window_->AddAttachment(new TabToNext(second));
    LCommander::SwitchTarget(first);
    // The four keys make "0012", which the confirmation turns into "12" before the listener is
    // asked.
    for (unsigned char ch : {'0', '0', '1', '2'})
        PostKeyDown(ch);
    log_.reject = true;
    PostKeyDown(char_Tab);
    RunEvents();
    EXPECT_EQ(TextOf(first), "12");
    EXPECT_EQ(log_.confirmedTexts.back(), "12");
    EXPECT_TRUE(first->IsTarget()) << "the rejected value keeps the focus; the Tab is consumed";

    log_.reject = false;
    PostKeyDown(char_Tab);
    RunEvents();
    EXPECT_TRUE(second->IsTarget());
    // The rejected Tab and the accepted one make two, so a rejection does not stop the next Tab
    // from confirming again. The field 'Fld2' then loses the target below without adding a third.
    EXPECT_EQ(log_.Count(CFVEditText::msg_Confirm), 2);
    // Losing the target by program does not confirm.
    LCommander::SwitchTarget(first);
    EXPECT_EQ(log_.Count(CFVEditText::msg_Confirm), 2);
}

TEST_F(CFVEditTextTest, ReturnBroadcastsTheValueMessageThenConfirmsEvenWhenClean) {
    CFVEditText* field = NewField("300", CFVEditText::kOptionTidy, 'Reso');
    LCommander::SwitchTarget(field);
    // Becoming the target has already broadcast msg_BecameTarget, which would otherwise stand at
    // index 0.
    log_.messages.clear();
    PostKeyDown(char_Return);
    RunEvents();
    ASSERT_GE(log_.messages.size(), 2u);
    EXPECT_EQ(log_.messages[0], MessageT('Reso'));
    EXPECT_EQ(log_.messages[1], CFVEditText::msg_Confirm);
    // A confirmation by key is marked interactive, while Confirm(false) in the next test is not.
    EXPECT_TRUE(log_.interactive.back());
}

TEST_F(CFVEditTextTest, TypingMakesTheFieldDirtyAndTellsItsValueMessage) {
    CFVEditText* field = NewField("", CFVEditText::kOptionTidy, 'Reso');
    EXPECT_FALSE(field->IsDirty());
    LCommander::SwitchTarget(field);
    PostKeyDown('8');
    RunEvents();
    EXPECT_TRUE(field->IsDirty());
    // One key gives one value message; taking the target sent none.
    EXPECT_EQ(log_.Count('Reso'), 1);
    field->Confirm(false);
    EXPECT_FALSE(field->IsDirty());
    EXPECT_FALSE(log_.interactive.back());
}

TEST_F(CFVEditTextTest, BecomingTheTargetBroadcastsItsPaneID) {
    CFVEditText* field = NewField("1", 0, 0, 'Lamp');
    struct IdLog : LListener {
        void ListenToMessage(MessageT m, void* p) override {
            // The parameter points to a PaneIDT for this message, so the cast must stay behind the
            // test of the message.
            if (m == CFVEditText::msg_BecameTarget)
                ids.push_back(*static_cast<PaneIDT*>(p));
        }
        std::vector<PaneIDT> ids;
    } ids;
    field->AddListener(&ids);
    LCommander::SwitchTarget(field);
    ASSERT_EQ(ids.ids.size(), 1u);
    EXPECT_EQ(ids.ids[0], PaneIDT('Lamp'));
}

TEST_F(CFVEditTextTest, DrawingSuspendedMovesTheFocusWithoutDrawing) {
    CFVEditText* field = NewField("123", 0);
    // Draws what is still pending, so that a late update cannot change the pixels between the two
    // snapshots.
    window_->UpdatePort();
    const auto before = fv::test::PortPixels(window_->GetMacWindow());
    CFVEditText::SetDrawingSuspendedQuery([](LWindow*) { return true; });
    LCommander::SwitchTarget(field);
    // The query is static and would outlive this test, so it is taken out before the checks.
    CFVEditText::SetDrawingSuspendedQuery(nullptr);
    EXPECT_TRUE(field->HasFocus());
    EXPECT_EQ(fv::test::PortPixels(window_->GetMacWindow()), before);
}

TEST_F(CFVEditTextTest, FieldsAreFoundByTheirTextEditRecords) {
    CFVEditText* a = NewField("1", 0, 0, 'Fld1');
    CFVEditText* b = NewField("2", 0, 0, 'Fld2', 40);
    EXPECT_EQ(CFVEditText::FetchEditTextObject(a->GetMacTEH()), a);
    EXPECT_EQ(CFVEditText::FetchEditTextObject(b->GetMacTEH()), b);
    TERec stranger;
    // A TEHandle is a pointer to a TEPtr, so the address of this local serves as a handle that
    // belongs to no field.
    TEPtr strangerPtr = &stranger;
    EXPECT_EQ(CFVEditText::FetchEditTextObject(&strangerPtr), nullptr);
    EXPECT_EQ(CFVEditText::FetchEditTextObject(nullptr), nullptr);
    // Fetched while the field still exists; afterwards it is just a value to look up.
    TEHandle gone = b->GetMacTEH();
    delete b;
    EXPECT_EQ(CFVEditText::FetchEditTextObject(gone), nullptr);
}

TEST_F(CFVEditTextTest, TheDecimalFilterTakesOnePointAndNoSign) {
    CFVEditText* field = NewField("", 0);
    field->SetKeyFilter(&UUIKeyFilters::DecimalField);
    LCommander::SwitchTarget(field);
    const std::pair<const char*, const char*> typing[] = {
        {"1.5", "1.5"}, {"1.5.", "1.5"}, {"-2", "2"}, {"a3", "3"}, {"12x.0", "12.0"},
    };
    for (auto [typed, shown] : typing) {
        // Without emptying the field, the point left by "1.5" would make the filter refuse the
        // point in the next case.
        field->SetDescriptor(PascalOf(""));
        for (const char* c = typed; *c; ++c)
            PostKeyDown(static_cast<unsigned char>(*c));
        RunEvents();
        EXPECT_EQ(TextOf(field), shown) << "typed " << typed;
    }
    // A point inside the selection is replaced by the typing.
    field->SetDescriptor(PascalOf("2.5"));
    // The range 1 to 2 covers the point of "2.5", so the typed point replaces it and the text
    // stays the same. At 0 to 0 the old point is outside the selection and the new one is refused.
    field->SetSelectionRange(1, 2);
    PostKeyDown('.');
    RunEvents();
    EXPECT_EQ(TextOf(field), "2.5");
    field->SetSelectionRange(0, 0);
    PostKeyDown('.');
    RunEvents();
    EXPECT_EQ(TextOf(field), "2.5") << "a second point outside the selection is refused";
    // Editing keys keep their kinds.
    UInt16 ch = char_Backspace;
    EXPECT_EQ(UUIKeyFilters::DecimalField(field->GetMacTEH(), 0, ch, 0), keyStatus_TEDelete);
    ch = char_LeftArrow;
    EXPECT_EQ(UUIKeyFilters::DecimalField(field->GetMacTEH(), 0, ch, 0), keyStatus_TECursor);
    ch = char_Return;
    EXPECT_EQ(UUIKeyFilters::DecimalField(field->GetMacTEH(), 0, ch, 0), keyStatus_PassUp);
}

TEST_F(CFVEditTextTest, ThePrintingFilterOfAFullFieldLeavesRomanTextToTheClassLibrary) {
    // Nine of the ten places are taken: 'A' fills the last one and 'B' is dropped.
    CFVEditText* field = NewField("123456789", 0);
    field->SetKeyFilter(&UUIKeyFilters::PrintingCharField);
    LCommander::SwitchTarget(field);
    PostKeyDown('A');
    PostKeyDown('B');
    RunEvents();
    EXPECT_EQ(TextOf(field), "123456789A") << "ten characters at most";
    UInt16 ch = 'x';
    // With the command key down even a printing character is passed up, so it can act as a command
    // instead of text.
    EXPECT_EQ(UUIKeyFilters::PrintingCharField(field->GetMacTEH(), 0, ch, cmdKey),
              keyStatus_PassUp);
}

} // namespace
