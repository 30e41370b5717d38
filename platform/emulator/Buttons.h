// The emulated scanner's front-panel buttons: four push buttons on GPIO lines 0 to 3 of
// reg 0x6D, each pulling its line low while held (active low). Presses come from a test or a
// small script, each held for a time on the shared clock.
#pragma once

#include <cstdint>
#include <limits>
#include <vector>

namespace fv::emulator {

// One press: the buttons in `buttons` (bit n: button n + 1) go down `afterMicros` after the
// script is given and stay down for `forMicros` (kHeld: until released).
struct ButtonPress {
    static constexpr uint64_t kHeld = std::numeric_limits<uint64_t>::max();
    uint8_t buttons = 0;
    uint64_t afterMicros = 0;
    uint64_t forMicros = kHeld;
};

class Buttons {
public:
    static constexpr uint8_t kLines = 0x0F;

    // Adds the presses of `script` (times from `now`) to those already planned.
    void Schedule(const std::vector<ButtonPress>& script, uint64_t now);
    // Lets every button go and forgets the planned presses.
    void ReleaseAll() { presses_.clear(); }
    // The buttons down at `now` (bit n: button n + 1).
    uint8_t Down(uint64_t now) const;
    // The level of lines 0 to 3 at `now`: 1 for a released button, 0 for a pressed one.
    uint8_t Lines(uint64_t now) const { return uint8_t(~Down(now) & kLines); }

private:
    struct Press {
        uint8_t buttons;
        uint64_t from;
        uint64_t until; // exclusive
    };
    std::vector<Press> presses_;
};

} // namespace fv::emulator
