/*
 * Keeps the controls of all windows in one registry, draws them, and follows the mouse and keys
 * that work them. A control lives in its window's list from NewControl until it is disposed of or
 * the window goes; callers hold plain pointers, which IsValid looks up before use. Changes of
 * value, title or highlight redraw through RedrawChanged and Draw1Control, which offers the
 * drawing to the control's event handlers before the built-in look. Hit tests lead into
 * TrackControl, whose loops take mouse events until the button is up. Callbacks may dispose of the
 * control meanwhile, so the loops look it up again each round.
 */
#include "toolbox/Controls.h"

#include "toolbox/Appearance.h"
#include "toolbox/CarbonEvents.h"
#include "toolbox/EventQueue.h"
#include "toolbox/MacWindows.h"
#include "toolbox/MenuWindows.h"
#include "toolbox/Menus.h"
#include "toolbox/QuickDrawDrawing.h"
#include "toolbox/QuickDrawGeometry.h"
#include "toolbox/QuickDrawPorts.h"
#include "toolbox/WindowServer.h"

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

// One record serves all kinds; fields that a kind has no use for keep their defaults. It cannot be
// copied, because the destructor disposes of the event target and a copy would do so twice.
struct OpaqueControlRef {
    WindowRef owner = nullptr;
    OSType kind = 0;
    Rect bounds{};
    std::string title;
    std::string text; // static and edit text
    // Kept between minimum and maximum by Clamp. For a pop-up button it is the number of the
    // chosen menu item, counted from 1.
    SInt32 value = 0;
    SInt32 minimum = 0;
    SInt32 maximum = 0;
    SInt32 reference = 0;
    // The part shown as pressed, or kControlInactivePart, which dims the control and stops it from
    // taking clicks.
    ControlPartCode hilite = kControlNoPart;
    bool visible = true;
    // Separate from `enabled`: a control needs both to take clicks, and StateOf draws the two
    // cases differently.
    bool active = true;
    bool enabled = true;
    bool isDefault = false;
    // Kept for SetControlData and GetControlData; neither drawing nor tracking looks at it.
    bool isCancel = false;
    bool indeterminate = false;
    SInt16 justification = teFlushDefault;
    // Borrowed: the destructor does not dispose of the menu, so it must outlive its use here.
    MenuRef menu = nullptr;
    ControlUserPaneDrawUPP drawProc = nullptr;
    // Owned. Null until GetControlEventTarget is first called, which also tells DrawnByHandler
    // that there is nobody to ask.
    OpaqueEventTargetRef* target = nullptr;

    OpaqueControlRef() = default;
    OpaqueControlRef(const OpaqueControlRef&) = delete;
    OpaqueControlRef& operator=(const OpaqueControlRef&) = delete;
    ~OpaqueControlRef() {
        if (target)
            fv::events::DisposeEventTarget(target);
    }
};

