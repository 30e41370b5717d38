// The tab parts and the tab control: masks and shapes read from the parts picture, the quarter
// turn, tabs loaded from a 'tab#' list, selection by click and by value, inserting, removing,
// renaming, the east layout, and the faces drawn in the window's pixels.
#include "FrameworkFixture.h"

#include "classlib/LException.h"
#include "support/FrameworkResources.h"
#include "toolbox/QuickDraw.h"
#include "ui/framework/CFVTabsControl.h"
#include "ui/framework/UFVDrawingUtils.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>

namespace {

using namespace fv::test;

// The control is built with this message, so counting it in log_ counts the tab changes announced
// to listeners.
constexpr MessageT kTabsMessage = 'Tabs';
// The three colours differ in the high byte of their components, which is all Rgb() keeps, so one
// pixel tells which of them painted it.
const RGBColor kTabColor{0x3333, 0x6666, 0x9999};
const RGBColor kOtherColor{0xCCCC, 0xCCCC, 0xCCCC};
const RGBColor kPanelColor{0xF0F0, 0xF0F0, 0xE0E0};

// Keeps the high byte of each 16-bit component, the form WindowPixel is compared in: kTabColor
// becomes 0x336699.
uint32_t Rgb(const RGBColor& c) {
    return uint32_t(c.red >> 8) << 16 | uint32_t(c.green >> 8) << 8 | (c.blue >> 8);
}

// Writes a Pascal string: the length in byte 0, then the characters with no terminator. Text
// longer than 255 bytes does not fit.
void P(Str255 out, const char* text) {
    out[0] = static_cast<unsigned char>(std::strlen(text));
    std::memcpy(out + 1, text, out[0]);
}

// The resource file is opened before a test builds a control, since the tabs come from a list in
// it. Tests of the parts alone use only that file and UFVDrawingUtils, and leave window_ empty.
class TabsTest : public FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        ASSERT_EQ(noErr, OpenFrameworkResources(&res_));
    }
    // The order matters: first the window with its tabs, then the shared parts, and the resource
    // file last, so that it stays open while either is still in use.
    void TearDown() override {
        window_.reset();
        UFVDrawingUtils::Terminate();
        CloseResFile(res_);
        FrameworkTest::TearDown();
    }
    // Builds a 420 by 200 control at (10, 10), so its frame ends at 430 and 210. The window owns
    // the control, and a second call replaces the window, so pointers from an earlier call are
    // dead. log_ is attached after FinishCreate and is not cleared between calls.
    CFVTabsControl* MakeTabs(UInt32 flags = 0, SInt16 listID = 4100) {
        window_.reset(NewWindow(460, 240));
        auto* tabs = new CFVTabsControl(PaneIn(window_.get(), 'TABS', 10, 10, 420, 200),
                                        kTabsMessage, CFVTabsControl::kLargeTabsKind, listID, 1,
                                        flags, kTabColor, kOtherColor, kPanelColor, 0);
        window_->FinishCreate();
        tabs->AddListener(&log_);
        window_->Show();
        window_->Select();
        return tabs;
    }
    // Indices start at 1 and name a place in the strip, not a button: after an insertion or
    // removal the same index can give another tab.
    static CFVTabsButton* Tab(CFVTabsControl* tabs, SInt32 i) {
        return tabs->GetImp()->GetTabButtonByIndex(i);
    }
    // Frames come in port coordinates, so those of different panes can be compared with each other
    // and used directly with WindowPixel.
    static Rect FrameOf(LPane* pane) {
        Rect r;
        pane->CalcPortFrameRect(r);
        return r;
    }

    ResFileRefNum res_ = kResFileNotOpened;
    std::unique_ptr<CFVWindow> window_;
    MessageLog log_;
};

// --- The parts ------------------------------------------------------------------------------

