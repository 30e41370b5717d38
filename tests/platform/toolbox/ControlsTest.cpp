/*
 * Exercises the control and menu calls against a real window, checking what they draw by reading
 * pixels back and what they decide by return codes and values. The window cases share a fixture
 * that empties the event queue and paints a fresh grey window, so a pixel that is not grey was put
 * there by the test. Tracking cases post their mouse events first and then call TrackControl,
 * which takes them from the queue, with simulated time running. The menu case needs no window and
 * works on item numbers, marks and command IDs alone.
 */
#include "toolbox/Controls.h"

#include "platform/toolbox/UiTestSupport.h"
#include "toolbox/Appearance.h"
#include "toolbox/Clock.h"
#include "toolbox/Menus.h"
#include "toolbox/QuickDrawDrawing.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using fv::test::PStr;
using fv::test::WindowPixel;

// Pixels are compared as 0xRRGGBB with eight bits a channel, so these must match the drawn colours
// exactly; a change to the look of the controls has to be made here too.
constexpr uint32_t kControlFrame = 0x555555;
constexpr uint32_t kControlAccent = 0x3366CC;
constexpr uint32_t kControlWhite = 0xFFFFFF;

class ControlsTest : public ::testing::Test {
protected:
    // Rect lists top, left, bottom, right, so the bounds make a content area 200 - 100 = 100 high
    // and 320 - 100 = 220 wide, the same area that is erased below in local coordinates.
    void SetUp() override {
        FlushEventQueue(GetMainEventQueue());
        Rect bounds{100, 100, 200, 320};
        ASSERT_EQ(CreateNewWindow(kDocumentWindowClass, 0, &bounds, &window_), noErr);
        ShowWindow(window_);
        // Toolbox colours have 16 bits a channel; 0xEEEE reads back as 0xEE, which is why the
        // tests look for 0xEEEEEE.
        const RGBColor grey{0xEEEE, 0xEEEE, 0xEEEE};
        SetWindowContentColor(window_, &grey);
        // RGBBackColor and EraseRect work on the current port, so the window's port has to be set
        // before them, and the colour before the erase.
        SetPortWindowPort(window_);
        RGBBackColor(&grey);
        Rect all{0, 0, 100, 220};
        EraseRect(&all);
    }
    void TearDown() override {
        // The window is null when SetUp could not make it or when a test has disposed of it
        // itself.
        if (window_)
            DisposeWindow(window_);
        FlushEventQueue(GetMainEventQueue());
    }

    // Most tests keep the controls they make until the window goes and takes them along. The
    // default range 0 to 1 suits buttons and check boxes; sliders and bars pass their own or set
    // it later.
    ControlRef Make(SInt16 proc, Rect r, const char* title = "", SInt16 value = 0, SInt16 min = 0,
                    SInt16 max = 1) {
        return NewControl(window_, &r, PStr(title), true, value, min, max, proc, 0);
    }

    WindowRef window_ = nullptr;
};

TEST_F(ControlsTest, PushButtonReadsBackFromTheWindow) {
    ControlRef button = Make(pushButProc, Rect{20, 20, 40, 120}, "OK");
    ASSERT_NE(button, nullptr);
    Draw1Control(button);
    // WindowPixel takes h before v, while Rect and Point put v first. The bottom edge of a Rect is
    // exclusive, so a button from 20 to 40 has its frame in rows 20 and 39.
    EXPECT_EQ(WindowPixel(window_, 70, 20), kControlFrame);
    EXPECT_EQ(WindowPixel(window_, 70, 39), kControlFrame);
    EXPECT_EQ(WindowPixel(window_, 25, 30), kControlWhite); // face, left of the label
    EXPECT_EQ(WindowPixel(window_, 70, 50), 0xEEEEEEu); // nothing outside
    // The centred label puts ink in the middle of the face.
    EXPECT_GT(fv::test::CountPixels(GetWindowPort(window_), Rect{24, 50, 36, 90},
                                    [](uint32_t c) { return c != kControlWhite; }),
              5);

    // No Draw1Control follows here: highlighting has to repaint the face by itself, and so does
    // the disabling below.
    HiliteControl(button, kControlButtonPart);
    EXPECT_EQ(WindowPixel(window_, 25, 30), 0xBBBBBBu);
    HiliteControl(button, kControlNoPart);
    DisableControl(button);
    EXPECT_NE(WindowPixel(window_, 70, 20), kControlFrame);
    // The point v 30, h 70 lies well inside the button, so only its disabled state can make the
    // hit test come back empty.
    EXPECT_EQ(TestControl(button, Point{30, 70}), kControlNoPart);
}