namespace {

// Sizes of this plain look: the slider's thumb and the gap before a check box's label.
constexpr short kSliderThumbWidth = 11;
// How long a click whose button is already up waits for its last events.
constexpr EventTimeout kReleaseGrace = 0.05;
// Held little arrows step again after this long.
constexpr EventTimeout kArrowRepeat = 0.1;
constexpr short kCheckBoxLabelGap = 4;

using ControlList = std::vector<std::unique_ptr<OpaqueControlRef>>;

// Never destroyed, as the windows' other registries: a host may exit with a window up, and
// the window's teardown (its controls' destructors) can then run after the static objects
// made since the source was opened are gone.
std::map<WindowRef, ControlList>& Controls() {
    static auto* controls = new std::map<WindowRef, ControlList>;
    return *controls;
}

// Disposes of a window's controls when the window goes.
class ControlReaper : public fv::windows::WindowObserver {
public:
    ControlReaper() { fv::windows::AddObserver(this); }
    ~ControlReaper() override { fv::windows::RemoveObserver(this); }
    void WindowChanged(const fv::windows::WindowChange& change) override {
        // Erasing the list destroys its controls and, through their destructors, their event
        // targets. Other window changes are of no interest here.
        if (change.what == fv::windows::WindowEvent::Disposed)
            Controls().erase(change.window);
    }
};

// The static makes one observer, at the first NewControl, however often this is called. It is
// never deleted, like the registry it works on.
void EnsureReaper() {
    [[maybe_unused]] static auto* reaper = new ControlReaper;
}

// Gives 0 for a procedure id without a kind, which NewControl takes as a refusal. Both scroll bar
// ids share one kind, so the thumb is tracked live for either.
OSType KindOfProc(SInt16 procID) {
    switch (procID) {
    case pushButProc:
        return kControlKindPushButton;
    case checkBoxProc:
        return kControlKindCheckBox;
    case radioButProc:
        return kControlKindRadioButton;
    case kControlSliderProc:
        return kControlKindSlider;
    case kControlScrollBarProc:
    case kControlScrollBarLiveProc:
        return kControlKindScrollBar;
    case kControlProgressBarProc:
        return kControlKindProgressBar;
    case kControlUserPaneProc:
        return kControlKindUserPane;
    case kControlEditTextProc:
        return kControlKindEditText;
    case kControlStaticTextProc:
        return kControlKindStaticText;
    case kControlPopupButtonProc:
        return kControlKindPopupButton;
    case kControlLittleArrowsProc:
        return kControlKindLittleArrows;
    default:
        return 0;
    }
}

std::string FromPascal(ConstStr255Param s) {
    if (!s)
        return {};
    return std::string(reinterpret_cast<const char*>(s + 1), s[0]);
}

// The length byte holds at most 255, so longer text is cut there. Bytes of `out` beyond the text
// are not written.
void ToPascal(const std::string& text, Str255 out) {
    const size_t n = std::min<size_t>(text.size(), 255);
    out[0] = static_cast<unsigned char>(n);
    text.copy(reinterpret_cast<char*>(out + 1), n);
}

// The pointer is compared with those in the registry and not followed, so a pointer to a disposed
// control can be asked about. The search runs through the controls of all windows.
bool IsValid(ControlRef control) {
    if (!control)
        return false;
    for (const auto& [window, list] : Controls()) {
        for (const auto& c : list) {
            if (c.get() == control)
                return true;
        }
    }
    return false;
}

// The maximum is put right first, since std::clamp requires its lower bound not to exceed the
// upper. With minimum 5, maximum 3 and value 9, the maximum becomes 5 and then the value 5.
void Clamp(ControlRef c) {
    if (c->maximum < c->minimum)
        c->maximum = c->minimum;
    c->value = std::clamp(c->value, c->minimum, c->maximum);
}

// Draws in the owner's port, keeping the caller's port.
class StOwnerPort {
public:
    explicit StOwnerPort(ControlRef c) {
        GetPort(&saved_);
        SetPort(GetWindowPort(c->owner));
    }
    ~StOwnerPort() { SetPort(saved_); }
    StOwnerPort(const StOwnerPort&) = delete;
    StOwnerPort& operator=(const StOwnerPort&) = delete;

private:
    GrafPtr saved_ = nullptr;
};

// A control shows a change of its state at once, unless its window is hidden: showing the
// window draws the whole of it, so drawing before then is work thrown away (a window builds
// and sets up all its controls before it is first shown).
void RedrawChanged(ControlRef c) {
    if (c->owner && !IsWindowVisible(c->owner))
        return;
    Draw1Control(c);
    // A check box or radio button puts back the colour it finds at its corners, which may
    // be the last drawing's and not what lies below now: the change shows at once, and the
    // window's next update draws the area afresh, what lies below first.
    if (c->owner && (c->kind == kControlKindCheckBox || c->kind == kControlKindRadioButton))
        InvalWindowRect(c->owner, &c->bounds);
}

// The one test of whether a control takes clicks and keys; TestControl and HandleControlKey both
// turn away a control that fails it.
bool Answers(ControlRef c) {
    return c->visible && c->active && c->enabled && c->hilite != kControlInactivePart;
}

// The order sets which state wins: disabled over inactive, inactive over pressed. Callers whose
// look has no single pressed part pass kControlNoPart and so never get the pressed state.
ThemeDrawState StateOf(ControlRef c, ControlPartCode pressedPart) {
    if (!c->enabled)
        return c->active ? kThemeStateUnavailable : kThemeStateUnavailableInactive;
    if (!c->active || c->hilite == kControlInactivePart)
        return kThemeStateInactive;
    if (pressedPart != kControlNoPart && c->hilite == pressedPart)
        return kThemeStatePressed;
    return kThemeStateActive;
}

// The part reported for kinds that act as a whole. TestControl works out scroll bars and little
// arrows by position before it comes here.
ControlPartCode MainPart(OSType kind) {
    switch (kind) {
    case kControlKindPushButton:
        return kControlButtonPart;
    case kControlKindCheckBox:
        return kControlCheckBoxPart;
    case kControlKindRadioButton:
        return kControlRadioButtonPart;
    case kControlKindSlider:
    case kControlKindScrollBar:
        return kControlIndicatorPart;
    case kControlKindEditText:
        return kControlEditTextPart;
    case kControlKindPopupButton:
        return kControlMenuPart;
    case kControlKindUserPane:
        return kControlUserPanePart;
    default:
        return kControlNoPart; // static text and progress bars take no clicks
    }
}

void DrawLabel(const std::string& text, const Rect& box, ThemeDrawState state, SInt16 just,
               bool wrap) {
    Str255 label;
    ToPascal(text, label);
    fv::appearance::DrawTextBox(label, kThemeSystemFont, state, wrap, box, just);
}

// Draws the face first, without a label, then asks the theme where the content goes and puts the
// label there. This serves push buttons, check boxes, radio buttons and pop-up buttons.
void DrawButtonKind(ControlRef c, ThemeButtonKind kind, ThemeButtonValue value) {
    ThemeButtonDrawInfo info{StateOf(c, MainPart(c->kind)), value,
                             c->isDefault ? ThemeButtonAdornment(kThemeAdornmentDefault)
                                          : ThemeButtonAdornment(kThemeAdornmentNone)};
    DrawThemeButton(&c->bounds, kind, &info, nullptr, nullptr, nullptr, 0);
    Rect content{};
    GetThemeButtonContentBounds(&c->bounds, kind, &info, &content);
    std::string label = c->title;
    // A pop-up button shows its chosen item instead of its title; without a menu the title stays.
    if (kind == kThemePopupButton && c->menu) {
        Str255 item;
        GetMenuItemText(c->menu, static_cast<MenuItemIndex>(c->value), item);
        label = FromPascal(item);
    }
    // The theme's text colour replaces the port's foreground colour, which is put back after the
    // label.
    RGBColor saved;
    GetForeColor(&saved);
    SetThemeTextColor(info.state == kThemeStateActive || info.state == kThemeStatePressed
                          ? kThemeTextColorPushButtonActive
                          : kThemeTextColorPushButtonInactive,
                      32, true);
    if (kind == kThemeCheckBox || kind == kThemeRadioButton)
        content.left += kCheckBoxLabelGap;
    DrawLabel(label, content, info.state, kind == kThemePushButton ? teCenter : teFlushLeft, false);
    RGBForeColor(&saved);
}

// Describes a slider or a progress bar to the theme. Just the slider gets a thumb, and disabled
// wins over inactive as in StateOf.
ThemeTrackDrawInfo TrackInfo(ControlRef c) {
    ThemeTrackDrawInfo info{};
    info.kind = c->kind == kControlKindSlider ? kThemeSlider
                : c->indeterminate            ? kThemeIndeterminateBar
                                              : kThemeProgressBar;
    info.bounds = c->bounds;
    info.min = c->minimum;
    info.max = c->maximum;
    info.value = c->value;
    info.attributes = kThemeTrackHorizontal;
    if (c->kind == kControlKindSlider)
        info.attributes |= kThemeTrackShowThumb;
    info.enableState = !c->enabled                                         ? kThemeTrackDisabled
                       : (!c->active || c->hilite == kControlInactivePart) ? kThemeTrackInactive
                                                                           : kThemeTrackActive;
    return info;
}

void DrawScrollBar(ControlRef c);

// A check box or radio button has no face of its own: its mark and title are drawn on what
// lies below, which is put back first, so that drawing again (an update, a change) does not
// lay the anti-aliased title over the last one, darkening it until it reads bold, nor leave a
// longer title behind a shorter one. What lies below may be another pane's colour than the
// port's background (a film frame, a tab's panel): it is read at the control's right corners,
// which neither the mark (at the left) nor the title (centred in height) reaches. Where the
// two differ something else lies there, and the control is drawn as it is.
void EraseToWhatLiesBelow(ControlRef c) {
    const Rect& r = c->bounds;
    // With a single row or column there are no separate corner pixels to compare.
    if (r.right - r.left < 2 || r.bottom - r.top < 2)
        return;
    RGBColor top{}, bottom{};
    // The right and bottom edges lie outside the rectangle, so the last pixel inside is one less.
    GetCPixel(static_cast<short>(r.right - 1), r.top, &top);
    GetCPixel(static_cast<short>(r.right - 1), static_cast<short>(r.bottom - 1), &bottom);
    if (top.red != bottom.red || top.green != bottom.green || top.blue != bottom.blue)
        return;
    RGBColor savedBack;
    GetBackColor(&savedBack);
    RGBBackColor(&top);
    EraseRect(&r);
    RGBBackColor(&savedBack);
}

// Draws the built-in look into whatever port is current. Draw1Control sets the owner's port first;
// DrawControlInCurrentPort keeps the caller's.
void DrawInPort(ControlRef c) {
    if (!c->visible)
        return;
    switch (c->kind) {
    case kControlKindPushButton:
        DrawButtonKind(c, kThemePushButton, kThemeButtonOff);
        break;
    case kControlKindCheckBox:
        EraseToWhatLiesBelow(c);
        DrawButtonKind(c, kThemeCheckBox, static_cast<ThemeButtonValue>(c->value));
        break;
    case kControlKindRadioButton:
        EraseToWhatLiesBelow(c);
        DrawButtonKind(c, kThemeRadioButton, static_cast<ThemeButtonValue>(c->value));
        break;
    case kControlKindPopupButton:
        DrawButtonKind(c, kThemePopupButton, kThemeButtonOff);
        break;
    case kControlKindLittleArrows: {
        ThemeButtonDrawInfo info{StateOf(c, kControlNoPart), kThemeButtonOff,
                                 kThemeAdornmentNone};
        // The theme has a pressed state for each half, so the highlighted arrow chooses between
        // them. StateOf was given no part and cannot tell.
        if (info.state == kThemeStateActive && c->hilite == kControlUpButtonPart)
            info.state = kThemeStatePressedUp;
        else if (info.state == kThemeStateActive && c->hilite == kControlDownButtonPart)
            info.state = kThemeStatePressedDown;
        DrawThemeButton(&c->bounds, kThemeIncDecButton, &info, nullptr, nullptr, nullptr, 0);
        break;
    }
    case kControlKindStaticText:
        EraseRect(&c->bounds);
        DrawLabel(c->text, c->bounds, StateOf(c, kControlNoPart), c->justification, true);
        break;
    case kControlKindEditText: {
        // The white field first, then its frame, which lies on the field's edge.
        const RGBColor white{0xFFFF, 0xFFFF, 0xFFFF};
        RGBColor savedBack;
        GetBackColor(&savedBack);
        RGBBackColor(&white);
        EraseRect(&c->bounds);
        const ThemeDrawState state = StateOf(c, kControlNoPart);
        DrawThemeEditTextFrame(&c->bounds, state);
        Rect box = c->bounds;
        // Moves the text clear of the frame, 2 pixels at the sides and 1 at the top and bottom.
        InsetRect(&box, 2, 1);
        // A field that takes no typing says so by its grey text, as its frame does.
        RGBColor savedFore;
        GetForeColor(&savedFore);
        if (!c->enabled)
            SetThemeTextColor(kThemeTextColorDialogInactive, 32, true);
        DrawLabel(c->text, box, state, teFlushLeft, false);
        RGBForeColor(&savedFore);
        RGBBackColor(&savedBack);
        break;
    }
    case kControlKindProgressBar:
    case kControlKindSlider: {
        ThemeTrackDrawInfo info = TrackInfo(c);
        DrawThemeTrack(&info, nullptr, nullptr, 0);
        break;
    }
    case kControlKindScrollBar:
        DrawScrollBar(c);
        break;
    case kControlKindUserPane:
        // A user pane has no look of its own: without a drawing procedure nothing appears.
        if (c->drawProc)
            c->drawProc(c, kControlNoPart);
        break;
    default:
        break;
    }
}

// The event gives the mouse in global coordinates, while bounds are relative to the window's
// content. With the content's left edge at 200, a mouse at 250 becomes 50.
Point LocalMouse(EventRef event, WindowRef window) {
    Point where{};
    GetEventParameter(event, kEventParamMouseLocation, typeQDPoint, nullptr, sizeof(where), nullptr,
                      &where);
    Rect content{};
    GetWindowBounds(window, kWindowContentRgn, &content);
    where.h = fv::qd::ClampCoord(long(where.h) - content.left);
    where.v = fv::qd::ClampCoord(long(where.v) - content.top);
    return where;
}

// A scroll bar's geometry along its axis: arrows of the bar's breadth at both ends, the thumb
// as long as the bar is broad, placed by the value within the track between the arrows.
struct ScrollGeometry {
    bool vertical;
    long start;      // the axis coordinate of the bar's start
    long length;     // along the axis
    long breadth;    // across it
    long thumbStart; // along the axis, from the bar's start
};

// Drawing, hit tests and dragging all take their geometry from here, so they agree. For a bar 16
// wide and 116 high with value 50 in 0 to 100, the breadth is 16, the track 116 - 48 = 68, and the
// thumb starts at 16 + 34 = 50.
ScrollGeometry ScrollGeometryOf(ControlRef c) {
    ScrollGeometry g{};
    const long width = long(c->bounds.right) - c->bounds.left;
    const long height = long(c->bounds.bottom) - c->bounds.top;
    // The longer side is the axis; a square bar counts as horizontal.
    g.vertical = height > width;
    g.start = g.vertical ? c->bounds.top : c->bounds.left;
    g.length = g.vertical ? height : width;
    g.breadth = std::max(1L, g.vertical ? width : height);
    // Two arrows and the thumb take three breadths; the rest is the distance the thumb can travel,
    // 0 when the bar is too short.
    const long track = std::max(0L, g.length - 3 * g.breadth);
    // 64-bit, because the distance between two 32-bit limits may not fit in 32 bits.
    const long long range = static_cast<long long>(c->maximum) - c->minimum;
    g.thumbStart =
        g.breadth + (range > 0 ? long(track * (static_cast<long long>(c->value) - c->minimum) /
                                      range)
                               : 0);
    return g;
}

// The arrows are tested first and answer even when there is no range; the track and thumb then
// give no part. In a bar of breadth 16 and length 116 with the thumb at 50, position 49 pages up,
// 50 to 65 is the thumb, 66 to 99 pages down, and 100 is the down arrow.
ControlPartCode ScrollPartAt(ControlRef c, Point where) {
    const ScrollGeometry g = ScrollGeometryOf(c);
    const long at = (g.vertical ? where.v : where.h) - g.start;
    if (at < g.breadth)
        return kControlUpButtonPart;
    if (at >= g.length - g.breadth)
        return kControlDownButtonPart;
    if (c->maximum <= c->minimum)
        return kControlNoPart;
    if (at < g.thumbStart)
        return kControlPageUpPart;
    if (at >= g.thumbStart + g.breadth)
        return kControlPageDownPart;
    return kControlIndicatorPart;
}

// The value that puts the thumb's middle under the mouse.
SInt32 ScrollValueAt(ControlRef c, Point where, long grabOffset) {
    const ScrollGeometry g = ScrollGeometryOf(c);
    const long track = g.length - 3 * g.breadth;
    // A bar without room for the thumb to move keeps its value; this also guards the division
    // below.
    if (track <= 0)
        return c->value;
    // `grabOffset` is the distance from the thumb's start to the point where it was grabbed;
    // taking it off keeps that point under the mouse. The clamp holds the thumb at an end when the
    // mouse goes past it.
    const long at = std::clamp((g.vertical ? where.v : where.h) - g.start - g.breadth - grabOffset,
                               0L, track);
    const long long range = static_cast<long long>(c->maximum) - c->minimum;
    // Adding half the track rounds to the nearest value. With range 100, track 68 and position 34
    // this is (3400 + 34) / 68, which gives 50.
    return static_cast<SInt32>(c->minimum + (range * at + track / 2) / track);
}

void DrawScrollBar(ControlRef c) {
    const ScrollGeometry g = ScrollGeometryOf(c);
    // A slice of the bar across its full breadth, from one axis position to another, so that the
    // code below need not care about direction.
    auto box = [&](long from, long to) {
        Rect r = c->bounds;
        if (g.vertical) {
            r.top = static_cast<short>(g.start + from);
            r.bottom = static_cast<short>(g.start + to);
        } else {
            r.left = static_cast<short>(g.start + from);
            r.right = static_cast<short>(g.start + to);
        }
        return r;
    };
    // Without a range there is nothing to scroll: the arrows are then drawn grey and the thumb is
    // left out.
    const bool live = c->active && c->enabled && c->hilite != kControlInactivePart &&
                      c->maximum > c->minimum;
    const RGBColor trackColor{0xDDDD, 0xDDDD, 0xDDDD};
    const RGBColor frameColor{0x7777, 0x7777, 0x7777};
    const RGBColor faceColor{0xEEEE, 0xEEEE, 0xEEEE};
    const RGBColor pressedColor{0xAAAA, 0xAAAA, 0xAAAA};
    const RGBColor thumbColor{0xBBBB, 0xBBBB, 0xBBBB};
    RGBColor savedFore;
    GetForeColor(&savedFore);
    Rect all = c->bounds;
    RGBForeColor(&trackColor);
    PaintRect(&all);
    const Rect arrows[2] = {box(0, g.breadth), box(g.length - g.breadth, g.length)};
    for (int i = 0; i < 2; ++i) {
        Rect r = arrows[i];
        const bool pressed =
            c->hilite == (i == 0 ? kControlUpButtonPart : kControlDownButtonPart);
        RGBForeColor(pressed ? &pressedColor : &faceColor);
        PaintRect(&r);
        RGBForeColor(&frameColor);
        FrameRect(&r);
        // The arrow: a small triangle pointing away from the track.
        const short cx = static_cast<short>((r.left + r.right) / 2);
        const short cy = static_cast<short>((r.top + r.bottom) / 2);
        const RGBColor black{0, 0, 0};
        RGBForeColor(live ? &black : &frameColor);
        for (short k = 0; k < 4; ++k) {
            // Four lines, 1, 3, 5 and 7 pixels long, make the triangle. The first arrow's tip is
            // at -2 and it widens to +1; the second starts with its tip at +1 and widens back to
            // -2.
            const short a = static_cast<short>(i == 0 ? -2 + k : 1 - k);
            if (g.vertical) {
                MoveTo(static_cast<short>(cx - k), static_cast<short>(cy + a));
                LineTo(static_cast<short>(cx + k), static_cast<short>(cy + a));
            } else {
                MoveTo(static_cast<short>(cx + a), static_cast<short>(cy - k));
                LineTo(static_cast<short>(cx + a), static_cast<short>(cy + k));
            }
        }
    }
    RGBForeColor(&frameColor);
    FrameRect(&all);
    if (live) {
        Rect thumb = box(g.thumbStart, g.thumbStart + g.breadth);
        RGBForeColor(c->hilite == kControlIndicatorPart ? &pressedColor : &thumbColor);
        PaintRect(&thumb);
        RGBForeColor(&frameColor);
        FrameRect(&thumb);
    }
    RGBForeColor(&savedFore);
}

// The value that puts the thumb's middle under the mouse, rounded to the nearest. With left 10 and
// right 121 the span is 111 - 11 = 100; a mouse at 65 gives 65 - 10 - 5 = 50, and with limits 0
// and 10 the value 5.
SInt32 SliderValueAt(ControlRef c, Point where) {
    const long span = long(c->bounds.right) - c->bounds.left - kSliderThumbWidth;
    // No wider than its thumb, a slider has nowhere to move and gives its minimum.
    if (span <= 0)
        return c->minimum;
    const long offset =
        std::clamp(long(where.h) - c->bounds.left - kSliderThumbWidth / 2, 0L, span);
    const long long range = static_cast<long long>(c->maximum) - c->minimum;
    return static_cast<SInt32>(c->minimum + (range * offset + span / 2) / span);
}

// The upper half of little arrows is the up arrow, the lower the down arrow.
ControlPartCode LittleArrowPartAt(ControlRef c, Point where) {
    // With top 20 and bottom 42 the middle is 31: row 30 is the up arrow and row 31 the down
    // arrow.
    const int middle = (c->bounds.top + c->bounds.bottom) / 2;
    return where.v < middle ? kControlUpButtonPart : kControlDownButtonPart;
}

// Little arrows step while an arrow is held: once at the press, then every repeat interval
// while the mouse stays on it. The action procedure takes each step; without one the value
// moves by one.
ControlPartCode TrackLittleArrows(ControlRef c, ControlPartCode part, Point startPoint,
                                  ControlActionUPP actionProc) {
    const WindowRef window = c->owner;
    const EventTypeSpec mouseTypes[] = {{kEventClassMouse, kEventMouseDragged},
                                        {kEventClassMouse, kEventMouseUp}};
    // With an action procedure the value is left for it to change. Otherwise the setter's clamp
    // stops the steps at the limits.
    auto step = [&] {
        if (actionProc)
            actionProc(c, part);
        else
            SetControl32BitValue(c, c->value + (part == kControlUpButtonPart ? 1 : -1));
    };
    Point where = startPoint;
    bool inside = true;
    HiliteControl(c, part);
    step();
    for (;;) {
        // The action procedure may have disposed of the control, so it is looked up before
        // anything in it is used.
        if (!IsValid(c))
            return kControlNoPart;
        EventRef event = nullptr;
        // Read before waiting, because it decides what a timeout means: with the button held the
        // next step is due, with it up the release event did not come and tracking ends.
        const bool held = Button();
        const EventTimeout wait = held ? kArrowRepeat : kReleaseGrace;
        // Any mouse event ends the wait early and starts a new one, so a mouse that keeps moving
        // puts off the next step.
        if (ReceiveNextEvent(2, mouseTypes, wait, true, &event) != noErr) {
            if (!held)
                break;
            if (inside)
                step();
            continue;
        }
        where = LocalMouse(event, window);
        // The kind is read while the event is still held; after ReleaseEvent it must not be used.
        const bool released = GetEventKind(event) == kEventMouseUp;
        ReleaseEvent(event);
        if (released)
            break;
        // Leaving the arrow pauses the steps without ending the tracking; they go on once the
        // mouse is back on the same arrow.
        inside = PtInRect(where, &c->bounds) && LittleArrowPartAt(c, where) == part;
        HiliteControl(c, inside ? part : ControlPartCode(kControlNoPart));
    }
    if (!IsValid(c))
        return kControlNoPart;
    // The part is returned even if the button came up elsewhere, as at least one step was already
    // taken.
    HiliteControl(c, kControlNoPart);
    return part;
}

// A pop-up button's menu, opened as a window of its own with the current item over the
// button; the item chosen becomes the value.
ControlPartCode TrackPopupButton(ControlRef c, Point startPoint) {
    // Without a menu or items there is nothing to open, and the click counts as no part.
    if (!c->menu || CountMenuItems(c->menu) == 0)
        return kControlNoPart;
    Rect content{};
    GetWindowBounds(c->owner, kWindowContentRgn, &content);
    fv::menus::PopupPlacement place;
    place.anchor = c->bounds;
    // The menu opens in a window of its own, so the button's rectangle and the starting point are
    // both moved from content to global coordinates.
    OffsetRect(&place.anchor, content.left, content.top);
    place.item = static_cast<MenuItemIndex>(std::max<SInt32>(c->value, 1));
    place.start = Point{fv::qd::ClampCoord(long(startPoint.v) + content.top),
                        fv::qd::ClampCoord(long(startPoint.h) + content.left)};
    HiliteControl(c, kControlMenuPart);
    const MenuItemIndex item = fv::menus::TrackPopup(c->menu, place);
    // The control may be gone once the menu closes, so it is looked up again before it is touched.
    if (!IsValid(c))
        return kControlNoPart;
    HiliteControl(c, kControlNoPart);
    // Item 0 means that nothing was chosen; the old value stays.
    if (item == 0)
        return kControlNoPart;
    SetControl32BitValue(c, item);
    return kControlMenuPart;
}

} // namespace