TEST_F(TabsTest, PartsLoadOnceAndMasksHoldOnlyPureBlack) {
    // Starts from the unloaded state, whatever ran before, so that the load itself is what gets
    // tested.
    UFVDrawingUtils::Terminate();
    EXPECT_FALSE(UFVDrawingUtils::IsInitialized());
    UFVDrawingUtils::Initialize();
    UFVDrawingUtils::Initialize();
    ASSERT_TRUE(UFVDrawingUtils::IsInitialized());
    Rect r;
    // The shadow part is 8 by 8 pixels, with its top-left corner at (18, 26) in the parts picture.
    UFVDrawingUtils::GetPartsRect(kPanelBottomRightShadow, r);
    EXPECT_EQ(r.left, 18);
    EXPECT_EQ(r.top, 26);
    EXPECT_EQ(r.right, 26);
    EXPECT_EQ(r.bottom, 34);

    // The rounded top-left corner: its first row is black only at its last pixel, grey just
    // before; its last row is black throughout; its outer corner is white.
    RgnHandle mask = UFVDrawingUtils::BuildPartsMask(kPanelTopLeft);
    // A Point lists v before h, so {0, 5} is the sixth pixel of the first row. The mask starts at
    // 0, 0 and not at the part's place in the picture.
    EXPECT_TRUE(PtInRgn(Point{0, 5}, mask));
    EXPECT_FALSE(PtInRgn(Point{0, 4}, mask)) << "grey is outside the shape";
    EXPECT_FALSE(PtInRgn(Point{0, 0}, mask));
    EXPECT_TRUE(PtInRgn(Point{5, 0}, mask));
    Rect bounds;
    GetRegionBounds(mask, &bounds);
    EXPECT_EQ(bounds.right, 6);
    EXPECT_EQ(bounds.bottom, 6);
    // The caller owns the region that BuildPartsMask returns and has to dispose of it.
    DisposeRgn(mask);

    // One Terminate undoes both Initialize calls above: the parts are either loaded or not, and
    // calls are not counted.
    UFVDrawingUtils::Terminate();
    EXPECT_FALSE(UFVDrawingUtils::IsInitialized());
    UFVDrawingUtils::Initialize();
    EXPECT_TRUE(UFVDrawingUtils::IsInitialized());
}

TEST_F(TabsTest, PartsPaintTheirColourThroughTheGreyMask) {
    UFVDrawingUtils::Initialize();
    const Rect bounds{0, 0, 10, 12};
    LGWorld world(bounds, 32);
    world.BeginDrawing();
    const RGBColor red{0xFFFF, 0, 0};
    PixMapHandle map = GetGWorldPixMap(world.GetMacGWorld());
    // A Rect runs top, left, bottom, right, so this 6 by 6 destination starts at h 3, v 2. That is
    // why the checks below add 3 to h and read row 2.
    const Rect dest{2, 3, 8, 9};
    // The pixmap is passed as a BitMap pointer, the way CopyBits takes it. It is the dereferenced
    // handle, so it should not be kept beyond the call.
    UFVDrawingUtils::DrawParts(kPanelTopLeft, red, reinterpret_cast<const BitMap*>(*map), dest,
                               srcCopy, nullptr);
    world.EndDrawing();
    // A 32-bit pixel is four bytes: one unused, then red, green and blue. Rows are found through
    // the row bytes, which may exceed the width times 4.
    const auto pixel = [&](int h, int v) {
        const auto* p =
            reinterpret_cast<const uint8_t*>(GetPixBaseAddr(map)) + v * GetPixRowBytes(map) + h * 4;
        return uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    };
    EXPECT_EQ(pixel(3 + 5, 2), 0xFF0000u) << "black mask: the full colour";
    EXPECT_EQ(pixel(3, 2), 0xFFFFFFu) << "white mask: untouched";
    EXPECT_EQ(pixel(2, 2), 0xFFFFFFu) << "outside the part";
    // The corner's first row: 'g' (0x8888 white) three pixels in: half and a bit of white.
    const uint32_t grey = pixel(3 + 3, 2);
    // Red is full in both the paint and the white behind it, so mixing leaves it at 0xFF. Only
    // green and blue show how much white came through.
    EXPECT_EQ(grey >> 16, 0xFFu);
    EXPECT_NEAR(int((grey >> 8) & 0xFF), 0x88, 2);
}

