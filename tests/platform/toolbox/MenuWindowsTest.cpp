/*
 * Runs pop-up menus from queued events and checks the chosen item, the menu window's place and its
 * pixels. Each test posts its mouse and key events first and then calls TrackPopup or
 * PopUpMenuSelect, which works through the queue until the menu closes, so the order of posting is
 * the order of the user's actions. The fixture supplies a known screen and a five-item menu with a
 * separator and a disabled item. MenuWatcher observes the window server meanwhile, because the
 * menu window is gone by the time the call returns.
 */
#include "toolbox/MenuWindows.h"

#include "platform/toolbox/UiTestSupport.h"
#include "toolbox/QuickDrawDevices.h"
#include "toolbox/WindowServer.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace {

using fv::menus::PopupBounds;
using fv::menus::PopupPlacement;
using fv::menus::TrackPopup;
using fv::test::PStr;

constexpr uint32_t kHighlight = 0x224499;
constexpr uint32_t kMenuWhite = 0xFFFFFF;
constexpr uint32_t kMenuFrame = 0x555555;

// Watches the menu windows the window server shows: their bounds and, at every hand-over of
// pixels, the colour at a few points (the right end of each row, where no text goes).
class MenuWatcher : public fv::windows::WindowObserver {
public:
    // Registration lasts as long as the object, so a watcher must be created before the tracking
    // call it is to observe; a new one per case starts the counts at zero.
    MenuWatcher() { fv::windows::AddObserver(this); }
    ~MenuWatcher() override { fv::windows::RemoveObserver(this); }
    void WindowChanged(const fv::windows::WindowChange& change) override {
        WindowClass c = 0;
        GetWindowClass(change.window, &c);
        if (c != kMenuWindowClass)
            return;
        if (change.what == fv::windows::WindowEvent::Shown) {
            ++shown;
            // Kept for the Flushed branch, which works out its sample points from these bounds.
            GetWindowBounds(change.window, kWindowContentRgn, &bounds);
        }
        if (change.what == fv::windows::WindowEvent::Flushed && IsWindowVisible(change.window)) {
            const short right = short(bounds.right - bounds.left - 3);
            // Starts afresh at each hand-over, so after the menu closes the colours are those of
            // the last one. In a menu 102 high the samples fall at 10, 30, 50, 70 and 90, one in
            // each 20-pixel row.
            rowColours.clear();
            for (short v = 10; v < bounds.bottom - bounds.top; v += 20)
                rowColours.push_back(fv::test::WindowPixel(change.window, right, v));
            border = fv::test::WindowPixel(change.window, 0, 0);
        }
        if (change.what == fv::windows::WindowEvent::Disposed)
            ++disposed;
    }
    int shown = 0;
    int disposed = 0;
    Rect bounds{};
    std::vector<uint32_t> rowColours;
    uint32_t border = 0;
};

class MenuWindowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Events left over from another test would be taken as the user's input here; TearDown
        // empties the queue again for the same reason.
        FlushEventQueue(GetMainEventQueue());
        ASSERT_EQ(fv::qd::SetScreens({fv::qd::ScreenConfig{Rect{0, 0, 480, 640}, 32}}), noErr);
        menu_ = NewMenu(128, PStr("Mode"));
        for (const char* item : {"Colour", "Grey", "-", "Black and white", "Halftone"})
            AppendMenuItemText(menu_, PStr(item));
        // Together with the separator at 3, this leaves 1, 2 and 4 as the items that can be
        // chosen.
        DisableMenuItem(menu_, 5);
    }
    void TearDown() override {
        DisposeMenu(menu_);
        fv::qd::ResetScreens();
        FlushEventQueue(GetMainEventQueue());
    }

    // The menu opened by a press at the anchor's middle, with `item` over the anchor
    // {200, 100, 220, 220}: row n lies at 200 + 20 * (n - item).
    PopupPlacement At(MenuItemIndex item, bool pressed = true) const {
        PopupPlacement place;
        place.anchor = Rect{200, 100, 220, 220};
        place.item = item;
        place.start = Point{210, 150};
        place.pressed = pressed;
        return place;
    }
    static Point Row(MenuItemIndex item, MenuItemIndex opened) {
        // The middle of a row: with item 1 opened, Row(4, 1) is 210 + 20 * 3 = 270.
        return Point{short(210 + 20 * (item - opened)), 150};
    }

    MenuRef menu_ = nullptr;
};