// Adds the control to its window's list and returns a pointer that the registry owns; null for an
// unknown window, missing bounds or an unknown procedure id. Nothing is drawn here.
ControlRef NewControl(WindowRef owningWindow, const Rect* boundsRect, ConstStr255Param controlTitle,
                      Boolean initiallyVisible, SInt16 initialValue, SInt16 minimumValue,
                      SInt16 maximumValue, SInt16 procID, SInt32 controlReference) {
    const OSType kind = KindOfProc(procID);
    if (!IsValidWindowPtr(owningWindow) || !boundsRect || kind == 0)
        return nullptr;
    // Must be in place before the first control is stored, so that the window's disposal clears
    // its list.
    EnsureReaper();
    auto control = std::make_unique<OpaqueControlRef>();
    control->owner = owningWindow;
    control->kind = kind;
    control->bounds = *boundsRect;
    control->title = FromPascal(controlTitle);
    // Text kinds start with the title as their text. From then on the two are separate:
    // SetControlTitle leaves the text as it is, and SetControlData changes it.
    if (kind == kControlKindStaticText || kind == kControlKindEditText)
        control->text = control->title;
    control->visible = initiallyVisible;
    control->minimum = minimumValue;
    control->maximum = maximumValue;
    control->value = initialValue;
    control->reference = controlReference;
    Clamp(control.get());
    ControlRef result = control.get();
    // Added at the end: controls are drawn in the order they were made and hit-tested from the
    // last back, so a newer control lies on top of an older one.
    Controls()[owningWindow].push_back(std::move(control));
    return result;
}

