/*
 * Builds windows from layout streams in memory and checks the panes, their frames and their
 * drawing. SampleDialog writes one complete layout, and Read turns bytes into live objects through
 * LDataStream and UReanimator. The damage test bends copies of that layout, or small ones of its
 * own, and expects an exception with no window left over. The class table is filled before each
 * test and disposed of after it, once the test has deleted its windows.
 */
#include "classlib/UReanimator.h"

#include "classlib/LCaption.h"
#include "classlib/LCheckBox.h"
#include "classlib/LDataStream.h"
#include "classlib/LDialogBox.h"
#include "classlib/LEditText.h"
#include "classlib/LProgressBar.h"
#include "classlib/LPushButton.h"
#include "classlib/UControlRegistry.h"
#include "classlib/URegistrar.h"
#include "platform/classlib/LayoutBuilder.h"
#include "platform/toolbox/UiTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using fv::test::LayoutBuilder;
using Bytes = LayoutBuilder::Bytes;

constexpr uint32_t kAttrs = windAttr_Targetable | windAttr_Enabled | windAttr_CloseBox;

// A dialog: a caption and a group view holding a button, a check box, a bar and a field.
Bytes SampleDialog() {
    Bytes dialog =
        LayoutBuilder::Window(300, 300, 120, kMovableModalWindowClass, kAttrs, 19999, "Sample");
    // The default button's id, then the cancel button's; the first is what GetDefaultButtonID
    // returns later.
    LayoutBuilder::Put(dialog, 'OKay', 4);
    LayoutBuilder::Put(dialog, 'Canc', 4);
    Bytes caption = LayoutBuilder::Pane('Capt', 10, 10, 200, 16);
    LayoutBuilder::PutText(caption, "Hello");
    LayoutBuilder::Put(caption, 0, 2);
    Bytes ok =
        LayoutBuilder::Control(LayoutBuilder::Pane('OKay', 200, 60, 80, 20), 'OKay', 0, 0, 1, "OK");
    // Marks OK as the default button; Cancel gets 0 below.
    ok.push_back(1);
    Bytes cancel = LayoutBuilder::Control(LayoutBuilder::Pane('Canc', 110, 60, 80, 20), 'Canc', 0,
                                          0, 1, "Cancel");
    cancel.push_back(0);
    Bytes check = LayoutBuilder::Control(LayoutBuilder::Pane('Chek', 0, 0, 100, 16), 'Chek', 0, 0,
                                         1, "Check");
    Bytes bar =
        LayoutBuilder::Control(LayoutBuilder::Pane('Prog', 0, 20, 202, 14), 0, 0, 0, 100, "");
    bar.push_back(0);
    Bytes edit =
        LayoutBuilder::Control(LayoutBuilder::Pane('Edit', 0, 40, 100, 16), 0, 0, 0, 0, "ab");
    LayoutBuilder::Put(edit, 4, 2);
    // The three panes inside are placed relative to this group, not to the window. With the group
    // at 10, 30 the bar at 0, 20 appears at 10, 50.
    Bytes group = LayoutBuilder::Object('view', LayoutBuilder::Pane('Grup', 10, 30, 280, 80),
                                        {LayoutBuilder::Object('cbox', check),
                                         LayoutBuilder::Object('pbar', bar),
                                         LayoutBuilder::Object('etxt', edit)});
    return LayoutBuilder::Object('dlog', dialog,
                                 {LayoutBuilder::Object('capt', caption), group,
                                  LayoutBuilder::Object('push', cancel),
                                  LayoutBuilder::Object('push', ok)});
}

class ReanimatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        UControlRegistry::RegisterClasses();
        FlushEventQueue(GetMainEventQueue());
    }
    void TearDown() override {
        URegistrar::DisposeClassTable();
        FlushEventQueue(GetMainEventQueue());
        // Fails if a test leaves a window open, including one half built from a damaged layout.
        EXPECT_EQ(GetWindowList(), nullptr);
    }

    // Returns the outermost object, which the caller must delete. The stream reads from the local
    // copy of the bytes, and that copy is gone once this returns.
    static LPane* Read(Bytes bytes, LCommander* super = nullptr) {
        LDataStream stream(bytes.data(), SInt32(bytes.size()));
        return UReanimator::ObjectsFromStream(&stream, super);
    }
};

