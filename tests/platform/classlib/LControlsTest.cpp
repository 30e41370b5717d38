// Pop-up buttons, radio groups and edit fields built from layout streams, driven by posted
// clicks and keys.
#include "classlib/LDataStream.h"
#include "classlib/LEditText.h"
#include "classlib/LAttachment.h"
#include "classlib/LEventDispatcher.h"
#include "classlib/LLittleArrows.h"
#include "classlib/LListener.h"
#include "classlib/LPopupButton.h"
#include "classlib/LRadioButton.h"
#include "classlib/LScroller.h"
#include "classlib/LTableView.h"
#include "classlib/LWindow.h"
#include "classlib/UControlRegistry.h"
#include "classlib/UReanimator.h"
#include "classlib/URegistrar.h"
#include "platform/classlib/LayoutBuilder.h"
#include "platform/toolbox/UiTestSupport.h"
#include "toolbox/Clock.h"
#include "toolbox/Cursors.h"
#include "toolbox/EventLoopTimers.h"
#include "toolbox/WindowServer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using fv::test::LayoutBuilder;
using Bytes = LayoutBuilder::Bytes;

// Keeps each broadcast as a pair: messages[i] and values[i] belong to the same call, so tests can
// check both the count and the values sent.
class Log : public LListener {
public:
    void ListenToMessage(MessageT m, void* p) override {
        messages.push_back(m);
        // The parameter is read as an SInt32 except when it is null or the message is 'Text', the
        // one the edit field sends; those calls log 0, which keeps the two vectors the same
        // length.
        values.push_back(p && m != 'Text' ? *static_cast<SInt32*>(p) : 0);
    }
    std::vector<MessageT> messages;
    std::vector<SInt32> values;
};

// Builds the data of a pop-up: a control record, a two-byte item count, then the item strings.
// Both limits are written as 0, because the button takes its range from the menu, as the first
// test checks.
Bytes Popup(PaneIDT id, short top, std::vector<std::string> items, SInt32 value) {
    Bytes b = LayoutBuilder::Control(LayoutBuilder::Pane(id, 10, top, 140, 20), id, value, 0, 0,
                                     "");
    LayoutBuilder::Put(b, int64_t(items.size()), 2);
    for (const std::string& item : items)
        LayoutBuilder::PutText(b, item);
    return LayoutBuilder::Object('popb', b);
}

// The arguments after the message ID are value, minimum, maximum and title, so a radio button runs
// from 0 to 1. Its left and top are relative to the group that holds it.
Bytes Radio(PaneIDT id, short left, short top, SInt32 value, const std::string& title) {
    return LayoutBuilder::Object('rdbt', LayoutBuilder::Control(
                                             LayoutBuilder::Pane(id, left, top, 90, 18), id,
                                             value, 0, 1, title));
}

// Lays out one window with every control the tests use. The tests click at fixed window
// coordinates, so moving or resizing a pane here means recomputing those points.
Bytes Sample() {
    Bytes group = LayoutBuilder::Pane('Grp ', 10, 50, 200, 60);
    // The group's own record names 'rCol' as the button that is on, while the 'rGry' button below
    // is stored with value 1. The conflict is deliberate: the radio test checks which of the two
    // wins.
    LayoutBuilder::Put(group, 'rCol', 4);
    Bytes edit =
        LayoutBuilder::Control(LayoutBuilder::Pane('Edit', 10, 120, 100, 18), 'Text', 0, 0, 0, "");
    // The longest text the field accepts, 6 characters, which the typing test runs into.
    LayoutBuilder::Put(edit, 6, 2);
    return LayoutBuilder::Object(
        'wind',
        LayoutBuilder::Window(0, 260, 160, kDocumentWindowClass,
                              windAttr_Targetable | windAttr_Enabled, 0, "Controls"),
        {Popup('Mode', 10, {"Colour", "Grey;(Black and white", "-"}, 2),
         LayoutBuilder::Object('rgpv', group,
                               {Radio('rGry', 0, 0, 1, "Grey"), Radio('rCol', 0, 20, 0, "Colour"),
                                Radio('rBW ', 100, 0, 0, "B/W")}),
         LayoutBuilder::Object('etxt', edit),
         LayoutBuilder::Object('larr', LayoutBuilder::Control(LayoutBuilder::Pane('Arrw', 150, 116,
                                                                                  13, 22),
                                                              'Arrw', 5, 3, 7, ""))});
}