TEST_F(TabsTest, ShadowGoesFirstAndTheCornerOverIt) {
    UFVDrawingUtils::Initialize();
    const Rect bounds{0, 0, 8, 8};
    LGWorld world(bounds, 32);
    PixMapHandle map = GetGWorldPixMap(world.GetMacGWorld());
    // Pure blue has no red, so wherever red equals blue in the result none of the corner's colour
    // is present.
    const RGBColor blue{0, 0, 0xFFFF};
    world.BeginDrawing();
    UFVDrawingUtils::DrawPartsWithShadow(kPanelBottomRight, kPanelBottomRightShadow, blue,
                                         reinterpret_cast<const BitMap*>(*map), bounds, srcCopy);
    world.EndDrawing();
    const auto pixel = [&](int h, int v) {
        const auto* p =
            reinterpret_cast<const uint8_t*>(GetPixBaseAddr(map)) + v * GetPixRowBytes(map) + h * 4;
        return uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    };
    EXPECT_EQ(pixel(0, 0), 0x0000FFu) << "the corner's solid top-left lies over the shadow";
    const uint32_t beside = pixel(7, 0);
    EXPECT_LT(beside & 0xFF, 0xFFu) << "right of the corner only the shadow falls";
    // Equal red and blue mean a neutral grey, so the corner's blue has not reached this pixel.
    EXPECT_EQ(beside >> 16, beside & 0xFF);
    const uint32_t shade = pixel(6, 3);
    EXPECT_LT(shade & 0xFF, 0xFFu) << "the shadow beside the corner darkens";
    EXPECT_EQ(shade >> 16, shade & 0xFF) << "the shadow is grey";
}

TEST_F(TabsTest, RotateBitsTurnsAFortyByTwelveBlockAQuarterClockwise) {
    // The source is 40 wide and 12 high, the destination 12 wide and 40 high: a quarter turn swaps
    // the sides.
    const Rect src{0, 0, 12, 40};
    const Rect dst{0, 0, 40, 12};
    LGWorld a(src, 32);
    LGWorld b(dst, 32);
    PixMapHandle sm = GetGWorldPixMap(a.GetMacGWorld());
    PixMapHandle dm = GetGWorldPixMap(b.GetMacGWorld());
    auto* sb = reinterpret_cast<uint8_t*>(GetPixBaseAddr(sm));
    // Each source pixel records where it is, its column in red and its row in green, so a
    // destination pixel tells where it came from.
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 40; ++x) {
            uint8_t* p = sb + y * GetPixRowBytes(sm) + x * 4;
            p[1] = uint8_t(x);
            p[2] = uint8_t(y);
            p[3] = 7;
        }
    UFVDrawingUtils::RotateBits(sm, dm, src, dst);
    const auto* db = reinterpret_cast<const uint8_t*>(GetPixBaseAddr(dm));
    // Destination column 0 is the source's last row, read left to right from the top.
    for (int y = 0; y < 40; ++y) {
        const uint8_t* p = db + y * GetPixRowBytes(dm);
        EXPECT_EQ(p[1], y);
        EXPECT_EQ(p[2], 11);
    }
    // Destination (x, y) = source (column y, row 11 - x).
    const uint8_t* q = db + 5 * GetPixRowBytes(dm) + 9 * 4;
    // This is destination (9, 5), which comes from source column 5 and row 11 - 9 = 2.
    EXPECT_EQ(q[1], 5);
    EXPECT_EQ(q[2], 2);
    // A destination with the source's own shape is refused with an exception, since its sides are
    // not swapped.
    EXPECT_THROW(UFVDrawingUtils::RotateBits(sm, dm, src, src), LException);
}

// --- The control ----------------------------------------------------------------------------