// An unknown or already disposed control is ignored. The area it covered is not invalidated, so
// its picture stays until something else draws there.
void DisposeControl(ControlRef theControl) {
    if (!IsValid(theControl))
        return;
    ControlList& list = Controls()[theControl->owner];
    std::erase_if(list, [theControl](const auto& c) { return c.get() == theControl; });
}

// Disposes of all the window's controls at once, as the reaper does when the window goes; pointers
// to them are no longer valid.
void KillControls(WindowRef theWindow) {
    Controls().erase(theWindow);
}

Boolean IsValidControlHandle(ControlRef theControl) {
    return IsValid(theControl);
}

OSStatus GetControlKind(ControlRef inControl, ControlKind* outControlKind) {
    if (!IsValid(inControl) || !outControlKind)
        return errUnknownControl;
    *outControlKind = {kControlKindSignatureApple, inControl->kind};
    return noErr;
}

WindowRef GetControlOwner(ControlRef control) {
    return IsValid(control) ? control->owner : nullptr;
}

UInt16 CountWindowControls(WindowRef window) {
    auto it = Controls().find(window);
    return it == Controls().end() ? 0 : static_cast<UInt16>(it->second.size());
}

// The index counts from 1 in order of creation, and disposing of a control moves the later ones
// down by one.
ControlRef GetIndexedWindowControl(WindowRef window, UInt16 index) {
    auto it = Controls().find(window);
    if (it == Controls().end() || index == 0 || index > it->second.size())
        return nullptr;
    return it->second[index - 1].get();
}

