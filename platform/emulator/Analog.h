// The emulated scanner's analog side, kept minimal so that every value is predictable: one
// flatbed lamp, an ideal sensor (linear in reflectance, no noise, no falloff) and the analog
// front end's offset and gain law. The front end gives, in 16-bit units,
//     raw = clamp(level(gain) * (light * reflectance + darkCurrent + pedestal - kOffset * offset))
// where light is kLight times the lamp's light as a fraction of its steady level (Lamp.h).
// with level(code) = 208 / (283 - code), the law the driver itself uses to turn gain codes into
// exposure data, and an offset that lowers the output as its code rises.
#pragma once

#include <algorithm>
#include <cstdint>

namespace fv::emulator {

class Chip;

namespace analog {
// The white strip under a lit lamp, in 16-bit units at the front end's input.
constexpr float kLight = 36000.0f;
constexpr float kDarkCurrent = 500.0f;
constexpr float kPedestal = 2000.0f;
constexpr float kOffsetStep = 16.0f;

// Front-end registers: offsets and gains of colours 0, 1 and 2.
constexpr uint8_t kAfeOffset[3] = {0x20, 0x21, 0x22};
constexpr uint8_t kAfeGain[3] = {0x28, 0x29, 0x2A};

inline double GainLevel(uint8_t code) {
    return 208.0 / (283.0 - code);
}
} // namespace analog

// The front end's response of one colour: raw = clamp(scale * reflectance + bias).
struct ChannelResponse {
    float scale = 0.0f;
    float bias = 0.0f;

    uint16_t Sample(float reflectance) const {
        const float v = scale * reflectance + bias;
        return uint16_t(std::clamp(v, 0.0f, 65535.0f));
    }
};

// `light`: the lamp's light as a fraction of its steady level (0: dark).
ChannelResponse MakeResponse(float light, uint8_t gainCode, uint8_t offsetCode);

// Whether the flatbed lamp lights the scene: lamp power (reg 0x03 bit 4) with the flatbed lamp
// selected (bit 5 clear). The transparency lamp lights only a film adapter's windows, which this
// scanner does not have.
bool FlatbedLampLit(const Chip& chip);
// The response of colour `channel` with the front-end codes the chip holds now, the flatbed
// lamp giving `light` of its steady level while the chip has it switched on.
ChannelResponse ChipResponse(const Chip& chip, int channel, float light = 1.0f);

} // namespace fv::emulator
