/*
 * Exercises the UUI pane helpers, the scope guards, offscreen drawing and the Cocoa bridge, and
 * checks the state left behind as well as the results. The UUITest cases share one window holding
 * a popup, and most of them reach panes by window and pane ID, which also lets them ask for a pane
 * that does not exist. The guard cases depend on C++ scopes: an inner brace ends a guard early,
 * and guards in one scope end in reverse order of their declaration. The last case needs no
 * fixture and creates and disposes of its own window.
 */
#include "ui/framework/UUI.h"

#include "classlib/LPopupButton.h"
#include "toolbox/QuickDrawDrawing.h"
#include "toolbox/QuickDrawGWorlds.h"
#include "toolbox/QuickDrawRegions.h"
#include "ui/framework/FVCocoaBridge.h"
#include "ui/framework/FrameworkFixture.h"
#include "ui/framework/StOffscreen.h"
#include "ui/framework/UIGuards.h"

#include <string>

namespace {

using fv::test::FrameworkTest;
using fv::test::MessageLog;
using fv::test::PStr;

// Menu items count from 1, and a "|" follows each text, so an empty menu gives "" while a single
// item without text would give "|".
std::string MenuTexts(MenuRef menu) {
    std::string all;
    for (UInt16 i = 1; i <= CountMenuItems(menu); ++i) {
        Str255 t;
        GetMenuItemText(menu, i, t);
        all += std::string(reinterpret_cast<char*>(t + 1), t[0]) + "|";
    }
    return all;
}

// A caption that counts how often its text is set.
class CountingPane : public LPane {
public:
    explicit CountingPane(const SPaneInfo& info) : LPane(info) {}
    void SetDescriptor(ConstStringPtr text) override {
        ++sets;
        // The extra byte is the length byte at the front of a Pascal string.
        std::memcpy(text_, text, size_t(text[0]) + 1);
    }
    StringPtr GetDescriptor(Str255 out) const override {
        std::memcpy(out, text_, size_t(text_[0]) + 1);
        return out;
    }
    int sets = 0;

private:
    Str255 text_{0};
};

class UUITest : public FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        window_ = NewWindow(300, 200);
        popup_ = new LPopupButton(PaneIn(window_, 'Popu', 10, 10, 120, 20), 'Popu', PStr(""));
        window_->FinishCreate();
        window_->Show();
        window_->Select();
    }
    // Deleting the window also deletes the popup and the panes a test has put into it, which is
    // why tests create panes with new and never delete them.
    void TearDown() override {
        delete window_;
        FrameworkTest::TearDown();
    }
    // Deleting item 0 empties the menu first, so a test may refill it repeatedly. Fill(3) leaves
    // "1|2|3|" and Fill(0) leaves nothing.
    void Fill(int count) {
        UUI::DeleteMenuItem(window_, 'Popu', 0);
        for (int i = 1; i <= count; ++i)
            UUI::AppendMenu(window_, 'Popu', PStr(std::to_string(i).c_str()), 0, 0, true, false);
    }

    CFVWindow* window_ = nullptr;
    LPopupButton* popup_ = nullptr;
};

TEST_F(UUITest, DeletingAMenuItemOutsideTheMenuEmptiesIt) {
    // With three items only 1 to 3 name an item. The numbers 0, -1 and 4 lie outside the menu, and
    // each of them clears it completely.
    const std::pair<SInt16, const char*> cases[] = {
        {2, "1|3|"}, {1, "2|3|"}, {3, "1|2|"}, {0, ""}, {-1, ""}, {4, ""},
    };
    for (auto [item, left] : cases) {
        Fill(3);
        UUI::DeleteMenuItem(window_, 'Popu', item);
        EXPECT_EQ(MenuTexts(popup_->GetMacMenuH()), left) << "item " << item;
        // The popup's maximum must follow the menu: 2 after a single deletion, 0 after the menu
        // was emptied.
        EXPECT_EQ(popup_->GetMaxValue(), SInt32(CountMenuItems(popup_->GetMacMenuH())));
    }
    // Missing panes and panes without menus are left alone.
    UUI::DeleteMenuItem(window_, 'None', 1);
}