TEST_F(TabsTest, TabsComeFromTheListFirstSelectedEdgeToEdge) {
    CFVTabsControl* tabs = MakeTabs();
    CFVTabsControlImp* imp = tabs->GetImp();
    ASSERT_EQ(imp->GetTabButtonCount(), 5);
    // The five tabs of the list set the control's range to 1 through 5, and the value starts at
    // the first.
    EXPECT_EQ(tabs->GetMinValue(), 1);
    EXPECT_EQ(tabs->GetMaxValue(), 5);
    EXPECT_EQ(tabs->GetValue(), 1);
    EXPECT_TRUE(Tab(tabs, 1)->IsSelected());
    EXPECT_FALSE(Tab(tabs, 2)->IsSelected());
    Str255 title;
    ASSERT_TRUE(imp->FindTabTitleByIndex(title, 3));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(title + 1), title[0]), "Colour");
    Str255 filters;
    P(filters, "Filters");
    EXPECT_EQ(imp->GetTabIndex(filters), 4);
    EXPECT_EQ(Tab(tabs, 4)->GetIconID(), 0) << "32767 is no icon";
    EXPECT_EQ(Tab(tabs, 1)->GetIconID(), 30100);
    EXPECT_TRUE(Tab(tabs, 1)->HasIconSuite());
    EXPECT_FALSE(Tab(tabs, 3)->HasIconSuite());
    // The pane ID is 'tb' and the tab's number, padded with a space when it has one digit.
    EXPECT_EQ(Tab(tabs, 1)->GetPaneID(), PaneIDT('tb1 '));
    EXPECT_EQ(Tab(tabs, 5)->GetPaneID(), PaneIDT('tb5 '));
    // Edge to edge from the strip's start; 20 high; a tab with an icon is 20 longer.
    Rect strip = FrameOf(imp->GetTabButtonView());
    EXPECT_EQ(FrameOf(Tab(tabs, 1)).left, strip.left);
    for (SInt32 i = 1; i < 5; ++i)
        EXPECT_EQ(FrameOf(Tab(tabs, i)).right, FrameOf(Tab(tabs, i + 1)).left);
    EXPECT_EQ(FrameOf(Tab(tabs, 3)).bottom - FrameOf(Tab(tabs, 3)).top, 20);
    Str255 colour;
    P(colour, "Colour");
    EXPECT_EQ(imp->CalcTabButtonWidth(colour, true), imp->CalcTabButtonWidth(colour, false) + 20);
    // Showing and selecting the window announced nothing; the tab chosen while the control was
    // built was chosen before log_ was listening.
    EXPECT_EQ(log_.messages.size(), 0u);
    // Panel: the frame less the 20-pixel strip, less 2 for the shadow.
    Rect panel;
    // With the frame at 10, 10, 430, 210 the panel's top is 30, its right edge 428 and its bottom
    // 208.
    imp->CalcLocalTabPanelRect(panel);
    const Rect frame = FrameOf(tabs);
    EXPECT_EQ(panel.top, frame.top + 20);
    EXPECT_EQ(panel.right, frame.right - 2);
    EXPECT_EQ(panel.bottom, frame.bottom - 2);
}

TEST_F(TabsTest, AMissingListLeavesTheControlWithoutTabs) {
    // No list is found under this ID. That is not an error: the control is built all the same, and
    // its maximum stays at the 0 it was created with.
    CFVTabsControl* tabs = MakeTabs(0, 4199);
    EXPECT_EQ(tabs->GetImp()->GetTabButtonCount(), 0);
    EXPECT_EQ(tabs->GetMaxValue(), 0) << "value range untouched";
}

TEST_F(TabsTest, AClickOnAnotherTabSelectsItAndBroadcastsOnce) {
    CFVTabsControl* tabs = MakeTabs();
    const Rect second = FrameOf(Tab(tabs, 2));
    // The middle of the tab, 10 pixels down its 20, is well clear of the transparent corners.
    PostClickAt(GlobalOf(window_->GetMacWindow(), short((second.left + second.right) / 2),
                         short(second.top + 10)));
    RunEvents();
    EXPECT_EQ(tabs->GetValue(), 2);
    EXPECT_FALSE(Tab(tabs, 1)->IsSelected());
    EXPECT_TRUE(Tab(tabs, 2)->IsSelected());
    EXPECT_EQ(log_.Count(kTabsMessage), 1);
    EXPECT_EQ(log_.messages.size(), 1u) << "the tabs' own messages do not reach the window";

    // The selected tab again: nothing. The transparent top-left corner of tab 3: no hit.
    PostClickAt(GlobalOf(window_->GetMacWindow(), short(second.left + 30), short(second.top + 10)));
    const Rect third = FrameOf(Tab(tabs, 3));
    // One pixel in from the corner lies inside the tab's frame but outside its shape, so hits are
    // decided by the shape. Both clicks are handled by the RunEvents below.
    PostClickAt(GlobalOf(window_->GetMacWindow(), short(third.left + 1), short(third.top + 1)));
    RunEvents();
    EXPECT_EQ(tabs->GetValue(), 2);
    EXPECT_EQ(log_.Count(kTabsMessage), 1);
}