// A check box or radio button drawn again, as an update or a redraw of its window does,
// looks the same: its anti-aliased title is not laid over the last one (which darkens its
// soft edges until it reads bold), and a shorter title leaves nothing of the longer one. Both
// on the window's own grey and on a panel of another grey below the control, which stays.
TEST_F(ControlsTest, ATitledControlDrawnAgainLooksTheSame) {
    const Rect title{20, 40, 36, 210}; // right of the mark, where the title lies
    // Reads 16 rows of 170 pixels in a fixed order, so two snapshots can be compared as plain
    // vectors and a single changed pixel tells.
    auto pixels = [&] {
        std::vector<uint32_t> out;
        for (short v = title.top; v < title.bottom; ++v)
            for (short h = title.left; h < title.right; ++h)
                out.push_back(WindowPixel(window_, h, v));
        return out;
    };
    // Counts whatever differs from the ground colour, so the soft edges of the letters count as
    // ink as well as their dark cores.
    auto inkOn = [&](const Rect& r, uint32_t below) {
        return fv::test::CountPixels(GetWindowPort(window_), r,
                                     [below](uint32_t c) { return c != below; });
    };
    // Four passes: both kinds of control on both greys. The ground's colour also decides whether
    // the panel is painted.
    for (uint32_t below : {0xEEEEEEu, 0xDDDDDDu})
        for (SInt16 proc : {SInt16(checkBoxProc), SInt16(radioButProc)}) {
            SCOPED_TRACE(::testing::Message() << proc << " on " << std::hex << below);
            Rect all{0, 0, 100, 220};
            // Clears the panel and control of the pass before; the port's background is still the
            // grey from SetUp.
            EraseRect(&all);
            // The panel below: a few pixels larger than the control.
            const RGBColor panel{0xDDDD, 0xDDDD, 0xDDDD};
            RGBColor savedFore;
            // PaintRect fills with the foreground colour, so that is borrowed for the panel and
            // put back before the control is drawn.
            GetForeColor(&savedFore);
            // Four pixels beyond the control on each side. The window's content colour stays
            // 0xEEEEEE, so a control that cleared its title with that colour would leave a lighter
            // patch on the panel and fail the comparison.
            Rect under{16, 16, 40, 214};
            if (below != 0xEEEEEEu) {
                RGBForeColor(&panel);
                PaintRect(&under);
                RGBForeColor(&savedFore);
            }
            ControlRef c = Make(proc, Rect{20, 20, 36, 210}, "Recommended settings", 1);
            Draw1Control(c);
            const std::vector<uint32_t> once = pixels();
            // Without this the comparison below would pass for a control that draws no title at
            // all, since an empty area always equals itself.
            ASSERT_GT(inkOn(title, below), 40) << "no title drawn";
            // Drawn twice more, so that a small darkening adds up before the comparison.
            Draw1Control(c);
            Draw1Control(c);
            EXPECT_EQ(pixels(), once) << "the title darkens when drawn again";

            SetControlTitle(c, PStr("Off"));
            Draw1Control(c);
            // "Off" ends well before the first title's end: only what lay below there.
            EXPECT_EQ(inkOn(Rect{20, 90, 36, 210}, below), 0) << "the longer title is still there";
            // The next pass puts its control in the same place, so this one must not stay in the
            // window with it.
            DisposeControl(c);
        }
}