class ControlsTest : public ::testing::Test {
protected:
    // The classes must be registered before the stream is read, since the objects are made from
    // the type codes in it. Flushing first keeps events left by an earlier test from reaching this
    // window.
    void SetUp() override {
        UControlRegistry::RegisterClasses();
        FlushEventQueue(GetMainEventQueue());
        Bytes bytes = Sample();
        LDataStream stream(bytes.data(), SInt32(bytes.size()));
        window_.reset(dynamic_cast<LWindow*>(UReanimator::ObjectsFromStream(&stream, nullptr)));
        ASSERT_NE(window_, nullptr);
        window_->Show();
        window_->Select();
    }
    // The window goes while its classes are still registered, and the final flush drops whatever
    // is still queued, so the next test starts with an empty queue.
    void TearDown() override {
        window_.reset();
        URegistrar::DisposeClassTable();
        FlushEventQueue(GetMainEventQueue());
    }
    // Handles queued events until none are left, with a limit of 20 rounds so that events which
    // keep producing others cannot hang a test. A test that posts a longer burst may need a second
    // call.
    void Run() {
        for (int i = 0; i < 20 && GetNumEventsInQueue(GetMainEventQueue()) > 0; ++i)
            dispatcher_.ProcessNextEvent(0);
    }

    // Declared first, so simulated time is in force before the dispatcher and window exist and
    // ends after both are gone.
    fv::clock::ScopedSimulatedTime simulated_;
    LEventDispatcher dispatcher_;
    std::unique_ptr<LWindow> window_;
};

// Follows one pop-up through its menus: the one from the layout, then one lent by the test, then
// none. The value and the range have to follow each change.
TEST_F(ControlsTest, PopupsReadTheirItemsAndFollowTheirMenu) {
    auto* popup = dynamic_cast<LPopupButton*>(window_->FindPaneByID('Mode'));
    ASSERT_NE(popup, nullptr);
    MenuRef menu = popup->GetMacMenuH();
    // The three strings give four items: 'Colour', 'Grey', a disabled 'Black and white' and a
    // separator. The semicolon starts a new item, the parenthesis disables it and the lone hyphen
    // becomes the dividing line.
    ASSERT_EQ(CountMenuItems(menu), 4) << "metacharacters split 'Grey;(Black and white'";
    EXPECT_FALSE(IsMenuItemEnabled(menu, 3));
    EXPECT_TRUE(IsMenuItemSeparator(menu, 4));
    EXPECT_EQ(popup->GetValue(), 2);
    EXPECT_EQ(popup->GetMinValue(), 1);
    EXPECT_EQ(popup->GetMaxValue(), 4);
    Str255 text;
    popup->GetDescriptor(text);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(text + 1), text[0]), "Grey");

    // AppendItem answers the index of the new item, and its second argument ends up as that item's
    // reference constant. The maximum grows from 4 to 5 with it.
    EXPECT_EQ(popup->AppendItem(fv::test::PStr("Sepia"), 42), 5);
    URefCon refCon = 0;
    GetMenuItemRefCon(menu, 5, &refCon);
    EXPECT_EQ(refCon, 42);
    EXPECT_EQ(popup->GetMaxValue(), 5);

    // A menu it does not own outlives it; the shared empty menu is never owned.
    MenuRef shared = NewMenu(7, fv::test::PStr("Shared"));
    AppendMenuItemText(shared, fv::test::PStr("Only"));
    popup->SetMacMenuH(shared, false);
    EXPECT_FALSE(popup->OwnsMenu());
    // The old value was 2, but the shared menu has a single item, so 1 is the one choice left.
    EXPECT_EQ(popup->GetValue(), 1);
    // Passing null installs the common empty menu. The ownership flag is ignored here, since
    // disposing of that menu would take it from every other user of it, and the maximum drops to
    // 0.
    popup->SetMacMenuH(nullptr, true);
    EXPECT_EQ(popup->GetMacMenuH(), LMenuController::GetEmptyMenuH());
    EXPECT_FALSE(popup->OwnsMenu());
    EXPECT_EQ(popup->GetMaxValue(), 0);
    // Destroying the window destroys the pop-up too, so neither popup nor its earlier menu may be
    // used after this. The lent menu is still the test's to dispose of.
    window_.reset();
    EXPECT_EQ(CountMenuItems(shared), 1);
    DisposeMenu(shared);
}

