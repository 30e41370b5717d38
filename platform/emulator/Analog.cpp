#include "emulator/Analog.h"

#include "emulator/Chip.h"

namespace fv::emulator {
namespace {

constexpr uint8_t kRegLamp = 0x03;
constexpr uint8_t kLampPower = 0x10;
constexpr uint8_t kTransparencyLamp = 0x20;

} // namespace

ChannelResponse MakeResponse(float light, uint8_t gainCode, uint8_t offsetCode) {
    using namespace analog;
    const auto level = float(GainLevel(gainCode));
    ChannelResponse r;
    r.scale = level * kLight * light;
    r.bias = level * (kDarkCurrent + kPedestal - kOffsetStep * float(offsetCode));
    return r;
}

bool FlatbedLampLit(const Chip& chip) {
    const uint8_t lamp = chip.StoredRegister(kRegLamp);
    return (lamp & kLampPower) && !(lamp & kTransparencyLamp);
}

ChannelResponse ChipResponse(const Chip& chip, int channel, float light) {
    const auto c = size_t(channel);
    return MakeResponse(FlatbedLampLit(chip) ? light : 0.0f, uint8_t(chip.AfeRegister(analog::kAfeGain[c])),
                        uint8_t(chip.AfeRegister(analog::kAfeOffset[c])));
}

} // namespace fv::emulator