TEST_F(ControlsTest, ProgressBarAtHalfFillsHalfItsInterior) {
    // The bar is 211 - 9 = 202 wide; a frame of one pixel at either side leaves columns 10 to 209,
    // 200 in all. Value 50 of 100 then fills exactly 100 of them.
    ControlRef bar = Make(kControlProgressBarProc, Rect{20, 9, 34, 211}, "", 50, 0, 100);
    Draw1Control(bar);
    // A strip one row high, so the count of accent pixels is the filled width itself.
    const int filled = fv::test::CountPixels(GetWindowPort(window_), Rect{27, 10, 28, 210},
                                             [](uint32_t c) { return c == kControlAccent; });
    EXPECT_EQ(filled, 100);
    // Half full, the accent covers columns 10 to 109: column 50 is in it and column 150 is not.
    EXPECT_EQ(WindowPixel(window_, 50, 27), kControlAccent);
    EXPECT_EQ(WindowPixel(window_, 150, 27), kControlWhite);
    // A value change redraws at once.
    SetControl32BitValue(bar, 100);
    EXPECT_EQ(WindowPixel(window_, 150, 27), kControlAccent);
}

TEST_F(ControlsTest, ValuesStayInTheirRange) {
    struct Case {
        SInt32 min, max, set, expect;
    };
    // Each row is minimum, maximum, value set, value expected. In the last one 0 lies above the
    // whole range of -10 to -1 and is brought down to -1.
    const Case cases[] = {{0, 100, 50, 50}, {0, 100, -5, 0}, {0, 100, 500, 100}, {-10, -1, 0, -1}};
    ControlRef slider = Make(kControlSliderProc, Rect{10, 10, 30, 110});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set);
        // The minimum goes first. On the way from 0..100 to -10..-1 the range is -10..100 for a
        // moment, so the two limits never cross.
        SetControl32BitMinimum(slider, c.min);
        SetControl32BitMaximum(slider, c.max);
        SetControl32BitValue(slider, c.set);
        EXPECT_EQ(GetControl32BitValue(slider), c.expect);
    }
    // A new range pulls the value in; a maximum below the minimum lifts the minimum down.
    SetControl32BitMaximum(slider, 100);
    // The loop leaves the range at -10 to -1, so the maximum is raised before 80 is set; otherwise
    // the value would stop at -1 and the next step would prove nothing.
    SetControl32BitValue(slider, 80);
    SetControl32BitMaximum(slider, 40);
    EXPECT_EQ(GetControl32BitValue(slider), 40);
    // The minimum is still -10 from the last case, so a maximum of -20 passes below it and takes
    // it along to -20.
    SetControl32BitMaximum(slider, -20);
    EXPECT_EQ(GetControl32BitMinimum(slider), -20);
    // The 16-bit and 32-bit calls act on the same range: 1000000 is held to 10 first, so the
    // 16-bit getter can return it.
    SetControlMaximum(slider, 10);
    SetControl32BitValue(slider, 1000000);
    EXPECT_EQ(GetControlValue(slider), 10);
}

