/*
 * Builds test frames of scanned film whose dirt is known exactly. A centred cut of a photograph is
 * enlarged to the scan resolution and given repeatable noise, and seeded specks and lines are
 * blended over a copy of it. The same dirt is then drawn into a wider grey infrared image, through
 * the library's displacement and shift. Both images query one Dirt object in the visible frame's
 * pixel coordinates, which keeps them in step; the defect mask can afterwards be turned into
 * distances.
 */
#include "InfraredFrames.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace fv::irclean::corpus {

// A deterministic noise value in [-amplitude, amplitude].
int FrameNoise(uint32_t x, uint32_t y, uint32_t k, int amplitude) {
    // Unsigned products wrap by definition, so the hash repeats exactly, and k + 1 lets channel 0
    // contribute. An amplitude of 2 takes the remainder by 5, which is 0 to 4, and moves it to -2
    // to 2.
    uint32_t h = x * 73856093u ^ y * 19349663u ^ (k + 1) * 83492791u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return int(h % uint32_t(2 * amplitude + 1)) - amplitude;
}

// Projects the point on the line and clamps t, so past an end the distance is to that end: from
// (0, 0)-(10, 0) to (13, 4) t is 1.3, clamped to 1, and the result is 5. The two ends must differ,
// as their squared distance is the divisor.
double SegmentDistance(const Scratch& s, double x, double y) {
    const double dx = s.x1 - s.x0, dy = s.y1 - s.y0;
    double t = ((x - s.x0) * dx + (y - s.y0) * dy) / (dx * dx + dy * dy);
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(x - (s.x0 + t * dx), y - (s.y0 + t * dy));
}

// Returns a copy of the first matching row and throws when the table has none, which limits the
// resolutions MakePhotoFrame can build.
irclean::IrParameterRow ShippedRow(uint32_t negative, uint32_t dpi, uint32_t level) {
    for (const auto& r : irclean::ShippedIrParameters().rows)
        if (r.negative == negative && r.resolution == dpi && r.level == level)
            return r;
    throw std::runtime_error("no shipped row");
}

tagDERA1_IMAGE_INFO Gray8(uint32_t width, uint32_t height, uint32_t dpi) {
    tagDERA1_IMAGE_INFO i{};
    i.dwWidth = width;
    i.dwHeight = height;
    i.dwResX = i.dwResY = dpi;
    i.dwRowBytes = width;
    i.cChannels = 1;
    i.cBits = 8;
    i.cInterleaved = 1;
    return i;
}

tagDERA1_IMAGE_INFO Colour(uint32_t width, uint32_t height, uint32_t dpi, uint8_t bits) {
    tagDERA1_IMAGE_INFO i = Gray8(width, height, dpi);
    i.cChannels = 3;
    i.cBits = bits;
    i.dwRowBytes = width * 3 * bits / 8;
    return i;
}

uint32_t Sample(const tagDERA1_IMAGE_INFO& info, const std::vector<uint8_t>& data, uint32_t x,
                uint32_t y, uint32_t k) {
    uint32_t c[3];
    GetPixelValue(&info, data.data(), x, y, c);
    // Keeps the high byte of a 16-bit sample, so thresholds in levels hold for both depths.
    return info.cBits == 16 ? c[k] >> 8 : c[k];
}

namespace {

// Bilinear sample of channel k of an interleaved RGB photograph, edges repeated.
double PhotoAt(const std::vector<float>& rgb, uint32_t w, uint32_t h, double x, double y,
               uint32_t k) {
    x = std::clamp(x, 0.0, double(w - 1));
    y = std::clamp(y, 0.0, double(h - 1));
    const auto x0 = uint32_t(x), y0 = uint32_t(y);
    const uint32_t x1 = std::min(x0 + 1, w - 1), y1 = std::min(y0 + 1, h - 1);
    const double tx = x - x0, ty = y - y0;
    auto at = [&](uint32_t xx, uint32_t yy) { return double(rgb[(size_t(yy) * w + xx) * 3 + k]); };
    return (at(x0, y0) * (1 - tx) + at(x1, y0) * tx) * (1 - ty) +
           (at(x0, y1) * (1 - tx) + at(x1, y1) * tx) * ty;
}

// Dust in pixels of the frame: specks from 20 to 140 micrometres across, two hairs and a
// scratch, placed by the seed.
struct Dirt {
    std::vector<Speck> specks;
    std::vector<Scratch> lines;