TEST_F(MenuWindowsTest, TheOpenedItemSitsOverTheAnchorAndTheMenuStaysOnTheScreen) {
    // The top is the anchor's top less 20 for each row above the item and 1 for the border: item 4
    // at 200 gives 200 - 60 - 1 = 139. At 10 that would be -51, so the menu moves to 0; at 460
    // with item 1 it would end at 561, so it moves up to 480 - 102 = 378. At the right edge the
    // width of 160 gives 640 - 160 = 480.
    struct Case {
        Rect anchor;
        MenuItemIndex item;
        Rect expected;
    };
    // Five rows of 20 pixels and a pixel of border: 102 high. Width: at least the anchor's.
    const Case cases[] = {
        {Rect{200, 100, 220, 260}, 1, Rect{199, 100, 301, 260}},
        {Rect{200, 100, 220, 260}, 4, Rect{139, 100, 241, 260}},
        // Near the top: moved down onto the screen; near the bottom: moved up.
        {Rect{10, 100, 30, 260}, 4, Rect{0, 100, 102, 260}},
        {Rect{460, 100, 480, 260}, 1, Rect{378, 100, 480, 260}},
        // Past the right edge: moved left.
        {Rect{200, 600, 220, 760}, 1, Rect{199, 480, 301, 640}},
    };
    for (const Case& c : cases) {
        PopupPlacement place;
        place.anchor = c.anchor;
        place.item = c.item;
        const Rect r = PopupBounds(menu_, place);
        EXPECT_EQ(r.top, c.expected.top) << c.anchor.top << " item " << c.item;
        EXPECT_EQ(r.left, c.expected.left) << c.anchor.left;
        EXPECT_EQ(r.bottom, c.expected.bottom) << c.anchor.top << " item " << c.item;
        EXPECT_EQ(r.right, c.expected.right) << c.anchor.left;
    }
    // A narrow anchor: the menu is as wide as its longest item needs.
    PopupPlacement narrow;
    narrow.anchor = Rect{200, 100, 220, 110};
    const Rect r = PopupBounds(menu_, narrow);
    // The anchor is just 10 wide and the bound is 92, so only the width of the texts can satisfy
    // this.
    EXPECT_GT(r.right - r.left, 18 + 12 + 2 + 60) << "room for \"Black and white\"";
}

TEST_F(MenuWindowsTest, APressReleasedOnAnItemChoosesIt) {
    struct Case {
        const char* what;
        MenuItemIndex opened;
        std::vector<std::pair<UInt32, Point>> input;
        MenuItemIndex chosen;
    };
    // Releasing on a separator, a disabled item or outside the menu closes it with 0. The last row
    // matters most: once the mouse has left the opened row, a release back on it chooses the item,
    // whereas a release without leaving counts as a click and keeps the menu open.
    const Case cases[] = {
        {"dragged down two rows",
         1,
         {{kEventMouseDragged, Row(2, 1)}, {kEventMouseUp, Row(4, 1)}},
         4},
        {"released a row up", 2, {{kEventMouseUp, Row(1, 2)}}, 1},
        {"a separator", 1, {{kEventMouseUp, Row(3, 1)}}, 0},
        {"a disabled item", 1, {{kEventMouseUp, Row(5, 1)}}, 0},
        {"below the menu", 1, {{kEventMouseUp, Row(6, 1)}}, 0},
        {"beside the menu", 1, {{kEventMouseUp, Point{230, 400}}}, 0},
        {"back on the opened row after leaving it",
         2,
         {{kEventMouseDragged, Row(4, 2)}, {kEventMouseUp, Row(2, 2)}},
         2},
    };
    for (const Case& c : cases) {
        MenuWatcher watcher;
        for (const auto& [kind, where] : c.input)
            fv::test::PostMouse(kind, where);
        EXPECT_EQ(TrackPopup(menu_, At(c.opened)), c.chosen) << c.what;
        EXPECT_EQ(watcher.shown, 1) << c.what;
        EXPECT_EQ(watcher.disposed, 1) << c.what << ": the menu window goes when it closes";
    }
}

