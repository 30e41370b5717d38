// Input events as an X server could send them, in any order and with any values, through the
// translation into the event manager's events. Each record is 18 bytes: kind, button, x (2),
// y (2), state (2), keysym (4), keycode, time (4), then one byte of text.
#include "toolbox/X11Input.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

uint32_t Read(const uint8_t* p, int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i)
        v |= uint32_t(p[i]) << (8 * i);
    return v;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr size_t kRecord = 18;
    fv::windows::X11Input input;
    const Point origin{int16_t(32000), int16_t(-32000)}; // near the coordinate limits
    for (size_t at = 0; at + kRecord <= size; at += kRecord) {
        const uint8_t* r = data + at;
        fv::x11::InputEvent e;
        e.kind = fv::x11::InputEvent::Kind(r[0] % 8);
        e.button = r[1];
        e.x = int16_t(Read(r + 2, 2)) * 4;
        e.y = int16_t(Read(r + 4, 2)) * 4;
        e.state = Read(r + 6, 2);
        e.keysym = Read(r + 8, 4);
        e.keycode = r[12];
        e.time = Read(r + 13, 4);
        if (r[17])
            e.text.assign(1, char(r[17]));
        std::optional<fv::windows::MacInput> m = input.Translate(e, origin);
        if (!m)
            continue;
        if (m->eventClass != kEventClassMouse && m->eventClass != kEventClassKeyboard)
            std::abort();
        if (m->eventClass == kEventClassMouse && m->eventKind == kEventMouseDown &&
            m->clickCount == 0)
            std::abort();
        EventRef made = fv::windows::X11Input::MakeEvent(*m);
        if (!made)
            std::abort();
        ReleaseEvent(made);
    }
    return 0;
}