    bool Covers(double x, double y) const {
        for (const Speck& s : specks)
            if (std::fabs(x - s.cx) <= s.r && std::fabs(y - s.cy) <= s.r &&
                std::hypot(x - s.cx, y - s.cy) <= s.r)
                return true;
        for (const Scratch& l : lines)
            if (SegmentDistance(l, x, y) <= l.halfWidth)
                return true;
        return false;
    }
    // Whether a piece of dirt lies within `reach` of (x, y).
    bool Near(double x, double y, double reach) const {
        for (const Speck& s : specks) {
            const double r = s.r + reach;
            if (std::fabs(x - s.cx) <= r && std::fabs(y - s.cy) <= r &&
                std::hypot(x - s.cx, y - s.cy) <= r)
                return true;
        }
        for (const Scratch& l : lines)
            if (SegmentDistance(l, x, y) <= l.halfWidth + reach)
                return true;
        return false;
    }
    // The covered fraction of a square of side `side` centred at (cx, cy), 8 x 8 samples.
    double Coverage(double cx, double cy, double side) const {
        // A sample lies at most about 0.62 of a side from the centre, so a reach of one whole side
        // misses nothing, and clear pixels skip the 64 tests.
        if (!Near(cx, cy, side))
            return 0;
        int hits = 0;
        for (int j = 0; j < 8; ++j)
            for (int i = 0; i < 8; ++i)
                hits +=
                    Covers(cx + side * ((i + 0.5) / 8 - 0.5), cy + side * ((j + 0.5) / 8 - 0.5));
        return hits / 64.0;
    }
};

// Draws come from one running state, so adding or reordering a call of uniform moves the dirt
// placed after it. Sizes are in micrometres and scaled by px: a radius of 10 is about 0.47 pixels
// at 1200 dpi.
Dirt MakeDirt(uint32_t W, uint32_t H, uint32_t dpi, uint32_t seed) {
    uint32_t state = seed * 2654435761u + 12345u;
    auto uniform = [&](double lo, double hi) {
        state = state * 1664525u + 1013904223u;
        return lo + (hi - lo) * double(state >> 8) / double(1u << 24);
    };
    const double px = dpi / 25400.0; // pixels per micrometre
    static constexpr double kRadii[] = {10, 14, 20, 28, 40, 55, 70};
    Dirt d;
    for (int i = 0; i < 16; ++i)
        d.specks.push_back({uniform(0.06, 0.94) * W, uniform(0.06, 0.94) * H, kRadii[i % 7] * px});
    for (double halfWidth : {12.0, 20.0}) { // hairs
        const double x0 = uniform(0.1, 0.9) * W, y0 = uniform(0.1, 0.4) * H;
        d.lines.push_back(
            {x0, y0, x0 + uniform(-0.3, 0.3) * W, y0 + uniform(0.3, 0.5) * H, halfWidth * px});
    }
    const double y = uniform(0.2, 0.8) * H; // a scratch across
    d.lines.push_back({0.15 * W, y, 0.75 * W, y + uniform(-0.1, 0.1) * H, 8 * px});
    return d;
}

} // namespace