// The older call has 16 bits, so a larger value is held at the limit and does not wrap: 40000
// reads as 32767.
SInt16 GetControlValue(ControlRef c) {
    return static_cast<SInt16>(std::clamp(GetControl32BitValue(c), -32768, 32767));
}
void SetControlValue(ControlRef c, SInt16 v) {
    SetControl32BitValue(c, v);
}
SInt16 GetControlMinimum(ControlRef c) {
    return static_cast<SInt16>(std::clamp(GetControl32BitMinimum(c), -32768, 32767));
}
void SetControlMinimum(ControlRef c, SInt16 v) {
    SetControl32BitMinimum(c, v);
}
SInt16 GetControlMaximum(ControlRef c) {
    return static_cast<SInt16>(std::clamp(GetControl32BitMaximum(c), -32768, 32767));
}
void SetControlMaximum(ControlRef c, SInt16 v) {
    SetControl32BitMaximum(c, v);
}

SInt32 GetControl32BitValue(ControlRef c) {
    return IsValid(c) ? c->value : 0;
}
SInt32 GetControl32BitMinimum(ControlRef c) {
    return IsValid(c) ? c->minimum : 0;
}
SInt32 GetControl32BitMaximum(ControlRef c) {
    return IsValid(c) ? c->maximum : 0;
}

// Redraws only if the value differs after clamping. Tracking calls this for each mouse event, and
// a thumb held at its end then draws nothing: 150 in a range up to 100 is still 100.
void SetControl32BitValue(ControlRef c, SInt32 newValue) {
    if (!IsValid(c))
        return;
    const SInt32 old = c->value;
    c->value = newValue;
    Clamp(c);
    if (c->value != old)
        RedrawChanged(c);
}