// The button covers 10 to 30 down the window and the menu opens with the current item, 2, over it.
// A release at 2 is therefore in the row above, item 1.
TEST_F(ControlsTest, APopupClickChoosesTheItemUnderTheRelease) {
    auto* popup = dynamic_cast<LPopupButton*>(window_->FindPaneByID('Mode'));
    Log log;
    popup->AddListener(&log);
    // Down on the button, released on the row above it: the item before the current one.
    fv::test::PostMouse(kEventMouseDown, fv::test::GlobalOf(window_->GetMacWindow(), 50, 20));
    // Queued before Run, so the release is already waiting when the press begins to track the
    // menu.
    fv::test::PostMouse(kEventMouseUp, fv::test::GlobalOf(window_->GetMacWindow(), 50, 2));
    Run();
    EXPECT_EQ(popup->GetValue(), 1);
    ASSERT_EQ(log.messages.size(), 1u);
    EXPECT_EQ(log.values[0], 1);
}

TEST_F(ControlsTest, ARadioGroupKeepsOneButtonOn) {
    auto* group = dynamic_cast<LRadioGroupView*>(window_->FindPaneByID('Grp '));
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->GetCurrentRadioID(), PaneIDT('rCol')) << "the layout's choice wins";
    EXPECT_EQ(window_->FindPaneByID('rGry')->GetValue(), 0);
    Log log;
    group->AddListener(&log);
    // A click turns a button on and the others off; a click on the one that is on changes
    // nothing.
    fv::test::PostClick(window_->GetMacWindow(), 120, 58);
    Run();
    EXPECT_EQ(group->GetCurrentRadioID(), PaneIDT('rBW '));
    EXPECT_EQ(window_->FindPaneByID('rCol')->GetValue(), 0);
    fv::test::PostClick(window_->GetMacWindow(), 120, 58);
    Run();
    EXPECT_EQ(window_->FindPaneByID('rBW ')->GetValue(), 1);
    // Two clicks give one message, because the second changed nothing. The group broadcasts under
    // its class ID and sends the pane ID of the button now on.
    ASSERT_EQ(log.messages.size(), 1u);
    EXPECT_EQ(log.messages[0], LRadioGroupView::class_ID);
    EXPECT_EQ(log.values[0], SInt32('rBW '));
    // The group's value is a pane ID, not an index: setting it turns that button on and the former
    // one off, and reading it back gives the same ID.
    group->SetValue('rGry');
    EXPECT_EQ(window_->FindPaneByID('rBW ')->GetValue(), 0);
    EXPECT_EQ(group->GetValue(), SInt32('rGry'));
}

TEST_F(ControlsTest, EditFieldsEditAtTheSelection) {
    auto* edit = dynamic_cast<LEditText*>(window_->FindPaneByID('Edit'));
    ASSERT_NE(edit, nullptr);
    Log log;
    edit->AddListener(&log);
    LCommander::SwitchTarget(edit);
    // The text goes '1234', then two left arrows put the caret after the 2, Backspace leaves '134'
    // and 9 makes '1934'. After End, 5 and 6 fill the field to its limit and 7 is refused.
    for (unsigned char ch : {'1', '2', '3', '4'})
        fv::test::PostKeyDown(ch);
    fv::test::PostKeyDown(char_LeftArrow);
    fv::test::PostKeyDown(char_LeftArrow);
    fv::test::PostKeyDown(char_Backspace);
    fv::test::PostKeyDown('9');
    fv::test::PostKeyDown(char_End);
    for (unsigned char ch : {'5', '6', '7'})
        fv::test::PostKeyDown(ch);
    Run();
    Str255 text;
    edit->GetDescriptor(text);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(text + 1), text[0]), "193456") << "6 at most";
    // Four digits, the Backspace, the 9, the 5 and the 6 make eight changes. The arrows and End
    // move the caret without changing text, so they send nothing.
    EXPECT_EQ(log.messages.size(), 8u) << "every change by the user, none for refused keys";
    // With everything selected the first accepted key replaces the old text. The filter refuses
    // the x before it can do that, so the minus sign is what clears the field.
    edit->SelectAll();
    edit->SetKeyFilter(&UKeyFilters::IntegerField);
    fv::test::PostKeyDown('x');
    fv::test::PostKeyDown('-');
    fv::test::PostKeyDown('8');
    Run();
    edit->GetDescriptor(text);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(text + 1), text[0]), "-8");
    EXPECT_EQ(edit->GetValue(), -8);
}