TEST_F(UUITest, AppendingItemsKeepsRefConsStylesAndMetacharacters) {
    Fill(0);
    EXPECT_EQ(UUI::AppendMenu(window_, 'Popu', PStr("A4"), 0x210, 0, true, false), 1);
    EXPECT_EQ(UUI::AppendMenu(window_, 'Popu', PStr("Letter"), 0, 0, true, true), 2);
    // With the fifth argument false the Menu Manager's metacharacters apply: ";" splits the text
    // into items 3 and 4, and "(" disables item 3. The result is the number of the last item,
    // hence 4. With true, as in the next call, the same characters are plain text and make one
    // item.
    EXPECT_EQ(UUI::AppendMenu(window_, 'Popu', PStr("(Custom;Other"), 0, 0, false, false), 4);
    EXPECT_EQ(UUI::AppendMenu(window_, 'Popu', PStr("(Literal;Text"), 7, 0, true, false), 5);
    EXPECT_EQ(UUI::AppendMenu(window_, 'None', PStr("x"), 0, 0, true, false), 0);
    MenuRef menu = popup_->GetMacMenuH();
    EXPECT_EQ(MenuTexts(menu), "A4|Letter|Custom|Other|(Literal;Text|");
    EXPECT_EQ(UUI::GetMenuItemRefCon(window_, 'Popu', 1), 0x210u);
    EXPECT_EQ(UUI::GetMenuItemRefCon(window_, 'Popu', 2), 0u) << "a refcon of 0 is not stored";
    EXPECT_EQ(UUI::GetMenuItemRefCon(window_, 'Popu', 5), 7u);
    EXPECT_EQ(UUI::GetMenuItemRefCon(window_, 'Popu', 6), 0u) << "beyond the count";
    Style style = 0;
    GetItemStyle(menu, 2, &style);
    EXPECT_EQ(style, Style(bold));
    EXPECT_FALSE(IsMenuItemEnabled(menu, 3));

    // A refcon of 0 leaves the item's earlier one in place.
    UUI::SetMenuItemRefCon(popup_, 2, 99);
    EXPECT_EQ(UUI::GetMenuItemRefCon(popup_, 2), 99u);
    UUI::SetMenuItemText(popup_, 2, PStr("Legal"), true);
    Str255 text;
    UUI::SetValue(window_, 'Popu', 2);
    // Item 0 means the popup's current one, here 2 from the SetValue above. The later call with 1
    // reads item 1 whatever the value is.
    UUI::GetMenuInfoText(window_, 'Popu', text, 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(text + 1), text[0]), "Legal");
    UUI::GetMenuInfoText(window_, 'Popu', text, 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(text + 1), text[0]), "A4");
}

TEST_F(UUITest, SetDescriptorOnlyIfChangedLeavesAnEqualTextAlone) {
    auto* caption = new CountingPane(PaneIn(window_, 'Capt', 10, 40, 100, 16));
    // With false the text is set unconditionally. With true it is first compared with the pane's
    // present text, so the second call does not raise the count.
    UUI::SetDescriptor(window_, 'Capt', PStr("300 dpi"), false);
    UUI::SetDescriptor(window_, 'Capt', PStr("300 dpi"), true);
    EXPECT_EQ(caption->sets, 1);
    UUI::SetDescriptor(window_, 'Capt', PStr("300 DPI"), true);
    EXPECT_EQ(caption->sets, 2) << "the comparison is case-sensitive";
    UUI::SetDescriptor(window_, 'Capt', PStr("300 DPI"), false);
    EXPECT_EQ(caption->sets, 3);
    Str255 text;
    UUI::GetDescriptor(window_, 'Capt', text);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(text + 1), text[0]), "300 DPI");
    // Unlike AppendMenu, which returns 0 for a missing pane, SetValue throws.
    EXPECT_THROW(UUI::SetValue(window_, 'None', 1), LException);
}

// Only the group is disabled by ID. The field inside it loses duty, the window becomes the target,
// and the field counts as disabled through its superview until the group is enabled again.
TEST_F(UUITest, DisablingAViewMovesTheTargetOutOfItsFieldsFirst) {
    auto* group = new LView(PaneIn(window_, 'Grp ', 10, 60, 200, 100));
    auto* field = new CFVEditText(PaneIn(group, 'Fld ', 10, 10, 80, 18), window_, PStr("1"), 5,
                                  0, 0);
    LCommander::SwitchTarget(field);
    ASSERT_TRUE(field->IsTarget());
    UUI::Disable(window_, 'Grp ');
    EXPECT_FALSE(field->IsOnDuty());
    EXPECT_TRUE(window_->IsTarget());
    EXPECT_FALSE(UUI::IsEnabled(window_, 'Fld '));
    UUI::Enable(window_, 'Grp ', 1);
    EXPECT_TRUE(UUI::IsEnabled(window_, 'Fld '));
    UUI::SwitchTarget(window_, 'Fld ');
    EXPECT_TRUE(field->IsTarget());
    UUI::SwitchTarget(window_, 'Popu'); // not a commander: nothing happens
    EXPECT_TRUE(field->IsTarget());
}

