/*
 * Builds and runs the standard alert. StandardAlert measures the texts, derives every box and the
 * window height from them, makes the window and its buttons, then loops on events until one of
 * them, the modal filter or the time-out yields an item number. The alert's record lives on
 * StandardAlert's stack and is entered in a map by window, so a DialogRef is good only while its
 * alert runs. Events become items through the Control Manager's hit testing and tracking. The
 * modal time-out and the depth counter are globals shared by all runs.
 */
#include "toolbox/Dialogs.h"

#include "toolbox/Appearance.h"
#include "toolbox/QuickDrawDevices.h"
#include "toolbox/QuickDrawDrawing.h"
#include "toolbox/QuickDrawGeometry.h"
#include "toolbox/QuickDrawPorts.h"
#include "toolbox/QuickDrawText.h"
#include "toolbox/Timer.h"

#include <algorithm>
#include <array>
#include <map>

struct OpaqueDialogPtr {
    WindowRef window = nullptr;
    AlertType kind = kAlertPlainAlert;
    Str255 message{};
    Str255 explanation{};
    Rect messageBox{};
    Rect explanationBox{};
    // Item n sits at index n - 1; an entry stays null when the alert has no such button.
    std::array<ControlRef, 3> buttons{}; // items 1 to 3
};

namespace {

// The alert's geometry.
constexpr short kAlertWidth = 420;
constexpr short kMargin = 16;
constexpr short kIconSize = 32;
// The text column starts right of the icon, at 16 + 32 + 16 = 64, and is 420 - 64 - 16 = 340 wide.
constexpr short kTextLeft = kMargin + kIconSize + kMargin;
constexpr short kTextWidth = kAlertWidth - kTextLeft - kMargin;
constexpr short kTextGap = 8;
constexpr short kButtonHeight = 20;
constexpr short kButtonMinWidth = 70;
constexpr short kButtonPadding = 24;
constexpr short kButtonGap = 12;

UInt32 gModalTimeout = 0;
UInt32 gModalDepth = 0;

// The values point at records on the stack of a running StandardAlert, so an entry must go before
// that call returns; StAlertWindow sees to it.
std::map<WindowRef, DialogRef>& Dialogs() {
    // Never destroyed (see Controls.cpp): windows torn down at exit still use it.
    static auto* dialogs = new std::map<WindowRef, DialogRef>;
    return *dialogs;
}

const unsigned char kOKText[] = "\x02OK";
// Pascal strings with the length byte first. The literal is split because C is a hex digit and
// would otherwise be read as part of the escape; the same holds for the D of the next text.
const unsigned char kCancelText[] = "\x06"
                                    "Cancel";
const unsigned char kOtherText[] = "\x0A"
                                   "Don't Save";

// The three "standard text" constants are the same pointer value, -1, so the caller has to say
// which text it stands for. That value must never be read as a string.
ConstStringPtr ButtonText(ConstStringPtr given, ConstStringPtr standard) {
    return given == reinterpret_cast<ConstStringPtr>(-1) ? standard : given;
}

// The column width goes in as the horizontal part of the size and the height comes back in the
// vertical part. Empty text gives 0, which StandardAlert takes as "no explanation box and no gap".
short TextHeight(ConstStr255Param text, ThemeFontID font) {
    if (!text || text[0] == 0)
        return 0;
    Point size{0, kTextWidth};
    SInt16 baseline = 0;
    fv::appearance::MeasureText(text, font, kThemeStateActive, true, &size, &baseline);
    return size.v;
}

// StringWidth measures in the current port, so the alert's port must be set first. A title 60 wide
// gives 84; one 40 wide gives 64 and is raised to 70.
short ButtonWidth(ConstStringPtr title) {
    return std::max<short>(kButtonMinWidth,
                           static_cast<short>(StringWidth(title) + kButtonPadding));
}

void DrawAlertIcon(AlertType kind) {
    if (kind == kAlertPlainAlert)
        return;
    static const RGBColor kColours[] = {
        {0xCCCC, 0x1111, 0x1111}, // stop
        {0x2222, 0x5555, 0xCCCC}, // note
        {0xEEEE, 0xBBBB, 0x1111}, // caution
    };
    Rect icon{kMargin, kMargin, kMargin + kIconSize, kMargin + kIconSize};
    RGBColor saved;
    GetForeColor(&saved);
    // The kind is the index: stop 0, note 1, caution 2. Plain has returned above, and
    // StandardAlert rejects kinds outside 0 to 3, so the index stays in the table.
    RGBForeColor(&kColours[kind]);
    if (kind == kAlertCautionAlert)
        PaintRoundRect(&icon, 8, 8);
    else
        PaintOval(&icon);
    RGBForeColor(&saved);
}

// Paints the whole content anew, so the erase must come before the icon, texts and buttons. The
// caller's port is put back at the end.
void DrawAlert(DialogRef dialog) {
    GrafPtr saved = nullptr;
    GetPort(&saved);
    SetPort(GetWindowPort(dialog->window));
    Rect content{};
    GetWindowPortBounds(dialog->window, &content);
    SetThemeBackground(kThemeBrushAlertBackgroundActive, 32, true);
    EraseRect(&content);
    DrawAlertIcon(dialog->kind);
    fv::appearance::DrawTextBox(dialog->message, kThemeEmphasizedSystemFont, kThemeStateActive,
                                true, dialog->messageBox, teFlushLeft);
    if (dialog->explanation[0])
        fv::appearance::DrawTextBox(dialog->explanation, kThemeSmallSystemFont, kThemeStateActive,
                                    true, dialog->explanationBox, teFlushLeft);
    DrawControls(dialog->window);
    // All of it is drawn: no update is left to draw it again.
    ValidWindowRect(dialog->window, &content);
    QDFlushPortBuffer(GetWindowPort(dialog->window), nullptr);
    SetPort(saved);
}

void PlaceAlert(WindowRef window, short width, short height) {
    Rect screen{};
    GetAvailableWindowPositioningBounds(GetMainDevice(), &screen);
    const long left = screen.left + (long(fv::qd::RectWidth(screen)) - width) / 2;
    // The alert position: a third of the free height above the window, two thirds below.
    const long top = screen.top + std::max(0L, (long(fv::qd::RectHeight(screen)) - height) / 3);
    MoveWindow(window, fv::qd::ClampCoord(left), fv::qd::ClampCoord(top), false);
}

// The item of a button, 0 for other controls.
DialogItemIndex ItemOf(DialogRef dialog, ControlRef control) {
    for (size_t i = 0; i < dialog->buttons.size(); ++i) {
        // The test for null keeps a null control from matching the empty slot of a button the
        // alert lacks.
        if (control && dialog->buttons[i] == control)
            return static_cast<DialogItemIndex>(i + 1);
    }
    return 0;
}

// Guards each index into the buttons: 0 (no cancel button), 4 (help) and items whose button was
// not made all fail here.
bool HasItem(DialogRef dialog, DialogItemIndex item) {
    return item >= 1 && item <= 3 && dialog->buttons[item - 1] != nullptr;
}

// Answers the item an event chooses, 0 when it chooses none.
DialogItemIndex ItemForEvent(DialogRef dialog, const EventRecord& event,
                             DialogItemIndex defaultItem, DialogItemIndex cancelItem) {
    switch (event.what) {
    case mouseDown: {
        WindowRef window = nullptr;
        if (FindWindow(event.where, &window) != inContent || window != dialog->window)
            return 0;
        Point local = event.where;
        // FindControl and TrackControl want local coordinates: with the content at left 500, top
        // 200, a click at h 560, v 330 becomes h 60, v 130.
        Rect content{};
        GetWindowBounds(window, kWindowContentRgn, &content);
        local.h = static_cast<short>(local.h - content.left);
        local.v = static_cast<short>(local.v - content.top);
        ControlRef control = nullptr;
        if (FindControl(local, window, &control) == kControlNoPart)
            return 0;
        // Returns only after the mouse is released; a release outside the button gives no part,
        // and the alert stays up.
        if (TrackControl(control, local, nullptr) == kControlNoPart)
            return 0;
        return ItemOf(dialog, control);
    }
    case keyDown:
    case autoKey: {
        const unsigned char ch = static_cast<unsigned char>(event.message & charCodeMask);
        // 13 is Return and 3 is Enter; below, 27 is Escape. A key whose button does not exist
        // chooses nothing.
        if (ch == 13 || ch == 3)
            return HasItem(dialog, defaultItem) ? defaultItem : 0;
        if (ch == 27 || ((event.modifiers & cmdKey) && ch == '.'))
            return HasItem(dialog, cancelItem) ? cancelItem : 0;
        return 0;
    }
    case updateEvt:
        if (reinterpret_cast<WindowRef>(event.message) == dialog->window) {
            BeginUpdate(dialog->window);
            DrawAlert(dialog);
            EndUpdate(dialog->window);
        }
        return 0;
    default:
        return 0;
    }
}

// The alert's window and its registration, undone on every path.
class StAlertWindow {
public:
    explicit StAlertWindow(OpaqueDialogPtr& dialog) : dialog_(dialog) {}
    ~StAlertWindow() {
        if (!dialog_.window)
            return;
        // The entry goes first, so that GetDialogFromWindow no longer finds the alert while its
        // window is being disposed of.
        Dialogs().erase(dialog_.window);
        DisposeWindow(dialog_.window);
    }
    StAlertWindow(const StAlertWindow&) = delete;
    StAlertWindow& operator=(const StAlertWindow&) = delete;

private:
    OpaqueDialogPtr& dialog_;
};

} // namespace

