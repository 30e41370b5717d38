/*
 * Shows a menu in its own window and tracks mouse and keyboard until an item is chosen or the menu
 * is dismissed. PopUpMenuSelect turns its arguments into a placement for TrackPopup, which creates
 * an OpenMenu framed by PopupBounds and feeds it events; the OpenMenu maps points to rows and
 * redraws the highlight. Item 0 stands for no item throughout. RowRect, ItemAt and PopupBounds
 * rely on the same border and row height, so a layout change must reach all three. The window
 * lives as long as the OpenMenu, so leaving TrackPopup closes it.
 */
#include "toolbox/MenuWindows.h"

#include "toolbox/Appearance.h"
#include "toolbox/CarbonEvents.h"
#include "toolbox/EventQueue.h"
#include "toolbox/Events.h"
#include "toolbox/MacWindows.h"
#include "toolbox/QuickDrawDevices.h"
#include "toolbox/QuickDrawDrawing.h"
#include "toolbox/QuickDrawGeometry.h"
#include "toolbox/QuickDrawPorts.h"
#include "toolbox/WindowServer.h"

#include <algorithm>

namespace fv::menus {

namespace {

constexpr short kBorder = 1;
// Room left of the text for a check mark, and right of it.
constexpr short kMarkWidth = 18;
constexpr short kRightMargin = 12;
constexpr short kCommandWidth = 30;
constexpr short kDefaultRowHeight = 18;
// A released button still waits this long for the events that led to it (a display tells
// the button's state a moment before they reach the queue).
constexpr EventTimeout kReleaseGrace = 0.05;

constexpr RGBColor kBlack{0, 0, 0};
constexpr RGBColor kWhite{0xFFFF, 0xFFFF, 0xFFFF};
constexpr RGBColor kFrame{0x5555, 0x5555, 0x5555};
constexpr RGBColor kDimmed{0x9999, 0x9999, 0x9999};
constexpr RGBColor kSeparator{0xBBBB, 0xBBBB, 0xBBBB};
constexpr RGBColor kHighlight{0x2222, 0x4444, 0x9999};

// Rows take the anchor's height so that the wanted item's row can cover the anchor; an empty
// anchor, as PopUpMenuSelect passes, gives 18.
short RowHeight(const PopupPlacement& place) {
    const short h = static_cast<short>(place.anchor.bottom - place.anchor.top);
    return h > 0 ? h : kDefaultRowHeight;
}

short TextWidth(ConstStr255Param text) {
    Point size{0, 0};
    fv::appearance::MeasureText(text, kThemeSystemFont, kThemeStateActive, false, &size, nullptr);
    return size.h;
}

// The shared test for what may be highlighted or returned. It checks the range before asking the
// menu, so 0 and numbers past the end are accepted and give false.
bool Choosable(MenuRef menu, MenuItemIndex item) {
    return item >= 1 && item <= CountMenuItems(menu) && IsMenuItemEnabled(menu, item) &&
           !IsMenuItemSeparator(menu, item);
}

// Owns the menu's window from construction to destruction; copying is deleted because two owners
// would dispose of it twice. Check IsOpen before Show or Highlight, since the drawing methods use
// the window without a test.
class OpenMenu {
public:
    OpenMenu(MenuRef menu, const PopupPlacement& place)
        : menu_(menu), rowHeight_(RowHeight(place)), frame_(PopupBounds(menu, place)) {
        if (CreateNewWindow(kMenuWindowClass, 0, &frame_, &window_) != noErr)
            window_ = nullptr;
    }
    ~OpenMenu() {
        if (window_)
            DisposeWindow(window_);
    }
    OpenMenu(const OpenMenu&) = delete;
    OpenMenu& operator=(const OpenMenu&) = delete;

    bool IsOpen() const { return window_ != nullptr; }
    void Show() {
        Draw();
        ShowWindow(window_);
        // The window server may have been asked to show it before it was drawn in.
        QDFlushPortBuffer(GetWindowPort(window_), nullptr);
    }