// A new minimum above the maximum takes the maximum up with it, and the value follows into the
// range. The control is redrawn even if the value stays, since its position in the range can
// change.
void SetControl32BitMinimum(ControlRef c, SInt32 newMinimum) {
    if (!IsValid(c))
        return;
    c->minimum = newMinimum;
    if (c->maximum < newMinimum)
        c->maximum = newMinimum;
    Clamp(c);
    RedrawChanged(c);
}

void SetControl32BitMaximum(ControlRef c, SInt32 newMaximum) {
    if (!IsValid(c))
        return;
    c->maximum = newMaximum;
    // The minimum gives way before Clamp runs, because Clamp would raise the maximum instead. With
    // minimum 10, setting the maximum to 5 gives 5 and 5; Clamp alone would undo it and leave 10.
    if (c->minimum > newMaximum)
        c->minimum = newMaximum;
    Clamp(c);
    RedrawChanged(c);
}

void SetControlTitle(ControlRef c, ConstStr255Param title) {
    if (!IsValid(c))
        return;
    c->title = FromPascal(title);
    RedrawChanged(c);
}

// An unknown control gives the empty string, so `title` is filled in either case.
void GetControlTitle(ControlRef c, Str255 title) {
    ToPascal(IsValid(c) ? c->title : "", title);
}

// A number for the caller's own use, stored and given back without being interpreted.
void SetControlReference(ControlRef c, SInt32 data) {
    if (IsValid(c))
        c->reference = data;
}

SInt32 GetControlReference(ControlRef c) {
    return IsValid(c) ? c->reference : 0;
}

// Returns its own argument so that calls can be nested; an unknown control gives an empty
// rectangle.
Rect* GetControlBounds(ControlRef c, Rect* bounds) {
    if (bounds)
        *bounds = IsValid(c) ? c->bounds : Rect{};
    return bounds;
}

// Sets the rectangle without drawing or invalidating, as MoveControl and SizeControl also do: the
// caller must see to the old and new areas.
void SetControlBounds(ControlRef c, const Rect* bounds) {
    if (IsValid(c) && bounds)
        c->bounds = *bounds;
}

void MoveControl(ControlRef c, SInt16 h, SInt16 v) {
    if (!IsValid(c))
        return;
    // Shifts by the distance from the present corner, so the size is kept: from left 30 to h 50
    // both sides move by 20.
    OffsetRect(&c->bounds, static_cast<short>(h - c->bounds.left),
               static_cast<short>(v - c->bounds.top));
}

void SizeControl(ControlRef c, SInt16 w, SInt16 h) {
    if (!IsValid(c))
        return;
    c->bounds.right = fv::qd::ClampCoord(long(c->bounds.left) + w);
    c->bounds.bottom = fv::qd::ClampCoord(long(c->bounds.top) + h);
}

// An unchanged state returns at once, so the tracking loops can call this in every round without
// drawing again. Setting kControlInactivePart also makes the control refuse clicks.
void HiliteControl(ControlRef c, ControlPartCode hiliteState) {
    if (!IsValid(c) || c->hilite == hiliteState)
        return;
    c->hilite = hiliteState;
    RedrawChanged(c);
}

ControlPartCode GetControlHilite(ControlRef c) {
    return IsValid(c) ? c->hilite : ControlPartCode(kControlNoPart);
}

void ShowControl(ControlRef c) {
    if (!IsValid(c) || c->visible)
        return;
    c->visible = true;
    RedrawChanged(c);
}

void HideControl(ControlRef c) {
    if (!IsValid(c) || !c->visible)
        return;
    c->visible = false;
    // Hidden controls are not drawn, so nothing here could wipe the old picture; the window's next
    // update repaints what lay beneath.
    InvalWindowRect(c->owner, &c->bounds);
}

Boolean IsControlVisible(ControlRef c) {
    return IsValid(c) && c->visible;
}

OSErr ActivateControl(ControlRef c) {
    if (!IsValid(c))
        return errUnknownControl;
    if (!c->active) {
        c->active = true;
        RedrawChanged(c);
    }
    return noErr;
}

OSErr DeactivateControl(ControlRef c) {
    if (!IsValid(c))
        return errUnknownControl;
    if (c->active) {
        c->active = false;
        RedrawChanged(c);
    }
    return noErr;
}

Boolean IsControlActive(ControlRef c) {
    return IsValid(c) && c->active;
}

OSStatus EnableControl(ControlRef c) {
    if (!IsValid(c))
        return errUnknownControl;
    if (!c->enabled) {
        c->enabled = true;
        RedrawChanged(c);
    }
    return noErr;
}

OSStatus DisableControl(ControlRef c) {
    if (!IsValid(c))
        return errUnknownControl;
    if (c->enabled) {
        c->enabled = false;
        RedrawChanged(c);
    }
    return noErr;
}

Boolean IsControlEnabled(ControlRef c) {
    return IsValid(c) && c->enabled;
}

// True for a control that would take a click, whether or not a part of it is pressed.
Boolean IsControlHilited(ControlRef c) {
    return IsValid(c) && Answers(c);
}

OpaqueEventTargetRef* GetControlEventTarget(ControlRef inControl) {
    if (!IsValid(inControl))
        return nullptr;
    // Made at the first request, from the target of the owner's window, and kept until the
    // control's destructor disposes of it. Later calls give the same target.
    if (!inControl->target)
        inControl->target = fv::events::NewEventTarget(GetWindowEventTarget(inControl->owner));
    return inControl->target;
}

namespace {

// Offers the drawing to the control's draw handlers; true when one of them drew it.
bool DrawnByHandler(ControlRef c) {
    // Handlers are installed on the target, so without one none can exist and the event need not
    // be made.
    if (!c->target)
        return false;
    EventRef e = nullptr;
    if (CreateEvent(nullptr, kEventClassControl, kEventControlDraw, 0, kEventAttributeNone, &e) !=
        noErr)
        return false;
    ControlRef self = c;
    const ControlPartCode part = kControlNoPart;
    SetEventParameter(e, kEventParamDirectObject, typeControlRef, sizeof(self), &self);
    SetEventParameter(e, kEventParamControlPart, typeControlPartCode, sizeof(part), &part);
    const OSStatus status = SendEventToEventTarget(e, c->target);
    ReleaseEvent(e);
    // Any other status, such as that of an event nobody handled, leaves the drawing to the
    // built-in look.
    return status == noErr;
}

} // namespace

// The usual way to draw: in the owner's port, with handlers asked first and DrawInPort used if
// none of them drew. The caller's port is back when this returns.
void Draw1Control(ControlRef c) {
    if (!IsValid(c) || !c->visible)
        return;
    StOwnerPort port(c);
    if (!DrawnByHandler(c))
        DrawInPort(c);
}

