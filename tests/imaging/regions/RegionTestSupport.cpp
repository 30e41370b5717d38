/*
 * Builds repeatable scanner previews in memory whose right answer is known, and loads the settings
 * record that the search tests need. RenderGlass takes each sample point back into a photograph's
 * own frame and asks PhotoColour for the value there, while PhotoCorners applies the same rotation
 * the other way. The two rotations must stay inverses of each other, or the expected corners no
 * longer describe the drawn picture. SGlass::Info describes the rendered buffer in the form the
 * library takes.
 */
#include "RegionTestSupport.h"

#include "toolbox/Files.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

namespace fv::test {

// Turns the four half-size offsets about the centre. With y pointing down a positive angle is
// clockwise: 600 x 450 at (330, 420) untilted starts at (30, 195) and goes on to (630, 195).
std::vector<SCorner> PhotoCorners(const SPlacedPhoto& p) {
    const double t = p.degrees * std::numbers::pi / 180.0;
    const double c = std::cos(t), s = std::sin(t);
    const double us[4] = {-p.w / 2, p.w / 2, p.w / 2, -p.w / 2};
    const double vs[4] = {-p.h / 2, -p.h / 2, p.h / 2, p.h / 2};
    std::vector<SCorner> out;
    for (int i = 0; i < 4; ++i)
        out.push_back({p.cx + us[i] * c - vs[i] * s, p.cy + us[i] * s + vs[i] * c});
    return out;
}

void PhotoColour(double u, double v, uint8_t rgb[3]) {
    rgb[0] = uint8_t(50 + 110 * std::fmod(u / 300.0, 1.0));
    rgb[1] = uint8_t(40 + 100 * std::fmod(v / 400.0, 1.0));
    rgb[2] = uint8_t(110 + 50 * std::sin(u / 23.0) * std::cos(v / 31.0));
}

MC_IMAGE_INFO SGlass::Info() const {
    MC_IMAGE_INFO info{};
    info.width = uint16_t(width);
    info.height = uint16_t(height);
    info.xResolution = info.yResolution = uint16_t(resolution);
    // Rows are packed without padding, so 1275 pixels give 3825 bytes; the 16-bit field holds
    // widths up to 21845.
    info.rowBytes = uint16_t(width * 3);
    info.bitsPerPixel = 24;
    return info;
}

SGlass RenderGlass(int32_t width, int32_t height, int32_t resolution,
                   const std::vector<SPlacedPhoto>& photos, int noise, int margin, uint32_t seed) {
    SGlass g;
    g.width = width;
    g.height = height;
    g.resolution = resolution;
    g.rgb.assign(size_t(width) * height * 3, 0);
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> jitter(-noise, noise);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            double acc[3] = {0, 0, 0};
            for (int sy = 0; sy < 2; ++sy) {
                for (int sx = 0; sx < 2; ++sx) {
                    const double px = x + 0.25 + 0.5 * sx, py = y + 0.25 + 0.5 * sy;
                    uint8_t c[3] = {236, 236, 234};
                    // A later photograph overwrites an earlier one where they overlap; a sample in
                    // none of them keeps the glass colour.
                    for (const SPlacedPhoto& p : photos) {
                        const double t = p.degrees * std::numbers::pi / 180.0;
                        const double dx = px - p.cx, dy = py - p.cy;
                        const double u = dx * std::cos(t) + dy * std::sin(t) + p.w / 2;
                        const double v = -dx * std::sin(t) + dy * std::cos(t) + p.h / 2;
                        if (u >= 0 && u < p.w && v >= 0 && v < p.h)
                            PhotoColour(u, v, c);
                    }
                    for (int k = 0; k < 3; ++k)
                        acc[k] += c[k];
                }
            }
            const bool dark = x < margin || y < margin;
            // One draw a pixel, dark or not, shifts all three channels alike and keeps the noise
            // sequence independent of the photographs.
            const int n = jitter(rng);
            for (int k = 0; k < 3; ++k) {
                const int v = dark ? 20 + n : int(acc[k] / 4 + 0.5) + n;
                g.rgb[(size_t(y) * width + x) * 3 + k] = uint8_t(std::clamp(v, 0, 255));
            }
        }
    }
    return g;
}

std::string MultiCropSettingsPath() {
    return std::string(FV_REGIONS_SOURCE_DIR) + "/resources/QVR7731 MultiCrop.txt";
}

int LoadMultiCropSettings(const std::string& path) {
    FSSpec spec{};
    FSRef ref{};
    if (FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), &ref, nullptr) != noErr)
        return 1;
    // No catalogue fields are requested (the 0), only the FSSpec that MC_Initialize takes.
    if (FSGetCatalogInfo(&ref, 0, nullptr, nullptr, &spec, nullptr) != noErr)
        return 1;
    return MC_Initialize(&spec);
}

} // namespace fv::test