ModalFilterUPP NewModalFilterUPP(ModalFilterProcPtr userRoutine) {
    return userRoutine;
}

void DisposeModalFilterUPP(ModalFilterUPP) {}

OSErr GetStandardAlertDefaultParams(AlertStdAlertParamRec* param, UInt32) {
    if (!param)
        return paramErr;
    *param = AlertStdAlertParamRec{false,
                                   false,
                                   nullptr,
                                   kAlertDefaultOKText,
                                   nullptr,
                                   nullptr,
                                   kAlertStdAlertOKButton,
                                   0,
                                   kWindowAlertPositionMainScreen};
    return noErr;
}

OSErr StandardAlert(AlertType inAlertType, ConstStr255Param inError, ConstStr255Param inExplanation,
                    const AlertStdAlertParamRec* inAlertParam, SInt16* outItemHit) {
    if (!outItemHit || inAlertType < kAlertStopAlert || inAlertType > kAlertPlainAlert)
        return paramErr;
    AlertStdAlertParamRec params{};
    GetStandardAlertDefaultParams(&params, 0);
    // The caller's record replaces the defaults as a whole, not field by field.
    if (inAlertParam)
        params = *inAlertParam;

    OpaqueDialogPtr dialog;
    dialog.kind = inAlertType;
    fv::pstr::Copy(inError ? inError : reinterpret_cast<ConstStringPtr>("\0"), dialog.message);
    fv::pstr::Copy(inExplanation ? inExplanation : reinterpret_cast<ConstStringPtr>("\0"),
                   dialog.explanation);

    // A null default text still gives "OK", so the first button always has a title; a null cancel
    // or other text leaves its button out.
    const std::array<ConstStringPtr, 3> titles = {
        ButtonText(params.defaultText ? params.defaultText : kAlertDefaultOKText, kOKText),
        params.cancelText ? ButtonText(params.cancelText, kCancelText) : nullptr,
        params.otherText ? ButtonText(params.otherText, kOtherText) : nullptr};

    const short messageHeight = TextHeight(dialog.message, kThemeEmphasizedSystemFont);
    const short explanationHeight = TextHeight(dialog.explanation, kThemeSmallSystemFont);
    short textBottom = kMargin + messageHeight;
    dialog.messageBox = Rect{kMargin, kTextLeft, textBottom, kTextLeft + kTextWidth};
    if (explanationHeight) {
        const short top = static_cast<short>(textBottom + kTextGap);
        textBottom = static_cast<short>(top + explanationHeight);
        dialog.explanationBox = Rect{top, kTextLeft, textBottom, kTextLeft + kTextWidth};
    }
    // Buttons go below the text or the icon, whichever ends lower. A message 32 high ends at 48,
    // an explanation 26 high then runs from 56 to 82, the buttons start at 98 and the window is 98
    // + 20 + 16 = 134 high.
    const short buttonTop =
        static_cast<short>(std::max<short>(textBottom, kMargin + kIconSize) + kMargin);
    const short height = static_cast<short>(buttonTop + kButtonHeight + kMargin);

    Rect bounds{0, 0, height, kAlertWidth};
    // Declared after the record it refers to, so it is destroyed first, while the record still
    // exists.
    StAlertWindow windowGuard(dialog);
    const WindowClass windowClass = params.movable ? kMovableAlertWindowClass : kAlertWindowClass;
    if (OSStatus err = CreateNewWindow(windowClass, kWindowNoAttributes, &bounds, &dialog.window);
        err != noErr)
        return static_cast<OSErr>(err);
    Dialogs()[dialog.window] = &dialog;
    SetWindowKind(dialog.window, kDialogWindowKind);
    PlaceAlert(dialog.window, kAlertWidth, height);

    GrafPtr savedPort = nullptr;
    GetPort(&savedPort);
    SetPort(GetWindowPort(dialog.window));
    short right = kAlertWidth - kMargin;
    // The first two buttons are laid from the right edge inwards: with both 70 wide, the first
    // spans 334 to 404 and the second 252 to 322.
    for (size_t i = 0; i < titles.size(); ++i) {
        if (!titles[i])
            continue;
        const short width = ButtonWidth(titles[i]);
        Rect r{buttonTop, 0, static_cast<short>(buttonTop + kButtonHeight), 0};
        if (i == 2) { // the third button sits at the left
            r.left = kTextLeft;
        } else {
            r.left = static_cast<short>(right - width);
            right = static_cast<short>(r.left - kButtonGap);
        }
        r.right = static_cast<short>(r.left + width);
        dialog.buttons[i] = NewControl(dialog.window, &r, titles[i], true, 0, 0, 1, pushButProc, 0);
    }
    SetPort(savedPort);
    const DialogItemIndex defaultItem = params.defaultButton;
    const DialogItemIndex cancelItem = params.cancelButton;
    if (HasItem(&dialog, defaultItem)) {
        const Boolean on = true;
        SetControlData(dialog.buttons[defaultItem - 1], kControlEntireControl,
                       kControlPushButtonDefaultTag, sizeof(on), &on);
    }

    ShowWindow(dialog.window);
    SelectWindow(dialog.window);
    DrawAlert(&dialog);

    // The time-out counts from here, once the alert is on screen.
    fv::dialogs::StModalRun run;
    DialogItemIndex item = 0;
    while (item == 0) {
        EventRecord event{};
        // The sleep of one tick brings the loop round without events too, so the time-out is still
        // checked.
        WaitNextEvent(everyEvent, &event, 1, nullptr);
        DialogItemIndex filtered = 0;
        // The filter gets the event by pointer and may change it. Unless it answers true and names
        // an existing button, the event goes on to the usual handling.
        if (params.filterProc && params.filterProc(&dialog, &event, &filtered) &&
            HasItem(&dialog, filtered)) {
            item = filtered;
            break;
        }
        item = ItemForEvent(&dialog, event, defaultItem, cancelItem);
        // Looked at only when the event chose nothing, so an answer arriving in the same pass wins
        // over the time-out.
        if (item == 0 && run.TimedOut())
            item = HasItem(&dialog, cancelItem) ? cancelItem : defaultItem;
    }
    *outItemHit = item;
    return noErr;
}

