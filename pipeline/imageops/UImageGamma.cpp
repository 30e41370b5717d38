/*
 * Converts samples between 8 and 16 bits and passes them through lookup tables. Two templates hold
 * most of the loops: Widen reads bytes and writes packed 16-bit samples, MapWide rewrites 16-bit
 * samples where they are. The public methods check that the tables a format needs are set, then
 * pass a small lambda that turns channel and value into the new sample. Gray data uses the green
 * table throughout, so red and blue may be null for it.
 */
#include "pipeline/imageops/PixelLayout.h"
#include "pipeline/imageops/UImage.h"

using imageops::BytesPerPixel;
using imageops::Line;
using imageops::Load16;
using imageops::Store16;
using imageops::Walkable;

namespace {

// Where the colour bytes of an 8-bit-per-component pixel start: after the pad byte of xRGB.
constexpr uint32_t FirstColourByte(uint32_t bits) {
    return bits == 32 ? 1 : 0;
}

// Colour samples per pixel; the pad byte of 32-bit data is not counted, so xRGB gives 3 like RGB.
constexpr uint32_t Components(uint32_t bits) {
    return bits == 8 || bits == 16 ? 1 : 3;
}

// 8-bit gray, RGB or xRGB into packed 16-bit samples, each through `map(channel, value)`;
// channel 1 (green) for gray.
template <typename Map>
uint16_t* Widen(const SImageParam& p, uint16_t* out, Map map) {
    if (!(p.bits == 8 || p.bits == 24 || p.bits == 32))
        return nullptr;
    const uint32_t pixelBytes = BytesPerPixel(p.bits);
    if (!Walkable(p, pixelBytes))
        return nullptr;
    const uint32_t comps = Components(p.bits);
    // Allocation comes after the format checks, so a refused buffer costs no memory. A caller's
    // own buffer must not be the source: each sample grows from one byte to two, and writing would
    // run over samples not yet read.
    if (!out)
        out = reinterpret_cast<uint16_t*>(
            imageops::NewLines(p.height, uint64_t(p.width) * comps * sizeof(uint16_t)));
    if (!out)
        return nullptr;
    uint16_t* to = out;
    const uint32_t first = FirstColourByte(p.bits);
    for (uint32_t y = 0; y < p.height; ++y) {
        // Starting past the pad byte and stepping by whole pixels keeps px[0] to px[2] on R, G, B
        // for both 24 and 32 bits.
        const unsigned char* px = Line(p, y) + first;
        for (uint32_t x = 0; x < p.width; ++x, px += pixelBytes) {
            if (comps == 1) {
                *to++ = map(1, px[0]);
                continue;
            }
            for (uint32_t c = 0; c < 3; ++c)
                *to++ = map(c, px[c]);
        }
    }
    return out;
}

// 16- or 48-bit samples mapped in place; for 48-bit (and its gray form 128) `map` gets the
// component index, for 16-bit the green index 1.
template <typename Map>
void MapWide(const SImageParam& p, bool allowGray48, Map map) {
    // A 128-bit descriptor is walked with the 6-byte pixels of 48-bit data, and only for the
    // caller that allows it; otherwise the depth is refused below.
    const bool gray48 = allowGray48 && p.bits == 128;
    const uint32_t bits = gray48 ? 48 : p.bits;
    if (!(bits == 16 || bits == 48))
        return;
    const uint32_t pixelBytes = BytesPerPixel(bits);
    if (!Walkable(p, pixelBytes))
        return;
    for (uint32_t y = 0; y < p.height; ++y) {
        unsigned char* px = Line(p, y);
        for (uint32_t x = 0; x < p.width; ++x, px += pixelBytes) {
            if (bits == 16) {
                Store16(px, map(1, Load16(px)));
                continue;
            }
            // In the gray form each of the three components goes through the green map, so they
            // stay equal if they were equal before.
            for (uint32_t c = 0; c < 3; ++c)
                Store16(px + 2 * c, map(gray48 ? 1 : c, Load16(px + 2 * c)));
        }
    }
}

} // namespace

uint16_t* UImage::DoApplyGammaAnd8bitTo16bit(const SImageParam& param, const uint16_t* r,
                                             const uint16_t* g, const uint16_t* b, uint16_t* out) {
    if (!g || (param.bits != 8 && (!r || !b)))
        return nullptr;
    const uint16_t* tables[3] = {r, g, b};
    return Widen(param, out, [&](uint32_t c, uint8_t v) { return tables[c][v]; });
}

