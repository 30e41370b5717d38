// The multi-panel view (panels built from their layouts when first shown, switched by a
// broadcaster) and tab groups (Tab moving the keyboard between fields).
#include "classlib/LMultiPanelView.h"

#include "classlib/LBroadcaster.h"
#include "classlib/LDataStream.h"
#include "classlib/LEditText.h"
#include "classlib/LException.h"
#include "classlib/LTabGroup.h"
#include "classlib/LWindow.h"
#include "classlib/UControlRegistry.h"
#include "classlib/UReanimator.h"
#include "classlib/URegistrar.h"
#include "platform/classlib/LayoutBuilder.h"
#include "platform/classlib/LayoutResources.h"
#include "platform/toolbox/UiTestSupport.h"
#include "support/TestEnvironment.h"
#include "toolbox/Clock.h"
#include "toolbox/Files.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using fv::test::LayoutBuilder;
using Bytes = LayoutBuilder::Bytes;

constexpr ResIDT kWindowID = 3000;
constexpr ResIDT kPageOne = 3001;
constexpr ResIDT kPageTwo = 3002;
constexpr ResIDT kEmptyPage = 3003; // a layout that is no view

// An edit field that takes up to 10 characters. Its ID serves as its message too, and its position
// is relative to the view that holds it.
Bytes Edit(PaneIDT id, short left, short top) {
    Bytes b = LayoutBuilder::Control(LayoutBuilder::Pane(id, left, top, 80, 18), id, 0, 0, 0, "");
    LayoutBuilder::Put(b, 10, 2);
    return LayoutBuilder::Object('etxt', b);
}

// A window 300 by 200 with the multi-panel view 'MPV ' at (20, 30), 260 by 150, switched by
// message 'Tabs', panels 3001, 3002 and 3003.
Bytes WindowLayout() {
    Bytes mpv = LayoutBuilder::Pane('MPV ', 20, 30, 260, 150);
    LayoutBuilder::Put(mpv, 'Tabs', 4);
    // The panel count comes before the layout IDs and has to match the number the loop writes.
    LayoutBuilder::Put(mpv, 3, 2);
    for (int id : {kPageOne, kPageTwo, kEmptyPage})
        LayoutBuilder::Put(mpv, id, 2);
    return LayoutBuilder::Object('wind',
                                 LayoutBuilder::Window(0, 300, 200, kDocumentWindowClass,
                                                       windAttr_Targetable | windAttr_Enabled, 0,
                                                       "Panels"),
                                 {LayoutBuilder::Object('mpvw', mpv)});
}

// A page 100 by 50 (its size is the view's once shown) with an edit field at (10, 12).
Bytes Page(PaneIDT pageID, PaneIDT fieldID) {
    return LayoutBuilder::Object('view', LayoutBuilder::Pane(pageID, 0, 0, 100, 50),
                                 {Edit(fieldID, 10, 12)});
}

using fv::test::AddLayout;

class PanelsTest : public ::testing::Test {
protected:
    // The resource file must be open before the layouts are added, and the classes registered
    // before the window is read. The layouts for the pages are stored here but not built, since
    // the view reads them from the file later.
    void SetUp() override {
        UControlRegistry::RegisterClasses();
        FSSpec spec{};
        fv::files::PathToSpec(dir_ / "panels.rsrc", spec);
        FSpCreateResFile(&spec, 'RSED', 'rsrc', smRoman);
        file_ = FSpOpenResFile(&spec, fsRdWrPerm);
        ASSERT_NE(file_, kResFileNotOpened);
        AddLayout(kWindowID, WindowLayout());
        AddLayout(kPageOne, Page('Pg1 ', 'Ed1 '));
        AddLayout(kPageTwo, Page('Pg2 ', 'Ed2 '));
        AddLayout(kEmptyPage, Edit('Lone', 0, 0));
        // The top commander is handed over as the window's superior, and the window passes
        // commands up to it.
        window_.reset(dynamic_cast<LWindow*>(UReanimator::ReadObjects('PPob', kWindowID, &top_)));
        ASSERT_NE(window_, nullptr);
        window_->FinishCreate();
        view_ = dynamic_cast<LMultiPanelView*>(window_->FindPaneByID('MPV '));
        ASSERT_NE(view_, nullptr);
    }
    // The window goes first, while the file its panels are read from is open and the classes are
    // registered.
    void TearDown() override {
        window_.reset();
        CloseResFile(file_);
        URegistrar::DisposeClassTable();
    }

    fv::clock::ScopedSimulatedTime simulated_;
    fv::test::TempDir dir_;
    ResFileRefNum file_ = kResFileNotOpened;
    // Declared ahead of the window so that it outlives it.
    LCommander top_;
    std::unique_ptr<LWindow> window_;
    // Borrowed: the view belongs to the window and is gone once that is reset.
    LMultiPanelView* view_ = nullptr;
};