// Builds the scroller by hand and works it with the mouse and keys, checking after each step that
// the table's scroll position and the bar's value agree. The steps build on each other, so their
// order matters.
TEST_F(ControlsTest, AScrollerScrollsItsTableByArrowsPagesAndThumb) {
    // A 200 x 100 scroller holding a table of 20 rows of 16 pixels: 220 pixels hidden.
    SPaneInfo info{};
    info.paneID = 'Scrl';
    info.left = 20;
    info.top = 20;
    info.width = 200;
    info.height = 100;
    info.superView = window_.get();
    window_->ResizeFrameTo(260, 160, false);
    // These panes come from the shared layout and overlap the area under test: the later click at
    // (30, 22), for one, also lies inside 'Mode', which covers 10 to 150 across and 10 to 30 down.
    for (PaneIDT id : {'Mode', 'Grp ', 'Edit'})
        window_->FindPaneByID(id)->Hide();
    auto* scroller = new LScroller(info, 'Tabl');
    SPaneInfo tableInfo{};
    tableInfo.paneID = 'Tabl';
    tableInfo.width = 185;
    // The table is 185 wide inside a scroller of 200, which leaves the 15 pixels from 205 to 220
    // in the window for the vertical bar; the clicks at 212 land there.
    tableInfo.height = 100;
    tableInfo.superView = scroller;
    auto* table = new LTableView(tableInfo, window_.get(), 'Cell', 16, 90);
    table->SetColCount(2);
    // Each row goes in ahead of the others, so counting down from 20 leaves 'Row 1' at the top.
    // The second column holds the row number times 100.
    for (int i = 20; i >= 1; --i)
        table->InsertRows(1, 0, {"Row " + std::to_string(i), std::to_string(i * 100)});
    // Comes after the table exists, because the scroller was given no more than the ID 'Tabl' of
    // the view it scrolls.
    scroller->FinishCreate();
    LScrollBar* bar = scroller->GetVerticalBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->GetMaxValue(), 220);
    WindowRef mac = window_->GetMacWindow();

    // The bar's down arrow (its last 15 pixels) scrolls one row.
    fv::test::PostClick(mac, 212, 112);
    Run();
    EXPECT_EQ(table->GetScrollTop(), 16);
    // Below the thumb: a page (the frame less a row).
    fv::test::PostClick(mac, 212, 100);
    Run();
    EXPECT_EQ(table->GetScrollTop(), 16 + 84);
    // The thumb dragged to the bottom of the track shows the last rows.
    const short thumbTop = short(20 + 15 + (100 - 45) * 100 / 220);
    fv::test::PostMouse(kEventMouseDown, fv::test::GlobalOf(mac, 212, short(thumbTop + 5)));
    fv::test::PostMouse(kEventMouseDragged, fv::test::GlobalOf(mac, 212, 90));
    // The thumb was gripped 5 pixels below its top, so a release at 110 asks for a top of 105. The
    // track ends at 90 for the thumb, and the value stops at the maximum.
    fv::test::PostMouse(kEventMouseUp, fv::test::GlobalOf(mac, 212, 110));
    Run();
    EXPECT_EQ(table->GetScrollTop(), 220);
    EXPECT_EQ(bar->GetValue(), 220);

    // A click selects the cell under it (rows 14.. are showing); a drag follows the mouse.
    Log log;
    table->AddListener(&log);
    // The point is 2 pixels into the table, at 222 in its content. Thirteen rows of 16 end at 208,
    // so this is row 14, and 10 across is in the first column, 90 wide.
    fv::test::PostClick(mac, 30, 22);
    Run();
    EXPECT_EQ(table->GetSelectedCell(), (STableCell{14, 1}));
    fv::test::PostMouse(kEventMouseDown, fv::test::GlobalOf(mac, 30, 22));
    fv::test::PostMouse(kEventMouseDragged, fv::test::GlobalOf(mac, 120, 40));
    fv::test::PostMouse(kEventMouseUp, fv::test::GlobalOf(mac, 120, 40));
    Run();
    EXPECT_EQ(table->GetSelectedCell(), (STableCell{15, 2}));
    EXPECT_EQ(table->GetCellText(table->GetSelectedCell()), "1500");
    // Keys move the selection and scroll it into the frame.
    for (int i = 0; i < 14; ++i)
        fv::test::PostKeyDown(0x1E);
    Run();
    EXPECT_EQ(table->GetSelectedCell(), (STableCell{1, 2}));
    EXPECT_EQ(table->GetScrollTop(), 0);
    EXPECT_EQ(bar->GetValue(), 0) << "the bar follows the table";
    // One message for the click, one for the drag and fourteen for the keys. The press that starts
    // the drag falls on the cell already selected and sends none.
    EXPECT_EQ(log.messages.size(), 16u);
}