TEST_F(UUITest, TheFrontWindowSkipsClassesFromSevenOn) {
    EXPECT_EQ(UUI::FrontWindow(), window_->GetMacWindow());
    WindowRef help = NewHostWindow(kHelpWindowClass);
    WindowClass helpClass = 0;
    GetWindowClass(help, &helpClass);
    // Without this the next check would prove nothing: a help window of a class below 7 would not
    // have to be skipped.
    ASSERT_GE(helpClass, WindowClass(7));
    EXPECT_EQ(UUI::FrontWindow(), window_->GetMacWindow());
    WindowRef alert = NewHostWindow(kAlertWindowClass);
    EXPECT_EQ(UUI::FrontWindow(), alert);
}

// A guard undoes only a change it made itself. If the inner stop guard restarted the listener at
// its end, the outer guard's scope would go on with a listener that hears messages.
TEST_F(UUITest, ListenerGuardsNestAndRestoreOnlyWhatTheyChanged) {
    MessageLog listener;
    {
        StStopListener outer(&listener);
        EXPECT_FALSE(listener.IsListening());
        {
            StStopListener inner(&listener);
            EXPECT_FALSE(listener.IsListening());
        }
        EXPECT_FALSE(listener.IsListening()) << "the inner guard found it stopped";
        {
            StStartListener start(&listener);
            EXPECT_TRUE(listener.IsListening());
        }
        EXPECT_FALSE(listener.IsListening());
    }
    EXPECT_TRUE(listener.IsListening());
    {
        StStartListener outer(&listener);
        StStartListener inner(&listener);
        EXPECT_TRUE(listener.IsListening());
    }
    EXPECT_TRUE(listener.IsListening()) << "it was listening before";
}

// A guard also accepts a pane ID that is not found and a null broadcaster, and then does nothing
// at either end.
TEST_F(UUITest, BroadcasterGuardsNestAndTakeMissingPanes) {
    {
        StStopBroadcaster outer(window_, 'Popu');
        EXPECT_FALSE(popup_->IsBroadcasting());
        {
            StStopBroadcaster inner(popup_);
            StStopBroadcaster missing(window_, 'None');
            StStopBroadcaster none(nullptr);
        }
        EXPECT_FALSE(popup_->IsBroadcasting());
    }
    EXPECT_TRUE(popup_->IsBroadcasting());
    popup_->StopBroadcasting();
    { StStopBroadcaster guard(popup_); }
    EXPECT_FALSE(popup_->IsBroadcasting()) << "a broadcaster it did not stop stays stopped";
}

TEST_F(UUITest, HideGuardsShowOnlyWhatTheyHid) {
    {
        StHideItem outer(window_, 'Popu');
        EXPECT_FALSE(popup_->IsVisible());
        {
            StHideItem inner(popup_);
        }
        EXPECT_FALSE(popup_->IsVisible()) << "the inner guard hid nothing";
        StHideItem missing(window_, 'None');
    }
    EXPECT_TRUE(popup_->IsVisible());
    popup_->Hide();
    { StHideItem guard(popup_); }
    EXPECT_FALSE(popup_->IsVisible()) << "an already hidden pane stays hidden";
}

TEST_F(UUITest, ClipGuardsTakeAPaneOutOfTheClipAndNest) {
    SetPortWindowPort(window_->GetMacWindow());
    // A Rect is top, left, bottom, right and a Point is vertical first. So {20, 20} lies in the
    // popup (10 to 30 down, 10 to 130 across), and {100, 200} lies beside it.
    Rect all{0, 0, 200, 300};
    ClipRect(&all);
    const Point inPopup{20, 20};
    {
        StItemClipOut outer(window_, 'Popu');
        // GetClip copies into a region that must already exist, so the test creates one and
        // disposes of it.
        RgnHandle clip = NewRgn();
        GetClip(clip);
        EXPECT_FALSE(PtInRgn(inPopup, clip));
        EXPECT_TRUE(PtInRgn(Point{100, 200}, clip));
        {
            StItemClipOut missing(window_, 'None');
        }
        GetClip(clip);
        EXPECT_FALSE(PtInRgn(inPopup, clip)) << "a guard over no pane changes nothing";
        DisposeRgn(clip);
    }
    RgnHandle clip = NewRgn();
    GetClip(clip);
    EXPECT_TRUE(PtInRgn(inPopup, clip));
    DisposeRgn(clip);
}