    // The item whose row holds the global point; 0 outside the menu.
    MenuItemIndex ItemAt(Point where) const {
        if (!PtInRect(where, &frame_))
            return 0;
        // With the frame's top at 100 and rows of 18, v = 120 gives 19 / 18 + 1 = 2. On the top
        // border -1 / 18 truncates to 0 and would count as row 1, hence the separate test below;
        // the bottom border gives count + 1 and fails the row test.
        const int row = (where.v - frame_.top - kBorder) / rowHeight_ + 1;
        const int count = CountMenuItems(menu_);
        if (where.v < frame_.top + kBorder || row > count)
            return 0;
        return static_cast<MenuItemIndex>(row);
    }

    MenuItemIndex Highlighted() const { return highlighted_; }
    void Highlight(MenuItemIndex item) {
        if (!Choosable(menu_, item))
            item = 0;
        if (item == highlighted_)
            return;
        const MenuItemIndex old = highlighted_;
        // Set before drawing, because DrawRow compares against it to pick the colours: the old row
        // is then painted plain and the new one highlighted.
        highlighted_ = item;
        DrawRows({old, item});
    }
    // The next choosable item up (-1) or down (+1) from the highlighted one.
    void Step(int direction) {
        const int count = CountMenuItems(menu_);
        // With nothing highlighted the search starts just outside the list, at 0 going down or
        // count + 1 going up. Disabled items and separators are skipped, and the highlight stays
        // put when nothing choosable is left in that direction; it does not wrap round.
        int item = highlighted_ ? highlighted_ : (direction > 0 ? 0 : count + 1);
        for (item += direction; item >= 1 && item <= count; item += direction) {
            if (Choosable(menu_, static_cast<MenuItemIndex>(item))) {
                Highlight(static_cast<MenuItemIndex>(item));
                return;
            }
        }
    }

private:
    // In the window's local coordinates, unlike ItemAt, which takes global ones. With rows of 18,
    // item 2 spans 19 to 37.
    Rect RowRect(MenuItemIndex item) const {
        const short width = static_cast<short>(frame_.right - frame_.left);
        const short top = static_cast<short>(kBorder + (item - 1) * rowHeight_);
        return Rect{top, kBorder, static_cast<short>(top + rowHeight_),
                    static_cast<short>(width - kBorder)};
    }

    void Draw() {
        GrafPtr saved = nullptr;
        GetPort(&saved);
        SetPortWindowPort(window_);
        Rect all{0, 0, static_cast<short>(frame_.bottom - frame_.top),
                 static_cast<short>(frame_.right - frame_.left)};
        RGBForeColor(&kFrame);
        FrameRect(&all);
        for (MenuItemIndex item = 1; item <= CountMenuItems(menu_); ++item)
            DrawRow(item);
        SetPort(saved);
    }

    void DrawRows(std::initializer_list<MenuItemIndex> items) {
        GrafPtr saved = nullptr;
        GetPort(&saved);
        SetPortWindowPort(window_);
        for (MenuItemIndex item : items) {
            if (item)
                DrawRow(item);
        }
        QDFlushPortBuffer(GetWindowPort(window_), nullptr);
        SetPort(saved);
    }

    // Paints the whole row background first, which also wipes an earlier highlight. It draws into
    // the current port, so Draw and DrawRows set the window's port before calling it.
    void DrawRow(MenuItemIndex item) {
        const Rect row = RowRect(item);
        const bool on = item == highlighted_;
        RGBForeColor(on ? &kHighlight : &kWhite);
        PaintRect(&row);
        if (IsMenuItemSeparator(menu_, item)) {
            RGBForeColor(&kSeparator);
            const short middle = static_cast<short>((row.top + row.bottom) / 2);
            MoveTo(row.left, middle);
            LineTo(static_cast<short>(row.right - 1), middle);
            return;
        }
        const bool enabled = Choosable(menu_, item);
        const RGBColor& ink = on ? kWhite : enabled ? kBlack : kDimmed;
        RGBForeColor(&ink);
        Str255 text;
        GetMenuItemText(menu_, item, text);
        // The text sits in the row's middle.
        const short textHeight = 16;
        const short top = static_cast<short>(row.top + (rowHeight_ - textHeight) / 2);
        Rect box{top, static_cast<short>(row.left + kMarkWidth),
                 static_cast<short>(top + textHeight),
                 static_cast<short>(row.right - kRightMargin)};
        CharParameter mark = noMark;
        GetItemMark(menu_, item, &mark);
        if (mark != noMark) {
            // A check: a short stroke down and a long one up.
            const short h = static_cast<short>(row.left + 5);
            const short v = static_cast<short>(row.top + rowHeight_ / 2);
            PenSize(2, 2);
            MoveTo(h, v);
            LineTo(static_cast<short>(h + 3), static_cast<short>(v + 3));
            LineTo(static_cast<short>(h + 8), static_cast<short>(v - 5));
            PenNormal();
        }
        CharParameter command = 0;
        GetItemCmd(menu_, item, &command);
        if (command > ' ') {
            const unsigned char key[3] = {2, '^', static_cast<unsigned char>(command)};
            Rect keyBox = box;
            // The command text takes the last 18 pixels of the text box, and the item text stops 4
            // pixels before it. For a text 100 wide PopupBounds allows 162, so the row is 160
            // wide; from its left edge the command starts at 130 and the item's box runs from 18
            // to 126.
            keyBox.left = static_cast<short>(box.right - kCommandWidth + kRightMargin);
            fv::appearance::DrawTextBox(key, kThemeSystemFont, kThemeStateActive, false, keyBox,
                                        teFlushLeft);
            box.right = static_cast<short>(keyBox.left - 4);
        }
        fv::appearance::DrawTextBox(text, kThemeSystemFont,
                                    enabled ? kThemeStateActive : kThemeStateInactive, false, box,
                                    teFlushLeft);
    }