// Shows the cross over its host and keeps the host's own cursor from being set.
class CrossCursor : public LAttachment {
public:
    // Runs for the cursor message alone; the false tells the host not to carry on with its own
    // handling, which would replace the cross.
    CrossCursor() : LAttachment(msg_AdjustCursor, false) {}
    void ExecuteSelf(MessageT, void* ioParam) override {
        // Records whether the idle event itself arrived as the parameter, so an attachment can
        // look at the mouse position in it.
        sawEvent = ioParam && static_cast<EventRecord*>(ioParam)->what == nullEvent;
        SetThemeCursor(kThemeCrossCursor);
    }
    bool sawEvent = false;
};

TEST_F(ControlsTest, ThePaneUnderTheMouseSetsTheCursor) {
    using fv::windows::PointerShape;
    // Sends one idle event at a window position and answers the resulting pointer. The watch is
    // set first, so an arrow in the result shows that the dispatch set it and is not left from the
    // previous call.
    auto cursorAt = [&](short h, short v) {
        SetThemeCursor(kThemeWatchCursor);
        EventRecord idle{};
        idle.what = nullEvent;
        idle.where = fv::test::GlobalOf(window_->GetMacWindow(), h, v);
        dispatcher_.DispatchEvent(idle);
        return fv::windows::CurrentPointerShape();
    };
    EXPECT_EQ(cursorAt(50, 128), PointerShape::IBeam) << "the edit field";
    EXPECT_EQ(cursorAt(50, 20), PointerShape::Arrow) << "the pop-up";
    EXPECT_EQ(cursorAt(250, 150), PointerShape::Arrow) << "the window's own background";
    EXPECT_EQ(cursorAt(50, -5), PointerShape::Arrow) << "the title bar";
    LPane* edit = window_->FindPaneByID('Edit');
    edit->Disable();
    EXPECT_EQ(cursorAt(50, 128), PointerShape::Arrow) << "a disabled field";
    // Must be undone before the last check, which expects an arrow at this same point because the
    // window is behind, not because the field is disabled.
    edit->Enable();

    auto* cross = new CrossCursor;
    window_->FindPaneByID('Mode')->AddAttachment(cross);
    EXPECT_EQ(cursorAt(50, 20), PointerShape::Cross) << "the attachment decides";
    EXPECT_TRUE(cross->sawEvent);

    // Behind another window the panes are not asked.
    WindowRef front = nullptr;
    Rect elsewhere{300, 400, 400, 500};
    ASSERT_EQ(CreateNewWindow(kDocumentWindowClass, 0, &elsewhere, &front), noErr);
    ShowWindow(front);
    SelectWindow(front);
    EXPECT_EQ(cursorAt(50, 128), PointerShape::Arrow);
    DisposeWindow(front);
}