// The guards end innermost first: first goes back into an empty list, then second goes in front of
// it. The attachments were added as first, second and end up as second, first, so the original
// order is not kept.
TEST_F(UUITest, AttachmentGuardsPutTheAttachmentBackInFront) {
    auto* first = new LAttachment(msg_AnyMessage, true);
    auto* second = new LAttachment(msg_AnyMessage, true);
    window_->AddAttachment(first);
    window_->AddAttachment(second);
    {
        StStopAttachment outer(window_, second);
        EXPECT_FALSE(window_->GetAttachments().ContainsItem(second));
        {
            StStopAttachment inner(window_, first);
            EXPECT_EQ(window_->GetAttachments().GetCount(), 0);
        }
        StStopAttachment none(window_, nullptr);
    }
    const auto& list = window_->GetAttachments();
    ASSERT_EQ(list.GetCount(), 2);
    EXPECT_EQ(list[1], second);
    EXPECT_EQ(list[2], first);
    EXPECT_EQ(second->GetOwnerHost(), window_);
}

TEST_F(UUITest, OffscreenDrawingReachesThePortOnlyAtTheEnd) {
    CGrafPtr port = GetWindowPort(window_->GetMacWindow());
    SetPortWindowPort(window_->GetMacWindow());
    const Rect area{50, 40, 90, 140};
    const RGBColor white{0xFFFF, 0xFFFF, 0xFFFF};
    const RGBColor red{0xFFFF, 0, 0};
    RGBBackColor(&white);
    // Erasing to white gives the pixels a known value before anything is drawn offscreen.
    EraseRect(&area);
    {
        // While this object lives, drawing goes to its own world. Its end copies the whole area to
        // the window's port.
        StOffscreen offscreen(area, 32, nullptr, nullptr, &white, srcCopy);
        ASSERT_NE(offscreen.GetMacGWorld(), nullptr);
        RGBForeColor(&red);
        Rect box{60, 50, 70, 80};
        PaintRect(&box);
        EXPECT_EQ(fv::test::PixelOf(port, 55, 65), 0xFFFFFFu) << "nothing shows yet";
    }
    // The box spans 50 to 80 across and 60 to 70 down, so (55, 65) is inside it. (45, 65) is
    // outside the box but within the copied area, and shows the white background.
    EXPECT_EQ(fv::test::PixelOf(port, 55, 65), 0xFF0000u);
    EXPECT_EQ(fv::test::PixelOf(port, 45, 65), 0xFFFFFFu);
    CGrafPtr current = nullptr;
    GDHandle device = nullptr;
    GetGWorld(&current, &device);
    EXPECT_EQ(current, port);
    // A world that cannot be made throws and leaves the port current.
    EXPECT_THROW(StOffscreen(area, 7, nullptr, nullptr, &white, srcCopy), LException);
    GetGWorld(&current, &device);
    EXPECT_EQ(current, port);
}

TEST(CocoaBridgeTest, NoHostHereIsACocoaApplication) {
    EXPECT_FALSE(IsCocoaClient());
    EXPECT_FALSE(IsCocoaClient());
    // A non-null start value shows that the failed load itself clears the pointer.
    CFBundleRef bundle = reinterpret_cast<CFBundleRef>(1);
    EXPECT_EQ(LoadMachOFramework(CFSTR("Cocoa.framework"), &bundle), -4960);
    EXPECT_EQ(bundle, nullptr);
    Rect bounds{100, 100, 200, 200};
    WindowRef window = nullptr;
    ASSERT_EQ(CreateNewWindow(kDocumentWindowClass, 0, &bounds, &window), noErr);
    // Registering the same window twice must be harmless, and neither call gives it a Cocoa
    // counterpart.
    RegisterCocoaWindow(window);
    RegisterCocoaWindow(window);
    EXPECT_EQ(GetRelationalCacoaWindow(window), nullptr);
    MakeKeyWindow(window);
    MakeMainWindow(window);
    EXPECT_FALSE(IsKeyWindow(window));
    UnregisterCocoaWindow(window);
    EXPECT_EQ(AutoreleasePool(), nullptr);
    ReleasePool(nullptr);
    DisposeWindow(window);
}

} // namespace