TEST_F(TabsTest, ReleasingOutsideAnOffTabLeavesItOff) {
    CFVTabsControl* tabs = MakeTabs();
    CFVTabsButton* third = Tab(tabs, 3);
    // Tracking is played by hand, without a mouse: the second argument says whether the pointer is
    // inside now, the third whether it was before.
    third->HotSpotAction(0, true, false);
    EXPECT_TRUE(third->IsPushed());
    // Pushed: the other colour 0x1111 darker.
    EXPECT_EQ(third->CurrentColor().red, 0xBBBB);
    third->HotSpotAction(0, false, true);
    EXPECT_FALSE(third->IsPushed());
    // Tracking that ends outside is reported as false, so the tab is not switched on and the
    // control keeps its value.
    third->DoneTracking(0, false);
    EXPECT_FALSE(third->IsSelected());
    EXPECT_EQ(tabs->GetValue(), 1);
}

TEST_F(TabsTest, SetValueSelectsQuietlyAndIgnoresTabsThatDoNotExist) {
    CFVTabsControl* tabs = MakeTabs();
    tabs->SetValue(3);
    EXPECT_EQ(tabs->GetValue(), 3);
    EXPECT_TRUE(Tab(tabs, 3)->IsSelected());
    EXPECT_FALSE(Tab(tabs, 1)->IsSelected());
    // This goes to the implementation directly, past the control's own value. Tab 7 of five does
    // not exist, so the selection stays on 3.
    tabs->GetImp()->SetValue(7);
    EXPECT_EQ(tabs->GetImp()->GetCurrentTabIndex(), 3);
    // Counting from here leaves out anything the first SetValue(3) sent; setting the value it
    // already has must add nothing.
    const size_t heard = log_.messages.size();
    tabs->SetValue(3);
    EXPECT_EQ(log_.messages.size(), heard);
}

TEST_F(TabsTest, InsertingShiftsTheLaterTabsAndPastTheEndAppends) {
    CFVTabsControl* tabs = MakeTabs();
    CFVTabsControlImp* imp = tabs->GetImp();
    CFVTabsButton* oldSecond = Tab(tabs, 2);
    const Rect before2 = FrameOf(oldSecond);
    const Rect before3 = FrameOf(Tab(tabs, 3));
    Str255 title;
    P(title, "Scan");
    // The new tab takes index 2, and the old second tab becomes the third. It is the same button
    // object, moved along by the new tab's width.
    imp->InsertTabButtonAt(title, 0, 2);
    ASSERT_EQ(imp->GetTabButtonCount(), 6);
    const Rect inserted = FrameOf(Tab(tabs, 2));
    const SInt16 length = SInt16(inserted.right - inserted.left);
    EXPECT_EQ(length, imp->CalcTabButtonWidth(title, false));
    EXPECT_EQ(inserted.left, before2.left);
    EXPECT_EQ(Tab(tabs, 3), oldSecond);
    EXPECT_EQ(FrameOf(oldSecond).left, before2.left + length);
    EXPECT_EQ(FrameOf(Tab(tabs, 4)).left, before3.left + length);
    // The number in the ID follows the order of creation and not the place: this is the sixth tab
    // made, though it stands second.
    EXPECT_EQ(Tab(tabs, 2)->GetPaneID(), PaneIDT('tb6 '));
    P(title, "Last");
    // An index past the end appends, so 50 gives tab 7.
    imp->InsertTabButtonAt(title, 0, 50);
    EXPECT_EQ(imp->GetTabButtonCount(), 7);
    EXPECT_EQ(FrameOf(Tab(tabs, 7)).left, FrameOf(Tab(tabs, 6)).right);
    // Indices start at 1, so 0 is ignored without an exception and the count stays at 7.
    imp->InsertTabButtonAt(title, 0, 0);
    EXPECT_EQ(imp->GetTabButtonCount(), 7);
}

