/*
 * Paints a synthetic RGB picture row by row and hands it out as 16-bit samples or as bytes. Photo
 * looks the picture up in a process-wide table and calls Make when it is missing. Make first draws
 * the noise lattices, discs, lines and horizon from one random generator, then composes each row
 * in float: background, discs over it, lines on top, and noise while converting to 16 bits. All
 * those draws share one sequence, so adding, removing or reordering one changes everything drawn
 * after it. AppendRows and Bytes only read the finished samples.
 */
#include "GeneratedPhoto.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <tuple>

namespace fv::bench {
namespace {

// Smooth noise in [0, 1): a lattice of random values every `cell` pixels, interpolated with a
// smoothstep between lattice points.
class ValueNoise {
public:
    ValueNoise(uint32_t width, uint32_t height, uint32_t cell, std::mt19937& rng)
        : cell_(cell), columns_(width / cell + 2), rows_(height / cell + 2),
          lattice_(size_t(columns_) * rows_) {
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        // One draw per lattice point, so the number of draws depends on the image size. The same
        // seed at another size therefore gives different discs and lines, not a scaled copy.
        for (float& v : lattice_)
            v = unit(rng);
    }
    // Needs x < width and y < height. The two extra columns and rows of the lattice keep cx + 1
    // and cy + 1 inside: for width 1000 and cell 83 there are 14 columns, and x = 999 reads
    // columns 12 and 13.
    float At(uint32_t x, uint32_t y) const {
        const uint32_t cx = x / cell_, cy = y / cell_;
        const float fx = Smooth(float(x % cell_) / float(cell_));
        const float fy = Smooth(float(y % cell_) / float(cell_));
        const float a = Lattice(cx, cy), b = Lattice(cx + 1, cy);
        const float c = Lattice(cx, cy + 1), d = Lattice(cx + 1, cy + 1);
        return (a + (b - a) * fx) * (1 - fy) + (c + (d - c) * fx) * fy;
    }

private:
    // The slope is zero at t = 0 and t = 1, so neighbouring cells join without a visible crease.
    // For example 0.25 becomes 0.156.
    static float Smooth(float t) { return t * t * (3 - 2 * t); }
    float Lattice(uint32_t cx, uint32_t cy) const { return lattice_[size_t(cy) * columns_ + cx]; }

    // Declared before lattice_, because members are initialised in declaration order and the
    // lattice is sized from these.
    uint32_t cell_, columns_, rows_;
    std::vector<float> lattice_;
};

// An ellipse with centre, radii and the width in pixels of its soft rim.
struct Disc {
    float cx, cy, rx, ry, edge;
    float colour[3];
};

// A segment given by its start, a unit direction, its length and half its thickness, all in
// pixels.
struct Line {
    float x0, y0, dx, dy, length, half;
    float colour[3];
};

GeneratedPhoto Make(uint32_t width, uint32_t height, uint32_t seed) {
    GeneratedPhoto photo;
    photo.width = width;
    photo.height = height;
    photo.samples.resize(size_t(width) * height * 3);
    std::mt19937 rng(seed);
    const float scale = float(std::max(width, height));
    // The lower limits keep the cell from becoming 0 in small images, which would divide by zero
    // in ValueNoise. A longer side of 1400 gives cells of 116 and 15 pixels.
    const ValueNoise coarse(width, height, std::max(8u, uint32_t(scale / 12)), rng);
    const ValueNoise middle(width, height, std::max(4u, uint32_t(scale / 90)), rng);
    const ValueNoise fine(width, height, 3, rng);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);

    std::vector<Disc> discs(60);
    for (Disc& d : discs) {
        // The product of two uniform draws favours small discs. With scale 1400 the radius lies
        // between 5.6 and about 118 pixels, with a mean near 34.
        const float r = scale * (0.004f + 0.08f * unit(rng) * unit(rng));
        d = {unit(rng) * width, unit(rng) * height, r, r * (0.4f + 1.2f * unit(rng)),
             1.0f + 6.0f * unit(rng), {unit(rng), unit(rng), unit(rng)}};
    }
    std::vector<Line> lines(120);
    for (Line& l : lines) {
        const float angle = unit(rng) * 3.14159265f;
        l = {unit(rng) * width, unit(rng) * height, std::cos(angle), std::sin(angle),
             scale * 0.3f * unit(rng), 0.6f + 2.5f * unit(rng) * unit(rng),
             {unit(rng) * 0.3f, unit(rng) * 0.3f, unit(rng) * 0.3f}};
    }
    std::normal_distribution<float> noise(0.0f, 0.012f);
    const float horizon = height * (0.35f + 0.2f * unit(rng));