SyntheticFrame MakePhotoFrame(const std::vector<float>& rgb, uint32_t pw, uint32_t ph,
                              const PhotoFrameSpec& s) {
    SyntheticFrame f;
    const uint32_t W = s.width, H = s.height;
    const double enlarge = s.dpi / 1200.0;
    const irclean::IrParameterRow row = ShippedRow(s.negative ? 1 : 0, s.dpi, 1);
    f.vis = Colour(W, H, s.dpi, 8);
    f.vis.cNegative = s.negative ? 1 : 0;
    f.vis.dwPosX = uint32_t(4700 * enlarge); // left of the scale centre
    const float fr = float(s.dpi) / 1200.0f;
    f.ir = Gray8(W + uint32_t(120.0f * fr), H, s.dpi);
    f.ir.dwPosX = f.vis.dwPosX - uint32_t(60.0f * fr);

    const Dirt dirt = MakeDirt(W, H, s.dpi, s.seed);
    // The cut is centred: 420 columns at 2400 dpi use 210 photograph pixels, so a photograph 512
    // wide starts at 151. A negative start is allowed, since PhotoAt repeats the edges.
    const double ox = (double(pw) - W / enlarge) / 2, oy = (double(ph) - H / enlarge) / 2;
    const double dust = s.negative ? 255 : 18;
    f.clean.assign(size_t(f.vis.dwRowBytes) * H, 0);
    f.dirty = f.clean;
    f.defect.assign(size_t(W) * H, 0);
    for (uint32_t y = 0; y < H; ++y)
        for (uint32_t x = 0; x < W; ++x) {
            const double a = dirt.Coverage(x + 0.5, y + 0.5, 1.0);
            f.defect[size_t(y) * W + x] = a > 0;
            uint32_t clean[3], dirty[3];
            for (uint32_t k = 0; k < 3; ++k) {
                const double v = PhotoAt(rgb, pw, ph, ox + (x + 0.5) / enlarge - 0.5,
                                         oy + (y + 0.5) / enlarge - 0.5, k) +
                                 FrameNoise(x, y, k, 2);
                clean[k] = uint32_t(std::clamp(v, 0.0, 255.0) + 0.5);
                // Blending from the rounded clean value, noise included, leaves a pixel without
                // dirt equal in both images. Half cover on a positive turns 200 into 109.
                dirty[k] = uint32_t(std::clamp(clean[k] * (1 - a) + dust * a, 0.0, 255.0) + 0.5);
            }
            SetPixelValue(&f.vis, f.clean.data(), x, y, clean);
            SetPixelValue(&f.vis, f.dirty.data(), x, y, dirty);
        }

    // The infrared pass sees the same dirt through its own optics (the library's displacement
    // polynomial), shifted by whole steps, with a 1200 dpi pixel's footprint.
    const int dx = s.shiftX * row.shiftStepX, dy = s.shiftY * row.shiftStepY;
    const irclean::IrParameterBlock block = irclean::ShippedIrParameters();
    const double coef =
        double(block.scale.coefficients[0][0]) / double(block.scale.coefficients[0][1]);
    const double c = block.scale.centre * double(fr);
    const double footprint = std::max(1.0, enlarge);
    f.infrared.assign(size_t(f.ir.dwRowBytes) * H, 0);
    for (uint32_t xi = 0; xi < f.ir.dwWidth; ++xi) {
        const double P = double(f.ir.dwPosX) + xi;
        double p = P;
        // The displacement depends on the position being sought, so p is found by repeated
        // substitution. With a coefficient of 0.01 and a column 1000 left of the centre, the shift
        // goes 10, 9.9, 9.901, the error shrinking by the coefficient each round.
        for (int it = 0; it < 8; ++it) {
            const double shift = coef * std::fabs(c - p);
            p = c - p > 0 ? P + shift : P - shift;
        }
        const double xv = p - f.vis.dwPosX + dx;
        for (uint32_t y = 0; y < H; ++y) {
            const double a = dirt.Coverage(xv + 0.5, double(y) + dy + 0.5, footprint);
            // Clear film reads about 205 and fully covered film about 30; noise channel 7 keeps
            // this pattern apart from the visible channels 0 to 2.
            const int v = int(205 - 175 * a) + FrameNoise(xi, y, 7, 2);
            f.infrared[size_t(y) * f.ir.dwRowBytes + xi] = uint8_t(std::clamp(v, 0, 255));
        }
    }
    return f;
}

// Each defect pixel lowers the entries in a square window around it, giving the chessboard
// distance: 3 across and 5 down count as 5. Pixels outside these windows keep cap, which therefore
// means cap or more.
std::vector<uint32_t> DefectDistance(const SyntheticFrame& f, uint32_t cap) {
    const uint32_t W = f.vis.dwWidth, H = f.vis.dwHeight;
    std::vector<uint32_t> dist(size_t(W) * H, cap);
    for (uint32_t y = 0; y < H; ++y)
        for (uint32_t x = 0; x < W; ++x) {
            if (!f.defect[size_t(y) * W + x])
                continue;
            // Coordinates are unsigned, so the test comes before the subtraction; near the top
            // edge y - cap would wrap to a huge start and skip the window.
            for (uint32_t yy = y > cap ? y - cap : 0; yy <= std::min(H - 1, y + cap); ++yy)
                for (uint32_t xx = x > cap ? x - cap : 0; xx <= std::min(W - 1, x + cap); ++xx) {
                    uint32_t d = std::max(xx > x ? xx - x : x - xx, yy > y ? yy - y : y - yy);
                    uint32_t& slot = dist[size_t(yy) * W + xx];
                    slot = std::min(slot, d);
                }
        }
    return dist;
}

} // namespace fv::irclean::corpus