// Puts its arrows back to 0 after each step, as a listener that wants the direction alone.
class Direction : public LListener {
public:
    explicit Direction(LControl* arrows) : arrows_(arrows) {}
    void ListenToMessage(MessageT, void* ioParam) override {
        // Copies the value before the reset below, since the parameter may point at data that
        // SetValue changes.
        steps.push_back(*static_cast<SInt32*>(ioParam));
        // Without this pause, the message from putting the arrows back to 0 would come straight
        // back here and be logged as a step.
        StopListening();
        arrows_->SetValue(0);
        StartListening();
    }
    std::vector<SInt32> steps;

private:
    LControl* arrows_;
};

// Checks stepping and its limits from the layout's value 5 in the range 3 to 7, then the same
// arrows used for direction alone.
TEST_F(ControlsTest, LittleArrowsStepTheirValueWithinTheRange) {
    auto* arrows = dynamic_cast<LLittleArrows*>(window_->FindPaneByID('Arrw'));
    ASSERT_NE(arrows, nullptr);
    EXPECT_EQ(arrows->GetValue(), 5);
    Log log;
    arrows->AddListener(&log);
    WindowRef w = window_->GetMacWindow();
    // The upper half (116 to 126) is the up arrow, the lower half the down arrow.
    for (short v : {118, 125, 125, 130}) {
        fv::test::PostClick(w, 155, v);
        Run();
    }
    EXPECT_EQ(arrows->GetValue(), 6) << "up to 7, which is the maximum, then down once";
    EXPECT_EQ(log.values, (std::vector<SInt32>{6, 7, 6}));
    for (int i = 0; i < 4; ++i) {
        fv::test::PostClick(w, 155, 136);
        Run();
    }
    EXPECT_EQ(arrows->GetValue(), 3) << "the minimum";

    // Steps alone: the range -1 to 1 and a listener that puts the value back.
    arrows->RemoveListener(&log);
    arrows->SetMinValue(-1);
    arrows->SetMaxValue(1);
    arrows->SetValue(0);
    Direction direction(arrows);
    arrows->AddListener(&direction);
    fv::test::PostClick(w, 155, 118);
    Run();
    fv::test::PostClick(w, 155, 136);
    Run();
    EXPECT_EQ(direction.steps, (std::vector<SInt32>{1, -1}));
    EXPECT_EQ(arrows->GetValue(), 0);
}

TEST_F(ControlsTest, AHeldArrowStepsAgainUntilReleased) {
    auto* arrows = dynamic_cast<LLittleArrows*>(window_->FindPaneByID('Arrw'));
    ASSERT_NE(arrows, nullptr);
    arrows->SetMinValue(-1);
    // The value can go one step from 0 either way. The repeats depend on the listener putting it
    // back: left at 1, the arrow would be at its maximum and later steps would send nothing.
    arrows->SetMaxValue(1);
    arrows->SetValue(0);
    Direction direction(arrows);
    arrows->AddListener(&direction);
    const Point up = fv::test::GlobalOf(window_->GetMacWindow(), 155, 118);
    // Held from the press; let go 0.35 s later: the press, then a step every 0.1 s.
    fv::events::SetInputState(up, 0, true);
    EventLoopTimerRef release = nullptr;
    // Has no captures, so it converts to the plain function pointer the timer takes; the position
    // comes through the user data instead. It clears the button state and posts the release as
    // well.
    auto letGo = [](EventLoopTimerRef, void* where) {
        fv::events::SetInputState(*static_cast<Point*>(where), 0, false);
        fv::test::PostMouse(kEventMouseUp, *static_cast<Point*>(where));
    };
    Point where = up;
    // An interval of 0 makes the timer fire once. At 0.35 s it falls between the repeats at 0.3
    // and 0.4, so the press and three repeats give exactly four steps.
    ASSERT_EQ(InstallEventLoopTimer(GetMainEventLoop(), 0.35, 0, letGo, &where, &release), noErr);
    fv::test::PostMouse(kEventMouseDown, up);
    Run();
    // The timer holds a pointer to the local variable, so it has to be removed before the test
    // returns.
    RemoveEventLoopTimer(release);
    fv::events::SetInputState(up, 0, false);
    EXPECT_EQ(direction.steps, (std::vector<SInt32>{1, 1, 1, 1}));
}

} // namespace