WindowRef GetDialogWindow(DialogRef dialog) {
    return dialog ? dialog->window : nullptr;
}

DialogRef GetDialogFromWindow(WindowRef window) {
    auto it = Dialogs().find(window);
    return it == Dialogs().end() ? nullptr : it->second;
}

OSErr GetDialogItemAsControl(DialogRef inDialog, SInt16 inItemNo, ControlRef* outControl) {
    if (!inDialog || !outControl || !HasItem(inDialog, inItemNo))
        return errUnknownControl;
    *outControl = inDialog->buttons[inItemNo - 1];
    return noErr;
}

namespace fv::dialogs {

// TimedOut reads the limit afresh each time, so a change also applies to runs already under way.
void SetModalTimeout(UInt32 ticks) {
    gModalTimeout = ticks;
}
UInt32 GetModalTimeout() {
    return gModalTimeout;
}
UInt32 ModalDepth() {
    return gModalDepth;
}

StModalRun::StModalRun() : start_(TickCount()) {
    ++gModalDepth;
}
StModalRun::~StModalRun() {
    --gModalDepth;
}

bool StModalRun::TimedOut() const {
    // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 is 32
    // ticks.
    return gModalTimeout != 0 && TickCount() - start_ >= gModalTimeout;
}

} // namespace fv::dialogs