TEST_F(TabsTest, RemovingTheSelectedLastTabSelectsTheNewLastAndBroadcasts) {
    CFVTabsControl* tabs = MakeTabs();
    CFVTabsControlImp* imp = tabs->GetImp();
    const Rect second = FrameOf(Tab(tabs, 2));
    // The old second tab moves to the start of the strip and keeps its width. The value stays 1,
    // which now means that tab.
    imp->RemoveTabButtonAt(1);
    EXPECT_EQ(FrameOf(Tab(tabs, 1)).left, FrameOf(imp->GetTabButtonView()).left)
        << "the later tabs move back";
    EXPECT_EQ(FrameOf(Tab(tabs, 1)).right - FrameOf(Tab(tabs, 1)).left, second.right - second.left);
    EXPECT_EQ(tabs->GetValue(), 1);
    tabs->SetValue(4);
    // Clearing the log here leaves only the removal's own message to be counted.
    log_.messages.clear();
    // Tab 4 is both selected and last of the four, so the selection falls back to 3. Listeners are
    // told, since the value changed without their asking.
    imp->RemoveTabButtonAt(4);
    EXPECT_EQ(imp->GetTabButtonCount(), 3);
    EXPECT_EQ(tabs->GetValue(), 3);
    EXPECT_TRUE(Tab(tabs, 3)->IsSelected());
    EXPECT_EQ(log_.Count(kTabsMessage), 1);
    // An index with no tab is ignored, just as inserting at 0 is.
    imp->RemoveTabButtonAt(9);
    EXPECT_EQ(imp->GetTabButtonCount(), 3);
    tabs->SetMaxValue(1);
    imp->RemoveTabButtonAt(1);
    // Having no selection reads as a null button and index 0, so callers of GetSelectedTabButton
    // must expect null.
    EXPECT_EQ(imp->GetSelectedTabButton(), nullptr);
    EXPECT_EQ(imp->GetCurrentTabIndex(), 0);
}

TEST_F(TabsTest, PaneIdsStayUniqueAndAHundredthTabIsRefused) {
    CFVTabsControl* tabs = MakeTabs();
    CFVTabsControlImp* imp = tabs->GetImp();
    Str255 title;
    P(title, "x");
    // Adding and removing runs the counter past 99: the ids are renumbered, never repeated.
    for (int i = 0; i < 120; ++i) {
        // Each round adds one tab and removes the first, so the count stays at five while the
        // numbers given out climb from 6 towards 125.
        imp->AddTabButton(title, 0, false);
        imp->RemoveTabButtonAt(1);
    }
    std::set<PaneIDT> ids;
    for (LPane* pane : imp->GetTabButtons())
        ids.insert(pane->GetPaneID());
    // A set drops duplicates, so it is as large as the tab count only if no two IDs are equal.
    EXPECT_EQ(ids.size(), size_t(imp->GetTabButtonCount()));
    while (imp->GetTabButtonCount() < 99)
        imp->AddTabButton(title, 0, false);
    // The ID has room for two digits, so 99 tabs is the limit. The refused call throws and leaves
    // the existing tabs as they were.
    EXPECT_THROW(imp->AddTabButton(title, 0, false), LException);
    EXPECT_EQ(imp->GetTabButtonCount(), 99);
    EXPECT_EQ(CFVTabsControlImp::TabPaneID(12), PaneIDT('tb12'));
}