TEST_F(ReanimatorTest, BuildsPanesClassByClass) {
    // Deletes the dialog at the end of the test body, before TearDown disposes of the class table
    // and checks the window list.
    std::unique_ptr<LPane> root(Read(SampleDialog()));
    auto* dialog = dynamic_cast<LDialogBox*>(root.get());
    ASSERT_NE(dialog, nullptr);
    // kAttrs does not include this attribute, so it is not taken from the layout's attribute
    // field; it is set while the dialog is built.
    EXPECT_TRUE(dialog->HasAttribute(windAttr_Modal));
    EXPECT_TRUE(dialog->HasAttribute(windAttr_CloseBox));
    EXPECT_EQ(GetWindowKind(dialog->GetMacWindow()), 19999);
    EXPECT_EQ(dialog->GetDefaultButtonID(), PaneIDT('OKay'));
    Str255 title;
    dialog->GetDescriptor(title);
    EXPECT_TRUE(fv::pstr::Equal(title, fv::test::PStr("Sample")));

    struct Expect {
        PaneIDT id;
        bool (*isClass)(LPane*);
        // In the order top, left, bottom, right. The bar at 10, 50 with size 202 by 14 gives {50,
        // 10, 64, 212}.
        Rect frame; // window local
    };
    const Expect expect[] = {
        {'Capt', [](LPane* p) { return dynamic_cast<LCaption*>(p) != nullptr; }, {10, 10, 26, 210}},
        {'Grup', [](LPane* p) { return dynamic_cast<LView*>(p) != nullptr; }, {30, 10, 110, 290}},
        {'Chek',
         [](LPane* p) { return dynamic_cast<LCheckBox*>(p) != nullptr; },
         {30, 10, 46, 110}},
        {'Prog',
         [](LPane* p) { return dynamic_cast<LProgressBar*>(p) != nullptr; },
         {50, 10, 64, 212}},
        {'Edit',
         [](LPane* p) { return dynamic_cast<LEditText*>(p) != nullptr; },
         {70, 10, 86, 110}},
        {'OKay',
         [](LPane* p) { return dynamic_cast<LPushButton*>(p) != nullptr; },
         {60, 200, 80, 280}},
    };
    for (const Expect& e : expect) {
        SCOPED_TRACE(e.id);
        LPane* pane = dialog->FindPaneByID(e.id);
        ASSERT_NE(pane, nullptr);
        EXPECT_TRUE(e.isClass(pane));
        Rect frame;
        pane->CalcPortFrameRect(frame);
        EXPECT_TRUE(EqualRect(&frame, &e.frame));
        // Holds for panes inside the group as well, which reach the window through their parent
        // view.
        EXPECT_EQ(pane->GetWindow(), dialog);
    }
    EXPECT_EQ(dialog->FindPaneByID('none'), nullptr);
    EXPECT_TRUE(static_cast<LPushButton*>(dialog->FindPaneByID('OKay'))->IsDefaultButton());
    // The dialog box listens to its controls.
    EXPECT_TRUE(static_cast<LControl*>(dialog->FindPaneByID('Chek'))->HasListener(dialog));
    // The toolbox window carries the panes' controls.
    EXPECT_EQ(CountWindowControls(dialog->GetMacWindow()), 5);
}

