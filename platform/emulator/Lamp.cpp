#include "emulator/Lamp.h"

#include "emulator/ChipRegisters.h"

#include <cmath>

namespace fv::emulator {
namespace {

// A dark tube cools this many times more slowly than a lit one warms.
constexpr double kCoolingSlowness = 4.0;
// A tube and its reflector hold their heat for a while: switched off for no longer than this
// (the driver's dark measurements between two scans), a tube comes back as bright as it was,
// so that a scan's light does not hang on how long the host took between its calibration and
// the scan.
constexpr uint64_t kHeldMicros = 5'000'000;

double Warmer(double warmth, uint64_t micros, uint64_t timeConstant) {
    if (timeConstant == 0)
        return 1.0;
    return 1.0 - (1.0 - warmth) * std::exp(-double(micros) / double(timeConstant));
}

double Cooler(double warmth, uint64_t micros, uint64_t timeConstant) {
    if (timeConstant == 0 || micros <= kHeldMicros)
        return warmth;
    return warmth *
           std::exp(-double(micros - kHeldMicros) / (kCoolingSlowness * double(timeConstant)));
}

} // namespace

bool Lamp::TimerEnd(uint64_t& end) const {
    if (!on_ || !timerOn_ || timerMicros_ == 0)
        return false;
    end = timerStart_ + timerMicros_;
    return true;
}

bool Lamp::Lit(uint64_t now) const {
    uint64_t end = 0;
    return on_ && !(TimerEnd(end) && now >= end);
}

double Lamp::WarmthAt(uint64_t now) const {
    const uint64_t tau = options_.warmUpMicros;
    if (now < since_)
        return warmth_;
    if (!on_)
        return Cooler(warmth_, now - since_, tau);
    uint64_t end = 0;
    if (TimerEnd(end) && now > end) {
        const uint64_t litFor = end > since_ ? end - since_ : 0;
        return Cooler(Warmer(warmth_, litFor, tau), now - end, tau);
    }
    return Warmer(warmth_, now - since_, tau);
}

void Lamp::SwitchedOff(uint64_t now) {
    warmth_ = WarmthAt(now);
    since_ = now;
    on_ = false;
}

void Lamp::RegistersWritten(uint8_t lampRegister, uint8_t rangeRegister, uint64_t now) {
    const bool power = lampRegister & kLampPower;
    const bool timer = lampRegister & kTimerBit;
    const unsigned range = (rangeRegister & kRangeMask) >> 4;
    timerMicros_ = (uint64_t(lampRegister & kCountMask) << range) * kMinuteMicros;
    if (power && !Lit(now)) {
        warmth_ = WarmthAt(now);
        since_ = now;
        on_ = true;
        timerStart_ = now;
    } else if (!power && on_) {
        SwitchedOff(now);
    }
    if (timer && !timerOn_)
        timerStart_ = now;
    timerOn_ = timer;
}

void Lamp::InUse(uint64_t now) {
    if (Lit(now))
        timerStart_ = now;
}

void Lamp::PowerLoss(uint64_t now) {
    if (on_)
        SwitchedOff(now);
    timerOn_ = false;
    timerMicros_ = 0;
}

float Lamp::Light(uint64_t now) const {
    if (!Lit(now) || options_.fault == LampFault::NeverLights)
        return 0.0f;
    const double cold = options_.coldLight;
    return float(cold + (1.0 - cold) * WarmthAt(now));
}

float Lamp::ExposureLight(float light, uint64_t exposure) const {
    return (exposure & 1) ? light * FlickerDip() : light;
}

} // namespace fv::emulator