void DrawControls(WindowRef theWindow) {
    const UInt16 count = CountWindowControls(theWindow);
    // Each control is fetched anew by index. If a draw handler disposes of some, the indexes left
    // over give null, which Draw1Control ignores.
    for (UInt16 i = 1; i <= count; ++i)
        Draw1Control(GetIndexedWindowControl(theWindow, i));
}

// Goes straight to the built-in look: the port is not switched and the control's draw handlers are
// not asked.
void DrawControlInCurrentPort(ControlRef c) {
    if (IsValid(c))
        DrawInPort(c);
}

ControlPartCode TestControl(ControlRef c, Point testPoint) {
    if (!IsValid(c) || !Answers(c) || !PtInRect(testPoint, &c->bounds))
        return kControlNoPart;
    if (c->kind == kControlKindScrollBar)
        return ScrollPartAt(c, testPoint);
    if (c->kind == kControlKindLittleArrows)
        return LittleArrowPartAt(c, testPoint);
    return MainPart(c->kind);
}

// Gives the control only if a part of it was hit. FindControlUnderMouse, which does the search,
// also returns one that takes no clicks.
ControlPartCode FindControl(Point testPoint, WindowRef theWindow, ControlRef* theControl) {
    ControlPartCode part = kControlNoPart;
    ControlRef found = FindControlUnderMouse(testPoint, theWindow, &part);
    if (theControl)
        *theControl = part != kControlNoPart ? found : nullptr;
    return part;
}

ControlRef FindControlUnderMouse(Point inWhere, WindowRef inWindow, ControlPartCode* outPart) {
    if (outPart)
        *outPart = kControlNoPart;
    auto it = Controls().find(inWindow);
    if (it == Controls().end())
        return nullptr;
    // Searched from the newest back, so the topmost control is found first. The first visible one
    // under the point ends the search even if it is disabled, so it covers those beneath.
    for (auto c = it->second.rbegin(); c != it->second.rend(); ++c) {
        if (!(*c)->visible || !PtInRect(inWhere, &(*c)->bounds))
            continue;
        if (outPart)
            *outPart = TestControl(c->get(), inWhere);
        return c->get();
    }
    return nullptr;
}

// Follows the mouse from the press to the release and returns the part that was used, or
// kControlNoPart. Pop-up buttons and little arrows have loops of their own.
ControlPartCode TrackControl(ControlRef c, Point startPoint, ControlActionUPP actionProc) {
    const ControlPartCode part = TestControl(c, startPoint);
    if (part == kControlNoPart)
        return kControlNoPart;
    if (c->kind == kControlKindPopupButton)
        return TrackPopupButton(c, startPoint);
    if (c->kind == kControlKindLittleArrows)
        return TrackLittleArrows(c, part, startPoint, actionProc);
    const WindowRef window = c->owner;
    const EventTypeSpec mouseTypes[] = {{kEventClassMouse, kEventMouseDragged},
                                        {kEventClassMouse, kEventMouseUp}};
    Point where = startPoint;
    const bool scrollBar = c->kind == kControlKindScrollBar;
    // Where on the thumb it was grabbed, so that it does not jump under the mouse.
    long grabOffset = 0;
    if (scrollBar && part == kControlIndicatorPart) {
        const ScrollGeometry g = ScrollGeometryOf(c);
        // With the thumb starting 50 into the bar and a press at 57, the offset is 7 and stays 7
        // for the whole drag.
        grabOffset = (g.vertical ? startPoint.v : startPoint.h) - g.start - g.thumbStart;
    }
    HiliteControl(c, part);
    // Without an action procedure a scroll bar's arrow or page area moves the value once per
    // press.
    bool stepped = false;
    for (;;) {
        // The action procedure or a handler may have disposed of the control in the last round.
        if (!IsValid(c))
            return kControlNoPart;
        const bool inside = PtInRect(where, &c->bounds);
        if (scrollBar && part == kControlIndicatorPart) {
            // The thumb follows the mouse wherever it goes.
            SetControl32BitValue(c, ScrollValueAt(c, where, grabOffset));
            HiliteControl(c, part);
            if (actionProc)
                actionProc(c, part);
        } else if (scrollBar && part != kControlIndicatorPart) {
            // The part is worked out again each round, as the thumb may have moved under the
            // mouse; paging then stops.
            const bool inPart = inside && ScrollPartAt(c, where) == part;
            HiliteControl(c, inPart ? part : ControlPartCode(kControlNoPart));
            // With an action procedure, changing the value is left to it, and it is called once in
            // each round that finds the mouse on the part.
            if (inPart && actionProc) {
                actionProc(c, part);
            } else if (inPart && !stepped) {
                // A page is a tenth of the range but at least 1, so that a short range still
                // moves: 0 to 100 pages by 10, 0 to 5 by 1.
                const SInt32 page = std::max<SInt32>(1, (c->maximum - c->minimum) / 10);
                const SInt32 step = part == kControlUpButtonPart     ? -1
                                    : part == kControlDownButtonPart ? 1
                                    : part == kControlPageUpPart     ? -page
                                                                     : page;
                SetControl32BitValue(c, c->value + step);
                stepped = true;
            }
        } else {
            HiliteControl(c, inside ? part : ControlPartCode(kControlNoPart));
            if (inside && actionProc)
                actionProc(c, part);
        }
        EventRef event = nullptr;
        // Events already queued are taken first without waiting; only when there are none does the
        // button's state decide how long to wait. Rounds are driven by mouse events and not by a
        // timer.
        if (ReceiveNextEvent(2, mouseTypes, kEventDurationNoWait, true, &event) != noErr) {
            // A display reports the button's state a moment before the events that led to
            // it reach the queue: a released button still waits that moment for them.
            const EventTimeout wait = Button() ? kEventDurationForever : kReleaseGrace;
            if (ReceiveNextEvent(2, mouseTypes, wait, true, &event) != noErr)
                break;
        }
        where = LocalMouse(event, window);
        const bool released = GetEventKind(event) == kEventMouseUp;
        ReleaseEvent(event);
        if (released)
            break;
    }
    if (!IsValid(c))
        return kControlNoPart;
    // The thumb takes its last position from the release event and reports its part wherever the
    // button came up.
    if (scrollBar && part == kControlIndicatorPart) {
        SetControl32BitValue(c, ScrollValueAt(c, where, grabOffset));
        HiliteControl(c, kControlNoPart);
        return part;
    }
    HiliteControl(c, kControlNoPart);
    // Letting go outside the control cancels the click, though steps a scroll bar already made
    // remain.
    if (!PtInRect(where, &c->bounds))
        return kControlNoPart;
    // A slider gets its value here, at the release; action calls during the drag still see the old
    // one. Check boxes and radio buttons keep their value, which the caller changes after seeing
    // the returned part.
    if (c->kind == kControlKindSlider)
        SetControl32BitValue(c, SliderValueAt(c, where));
    return part;
}