TEST_F(ControlsTest, DataTagsByKind) {
    ControlRef text = Make(kControlStaticTextProc, Rect{10, 10, 30, 200}, "Hello");
    ControlRef button = Make(pushButProc, Rect{40, 10, 60, 100}, "Go");
    ControlRef bar = Make(kControlProgressBarProc, Rect{70, 10, 80, 100});

    char buffer[16] = {};
    Size size = 0;
    ASSERT_EQ(GetControlData(text, 0, kControlStaticTextTextTag, sizeof(buffer), buffer, &size),
              noErr);
    // The text is built from the returned size, with no reliance on a closing zero in the buffer.
    EXPECT_EQ(std::string(buffer, size), "Hello");
    // Size 3 counts the letters only and leaves out the zero that ends the C string.
    ASSERT_EQ(SetControlData(text, 0, kControlStaticTextTextTag, 3, "abc"), noErr);
    // A short buffer gets the start; the size tells the whole.
    ASSERT_EQ(GetControlData(text, 0, kControlStaticTextTextTag, 2, buffer, &size), noErr);
    // A buffer of two bytes is no error: it gets "ab", while the size says 3, so a caller can tell
    // that text was cut off.
    EXPECT_EQ(size, 3);
    EXPECT_EQ(std::string(buffer, 2), "ab");

    const Boolean on = true;
    EXPECT_EQ(SetControlData(button, 0, kControlPushButtonDefaultTag, sizeof(on), &on), noErr);
    Boolean flag = false;
    // The last argument is null: a caller that knows the size of the data need not ask for it.
    EXPECT_EQ(GetControlData(button, 0, kControlPushButtonDefaultTag, sizeof(flag), &flag, nullptr),
              noErr);
    EXPECT_TRUE(flag);
    EXPECT_EQ(SetControlData(bar, 0, kControlProgressBarIndeterminateTag, sizeof(on), &on), noErr);

    struct Bad {
        ControlRef control;
        ControlDataTag tag;
        Size size;
        OSErr expect;
    };
    // A tag of another kind of control is not supported, even with a size that would suit it. A
    // known tag with the wrong size is a mismatch: 4 bytes for a one-byte Boolean, or 256 bytes of
    // text. A negative size is a parameter error and a null control is unknown.
    const Bad bad[] = {
        {button, kControlStaticTextTextTag, 3, errDataNotSupported},
        {text, kControlPushButtonDefaultTag, 1, errDataNotSupported},
        {button, kControlPushButtonDefaultTag, 4, errDataSizeMismatch},
        {text, kControlStaticTextTextTag, 256, errDataSizeMismatch},
        {text, kControlStaticTextTextTag, -1, paramErr},
        {nullptr, kControlStaticTextTextTag, 1, errUnknownControl},
    };
    // Longer than the largest size in the table, 256, so the pointer has that many bytes behind it
    // even for a call that is to be refused.
    static const char kBytes[300] = {};
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.expect);
        EXPECT_EQ(SetControlData(b.control, 0, b.tag, b.size, kBytes), b.expect);
    }
}

TEST_F(ControlsTest, TrackingFollowsPostedMouseEvents) {
    // Made before any tracking, so that the time TrackControl spends waiting is simulated and not
    // real.
    fv::clock::ScopedSimulatedTime simulated;
    ControlRef button = Make(pushButProc, Rect{20, 20, 40, 120}, "OK");
    ControlRef box = Make(checkBoxProc, Rect{50, 20, 66, 120}, "Check");

    // Released inside: the part; dragged out and released outside: nothing.
    fv::test::PostMouse(kEventMouseUp, fv::test::GlobalOf(window_, 60, 30));
    // The press is given as Point{v, h} in the window, the release as global h and v; both name
    // the spot h 60, v 30.
    EXPECT_EQ(TrackControl(button, Point{30, 60}, nullptr), kControlButtonPart);
    fv::test::PostMouse(kEventMouseDragged, fv::test::GlobalOf(window_, 200, 90));
    fv::test::PostMouse(kEventMouseUp, fv::test::GlobalOf(window_, 200, 90));
    EXPECT_EQ(TrackControl(button, Point{30, 60}, nullptr), kControlNoPart);
    // Leaving the button must also take its highlight off, not just yield no part.
    EXPECT_EQ(GetControlHilite(button), kControlNoPart);
    // No mouse-up queued and the button up: released where it began.
    EXPECT_EQ(TrackControl(box, Point{58, 30}, nullptr), kControlCheckBoxPart);
    // A click outside every control, or on an inactive one, finds nothing.
    ControlRef found = button;
    // The variable still holds the button from the line above, so the null checked next shows that
    // a miss clears it.
    EXPECT_EQ(FindControl(Point{90, 200}, window_, &found), kControlNoPart);
    EXPECT_EQ(found, nullptr);
    // The same point tracked as the check box a moment ago, so the miss that follows comes from
    // the deactivation alone.
    DeactivateControl(box);
    EXPECT_EQ(FindControl(Point{58, 30}, window_, &found), kControlNoPart);
    EXPECT_EQ(FindControl(Point{30, 60}, window_, &found), kControlButtonPart);
    EXPECT_EQ(found, button);

    // The action procedure runs while the mouse is held inside.
    static int actions = 0;
    // The counter is static because the action is a plain function pointer and its lambda can
    // capture nothing. It is reset here because a static keeps its count if the test is repeated
    // in one process.
    actions = 0;
    // One pixel away and still inside the button, so the action is due for the whole of the
    // tracking.
    fv::test::PostMouse(kEventMouseDragged, fv::test::GlobalOf(window_, 61, 31));
    fv::test::PostMouse(kEventMouseUp, fv::test::GlobalOf(window_, 61, 31));
    TrackControl(button, Point{30, 60}, [](ControlRef, ControlPartCode) { ++actions; });
    EXPECT_EQ(actions, 2);
}