    // Reused for every row without clearing, since the background pass writes every pixel. Float
    // lets clouds exceed 1 until the final clamp.
    std::vector<float> row(size_t(width) * 3);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            float* p = &row[size_t(x) * 3];
            const float shade = 0.75f + 0.25f * coarse.At(x, y);
            // The noise is read at row 0 for every y, so each column has one fixed horizon, up to
            // 15 pixels above or below the mean.
            if (float(y) < horizon + 30.0f * (middle.At(x, 0) - 0.5f)) {
                // Sky: deeper blue upwards, with soft clouds.
                const float t = float(y) / horizon;
                const float cloud = std::max(0.0f, coarse.At(x, y) * 1.6f - 0.8f);
                p[0] = 0.35f + 0.3f * t + cloud;
                p[1] = 0.5f + 0.25f * t + cloud;
                p[2] = 0.85f + 0.1f * t + cloud * 0.5f;
            } else {
                // Ground: foliage and grass textures.
                const float m = middle.At(x, y), f = fine.At(x, y);
                p[0] = (0.18f + 0.25f * m + 0.12f * f) * shade;
                p[1] = (0.3f + 0.3f * m + 0.15f * f) * shade;
                p[2] = (0.1f + 0.12f * m + 0.08f * f) * shade;
            }
        }
        for (const Disc& d : discs) {
            const float dy = (float(y) - d.cy) / d.ry;
            if (std::fabs(dy) >= 1.0f + d.edge / d.ry)
                continue;
            // Half the width of the ellipse on this row: at dy = 0.6 it is 0.8 * rx. Rows in the
            // soft rim beyond the ellipse have |dy| > 1, and the limits keep the root at 0 there
            // instead of NaN.
            const float half = d.rx * std::sqrt(std::max(0.0f, 1.0f - std::min(1.0f, dy * dy)));
            const int32_t x0 = std::max<int32_t>(0, int32_t(d.cx - half - d.edge));
            const int32_t x1 = std::min<int32_t>(int32_t(width) - 1, int32_t(d.cx + half + d.edge));
            for (int32_t x = x0; x <= x1; ++x) {
                const float dx = (float(x) - d.cx) / d.rx;
                const float r = std::sqrt(dx * dx + dy * dy);
                // Soft edge over `edge` pixels; a lit side and a shaded side.
                const float inside = std::clamp((1.0f - r) * d.rx / d.edge + 0.5f, 0.0f, 1.0f);
                if (inside <= 0.0f)
                    continue;
                // The light comes from the upper left: the factor is 1.0 at dx = -0.6, dy = -0.8
                // and 0.4 at the opposite point.
                const float light = 0.7f + 0.3f * (dx * -0.6f + dy * -0.8f);
                const float texture = 0.9f + 0.2f * fine.At(uint32_t(x), y);
                float* p = &row[size_t(x) * 3];
                for (int k = 0; k < 3; ++k)
                    p[k] += (d.colour[k] * light * texture - p[k]) * inside;
            }
        }
        for (const Line& l : lines) {
            // The pixels of this row within `half` of the segment.
            if (std::fabs(l.dy) < 1e-3f) {
                if (std::fabs(float(y) - l.y0) > l.half)
                    continue;
                const int32_t x0 = std::max<int32_t>(0, int32_t(l.x0));
                const int32_t x1 = std::min<int32_t>(int32_t(width) - 1, int32_t(l.x0 + l.length));
                for (int32_t x = x0; x <= x1; ++x)
                    for (int k = 0; k < 3; ++k)
                        row[size_t(x) * 3 + k] = l.colour[k];
                continue;
            }
            // The direction has unit length, so t is the distance in pixels from the start and
            // compares directly with length. Nearly horizontal lines were handled above, as the
            // division would blow up for them.
            const float t = (float(y) - l.y0) / l.dy;
            if (t < 0.0f || t > l.length)
                continue;
            const float cx = l.x0 + t * l.dx;
            // Thickness measured along the row grows with the slant: at dy = 0.5 it doubles. The
            // floor of 0.05 caps it at 20 times half.
            const float spread = l.half / std::max(0.05f, std::fabs(l.dy));
            const int32_t x0 = std::max<int32_t>(0, int32_t(cx - spread));
            const int32_t x1 = std::min<int32_t>(int32_t(width) - 1, int32_t(cx + spread));
            for (int32_t x = x0; x <= x1; ++x) {
                const float cover = std::clamp(1.0f - std::fabs(float(x) - cx) / spread, 0.0f, 1.0f);
                for (int k = 0; k < 3; ++k) {
                    float& v = row[size_t(x) * 3 + k];
                    v += (l.colour[k] - v) * cover;
                }
            }
        }
        uint16_t* out = &photo.samples[size_t(y) * width * 3];
        for (size_t i = 0; i < row.size(); ++i)
            out[i] = uint16_t(std::clamp(row[i] + noise(rng), 0.0f, 1.0f) * 65535.0f + 0.5f);
    }
    return photo;
}

} // namespace

void GeneratedPhoto::AppendRows(uint32_t y, uint32_t rows, int bits, std::vector<uint8_t>& out) const {
    const size_t first = size_t(y) * width * 3;
    // Rows past the bottom are cut off: with height 100, y = 90 and rows = 32, ten rows are
    // appended. The inner min stops the unsigned subtraction from wrapping.
    const size_t count = size_t(std::min(rows, height - std::min(y, height))) * width * 3;
    const size_t at = out.size();
    if (bits == 8) {
        out.resize(at + count);
        for (size_t i = 0; i < count; ++i)
            out[at + i] = uint8_t(samples[first + i] >> 8);
    } else {
        out.resize(at + count * 2);
        std::memcpy(out.data() + at, samples.data() + first, count * 2);
    }
}

std::vector<uint8_t> GeneratedPhoto::Bytes(int bits) const {
    std::vector<uint8_t> out;
    AppendRows(0, height, bits, out);
    return out;
}

const GeneratedPhoto& Photo(uint32_t width, uint32_t height, uint32_t seed) {
    static std::mutex lock;
    static std::map<std::tuple<uint32_t, uint32_t, uint32_t>, std::unique_ptr<GeneratedPhoto>> made;
    std::lock_guard<std::mutex> hold(lock);
    // A new key gets a null pointer here. The lock stays held while the picture is made, so two
    // threads never make the same one twice, but callers wanting another size wait too.
    auto& photo = made[{width, height, seed}];
    if (!photo)
        photo = std::make_unique<GeneratedPhoto>(Make(width, height, seed));
    return *photo;
}

} // namespace fv::bench