TEST_F(PanelsTest, PanelsAreBuiltWhenFirstShownAndFillTheView) {
    EXPECT_EQ(view_->GetPanelCount(), 3);
    // Panels count from 1, so 0 means that none is shown yet.
    EXPECT_EQ(view_->GetCurrentIndex(), 0);
    EXPECT_EQ(view_->GetPanel(1), nullptr) << "not built before it is shown";
    EXPECT_EQ(view_->GetPanelLayoutID(2), kPageTwo);
    view_->SwitchToPanel(2, false);
    LView* two = view_->GetPanel(2);
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(view_->GetCurrentPanel(), two);
    EXPECT_TRUE(two->IsVisible());
    Rect frame{};
    // The page was laid out as 100 by 50 but takes the view's frame: 20 + 260 = 280 and 30 + 150 =
    // 180.
    two->CalcPortFrameRect(frame);
    EXPECT_EQ(frame.left, 20);
    EXPECT_EQ(frame.top, 30);
    EXPECT_EQ(frame.right, 280);
    EXPECT_EQ(frame.bottom, 180);
    // The panel's field moved with it and answers to the window.
    auto* field = dynamic_cast<LEditText*>(window_->FindPaneByID('Ed2 '));
    ASSERT_NE(field, nullptr);
    field->CalcPortFrameRect(frame);
    // The field keeps its place inside the page: 20 + 10 across and 30 + 12 down.
    EXPECT_EQ(frame.left, 30);
    EXPECT_EQ(frame.top, 42);
    EXPECT_EQ(field->GetSuperCommander(), window_.get());

    // A broadcaster's switch message shows the panel its value names.
    LBroadcaster tabs;
    tabs.AddListener(view_);
    SInt32 value = 1;
    // The parameter is a pointer to the panel number, which the view uses as an index counted from
    // 1.
    tabs.BroadcastMessage('Tabs', &value);
    EXPECT_EQ(view_->GetCurrentIndex(), 1);
    // The earlier panel is hidden, not deleted, so the pointer to it still holds.
    EXPECT_FALSE(two->IsVisible());
    EXPECT_TRUE(view_->GetPanel(1)->IsVisible());
    value = 9;
    tabs.BroadcastMessage('Tabs', &value);
    EXPECT_EQ(view_->GetCurrentIndex(), 1) << "out of range: nothing changes";
    tabs.BroadcastMessage('Othr', &value);
    EXPECT_EQ(view_->GetCurrentIndex(), 1);
}

TEST_F(PanelsTest, APanelAddedReadyMadeAndALayoutThatIsNoView) {
    SPaneInfo info{};
    info.width = 40;
    info.height = 40;
    // Asks for a visible page on purpose, so that the check after AddPanel shows it was the view
    // that hid it.
    info.visible = true;
    info.enabled = true;
    auto* page = new LView(info);
    // A page that already exists needs no layout, hence the ID 0. Put in at position 1, it moves
    // 3001, 3002 and 3003 to positions 2, 3 and 4.
    EXPECT_EQ(view_->AddPanel(0, page, 1), 1);
    EXPECT_EQ(view_->GetPanelCount(), 4);
    EXPECT_FALSE(page->IsVisible()) << "hidden until switched to";
    view_->SwitchToPanel(1);
    EXPECT_TRUE(page->IsVisible());
    EXPECT_EQ(view_->GetPanelLayoutID(2), kPageOne) << "the others moved on";
    // Panel 4 (layout 3003) builds an edit field, not a view.
    try {
        view_->SwitchToPanel(4, false);
        // Reached when the switch does not throw, which would otherwise let the test pass
        // unnoticed.
        ADD_FAILURE() << "no panel";
    } catch (const LException& e) {
        EXPECT_EQ(e.GetErrorCode(), err_NilPointer);
    }
    // The failure must come before any state changes: the current index is still 1, and the edit
    // field built from the layout has been removed from the window.
    EXPECT_EQ(view_->GetCurrentIndex(), 1) << "the shown panel stays";
    EXPECT_EQ(window_->FindPaneByID('Lone'), nullptr) << "what the layout made is gone";
}

TEST_F(PanelsTest, TabMovesTheKeyboardThroughTheGroupsFields) {
    // Showing both in turn builds both fields and leaves panel 2 in front, so 'Ed1 ' exists but is
    // hidden.
    view_->SwitchToPanel(1, false);
    view_->SwitchToPanel(2, false);
    auto* one = dynamic_cast<LEditText*>(window_->FindPaneByID('Ed1 '));
    auto* two = dynamic_cast<LEditText*>(window_->FindPaneByID('Ed2 '));
    ASSERT_TRUE(one && two);
    auto* group = new LTabGroup(window_.get());
    SPaneInfo info = PaneInfoIn(window_.get(), 'Ed3 ', 10, 185, 80, 14);
    auto* three = new LEditText(info, window_.get(), fv::test::PStr(""));
    // The order of adding is the order Tab follows. The list is typed as commanders because that
    // is what the group takes.
    for (LCommander* field : std::initializer_list<LCommander*>{one, two, three})
        group->AddMember(field);
    // Focus starts on the hidden field by a direct call; being hidden matters when the group looks
    // for the next one.
    ASSERT_TRUE(LCommander::SwitchTarget(one));
    // Panel 1 is hidden: its field does not take the keyboard, so Tab goes round it.
    EventRecord tab{};
    tab.what = keyDown;
    tab.message = '\t';
    // Gives the key to whichever field has the focus, then answers who has it afterwards, so each
    // call continues from where the last one ended.
    auto press = [&](EventModifiers modifiers) {
        tab.modifiers = modifiers;
        LCommander::GetTarget()->ProcessKeyPress(tab);
        return LCommander::GetTarget();
    };
    EXPECT_EQ(press(0), two);
    EXPECT_EQ(press(0), three);
    EXPECT_EQ(press(0), two) << "round again past the hidden field";
    // Going back from the second field, the group passes the hidden first one and wraps to the
    // last.
    EXPECT_EQ(press(shiftKey), three) << "Shift-Tab goes back";
    three->Disable();
    // Focus was on the third field, now disabled; Tab still leaves it, wrapping past the hidden
    // one to the second.
    EXPECT_EQ(press(0), two);
    // With the first hidden and the third disabled, the search comes round to where it began and
    // the focus stays.
    EXPECT_EQ(press(0), two) << "no other field takes it";
    EXPECT_EQ(press(cmdKey), two) << "Command-Tab is not the group's";
}

} // namespace
