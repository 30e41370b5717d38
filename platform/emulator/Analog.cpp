/*
 * Turns the lamp state and front-end codes a Chip holds into the scale and bias of a
 * ChannelResponse, with the arithmetic kept in MakeResponse.
 */
#include "emulator/Analog.h"

#include "emulator/Chip.h"

namespace fv::emulator {

ChannelResponse MakeResponse(float light, uint8_t gainCode, uint8_t offsetCode) {
    using namespace analog;
    const auto level = float(GainLevel(gainCode));
    ChannelResponse r;
    r.scale = level * kLight * light;
    // Gain code 75 gives level 208 / 208 = 1; with offset code 100 the bias is then 500 + 2000 -
    // 1600 = 900.
    r.bias = level * (kDarkCurrent + kPedestal - kOffsetStep * float(offsetCode));
    r.level = level;
    return r;
}

bool FlatbedLampLit(const Chip& chip) {
    const uint8_t lamp = chip.StoredRegister(kRegLamp);
    return (lamp & kLampPower) && !(lamp & kLampTransparency);
}

ChannelResponse ChipResponse(const Chip& chip, int channel, float light) {
    // An unlit lamp makes the scale 0, so the bias alone remains.
    return ChipResponseInLight(chip, channel, FlatbedLampLit(chip) ? light : 0.0f);
}

ChannelResponse ChipResponseInLight(const Chip& chip, int channel, float light) {
    const auto c = size_t(channel);
    return MakeResponse(light, uint8_t(chip.AfeRegister(analog::kAfeGain[c])),
                        uint8_t(chip.AfeRegister(analog::kAfeOffset[c])));
}

} // namespace fv::emulator