TEST_F(TabsTest, TabInfoRenamesAndResizesAlongTheStrip) {
    CFVTabsControl* tabs = MakeTabs();
    CFVTabsControlImp* imp = tabs->GetImp();
    const Rect second = FrameOf(Tab(tabs, 2));
    const Rect third = FrameOf(Tab(tabs, 3));
    ControlTabInfoRec info{};
    tabs->GetDataTag(2, 'tabi', sizeof(info), &info);
    EXPECT_EQ(info.iconSuiteID, 30200);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(info.name + 1), info.name[0]), "Output");
    // The old title is saved because info.name is about to be overwritten, and its width is needed
    // for the difference below.
    Str255 old;
    std::memcpy(old, info.name, sizeof(Str255));
    P(info.name, "Output settings");
    tabs->SetDataTag(2, 'tabi', sizeof(info), &info);
    // Both widths include the icon's 20 pixels, which cancel out, so delta is purely the
    // difference between the titles. Tab 2 grows by it and the later tabs move by it.
    const SInt16 delta =
        SInt16(imp->CalcTabButtonWidth(info.name, true) - imp->CalcTabButtonWidth(old, true));
    ASSERT_GT(delta, 0);
    EXPECT_EQ(FrameOf(Tab(tabs, 2)).right, second.right + delta);
    EXPECT_EQ(FrameOf(Tab(tabs, 3)).left, third.left + delta);
    tabs->SetDataTag(2, 'tabi', sizeof(info), &info);
    EXPECT_EQ(FrameOf(Tab(tabs, 3)).left, third.left + delta) << "the same title moves nothing";
    // Asking for the data of a tab that does not exist throws, unlike inserting or removing at a
    // bad index, which is ignored.
    EXPECT_THROW(tabs->GetDataTag(9, 'tabi', sizeof(info), &info), LException);
    UInt8 enabled = 0;
    tabs->SetDataTag(3, 'enab', 1, &enabled);
    EXPECT_FALSE(Tab(tabs, 3)->IsEnabled());
    // The 7 is there to be overwritten: reading 0 afterwards proves that the call filled in the
    // byte.
    enabled = 7;
    tabs->GetDataTag(3, 'enab', 1, &enabled);
    EXPECT_EQ(enabled, 0);
    Rect content;
    // Index 0 means the control as a whole. The content rectangle lies 6 pixels inside the panel
    // at top and bottom: 36 to 202 for a panel from 30 to 208.
    tabs->GetDataTag(0, 'rect', sizeof(content), &content);
    Rect panel;
    imp->CalcLocalTabPanelRect(panel);
    EXPECT_EQ(content.top, panel.top + 6);
    EXPECT_EQ(content.bottom, panel.bottom - 6);
}

TEST_F(TabsTest, EastTabsStandInAColumnOnTheRight) {
    CFVTabsControl* tabs = MakeTabs(CFVTabsControlImp::kPanelEastTabs);
    CFVTabsControlImp* imp = tabs->GetImp();
    const Rect frame = FrameOf(tabs);
    const Rect strip = FrameOf(imp->GetTabButtonView());
    // The strip is 22 wide at the right edge, from 408 to 430, while the tabs in it are 20 wide.
    // The panel ends at 430 - 20 - 2 = 408, where the strip begins.
    EXPECT_EQ(strip.right - strip.left, 22);
    EXPECT_EQ(strip.right, frame.right);
    EXPECT_EQ(strip.bottom - strip.top, 200 - 20);
    const Rect first = FrameOf(Tab(tabs, 1));
    EXPECT_EQ(first.right - first.left, 20);
    // In the east layout a tab's length runs downwards, so width and height swap roles and each
    // tab starts at the bottom of the one before.
    EXPECT_GT(first.bottom - first.top, 20);
    EXPECT_EQ(FrameOf(Tab(tabs, 2)).top, first.bottom);
    Rect panel;
    imp->CalcLocalTabPanelRect(panel);
    EXPECT_EQ(panel.right, frame.right - 20 - 2);
}