uint16_t* UImage::Do8bitTo16bit(const SImageParam& param, uint16_t* out) {
    // 257 = 0x101 repeats the byte in both halves, which maps the full range onto the full range:
    // 0 to 0, 128 to 32896, 255 to 65535.
    return Widen(param, out, [](uint32_t, uint8_t v) { return uint16_t(v * 257); });
}

// Keeps the high byte without rounding, so 0x80FF becomes 0x80 and a value made by Do8bitTo16bit
// returns to its original byte. The result is packed at half the depth while the descriptor still
// tells the old depth and rowBytes; the caller has to describe the result anew, also when it lies
// over the source.
unsigned char* UImage::Do16bitTo8bit(const SImageParam& param, bool newBuffer) {
    if (!(param.bits == 16 || param.bits == 48) || !Walkable(param, BytesPerPixel(param.bits)))
        return nullptr;
    const uint32_t samples = Components(param.bits) * param.width;
    // Packed output over the source never overtakes the reading position.
    unsigned char* out = newBuffer ? imageops::NewLines(param.height, samples) : param.data;
    if (!out)
        return nullptr;
    unsigned char* to = out;
    for (uint32_t y = 0; y < param.height; ++y) {
        const unsigned char* from = Line(param, y);
        for (uint32_t i = 0; i < samples; ++i)
            *to++ = uint8_t(Load16(from + 2 * i) >> 8);
    }
    return out;
}

void UImage::DoApplyGammaRGB48(const SImageParam& param, const uint16_t* r, const uint16_t* g,
                               const uint16_t* b) {
    // Takes 48-bit data alone; 16-bit gray goes through DoApply16bitUserGamma instead.
    if (param.bits != 48 || !r || !g || !b)
        return;
    const uint16_t* tables[3] = {r, g, b};
    MapWide(param, false, [&](uint32_t c, uint16_t v) { return tables[c][v]; });
}

void UImage::DoApply8bitUserGamma(const SImageParam& param, const uint8_t* r, const uint8_t* g,
                                  const uint8_t* b, unsigned char* out) {
    if (!(param.bits == 8 || param.bits == 24 || param.bits == 32))
        return;
    if (!g || (param.bits != 8 && (!r || !b)))
        return;
    const uint32_t pixelBytes = BytesPerPixel(param.bits);
    if (!Walkable(param, pixelBytes))
        return;
    const uint8_t* tables[3] = {r, g, b};
    // Packed lines; over the source, writing never overtakes reading.
    unsigned char* to = out ? out : param.data;
    const uint32_t first = FirstColourByte(param.bits);
    for (uint32_t y = 0; y < param.height; ++y) {
        const unsigned char* px = Line(param, y);
        for (uint32_t x = 0; x < param.width; ++x, px += pixelBytes, to += pixelBytes) {
            if (param.bits == 8) {
                *to = g[*px];
                continue;
            }
            for (uint32_t c = 0; c < 3; ++c)
                to[first + c] = tables[c][px[first + c]];
        }
    }
}

void UImage::DoApply16bitUserGamma(const SImageParam& param, const uint16_t* r, const uint16_t* g,
                                   const uint16_t* b) {
    if (!g || (param.bits == 48 && (!r || !b)))
        return;
    const uint16_t* tables[3] = {r, g, b};
    MapWide(param, false, [&](uint32_t c, uint16_t v) { return tables[c][v]; });
}

void UImage::DoApply16bitUserGamma(const SImageParam& param, const uint16_t* r2, const uint16_t* g2,
                                   const uint16_t* b2, const uint16_t* r1, const uint16_t* g1,
                                   const uint16_t* b1) {
    // Red and blue tables are required for 48 bits only; the 16- and 128-bit forms read just g1
    // and g2.
    if (!g1 || !g2 || (param.bits == 48 && (!r1 || !b1 || !r2 || !b2)))
        return;
    const uint16_t* first[3] = {r1, g1, b1};
    const uint16_t* second[3] = {r2, g2, b2};
    // The tables named with 1 are applied first although they come last in the parameter list:
    // with g1[100] = 200, a green 100 becomes g2[200].
    MapWide(param, true, [&](uint32_t c, uint16_t v) { return second[c][first[c][v]]; });
}