    MenuRef menu_;
    short rowHeight_;
    Rect frame_;
    WindowRef window_ = nullptr;
    MenuItemIndex highlighted_ = 0;
};

Point MouseOf(EventRef event) {
    Point where{0, 0};
    GetEventParameter(event, kEventParamMouseLocation, typeQDPoint, nullptr, sizeof(where), nullptr,
                      &where);
    return where;
}

} // namespace

Rect PopupBounds(MenuRef menu, const PopupPlacement& place) {
    const short rowHeight = RowHeight(place);
    const int count = CountMenuItems(menu);
    int width = place.anchor.right - place.anchor.left;
    for (MenuItemIndex item = 1; item <= count; ++item) {
        Str255 text;
        GetMenuItemText(menu, item, text);
        CharParameter command = 0;
        GetItemCmd(menu, item, &command);
        width = std::max(width, kMarkWidth + TextWidth(text) + kRightMargin +
                                    (command > ' ' ? kCommandWidth : 0) + 2 * kBorder);
    }
    // The upper limit is at least 1 because std::clamp needs its bounds in order, even for an
    // empty menu.
    const int item = std::clamp<int>(place.item, 1, std::max(count, 1));
    // Puts the wanted item's row at the anchor's top: with the anchor at 200, rows of 20 and item
    // 3, top is 200 - 40 - 1 = 159, and the third row starts at 159 + 1 + 40 = 200.
    long top = long(place.anchor.top) - long(item - 1) * rowHeight - kBorder;
    long left = place.anchor.left;
    const long height = long(count) * rowHeight + 2 * kBorder;
    // On the screen: moved up from its bottom edge, then down from its top edge, and the same
    // across.
    if (GDHandle main = GetMainDevice()) {
        const Rect screen = (**main).gdRect;
        // The top edge is applied last and so wins: a menu taller than the screen starts at the
        // screen's top and runs off the bottom.
        top = std::max<long>(std::min<long>(top, screen.bottom - height), screen.top);
        left = std::max<long>(std::min<long>(left, screen.right - width), screen.left);
    }
    return Rect{fv::qd::ClampCoord(top), fv::qd::ClampCoord(left), fv::qd::ClampCoord(top + height),
                fv::qd::ClampCoord(left + width)};
}

MenuItemIndex TrackPopup(MenuRef menu, const PopupPlacement& place) {
    if (!menu || CountMenuItems(menu) == 0)
        return 0;
    OpenMenu open(menu, place);
    if (!open.IsOpen())
        return 0;
    open.Show();
    const MenuItemIndex startItem = open.ItemAt(place.start);
    open.Highlight(startItem);

    const EventTypeSpec types[] = {
        {kEventClassMouse, kEventMouseDown},     {kEventClassMouse, kEventMouseUp},
        {kEventClassMouse, kEventMouseDragged},  {kEventClassMouse, kEventMouseMoved},
        {kEventClassKeyboard, kEventRawKeyDown}, {kEventClassKeyboard, kEventRawKeyRepeat}};
    const UInt32 typeCount = sizeof types / sizeof types[0];
    bool pressed = place.pressed;
    // Whether the mouse has left the row the press started on: a release then chooses.
    bool leftStart = !place.pressed;
    Point where = place.start;
    for (;;) {
        EventRef event = nullptr;
        // Takes queued events without waiting. Once none is left, dirty windows are flushed and a
        // wait is chosen, so the latest drawing is flushed before the loop can block.
        if (ReceiveNextEvent(typeCount, types, kEventDurationNoWait, true, &event) != noErr) {
            fv::windows::FlushDirtyWindows();
            EventTimeout wait = 0;
            // A button still down will send its release, so the wait is endless; once it is up,
            // the short grace applies. With no press, a display can still bring input, but without
            // one the wait is zero, so an empty queue closes the menu instead of hanging.
            if (pressed)
                wait = Button() ? kEventDurationForever : kReleaseGrace;
            else
                wait = fv::windows::HasDisplay() ? kEventDurationForever : kEventDurationNoWait;
            if (ReceiveNextEvent(typeCount, types, wait, true, &event) != noErr) {
                // A press whose release never came is taken as released where the mouse is.
                if (pressed && (leftStart || open.ItemAt(where) != startItem))
                    return Choosable(menu, open.ItemAt(where)) ? open.ItemAt(where) : 0;
                return 0;
            }
        }
        const UInt32 eventClass = GetEventClass(event);
        const UInt32 kind = GetEventKind(event);
        if (eventClass == kEventClassKeyboard) {
            unsigned char ch = 0;
            UInt32 modifiers = 0;
            GetEventParameter(event, kEventParamKeyMacCharCodes, typeChar, nullptr, 1, nullptr,
                              &ch);
            GetEventParameter(event, kEventParamKeyModifiers, typeUInt32, nullptr,
                              sizeof(modifiers), nullptr, &modifiers);
            // An event pulled off the queue belongs to this loop, so it is released here, after
            // its parameters have been read.
            ReleaseEvent(event);
            // The keyboard keeps the menu open once the button is up.
            leftStart = true;
            if (ch == char_UpArrow || ch == char_DownArrow) {
                open.Step(ch == char_UpArrow ? -1 : 1);
            } else if (ch == char_Return || ch == char_Enter) {
                return open.Highlighted();
            } else if (ch == char_Escape || (ch == '.' && (modifiers & cmdKey))) {
                return 0;
            }
            continue;
        }
        where = MouseOf(event);
        ReleaseEvent(event);
        // leftStart stays set once the mouse has been on another row: pressing on item 3, dragging
        // to 5 and back to 3 makes the release choose 3, while a release that never left 3 keeps
        // the menu open.
        const MenuItemIndex under = open.ItemAt(where);
        if (under != startItem)
            leftStart = true;
        open.Highlight(under);
        if (kind == kEventMouseDown) {
            // A new press in the open menu: its release chooses, on the opened row too.
            pressed = true;
            leftStart = true;
        } else if (kind == kEventMouseUp) {
            if (!pressed)
                continue;
            // Cleared before the test below, so that after a plain opening click the loop goes on
            // unpressed and the next press and release decide.
            pressed = false;
            if (!leftStart && under == startItem)
                continue; // released where it opened: the menu stays open
            // A release outside the menu, or on a disabled item or separator, closes it with no
            // choice.
            return Choosable(menu, under) ? under : 0;
        }
    }
}

} // namespace fv::menus

long PopUpMenuSelect(MenuRef menu, short top, short left, short popUpItem) {
    fv::menus::PopupPlacement place;
    place.item = popUpItem > 0 ? static_cast<MenuItemIndex>(popUpItem) : 1;
    // An empty anchor: rows get the default height and the width comes from the items alone.
    place.anchor = Rect{top, left, top, left};
    GetGlobalMouse(&place.start);
    place.pressed = Button();
    const MenuItemIndex item = fv::menus::TrackPopup(menu, place);
    // The menu ID goes in the high word and the item in the low word: ID 128 and item 3 give 128 *
    // 65536 + 3 = 8388611. No choice gives 0.
    return item ? (long(GetMenuID(menu)) << 16) | item : 0;
}