TEST_F(ReanimatorTest, DamagedLayoutsThrowAndLeaveNothingBehind) {
    const Bytes good = SampleDialog();
    // Cuts off the last button's child count and the final byte of its data.
    Bytes truncated(good.begin(), good.end() - 3);
    Bytes longer = good;
    LayoutBuilder::Put(longer, 0, 0);
    // The first object's data length one too long, and one too short.
    Bytes overLength = good;
    // Bytes 0 to 3 hold the class id and 4 to 7 the data length, highest byte first, so byte 7 is
    // the low one. The dialog's data is 45 bytes long: 46 would swallow the first byte of the
    // child count, and 44 would leave a data byte to be read as part of it.
    overLength[7] += 1;
    Bytes underLength = good;
    underLength[7] -= 1;
    Bytes unknown = good;
    // Changes the class id from 'dlog' to 'Xlog', which is not registered.
    unknown[0] = 'X';
    // A caption that claims a subpane.
    Bytes caption = LayoutBuilder::Pane('Capt', 0, 0, 10, 10);
    LayoutBuilder::PutText(caption, "x");
    LayoutBuilder::Put(caption, 0, 2);
    Bytes window = LayoutBuilder::Window(1, 100, 100, kDocumentWindowClass, 0, 0, "");
    // The inner caption is well formed by itself. The fault is only that its parent is not a view
    // and cannot hold it.
    Bytes captionWithChild = LayoutBuilder::Object(
        'wind', window,
        {LayoutBuilder::Object('capt', caption, {LayoutBuilder::Object('capt', caption)})});
    Bytes nestedWindow =
        LayoutBuilder::Object('wind', window, {LayoutBuilder::Object('wind', window)});
    Bytes deep = LayoutBuilder::Object('view', LayoutBuilder::Pane(1, 0, 0, 10, 10));
    // Wraps the first view 40 times, which makes 41 nested views below the window. Reading has to
    // stop at a depth limit instead of following whatever nesting the data claims.
    for (int i = 0; i < 40; ++i)
        deep = LayoutBuilder::Object('view', LayoutBuilder::Pane(1, 0, 0, 10, 10), {deep});
    deep = LayoutBuilder::Object('wind', window, {deep});
    Bytes negativeSize =
        LayoutBuilder::Object('wind', LayoutBuilder::Window(1, -5, 100, 6, 0, 0, ""));

    struct Case {
        const char* name;
        const Bytes* bytes;
    };
    const Case cases[] = {{"truncated", &truncated},
                          {"over length", &overLength},
                          {"under length", &underLength},
                          {"unknown class", &unknown},
                          {"caption with child", &captionWithChild},
                          {"nested window", &nestedWindow},
                          {"too deep", &deep},
                          {"negative size", &negativeSize}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            // The delete matters only if a damaged layout is accepted after all: it keeps that
            // window from failing the later cases too.
            delete Read(*c.bytes);
            ADD_FAILURE() << "no exception";
        } catch (const LException& e) {
            // Either code will do, as the damage may be noticed by the reader's own checks or by
            // an assertion in a class being built.
            EXPECT_TRUE(e.GetErrorCode() == err_BadLayout || e.GetErrorCode() == err_AssertFailed)
                << e.GetErrorCode();
        }
        // Checked after each case so that a leftover window is blamed on the layout that caused
        // it.
        EXPECT_EQ(GetWindowList(), nullptr);
    }
    // Trailing bytes after a whole layout are not part of it.
    delete Read(longer);
}

TEST_F(ReanimatorTest, ControlsDrawIntoTheirWindow) {
    std::unique_ptr<LPane> root(Read(SampleDialog()));
    auto* dialog = static_cast<LWindow*>(root.get());
    auto* bar = static_cast<LProgressBar*>(dialog->FindPaneByID('Prog'));
    dialog->Show();
    bar->SetValue(50);
    dialog->UpdatePort();
    // Counts along a single row through the middle of the bar. Its frame runs from 10 to 212;
    // without one pixel of border on either side 200 remain, and a value of 50 out of 100 fills
    // half of them.
    const int filled =
        fv::test::CountPixels(GetWindowPort(dialog->GetMacWindow()), Rect{57, 11, 58, 211},
                              [](uint32_t c) { return c == 0x3366CC; });
    EXPECT_EQ(filled, 100);
    // The default button's frame, and the caption's text ink.
    EXPECT_EQ(fv::test::WindowPixel(dialog->GetMacWindow(), 240, 60), 0x3366CCu);
    // A low threshold shows that text was drawn without tying the test to the exact shapes of the
    // letters.
    EXPECT_GT(fv::test::CountPixels(GetWindowPort(dialog->GetMacWindow()), Rect{10, 10, 26, 60},
                                    [](uint32_t c) { return c < 0x808080; }),
              10);
    // Hiding the group hides its controls.
    dialog->FindPaneByID('Grup')->Hide();
    // Only the group was hidden, so the state has to be passed down to the toolbox controls inside
    // it, and back again by Show.
    EXPECT_FALSE(IsControlVisible(bar->GetControlHandle()));
    dialog->FindPaneByID('Grup')->Show();
    EXPECT_TRUE(IsControlVisible(bar->GetControlHandle()));
}

} // namespace
