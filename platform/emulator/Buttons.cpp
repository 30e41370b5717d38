#include "emulator/Buttons.h"

#include <algorithm>

namespace fv::emulator {
namespace {

uint64_t SaturatingAdd(uint64_t a, uint64_t b) {
    return b > std::numeric_limits<uint64_t>::max() - a ? std::numeric_limits<uint64_t>::max()
                                                        : a + b;
}

} // namespace

void Buttons::Schedule(const std::vector<ButtonPress>& script, uint64_t now) {
    // Presses that are over are dropped, so a long script of short presses stays small.
    std::erase_if(presses_, [now](const Press& p) { return p.until <= now; });
    for (const ButtonPress& p : script) {
        const uint64_t from = SaturatingAdd(now, p.afterMicros);
        presses_.push_back({uint8_t(p.buttons & kLines), from, SaturatingAdd(from, p.forMicros)});
    }
}

uint8_t Buttons::Down(uint64_t now) const {
    uint8_t down = 0;
    for (const Press& p : presses_) {
        if (now >= p.from && now < p.until)
            down |= p.buttons;
    }
    return down;
}

} // namespace fv::emulator
