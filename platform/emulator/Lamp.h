// The emulated scanner's flatbed lamp: the chip's lamp output (reg 0x03 bit 4), the lamp timer
// that switches it off after a set time (reg 0x03 bits 0 to 3 and 7, reg 0x05 bits 4 and 5), and
// the light the tube gives, which rises over seconds after it is switched on.
//
// Light is a fraction of the steady level. A tube's warmth follows its power: while lit it
// approaches full warmth exponentially with the warm-up time constant; while dark it keeps its
// warmth for 5 s (the tube and its reflector hold their heat) and then cools four times more
// slowly. The light is cold + (1 - cold) x warmth, so a tube switched off for a moment (the
// driver's dark measurements) comes back exactly as bright as it was, whatever the host's
// timing, and one that was off for long starts cold.
//
// The timer's time is count x 2^range minutes: the rule under which the host's choice of count
// and range (count = minutes, minutes / 2 or minutes / 4 for ranges 0, 1 and 2) gives back the
// minutes it asked for. It runs while bit 7 of reg 0x03 is set, and starts again whenever bit 7
// goes from clear to set, the lamp is switched on, or the scanner starts a move or a scan (a
// scanner in use keeps its lamp lit). When it runs out the chip switches the lamp off; writing
// the power bit again lights it.
#pragma once

#include <cstdint>

namespace fv::emulator {

enum class LampFault : uint8_t {
    None,
    NeverLights, // the chip drives it, the tube gives no light (the lit bit still reads 1)
    Flickers,    // the light swings by a fifth from one exposure to the next
};

struct LampOptions {
    LampFault fault = LampFault::None;
    // The rise is quick enough that the host's stability test (consecutive peaks within 3 %,
    // one measurement every 60 ms or so) passes only within a few per cent of the steady light,
    // and slow enough that it sees the lamp change for several measurements.
    float coldLight = 0.3f;          // the light of a cold tube, of the steady level
    uint64_t warmUpMicros = 250'000; // time constant of the rise (0: full light at once)
};

class Lamp {
public:
    static constexpr uint8_t kTimerBit = 0x80;
    static constexpr uint8_t kCountMask = 0x0F;
    static constexpr uint8_t kRangeMask = 0x30;
    static constexpr uint64_t kMinuteMicros = 60'000'000;
    // A flickering tube's light on every other exposure.
    static constexpr float kFlickerDip = 0.8f;

    void SetOptions(const LampOptions& options) { options_ = options; }
    const LampOptions& Options() const { return options_; }

    // The host wrote reg 0x03 or reg 0x05; both hold their new values at `now`.
    void RegistersWritten(uint8_t lampRegister, uint8_t rangeRegister, uint64_t now);
    // The scanner started a move or a scan.
    void InUse(uint64_t now);
    // The supply failed: the lamp goes dark and the timer is forgotten.
    void PowerLoss(uint64_t now);

    // The chip drives the lamp: switched on and the timer has not run out.
    bool Lit(uint64_t now) const;
    // The light now, as a fraction of the steady level (0 while dark or dead).
    float Light(uint64_t now) const;
    // The light of exposure `exposure` (counted from power-up) of a scan whose light at its
    // start was `light`: a flickering tube gives FlickerDip() of it on every odd exposure.
    float ExposureLight(float light, uint64_t exposure) const;
    float FlickerDip() const { return options_.fault == LampFault::Flickers ? kFlickerDip : 1.0f; }
    // When the timer switches the lamp off, if it runs.
    bool TimerEnd(uint64_t& end) const;
    // The last time the tube was switched on or off.
    uint64_t Since() const { return since_; }

private:
    double WarmthAt(uint64_t now) const;
    void SwitchedOff(uint64_t now);

    LampOptions options_;
    bool on_ = false;        // the power bit as last written (the timer may have ended it since)
    uint64_t since_ = 0;     // the last change of power
    double warmth_ = 0.0;    // the warmth at `since_`
    bool timerOn_ = false;
    uint64_t timerStart_ = 0;
    uint64_t timerMicros_ = 0;
};

} // namespace fv::emulator
