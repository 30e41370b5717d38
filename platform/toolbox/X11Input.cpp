#include "toolbox/X11Input.h"

#include "toolbox/Clock.h"
#include "toolbox/Events.h"
#include "toolbox/QuickDrawGeometry.h"
#include "toolbox/TextEncoding.h"

#include <X11/keysym.h>

#include <cstdlib>
#include <string_view>

namespace fv::windows {

namespace {

// Keys whose Mac character is not the one they type, or which type none.
struct SpecialKey {
    uint32_t keysym;
    unsigned char charCode;
    UInt32 keyCode;
};

constexpr unsigned char kFunctionKeyChar = 16;

constexpr SpecialKey kSpecialKeys[] = {
    {XK_Return, 13, 36},
    {XK_KP_Enter, 3, 76},
    {XK_Tab, 9, 48},
    {XK_ISO_Left_Tab, 9, 48},
    {XK_BackSpace, 8, 51},
    {XK_Delete, 127, 117},
    {XK_KP_Delete, 127, 117},
    {XK_Escape, 27, 53},
    {XK_Left, 28, 123},
    {XK_Right, 29, 124},
    {XK_Up, 30, 126},
    {XK_Down, 31, 125},
    {XK_KP_Left, 28, 123},
    {XK_KP_Right, 29, 124},
    {XK_KP_Up, 30, 126},
    {XK_KP_Down, 31, 125},
    {XK_Home, 1, 115},
    {XK_End, 4, 119},
    {XK_Page_Up, 11, 116},
    {XK_Page_Down, 12, 121},
    {XK_Help, 5, 114},
    {XK_Insert, 5, 114},
    {XK_F1, kFunctionKeyChar, 122},
    {XK_F2, kFunctionKeyChar, 120},
    {XK_F3, kFunctionKeyChar, 99},
    {XK_F4, kFunctionKeyChar, 118},
    {XK_F5, kFunctionKeyChar, 96},
    {XK_F6, kFunctionKeyChar, 97},
    {XK_F7, kFunctionKeyChar, 98},
    {XK_F8, kFunctionKeyChar, 100},
    {XK_F9, kFunctionKeyChar, 101},
    {XK_F10, kFunctionKeyChar, 109},
    {XK_F11, kFunctionKeyChar, 103},
    {XK_F12, kFunctionKeyChar, 111},
    {XK_KP_0, '0', 82},
    {XK_KP_1, '1', 83},
    {XK_KP_2, '2', 84},
    {XK_KP_3, '3', 85},
    {XK_KP_4, '4', 86},
    {XK_KP_5, '5', 87},
    {XK_KP_6, '6', 88},
    {XK_KP_7, '7', 89},
    {XK_KP_8, '8', 91},
    {XK_KP_9, '9', 92},
    {XK_KP_Decimal, '.', 65},
    {XK_KP_Multiply, '*', 67},
    {XK_KP_Add, '+', 69},
    {XK_KP_Subtract, '-', 78},
    {XK_KP_Divide, '/', 75},
    {XK_KP_Equal, '=', 81},
};

// The Mac key codes of the typing keys, by the unshifted character they carry on a US
// keyboard.
struct TypingKey {
    char plain;
    char shifted;
    UInt32 keyCode;
};

constexpr TypingKey kTypingKeys[] = {
    {'a', 'A', 0},   {'s', 'S', 1},  {'d', 'D', 2},   {'f', 'F', 3},  {'h', 'H', 4},
    {'g', 'G', 5},   {'z', 'Z', 6},  {'x', 'X', 7},   {'c', 'C', 8},  {'v', 'V', 9},
    {'b', 'B', 11},  {'q', 'Q', 12}, {'w', 'W', 13},  {'e', 'E', 14}, {'r', 'R', 15},
    {'y', 'Y', 16},  {'t', 'T', 17}, {'1', '!', 18},  {'2', '@', 19}, {'3', '#', 20},
    {'4', '$', 21},  {'6', '^', 22}, {'5', '%', 23},  {'=', '+', 24}, {'9', '(', 25},
    {'7', '&', 26},  {'-', '_', 27}, {'8', '*', 28},  {'0', ')', 29}, {']', '}', 30},
    {'o', 'O', 31},  {'u', 'U', 32}, {'[', '{', 33},  {'i', 'I', 34}, {'p', 'P', 35},
    {'l', 'L', 37},  {'j', 'J', 38}, {'\'', '"', 39}, {'k', 'K', 40}, {';', ':', 41},
    {'\\', '|', 42}, {',', '<', 43}, {'/', '?', 44},  {'n', 'N', 45}, {'m', 'M', 46},
    {'.', '>', 47},  {' ', ' ', 49}, {'`', '~', 50},
};

// Modifier keys: pressing one changes the modifiers only.
struct ModifierKey {
    uint32_t keysym;
    uint32_t xMask;
};

constexpr ModifierKey kModifierKeys[] = {
    {XK_Shift_L, x11::kShiftMask},     {XK_Shift_R, x11::kShiftMask},
    {XK_Control_L, x11::kControlMask}, {XK_Control_R, x11::kControlMask},
    {XK_Alt_L, x11::kMod1Mask},        {XK_Alt_R, x11::kMod1Mask},
    {XK_Meta_L, x11::kMod1Mask},       {XK_Meta_R, x11::kMod1Mask},
    {XK_Super_L, x11::kMod4Mask},      {XK_Super_R, x11::kMod4Mask},
    {XK_Caps_Lock, x11::kLockMask},
};

const SpecialKey* FindSpecial(uint32_t keysym) {
    for (const SpecialKey& k : kSpecialKeys) {
        if (k.keysym == keysym)
            return &k;
    }
    return nullptr;
}

const ModifierKey* FindModifier(uint32_t keysym) {
    for (const ModifierKey& k : kModifierKeys) {
        if (k.keysym == keysym)
            return &k;
    }
    return nullptr;
}

UInt32 TypingKeyCode(unsigned char ch) {
    for (const TypingKey& k : kTypingKeys) {
        if (k.plain == char(ch) || k.shifted == char(ch))
            return k.keyCode;
    }
    return 0;
}

// The Mac Roman character of a Unicode code point; 0 when it has none.
unsigned char MacChar(uint32_t code) {
    if (code < 0x80)
        return static_cast<unsigned char>(code);
    std::string utf8;
    if (code < 0x800) {
        utf8 += char(0xC0 | (code >> 6));
        utf8 += char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        utf8 += char(0xE0 | (code >> 12));
        utf8 += char(0x80 | ((code >> 6) & 0x3F));
        utf8 += char(0x80 | (code & 0x3F));
    } else {
        return 0;
    }
    std::optional<std::string> mac = fv::text::Utf8ToMac(utf8, smRoman);
    return mac && mac->size() == 1 ? static_cast<unsigned char>((*mac)[0]) : 0;
}

// The code point a key symbol stands for: Latin-1 symbols and currency signs are their own
// code, others carry it above 0x1000000.
uint32_t CodePoint(uint32_t keysym) {
    if ((keysym >= 0x20 && keysym <= 0x7E) || (keysym >= 0xA0 && keysym <= 0xFF))
        return keysym;
    if (keysym >= 0x1000100 && keysym <= 0x110FFFF)
        return keysym - 0x1000000;
    if (keysym >= 0x20A0 && keysym <= 0x20AC) // the older currency symbols
        return keysym;
    return 0;
}

// The first character of UTF-8 text, 0 when there is none or it is not well formed.
uint32_t FirstCodePoint(std::string_view text) {
    if (text.empty())
        return 0;
    const auto c = uint8_t(text[0]);
    if (c < 0x80)
        return c;
    if ((c & 0xE0) == 0xC0 && text.size() >= 2)
        return ((c & 0x1Fu) << 6) | (uint8_t(text[1]) & 0x3Fu);
    if ((c & 0xF0) == 0xE0 && text.size() >= 3)
        return ((c & 0x0Fu) << 12) | ((uint8_t(text[1]) & 0x3Fu) << 6) | (uint8_t(text[2]) & 0x3Fu);
    return 0;
}

bool IsNear(Point a, Point b) {
    return std::abs(a.h - b.h) <= kDoubleClickSlop && std::abs(a.v - b.v) <= kDoubleClickSlop;
}

} // namespace

EventTime ServerClock::When(uint32_t serverMillis, uint64_t nowMicros) {
    const uint64_t nowMillis = nowMicros / 1000;
    // Differences of 32-bit times read modulo 2^32, so the server's wrap costs nothing.
    const uint32_t delay = uint32_t(nowMillis) - (serverMillis + offset_);
    // However long the delay, the spacing holds: a simulated clock may run far ahead of
    // the server's between two reads, and a server's clock never goes back on one connection.
    if (!known_ || int32_t(delay) < 0) {
        // The first event, or one read sooner than any before (the guess of the offset was
        // high): the event is taken as read the moment it came.
        offset_ = uint32_t(nowMillis) - serverMillis;
        known_ = true;
        return EventTime(nowMicros) / 1e6;
    }
    const uint64_t delayMicros = uint64_t(delay) * 1000;
    const uint64_t whenMicros = nowMicros > delayMicros ? nowMicros - delayMicros : 0;
    return EventTime(whenMicros) / 1e6;
}

UInt32 X11Input::Modifiers(uint32_t xState) {
    UInt32 mac = 0;
    if (xState & x11::kShiftMask)
        mac |= shiftKey;
    if (xState & x11::kLockMask)
        mac |= alphaLock;
    if (xState & (x11::kControlMask | x11::kMod4Mask))
        mac |= cmdKey;
    if (xState & x11::kMod1Mask)
        mac |= optionKey;
    return mac;
}

std::optional<MacInput> X11Input::Translate(const x11::InputEvent& event, Point origin) {
    const Point where{fv::qd::ClampCoord(long(origin.v) + event.y),
                      fv::qd::ClampCoord(long(origin.h) + event.x)};
    std::optional<MacInput> input;
    switch (event.kind) {
    case x11::InputEvent::Kind::ButtonDown:
    case x11::InputEvent::Kind::ButtonUp:
    case x11::InputEvent::Kind::Motion:
        input = Mouse(event, where);
        break;
    case x11::InputEvent::Kind::KeyDown:
    case x11::InputEvent::Kind::KeyUp:
        input = Key(event, where);
        break;
    case x11::InputEvent::Kind::FocusLost:
        ForgetKeys();
        return std::nullopt;
    default:
        return std::nullopt;
    }
    // Every timed event read tells how far the two clocks are apart, kept or not.
    const EventTime when = clock_.When(event.time, fv::clock::NowMicros());
    if (input)
        input->when = when;
    return input;
}

std::optional<MacInput> X11Input::Mouse(const x11::InputEvent& event, Point where) {
    MacInput m;
    m.eventClass = kEventClassMouse;
    m.where = where;
    m.modifiers = Modifiers(event.state);
    if (event.kind == x11::InputEvent::Kind::Motion) {
        m.buttonDown = pressed_;
        m.eventKind = pressed_ ? kEventMouseDragged : kEventMouseMoved;
        m.button = pressed_ ? pressedButton_ : 0;
        if (pressed_ && pressedButton_ == 2)
            m.modifiers |= controlKey;
        return m;
    }
    if (event.button != 1 && event.button != 3)
        return std::nullopt;
    const UInt16 button = event.button == 1 ? 1 : 2;
    if (button == 2)
        m.modifiers |= controlKey;
    m.button = button;
    if (event.kind == x11::InputEvent::Kind::ButtonDown) {
        if (pressed_)
            return std::nullopt; // a second button while one is held adds nothing
        const bool again = clickCount_ > 0 && button == lastClickButton_ &&
                           event.time - lastClickTime_ <= kDoubleClickMillis &&
                           IsNear(where, lastClickWhere_);
        clickCount_ = again ? clickCount_ + 1 : 1;
        lastClickTime_ = event.time;
        lastClickWhere_ = where;
        lastClickButton_ = button;
        pressed_ = true;
        pressedButton_ = button;
        m.eventKind = kEventMouseDown;
        m.buttonDown = true;
        m.clickCount = clickCount_;
        return m;
    }
    if (!pressed_ || button != pressedButton_)
        return std::nullopt; // a release without its press (pressed elsewhere)
    pressed_ = false;
    m.eventKind = kEventMouseUp;
    m.buttonDown = false;
    m.clickCount = clickCount_;
    return m;
}

std::optional<MacInput> X11Input::Key(const x11::InputEvent& event, Point where) {
    MacInput m;
    m.eventClass = kEventClassKeyboard;
    m.where = where;
    m.buttonDown = pressed_;
    const bool press = event.kind == x11::InputEvent::Kind::KeyDown;
    if (const ModifierKey* modifier = FindModifier(event.keysym)) {
        // The state is the one before the event: the key's own bit is added or taken away.
        const uint32_t after =
            press ? event.state | modifier->xMask : event.state & ~modifier->xMask;
        m.eventKind = kEventRawKeyModifiersChanged;
        m.modifiers = Modifiers(after);
        return m;
    }
    m.modifiers = Modifiers(event.state);
    if (const SpecialKey* special = FindSpecial(event.keysym)) {
        m.charCode = special->charCode;
        m.keyCode = special->keyCode;
    } else {
        // The symbol, not the text: with Control held as Command, the text is a control
        // character while the Mac gives the key's own character.
        uint32_t code = CodePoint(event.keysym);
        if (code == 0)
            code = FirstCodePoint(event.text);
        m.charCode = MacChar(code);
        if (m.charCode == 0)
            return std::nullopt; // dead keys, compose and keys the Mac has no character for
        m.keyCode = TypingKeyCode(m.charCode);
    }
    if (!press) {
        down_.erase(event.keycode);
        m.eventKind = kEventRawKeyUp;
        return m;
    }
    m.eventKind = down_.insert(event.keycode).second ? kEventRawKeyDown : kEventRawKeyRepeat;
    return m;
}

EventRef X11Input::MakeEvent(const MacInput& input) {
    EventRef e = nullptr;
    if (CreateEvent(nullptr, input.eventClass, input.eventKind, input.when,
                    kEventAttributeUserEvent, &e) != noErr)
        return nullptr;
    SetEventParameter(e, kEventParamMouseLocation, typeQDPoint, sizeof(input.where), &input.where);
    SetEventParameter(e, kEventParamKeyModifiers, typeUInt32, sizeof(input.modifiers),
                      &input.modifiers);
    if (input.eventClass == kEventClassMouse) {
        if (input.button)
            SetEventParameter(e, kEventParamMouseButton, typeMouseButton, sizeof(input.button),
                              &input.button);
        if (input.clickCount)
            SetEventParameter(e, kEventParamClickCount, typeUInt32, sizeof(input.clickCount),
                              &input.clickCount);
    } else if (input.eventKind != kEventRawKeyModifiersChanged) {
        SetEventParameter(e, kEventParamKeyMacCharCodes, typeChar, 1, &input.charCode);
        SetEventParameter(e, kEventParamKeyCode, typeUInt32, sizeof(input.keyCode), &input.keyCode);
    }
    return e;
}

} // namespace fv::windows