TEST_F(ControlsTest, SliderAndPopupTakeTheirValueFromTheRelease) {
    fv::clock::ScopedSimulatedTime simulated;
    ControlRef slider = Make(kControlSliderProc, Rect{10, 10, 30, 121}, "", 0, 0, 100);
    // The slider covers columns 10 to 120, and the release is on the last of them, so the value
    // goes from 0 to the full 100 with no drag event in between.
    fv::test::PostMouse(kEventMouseUp, fv::test::GlobalOf(window_, 120, 20));
    EXPECT_EQ(TrackControl(slider, Point{20, 15}, nullptr), kControlIndicatorPart);
    EXPECT_EQ(GetControl32BitValue(slider), 100);

    MenuRef menu = NewMenu(300, PStr("Sizes"));
    for (const char* item : {"Small", "Medium", "Large"})
        AppendMenuItemText(menu, PStr(item));
    DisableMenuItem(menu, 3);
    ControlRef popup = Make(kControlPopupButtonProc, Rect{40, 10, 60, 150});
    // The data is the menu reference itself, so its address and its own size are passed.
    ASSERT_EQ(SetControlData(popup, 0, kControlPopupButtonMenuRefTag, sizeof(menu), &menu), noErr);
    // The control was made with a maximum of 1; taking the menu sets it to the number of items.
    EXPECT_EQ(GetControl32BitMaximum(popup), 3);
    // One row below the control is the next item; a disabled item is not taken.
    fv::test::PostMouse(kEventMouseUp, fv::test::GlobalOf(window_, 50, 65));
    EXPECT_EQ(TrackControl(popup, Point{50, 50}, nullptr), kControlMenuPart);
    // The press at v 50 is on the control, and the release at v 65 is five rows past its bottom
    // edge, on the row of the second item.
    EXPECT_EQ(GetControl32BitValue(popup), 2);
    // The menu opens with the current item over the control. That is now item 2, so the same
    // release point means item 3, which is disabled: no part comes back and the value stays 2.
    fv::test::PostMouse(kEventMouseUp, fv::test::GlobalOf(window_, 50, 65));
    EXPECT_EQ(TrackControl(popup, Point{50, 50}, nullptr), kControlNoPart);
    EXPECT_EQ(GetControl32BitValue(popup), 2);
    DisposeMenu(menu);
}