TEST_F(MenuWindowsTest, AClickLeavesTheMenuOpenForTheNextClickOrKeys) {
    struct Case {
        const char* what;
        std::vector<std::pair<UInt32, Point>> mouse;
        std::vector<std::pair<unsigned char, UInt32>> keys;
        MenuItemIndex chosen;
    };
    const Point opened = Row(2, 2);
    // Keys are given as character codes: 31 is down, 30 up, 13 Return, 3 Enter and 27 Escape. From
    // item 2, down skips the separator to 4, and the second down finds only the disabled item 5
    // and stays. Without any further input the call still returns, with 0.
    const Case cases[] = {
        {"a second click on an item",
         {{kEventMouseUp, opened}, {kEventMouseDown, Row(4, 2)}, {kEventMouseUp, Row(4, 2)}},
         {},
         4},
        {"a second click on the item it opened on",
         {{kEventMouseUp, opened}, {kEventMouseDown, opened}, {kEventMouseUp, opened}},
         {},
         2},
        {"a second click outside",
         {{kEventMouseUp, opened},
          {kEventMouseDown, Point{10, 10}},
          {kEventMouseUp, Point{10, 10}}},
         {},
         0},
        // The separator and the disabled item are stepped over; the top stops the highlight.
        {"down twice and Return", {{kEventMouseUp, opened}}, {{31, 0}, {31, 0}, {13, 0}}, 4},
        {"up at the top and Enter", {{kEventMouseUp, opened}}, {{30, 0}, {30, 0}, {3, 0}}, 1},
        {"Escape", {{kEventMouseUp, opened}}, {{31, 0}, {27, 0}}, 0},
        {"Command-period", {{kEventMouseUp, opened}}, {{'.', cmdKey}}, 0},
        {"nobody clicks again", {{kEventMouseUp, opened}}, {}, 0},
    };
    for (const Case& c : cases) {
        MenuWatcher watcher;
        for (const auto& [kind, where] : c.mouse)
            fv::test::PostMouse(kind, where);
        for (const auto& [ch, modifiers] : c.keys)
            fv::test::PostKeyDown(ch, modifiers);
        EXPECT_EQ(TrackPopup(menu_, At(2)), c.chosen) << c.what;
        EXPECT_EQ(watcher.disposed, 1) << c.what;
        // The closing click's release must be consumed too; left in the queue, it would reach
        // whatever handles events next.
        EXPECT_EQ(GetNumEventsInQueue(GetMainEventQueue()), 0u) << c.what;
    }
}

TEST_F(MenuWindowsTest, TheHighlightFollowsTheMouseAndTheKeys) {
    MenuWatcher watcher;
    // The release on the opened row leaves the menu open, down moves the highlight from item 1 to
    // item 2, and Escape closes the menu with nothing chosen.
    fv::test::PostMouse(kEventMouseUp, Row(1, 1));
    fv::test::PostKeyDown(31);
    fv::test::PostKeyDown(27);
    EXPECT_EQ(TrackPopup(menu_, At(1)), 0);
    EXPECT_EQ(watcher.border, kMenuFrame);
    // The last hand-over: "Grey" highlighted, every other row white (the separator's line and
    // the texts lie left of the points read).
    EXPECT_EQ(watcher.rowColours,
              (std::vector<uint32_t>{kMenuWhite, kHighlight, kMenuWhite, kMenuWhite, kMenuWhite}));
    EXPECT_EQ(watcher.bounds.top, 199);
    EXPECT_EQ(watcher.bounds.left, 100);
}

TEST_F(MenuWindowsTest, AMenuWithoutItemsDoesNotOpen) {
    MenuRef empty = NewMenu(129, PStr(""));
    MenuWatcher watcher;
    // With nothing to choose from, the call must return 0 at once, without showing a window; a
    // null menu is treated the same way.
    EXPECT_EQ(TrackPopup(empty, At(1)), 0);
    EXPECT_EQ(TrackPopup(nullptr, At(1)), 0);
    EXPECT_EQ(watcher.shown, 0);
    DisposeMenu(empty);
}

TEST_F(MenuWindowsTest, PopUpMenuSelectAnswersTheMenuAndTheItem) {
    // Opened without a press (the button is up): a click on "Black and white".
    const Point item4{short(100 + 20 * 3 + 10), 150};
    fv::test::PostMouse(kEventMouseDown, item4);
    fv::test::PostMouse(kEventMouseUp, item4);
    // The menu's id is in the high 16 bits and the item in the low ones: 128 * 65536 + 4 =
    // 8388612. A cancelled menu answers plain 0, without the id.
    EXPECT_EQ(PopUpMenuSelect(menu_, 100, 120, 1), (128L << 16) | 4);
    fv::test::PostKeyDown(27);
    EXPECT_EQ(PopUpMenuSelect(menu_, 100, 120, 1), 0);
}

} // namespace
