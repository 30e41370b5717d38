/*
 * Shows one help tag at a time in its own window and remembers it in a single shared state.
 * DisplayTag fetches the string, removes the old tag, measures the text, places the window and
 * paints it directly; HideTag disposes the window and clears the state. Switching tags off also
 * hides the one on screen.
 */
#include "ui/framework/UHelpTags.h"

#include "toolbox/Appearance.h"
#include "toolbox/MacErrors.h"
#include "toolbox/QuickDrawDevices.h"
#include "toolbox/QuickDrawDrawing.h"
#include "toolbox/QuickDrawGeometry.h"
#include "toolbox/QuickDrawPorts.h"
#include "toolbox/Resources.h"

#include <algorithm>

namespace {

// The tag's text wraps at this width; it keeps this margin inside its border and sits this far
// below the control.
constexpr SInt16 kMaxTextWidth = 260;
constexpr SInt16 kMargin = 4;
constexpr SInt16 kGap = 4;

// The window and text are set together by DisplayTag and cleared together by HideTag; the window
// is owned here.
struct TagState {
    bool on = true;
    WindowRef window = nullptr;
    std::string text;
};

TagState& State() {
    static TagState state;
    return state;
}

// Paints the tag through its own port, then puts the background back to white and the caller's
// port back. The flush brings the buffered drawing to the screen without waiting for the event
// loop.
void Draw(WindowRef window, ConstStr255Param text) {
    GrafPtr saved = nullptr;
    GetPort(&saved);
    SetPort(reinterpret_cast<GrafPtr>(GetWindowPort(window)));
    Rect bounds{};
    GetWindowPortBounds(window, &bounds);
    const RGBColor paper{0xFFFF, 0xFFFF, 0xC8C8};
    const RGBColor border{0x8080, 0x8080, 0x8080};
    const RGBColor ink{0, 0, 0};
    RGBBackColor(&paper);
    EraseRect(&bounds);
    RGBForeColor(&border);
    FrameRect(&bounds);
    RGBForeColor(&ink);
    Rect box = bounds;
    // One pixel less margin above and below than DisplayTag allowed for, which leaves the text box
    // 2 pixels taller than the measured text.
    InsetRect(&box, kMargin, kMargin - 1);
    fv::appearance::DrawTextBox(text, kThemeSmallSystemFont, kThemeStateActive, true, box, 0);
    const RGBColor white{0xFFFF, 0xFFFF, 0xFFFF};
    RGBBackColor(&white);
    QDFlushPortBuffer(GetWindowPort(window), nullptr);
    SetPort(saved);
}

} // namespace

bool fv::help::AreTagsDisplayed() {
    return State().on;
}

void fv::help::SetTagsDisplayed(bool inOn) {
    State().on = inOn;
    if (!inOn)
        HideTag();
}

OSStatus fv::help::DisplayTag(const Rect& inHotRect, SInt16 inListID, SInt16 inIndex) {
    if (!State().on)
        return paramErr;
    Str255 text;
    // An empty string beforehand makes a string that is not found show as length 0 below.
    text[0] = 0;
    GetIndString(text, inListID, inIndex);
    if (text[0] == 0)
        return resNotFound;
    // The old window must go before the state takes a new one, or its reference would be lost.
    HideTag();

    // Point holds v before h, so this passes the wrapping width in h; the measured size comes back
    // in the same variable.
    Point size{0, kMaxTextWidth};
    SInt16 baseline = 0;
    fv::appearance::MeasureText(text, kThemeSmallSystemFont, kThemeStateActive, true, &size,
                                &baseline);
    const SInt16 width = SInt16(std::min<SInt16>(size.h, kMaxTextWidth) + 2 * kMargin);
    const SInt16 height = SInt16(size.v + 2 * kMargin);
    Rect bounds{SInt16(inHotRect.bottom + kGap), inHotRect.left,
                SInt16(inHotRect.bottom + kGap + height), SInt16(inHotRect.left + width)};
    // The whole tag stays on the screen: moved left from its right edge, and above the
    // control where there is no room below it.
    if (GDHandle device = GetMainDevice()) {
        const Rect& screen = (**device).gdRect;
        // Both differences are negative or zero for a tag starting on the screen, and the larger
        // one wins, so the left edge is not pushed past the screen's left. With the screen ending
        // at 1024, a tag from 950 to 1058 moves by -34.
        if (bounds.right > screen.right)
            OffsetRect(&bounds, SInt16(std::max<int>(screen.right - bounds.right,
                                                     screen.left - bounds.left)),
                       0);
        // Puts the tag's bottom kGap above the control. For a control from 740 to 760 and a height
        // of 21, the top moves from 764 to 715 and the bottom lands on 736.
        if (bounds.bottom > screen.bottom)
            OffsetRect(&bounds, 0, SInt16(inHotRect.top - kGap - height - bounds.top));
    }
    WindowRef window = nullptr;
    if (const OSStatus err = CreateNewWindow(kHelpWindowClass, kWindowNoAttributes, &bounds,
                                             &window);
        err != noErr || !window)
        return err != noErr ? err : memFullErr;
    State().window = window;
    State().text.assign(reinterpret_cast<const char*>(text + 1), text[0]);
    ShowWindow(window);
    Draw(window, text);
    return noErr;
}

void fv::help::HideTag() {
    TagState& s = State();
    if (s.window)
        DisposeWindow(s.window);
    s.window = nullptr;
    s.text.clear();
}

WindowRef fv::help::TagWindow() {
    return State().window;
}

std::string fv::help::TagText() {
    return State().text;
}