// The tab's icon keeps its own colours over any tab colour: the unfolded triangle's blue.
TEST_F(TabsTest, TabIconsKeepTheirColours) {
    CFVTabsControl* tabs = MakeTabs();
    // The window has to be drawn before its pixels can be read.
    window_->UpdatePort();
    Rect r;
    ASSERT_TRUE(Tab(tabs, 2)->CalcLocalIconRect(r));
    // Counts exact matches only, so an icon tinted or blended with the tab's colour would not
    // reach the number needed.
    int blue = 0;
    for (short v = r.top; v < r.bottom; ++v)
        for (short h = r.left; h < r.right; ++h)
            blue += WindowPixel(window_->GetMacWindow(), h, v) == 0x0000CCu;
    EXPECT_GT(blue, 20);
}

// The faces in the window's pixels: the selected tab in the tab colour, the others in theirs,
// north and east; the panel's interior in the panel colour.
TEST_F(TabsTest, FacesAreDrawnInTheirColours) {
    // The first pass has the north layout and the second the east one. MakeTabs replaces the
    // window each time, so everything read from it is fetched again inside the loop.
    for (UInt32 flags : {UInt32(0), CFVTabsControlImp::kPanelEastTabs}) {
        CFVTabsControl* tabs = MakeTabs(flags);
        // Selecting tab 2 makes it the one in the tab colour, and tab 3 beside it shows the colour
        // of the others.
        tabs->SetValue(2);
        window_->UpdatePort();
        WindowRef w = window_->GetMacWindow();
        // A point of the body clear of the title and the icon: its top edge (north), the outer
        // edge of its far end (east).
        const auto bodyPixel = [&](SInt32 index) {
            Rect body;
            Tab(tabs, index)->CalcTabButtonRect(body);
            return flags ? WindowPixel(w, short(body.right - 2), short(body.bottom - 2))
                         : WindowPixel(w, short(body.left + 2), short(body.top + 1));
        };
        EXPECT_EQ(bodyPixel(2), Rgb(kTabColor)) << flags;
        EXPECT_EQ(bodyPixel(3), Rgb(kOtherColor)) << flags;
        // The slope's transparent outer corner shows the surrounding window.
        const Rect f4 = FrameOf(Tab(tabs, 4));
        // The cut corner is on the outer side: top left for a tab in the north strip, top right
        // for one in the east strip.
        const uint32_t outside =
            flags ? WindowPixel(w, short(f4.right - 1), f4.top) : WindowPixel(w, f4.left, f4.top);
        EXPECT_NE(outside, Rgb(kOtherColor)) << flags;
        Rect panel;
        tabs->GetDataTag(0, 'rect', sizeof(panel), &panel);
        EXPECT_EQ(WindowPixel(w, short(panel.left + 20), short(panel.top + 20)), Rgb(kPanelColor));
        // The frame band in the tab colour: along the bottom (north), the left side (east).
        Rect p;
        tabs->GetImp()->CalcLocalTabPanelRect(p);
        const short midH = short((p.left + p.right) / 2);
        const short midV = short((p.top + p.bottom) / 2);
        // The content begins 6 pixels inside the panel's edge, so 3 pixels in is the middle of the
        // frame band.
        EXPECT_EQ(flags ? WindowPixel(w, short(p.left + 3), midV)
                        : WindowPixel(w, midH, short(p.bottom - 3)),
                  Rgb(kTabColor))
            << flags;
        // The soft shadow under the panel: darkest next to it.
        const uint32_t near = WindowPixel(w, midH, p.bottom) & 0xFF;
        const uint32_t far = WindowPixel(w, midH, short(p.bottom + 1)) & 0xFF;
        const uint32_t clear = WindowPixel(w, midH, short(p.bottom + 2)) & 0xFF;
        EXPECT_LT(near, far) << flags;
        EXPECT_LT(far, clear) << flags;
        // Disabled: halfway to 0xEEEE grey.
        tabs->Disable();
        window_->UpdatePort();
        // For red, 0x3333 and 0xEEEE add up to 0x12221; half of that is 0x9110, whose high byte is
        // 0x91. Only red is compared.
        EXPECT_EQ(bodyPixel(2) >> 16, uint32_t(((0x3333 + 0xEEEE) / 2) >> 8)) << flags;
    }
}

} // namespace
