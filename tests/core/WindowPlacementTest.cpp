/*
 * Checks that a window asked to go partly off the main screen is pulled back into the area
 * available for windows. The fixture builds a real window and measures the area, the title bar and
 * the content once; the tests derive their expected positions from these, so they hold on any
 * screen size. They compare both the coordinates handed back through the pointers and the place
 * where the window really ends up, since the call can compute a position without moving.
 */
#include "core/messages/WindowPlacement.h"
#include "FrameworkFixture.h"
#include "classlib/LWindow.h"
#include "classlib/UControlRegistry.h"
#include "classlib/URegistrar.h"
#include "toolbox/MacWindows.h"
#include "toolbox/QuickDrawDevices.h"

#include <memory>

namespace {

class WindowPlacement : public fv::test::FrameworkFixture {
protected:
    void SetUp() override {
        FrameworkFixture::SetUp();
        // The classes must be registered before CreateWindow, which builds the window through the
        // class table.
        UControlRegistry::RegisterClasses();
        window_.reset(LWindow::CreateWindow(303, nullptr));
        ASSERT_NE(window_, nullptr);
        GetAvailableWindowPositioningBounds(GetMainDevice(), &area_);
        Rect titleBar{};
        GetWindowBounds(window_->GetMacWindow(), kWindowTitleBarRgn, &titleBar);
        titleHeight_ = short(titleBar.bottom - titleBar.top);
        Rect content{};
        GetWindowBounds(window_->GetMacWindow(), kWindowContentRgn, &content);
        width_ = short(content.right - content.left);
        height_ = short(content.bottom - content.top);
    }
    void TearDown() override {
        // The window goes before the class table and the framework beneath it are taken down.
        window_.reset();
        URegistrar::DisposeClassTable();
        FrameworkFixture::TearDown();
    }
    // Reads the position from the window itself, not from the values the call returned. Point
    // takes the vertical coordinate first.
    Point ContentCorner() {
        Rect content{};
        GetWindowBounds(window_->GetMacWindow(), kWindowContentRgn, &content);
        return Point{content.top, content.left};
    }

    std::unique_ptr<LWindow> window_;
    Rect area_{};
    short titleHeight_ = 0;
    short width_ = 0;
    short height_ = 0;
};

} // namespace

TEST_F(WindowPlacement, KeepsTheWindowOnTheMainScreen) {
    ASSERT_GT(titleHeight_, 0);
    // Positions refer to the content, so its highest place lies one title bar below the top of the
    // area.
    const short top = short(area_.top + titleHeight_);
    struct Case {
        short left, top; // start
        short wantLeft, wantTop;
    };
    // On the right and at the bottom the content's far edge is brought to the area's edge: with a
    // right edge of 1440 and a width of 400, a start of 1430 becomes 1040. No left start here is
    // zero, which would not count as a position.
    const Case cases[] = {
        {100, 200, 100, 200},                                             // inside: kept
        {short(area_.right - 10), 200, short(area_.right - width_), 200}, // past the right
        {-50, 200, area_.left, 200},                                      // past the left
        {100, short(area_.bottom), 100, short(area_.bottom - height_)},   // below the bottom
        {100, short(area_.top + 1), 100, top},                            // under the title room
    };
    for (const Case& c : cases) {
        short left = c.left;
        short v = c.top;
        MoveWindowInsertInScreen(window_.get(), &left, &v, 1);
        EXPECT_EQ(left, c.wantLeft) << c.left << "," << c.top;
        EXPECT_EQ(v, c.wantTop) << c.left << "," << c.top;
        Point corner = ContentCorner();
        EXPECT_EQ(corner.h, c.wantLeft);
        EXPECT_EQ(corner.v, c.wantTop);
    }
}

TEST_F(WindowPlacement, StartsFromTheWindowWithoutAPositionAndMovesOnlyWhenAsked) {
    MoveWindow(window_->GetMacWindow(), short(area_.right - 5), 300, false);
    short left = 0;
    short v = 0;
    // The last argument of 0 asks for the position only: left and v are filled in while the window
    // stays 5 pixels from the right edge.
    MoveWindowInsertInScreen(window_.get(), &left, &v, 0);
    EXPECT_EQ(left, area_.right - width_) << "a zero start means the present position";
    EXPECT_EQ(v, 300);
    EXPECT_EQ(ContentCorner().h, area_.right - 5) << "not moved";

    // This relies on the window still being where MoveWindow put it. Without pointers the start is
    // that place, and the result shows only in the window.
    MoveWindowInsertInScreen(window_.get(), nullptr, nullptr, 1);
    EXPECT_EQ(ContentCorner().h, area_.right - width_);
    // There is no window to place and nothing to compare; the call only has to return.
    MoveWindowInsertInScreen(nullptr, &left, &v, 1);
}

TEST_F(WindowPlacement, AWindowWiderThanTheAreaStartsAtItsLeft) {
    // At 200 pixels wider than the area, aligning the right edge would put the left one 200 pixels
    // outside. The left limit wins, and the overhang stays on the right.
    SizeWindow(window_->GetMacWindow(), short(area_.right - area_.left + 200), 100, false);
    short left = 300;
    short v = 300;
    MoveWindowInsertInScreen(window_.get(), &left, &v, 1);
    EXPECT_EQ(left, area_.left);
    EXPECT_EQ(ContentCorner().h, area_.left);
}