TEST_F(ControlsTest, EditTextTakesKeysAndControlsGoWithTheirWindow) {
    ControlRef edit = Make(kControlEditTextProc, Rect{10, 10, 30, 200}, "ab");
    // Typing goes in at the end of the title's text: "ab" becomes "abc", and two backspaces
    // (character 8) leave "a". With the caret at the start the result would be "ab".
    EXPECT_EQ(HandleControlKey(edit, 0, 'c', 0), kControlEditTextPart);
    EXPECT_EQ(HandleControlKey(edit, 0, 8, 0), kControlEditTextPart);
    EXPECT_EQ(HandleControlKey(edit, 0, 8, 0), kControlEditTextPart);
    // With the command key down the character is not taken, so that a shortcut does not end up as
    // text.
    EXPECT_EQ(HandleControlKey(edit, 0, 'q', cmdKey), kControlNoPart);
    char text[8] = {};
    Size size = 0;
    GetControlData(edit, 0, kControlEditTextTextTag, sizeof(text), text, &size);
    EXPECT_EQ(std::string(text, size), "a");

    ControlKind kind{};
    ASSERT_EQ(GetControlKind(edit, &kind), noErr);
    EXPECT_EQ(kind.kind, kControlKindEditText);
    EXPECT_EQ(CountWindowControls(window_), 1);
    DisposeWindow(window_);
    // Keeps TearDown from disposing of the window a second time.
    window_ = nullptr;
    // The reference is used on purpose after its window has gone: the validity check says no, and
    // the getter answers 0.
    EXPECT_FALSE(IsValidControlHandle(edit));
    EXPECT_EQ(GetControl32BitValue(edit), 0);
}

TEST(MenusTest, ItemsMarksEnablingAndCommands) {
    MenuRef menu = NewMenu(128, PStr("File"));
    ASSERT_EQ(AppendMenuItemText(menu, PStr("Open")), noErr);
    ASSERT_EQ(AppendMenuItemText(menu, PStr("Close")), noErr);
    // Items count from 1 and the new one goes in after the given position, so 0 puts it first:
    // New, Open, Close.
    ASSERT_EQ(InsertMenuItemText(menu, PStr("New"), 0), noErr);
    EXPECT_EQ(CountMenuItems(menu), 3);
    Str255 text;
    GetMenuItemText(menu, 1, text);
    EXPECT_TRUE(fv::pstr::Equal(text, PStr("New")));
    // There is no item 9. The buffer still holds "New", so a zero length byte shows that it was
    // emptied rather than left alone.
    GetMenuItemText(menu, 9, text);
    EXPECT_EQ(text[0], 0);

    CheckMenuItem(menu, 2, true);
    CharParameter mark = 0;
    GetItemMark(menu, 2, &mark);
    EXPECT_EQ(mark, checkMark);
    DisableMenuItem(menu, 3);
    EXPECT_FALSE(IsMenuItemEnabled(menu, 3));
    EXPECT_TRUE(IsMenuItemEnabled(menu, 2));
    // Item 0 stands for the whole menu: item 2 was not disabled itself but now reads as disabled.
    DisableMenuItem(menu, 0);
    EXPECT_FALSE(IsMenuItemEnabled(menu, 2));
    EnableMenuItem(menu, 0);

    EXPECT_EQ(SetMenuItemCommandID(menu, 3, 'clos'), noErr);
    EXPECT_EQ(SetMenuItemCommandID(menu, 4, 'none'), errMenuItemNotFound);
    MenuItemIndex index = 0;
    // The 1 asks for the first item with this command.
    EXPECT_EQ(GetIndMenuItemWithCommandID(menu, 'clos', 1, nullptr, &index), noErr);
    EXPECT_EQ(index, 3);
    // Removing New moves Close from 3 to 2, and its command ID has to move with it.
    DeleteMenuItem(menu, 1);
    EXPECT_EQ(GetIndMenuItemWithCommandID(menu, 'clos', 1, nullptr, &index), noErr);
    EXPECT_EQ(index, 2);
    DisposeMenu(menu);
}

} // namespace