// The modifiers are ignored; this is TrackControl under another name.
ControlPartCode HandleControlClick(ControlRef inControl, Point inWhere, EventModifiers,
                                   ControlActionUPP inAction) {
    return TrackControl(inControl, inWhere, inAction);
}

// Edits at the end of the text, as there is no insertion point: both delete codes remove the last
// character and printable ones are added. Returns kControlNoPart if the key was not used, so the
// caller can pass it on.
ControlPartCode HandleControlKey(ControlRef c, SInt16, SInt16 inCharCode,
                                 EventModifiers inModifiers) {
    if (!IsValid(c) || c->kind != kControlKindEditText || !Answers(c))
        return kControlNoPart;
    const unsigned char ch = static_cast<unsigned char>(inCharCode);
    if (ch == 8 || ch == 0x7F) {
        // Deleting from an empty field changes nothing, but the key still counts as used.
        if (!c->text.empty())
            c->text.pop_back();
    } else if (ch >= 0x20 && !(inModifiers & cmdKey)) {
        // 255 characters are the most that the Pascal string used for drawing can hold; further
        // keys are refused.
        if (c->text.size() >= 255)
            return kControlNoPart;
        c->text.push_back(static_cast<char>(ch));
    } else {
        return kControlNoPart;
    }
    Draw1Control(c);
    return kControlEditTextPart;
}

// Each tag works with its own kinds of control and gives errDataNotSupported with others. A wrong
// size returns before anything is stored or drawn.
OSErr SetControlData(ControlRef c, ControlPartCode, ControlDataTag inTagName, Size inSize,
                     const void* inData) {
    if (!IsValid(c))
        return errUnknownControl;
    if (inSize < 0 || (inSize > 0 && !inData))
        return paramErr;
    // Flags travel as a Boolean of exactly that size, and any value other than 0 sets them.
    auto setFlag = [&](bool& flag) -> OSErr {
        if (inSize != sizeof(Boolean))
            return errDataSizeMismatch;
        flag = *static_cast<const Boolean*>(inData) != 0;
        return noErr;
    };
    OSErr err = errDataNotSupported;
    const OSType kind = c->kind;
    if (inTagName == kControlStaticTextTextTag &&
        (kind == kControlKindStaticText || kind == kControlKindEditText)) {
        if (inSize > 255)
            return errDataSizeMismatch;
        c->text.assign(static_cast<const char*>(inData), static_cast<size_t>(inSize));
        err = noErr;
    } else if (inTagName == kControlStaticTextJustificationTag && kind == kControlKindStaticText) {
        if (inSize != sizeof(SInt16))
            return errDataSizeMismatch;
        c->justification = *static_cast<const SInt16*>(inData);
        err = noErr;
    } else if (inTagName == kControlPushButtonDefaultTag && kind == kControlKindPushButton) {
        err = setFlag(c->isDefault);
    } else if (inTagName == kControlPushButtonCancelTag && kind == kControlKindPushButton) {
        err = setFlag(c->isCancel);
    } else if (inTagName == kControlProgressBarIndeterminateTag &&
               kind == kControlKindProgressBar) {
        err = setFlag(c->indeterminate);
    } else if (inTagName == kControlPopupButtonMenuRefTag && kind == kControlKindPopupButton) {
        if (inSize != sizeof(MenuRef))
            return errDataSizeMismatch;
        // Only the reference is stored; the menu still belongs to the caller.
        c->menu = *static_cast<const MenuRef*>(inData);
        // The limits follow the menu so that the value is an item number: with 4 items a value of
        // 7 becomes 4. An empty or missing menu leaves 1 to 1. The count is taken now, so items
        // added later need the tag set again.
        c->minimum = 1;
        c->maximum = c->menu ? std::max<SInt32>(1, CountMenuItems(c->menu)) : 1;
        Clamp(c);
        err = noErr;
    } else if (inTagName == kControlUserPaneDrawProcTag && kind == kControlKindUserPane) {
        if (inSize != sizeof(ControlUserPaneDrawUPP))
            return errDataSizeMismatch;
        c->drawProc = *static_cast<const ControlUserPaneDrawUPP*>(inData);
        err = noErr;
    }
    if (err == noErr)
        Draw1Control(c);
    return err;
}

// Gathers the whole value in `bytes` first, then copies as much as the buffer takes. A buffer that
// is too small is not an error; the caller compares the sizes.
OSErr GetControlData(ControlRef c, ControlPartCode, ControlDataTag inTagName, Size inBufferSize,
                     void* inBuffer, Size* outActualSize) {
    if (!IsValid(c))
        return errUnknownControl;
    if (inBufferSize < 0 || (inBufferSize > 0 && !inBuffer))
        return paramErr;
    std::vector<unsigned char> bytes;
    // Copies the value's raw bytes. Flags are passed in as Boolean, so they come out in the size
    // that SetControlData expects.
    auto fromValue = [&bytes](const auto& value) {
        const auto* p = reinterpret_cast<const unsigned char*>(&value);
        bytes.assign(p, p + sizeof(value));
    };
    const OSType kind = c->kind;
    if (inTagName == kControlStaticTextTextTag &&
        (kind == kControlKindStaticText || kind == kControlKindEditText))
        bytes.assign(c->text.begin(), c->text.end());
    else if (inTagName == kControlStaticTextJustificationTag && kind == kControlKindStaticText)
        fromValue(c->justification);
    else if (inTagName == kControlPushButtonDefaultTag && kind == kControlKindPushButton)
        fromValue(Boolean(c->isDefault));
    else if (inTagName == kControlPushButtonCancelTag && kind == kControlKindPushButton)
        fromValue(Boolean(c->isCancel));
    else if (inTagName == kControlProgressBarIndeterminateTag && kind == kControlKindProgressBar)
        fromValue(Boolean(c->indeterminate));
    else if (inTagName == kControlPopupButtonMenuRefTag && kind == kControlKindPopupButton)
        fromValue(c->menu);
    else if (inTagName == kControlUserPaneDrawProcTag && kind == kControlKindUserPane)
        fromValue(c->drawProc);
    else
        return errDataNotSupported;
    // The full size, not the number of bytes copied: for a text of 40 bytes and a buffer of 10
    // this gives 40.
    if (outActualSize)
        *outActualSize = static_cast<Size>(bytes.size());
    const size_t n = std::min(bytes.size(), static_cast<size_t>(inBufferSize));
    if (n)
        std::copy_n(bytes.begin(), n, static_cast<unsigned char*>(inBuffer));
    return noErr;
}

OSErr GetControlDataSize(ControlRef c, ControlPartCode part, ControlDataTag inTagName,
                         Size* outMaxSize) {
    // A size of 0 permits the null buffer, so nothing is copied and just the full size comes back.
    return GetControlData(c, part, inTagName, 0, nullptr, outMaxSize);
}
