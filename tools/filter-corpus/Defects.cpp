/*
 * Makes test images with known damage. Blur, noise, halftone and film grain return a changed copy
 * of the whole image, while dust starts a record of image, pixel mask and specks into which hairs
 * and scratches are then drawn. The dust step sizes the mask, so a record must have passed through
 * it, or been given a mask of the image's size, before strokes are added. Shapes are blended by
 * their coverage of a pixel, and a pixel touched even slightly is marked in the mask. Random
 * choices come from a seeded generator in a fixed order of draws, so reordering the draws changes
 * the results.
 */
#include "Defects.h"

#include <algorithm>
#include <cmath>

namespace fv::filters::corpus {

namespace {

// xorshift32 with the Box-Muller transform: the same samples on every platform.
class Random {
public:
    // A zero state would stay zero under xorshift, hence the substitute.
    explicit Random(uint32_t seed) : state_(seed ? seed : 0x9E3779B9u) {}
    // The half keeps the result strictly between 0 and 1, so the logarithm in `Gaussian` stays
    // finite.
    double Uniform() { return (Next() + 0.5) / 4294967296.0; }
    double Gaussian() {
        if (hasSpare_) {
            hasSpare_ = false;
            return spare_;
        }
        // Radius and angle are drawn in separate statements because the order of two calls within
        // one expression is not fixed by the language.
        const double r = std::sqrt(-2.0 * std::log(Uniform()));
        const double a = 2 * M_PI * Uniform();
        spare_ = r * std::sin(a);
        hasSpare_ = true;
        return r * std::cos(a);
    }

private:
    uint32_t Next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_;
    }
    uint32_t state_;
    // The second sample of the last pair, while it is not yet given.
    double spare_ = 0;
    bool hasSpare_ = false;
};

float Clamp255(double v) {
    return static_cast<float>(std::clamp(v, 0.0, 255.0));
}

// One plane of an image as doubles, and back.
std::vector<double> Plane(const Image& image, int c) {
    std::vector<double> p(size_t(image.width) * image.height);
    for (size_t i = 0; i < p.size(); ++i)
        p[i] = image.samples[i * image.colors + size_t(c)];
    return p;
}

// The Gaussian is separable: the first pass blurs along rows into `t`, the second along columns
// back into `p`. A pixel then costs two runs of `2 * r + 1` products instead of their square.
void BlurPlane(std::vector<double>& p, uint32_t w, uint32_t h, double sigma) {
    if (sigma <= 0)
        return;
    // Three sigmas hold nearly all of the weight: sigma 0.4 gives radius 2 and five weights.
    const int r = int(std::ceil(3 * sigma));
    std::vector<double> k(size_t(2 * r + 1));
    double sum = 0;
    for (int i = -r; i <= r; ++i)
        sum += k[size_t(i + r)] = std::exp(-0.5 * i * i / (sigma * sigma));
    // Dividing by the sum makes up for the cut-off tails, so flat areas keep their level.
    for (double& v : k)
        v /= sum;
    std::vector<double> t(p.size());
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            double s = 0;
            // The position is computed as a signed number so that it can fall below 0 before the
            // clamp repeats the edge pixel.
            for (int i = -r; i <= r; ++i)
                s += k[size_t(i + r)] *
                     p[size_t(y) * w + size_t(std::clamp<int64_t>(int64_t(x) + i, 0, w - 1))];
            t[size_t(y) * w + x] = s;
        }
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            double s = 0;
            for (int i = -r; i <= r; ++i)
                s += k[size_t(i + r)] *
                     t[size_t(std::clamp<int64_t>(int64_t(y) + i, 0, h - 1)) * w + x];
            p[size_t(y) * w + x] = s;
        }
}

// Area threshold of the round-dot spot function: ink covers the part of a cell where the
// spot function exceeds the threshold for a coverage.
class SpotThresholds {
public:
    // Samples the spot function at 65536 points of a cell and sorts the values from high to low,
    // so that a position in the list corresponds to the share of the cell lying above that value.
    SpotThresholds() {
        constexpr int n = 256;
        values_.reserve(n * n);
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
                values_.push_back(Spot((i + 0.5) / n, (j + 0.5) / n));
        std::sort(values_.begin(), values_.end(), std::greater<>());
    }
    // Ranges from 1 at the cell corners to -1 at the centre, so ink starts as dots around the
    // corners and the centre fills last.
    static double Spot(double u, double v) {
        return 0.5 * (std::cos(2 * M_PI * u) + std::cos(2 * M_PI * v));
    }
    // The threshold above which a share `coverage` of the cell lies.
    double For(double coverage) const {
        // 2 and -2 lie outside the range of the spot function, so no ink and full ink come out
        // exact.
        if (coverage <= 0)
            return 2.0;
        if (coverage >= 1)
            return -2.0;
        // Coverage 0.25 picks entry 16384, which about a quarter of the samples exceed. The
        // minimum guards the index against rounding up to the size.
        return values_[std::min(values_.size() - 1, size_t(coverage * double(values_.size())))];
    }

private:
    std::vector<double> values_;
};

// Coverage of a pixel by a shape, from 4 x 4 points.
template <typename Inside>
double Coverage(uint32_t x, uint32_t y, Inside inside) {
    // The points sit at 0.125, 0.375, 0.625 and 0.875 of the pixel in both directions, so the
    // result moves in sixteenths: 5 points inside give 0.3125.
    int n = 0;
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i)
            n += inside(x + (i + 0.5) / 4, y + (j + 0.5) / 4) ? 1 : 0;
    return n / 16.0;
}

double SegmentDistance(double px, double py, double ax, double ay, double bx, double by) {
    const double dx = bx - ax, dy = by - ay;
    const double len2 = dx * dx + dy * dy;
    // Projects the point onto the line and clamps to the segment's ends. For (0,0)-(10,0) and the
    // point (13,4), 1.3 becomes 1 and the distance is 5. A segment of no length gives the distance
    // to its one point.
    double t = len2 > 0 ? ((px - ax) * dx + (py - ay) * dy) / len2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(px - ax - t * dx, py - ay - t * dy);
}

// Draws a polyline `width` wide in `level`, marking its pixels.
void DrawStroke(Defective& d, const std::vector<std::pair<double, double>>& points, double width,
                float level) {
    double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
    for (auto [x, y] : points) {
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
    }
    Image& im = d.image;
    // The bounding box is widened beyond the stroke's edge and cut to the image, so points outside
    // the image are allowed.
    const auto xa = uint32_t(std::clamp(x0 - width - 1, 0.0, double(im.width - 1)));
    const auto xb = uint32_t(std::clamp(x1 + width + 1, 0.0, double(im.width - 1)));
    const auto ya = uint32_t(std::clamp(y0 - width - 1, 0.0, double(im.height - 1)));
    const auto yb = uint32_t(std::clamp(y1 + width + 1, 0.0, double(im.height - 1)));
    for (uint32_t y = ya; y <= yb; ++y)
        for (uint32_t x = xa; x <= xb; ++x) {
            // A point counts once however many segments it is near, so the joints of the polyline
            // are not blended twice.
            const double a = Coverage(x, y, [&](double px, double py) {
                for (size_t i = 1; i < points.size(); ++i)
                    if (SegmentDistance(px, py, points[i - 1].first, points[i - 1].second,
                                        points[i].first, points[i].second) <= width / 2)
                        return true;
                return false;
            });
            if (a <= 0)
                continue;
            d.mask[size_t(y) * im.width + x] = 1;
            // Level 200 under a stroke of level 20 with coverage 0.25 becomes 155. Rounding keeps
            // the image on whole levels.
            for (int c = 0; c < im.colors; ++c)
                im.At(x, y, c) = float(std::lround(im.At(x, y, c) * (1 - a) + level * a));
        }
}

} // namespace

Image Quantize(const Image& image) {
    Image out = image;
    for (float& s : out.samples)
        s = float(std::lround(std::clamp(s, 0.0f, 255.0f)));
    return out;
}

Image GaussianBlur(const Image& image, double sigma) {
    Image out = image;
    for (int c = 0; c < image.colors; ++c) {
        std::vector<double> p = Plane(image, c);
        BlurPlane(p, image.width, image.height, sigma);
        for (size_t i = 0; i < p.size(); ++i)
            out.samples[i * image.colors + size_t(c)] = Clamp255(p[i]);
    }
    return out;
}

Image ScannerNoise(const Image& image, double sigma, uint32_t seed) {
    Image out = image;
    Random random(seed);
    for (float& s : out.samples)
        s = Clamp255(s + sigma * random.Gaussian());
    return out;
}

Image Halftone(const Image& original, uint32_t dpi, double lpi, uint32_t seed) {
    // Built on the first call and shared by later ones, as sorting the table is costly and its
    // values do not depend on the arguments.
    static const SpotThresholds thresholds;
    // Cell size in pixels: 600 dpi at 150 lpi gives 4.
    const double period = dpi / lpi;
    // Each colour channel gets its own screen angle, which keeps the dot rows of the channels from
    // coinciding.
    const double greyAngle = 45, colourAngles[3] = {15, 75, 0};
    Image out = original;
    for (int c = 0; c < original.colors; ++c) {
        const double a = (original.colors == 1 ? greyAngle : colourAngles[c]) * M_PI / 180;
        const double ca = std::cos(a), sa = std::sin(a);
        for (uint32_t y = 0; y < original.height; ++y)
            for (uint32_t x = 0; x < original.width; ++x) {
                // Dark means much ink: level 51 asks for coverage 0.8.
                const double coverage = 1.0 - original.At(x, y, c) / 255.0;
                const double t = thresholds.For(coverage);
                const double ink = Coverage(x, y, [&](double px, double py) {
                    // Rotates the point into the screen's axes and measures it in cells.
                    // Subtracting the floor leaves a fraction from 0 up to 1 for negative
                    // coordinates too.
                    const double u = (px * ca + py * sa) / period;
                    const double v = (-px * sa + py * ca) / period;
                    return SpotThresholds::Spot(u - std::floor(u), v - std::floor(v)) > t;
                });
                out.At(x, y, c) = float(255.0 * (1.0 - ink));
            }
    }
    // The blur softens the dot edges before noise is added, so the noise itself stays sharp;
    // rounding comes last because both leave fractions.
    return Quantize(ScannerNoise(GaussianBlur(out, 0.4), 1.0, seed));
}

Image FilmGrain(const Image& original, double size, double spread, uint32_t seed) {
    const uint32_t w = original.width, h = original.height;
    Random random(seed);
    // Makes one plane of blurred noise. Blurring shrinks its amplitude, so it is scaled back to a
    // root mean square of 1, and `spread` then means levels whatever the grain size.
    auto field = [&]() {
        std::vector<double> p(size_t(w) * h);
        for (double& v : p)
            v = random.Gaussian();
        BlurPlane(p, w, h, size / 2);
        double sum2 = 0;
        for (double v : p)
            sum2 += v * v;
        const double scale = 1.0 / std::sqrt(sum2 / double(p.size()));
        for (double& v : p)
            v *= scale;
        return p;
    };
    const std::vector<double> common = field();
    Image out = original;
    for (int c = 0; c < original.colors; ++c) {
        const std::vector<double> own = original.colors == 1 ? common : field();
        // The squares of the two shares add up to 1 (0.7 and about 0.714), so the mix of common
        // and own grain keeps the strength of a single field. Grey uses the common field alone.
        const double shared = original.colors == 1 ? 1.0 : 0.7;
        const double alone = std::sqrt(1 - shared * shared);
        for (size_t i = 0; i < own.size(); ++i) {
            float& s = out.samples[i * original.colors + size_t(c)];
            s = Clamp255(s + spread * (shared * common[i] + alone * own[i]));
        }
    }
    return Quantize(out);
}

Defective DustSpecks(const Image& original, const std::vector<double>& diameters, double spacing,
                     float level, uint32_t seed) {
    Defective d;
    d.image = Quantize(original);
    d.mask.assign(size_t(original.width) * original.height, 0);
    Random random(seed);
    size_t k = 0;
    // Only whole grid cells are used: height 100 with spacing 30 gives centres at 15, 45 and 75.
    for (double gy = spacing / 2; gy + spacing / 2 <= original.height; gy += spacing)
        for (double gx = spacing / 2; gx + spacing / 2 <= original.width; gx += spacing) {
            // Goes round the list of diameters from cell to cell, so the list must not be empty.
            const double diameter = diameters[k++ % diameters.size()];
            // Shifts the centre by up to a sixth of the spacing, so a speck with a radius of at
            // most a third of it stays within its cell.
            const double cx = gx + (random.Uniform() - 0.5) * spacing / 3;
            const double cy = gy + (random.Uniform() - 0.5) * spacing / 3;
            const double r = diameter / 2;
            std::vector<uint32_t> pixels;
            const auto x0 = uint32_t(std::max(0.0, std::floor(cx - r - 1)));
            const auto y0 = uint32_t(std::max(0.0, std::floor(cy - r - 1)));
            const auto x1 = uint32_t(std::min(double(original.width - 1), std::ceil(cx + r + 1)));
            const auto y1 = uint32_t(std::min(double(original.height - 1), std::ceil(cy + r + 1)));
            for (uint32_t y = y0; y <= y1; ++y)
                for (uint32_t x = x0; x <= x1; ++x) {
                    const double a = Coverage(x, y, [&](double px, double py) {
                        return std::hypot(px - cx, py - cy) <= r;
                    });
                    if (a <= 0)
                        continue;
                    const uint32_t i = y * original.width + x;
                    d.mask[i] = 1;
                    pixels.push_back(i);
                    for (int c = 0; c < original.colors; ++c)
                        d.image.At(x, y, c) =
                            float(std::lround(d.image.At(x, y, c) * (1 - a) + level * a));
                }
            // Pixel list and diameter are added together, so the same index in both vectors means
            // the same speck.
            d.specks.push_back(std::move(pixels));
            d.speckDiameters.push_back(diameter);
        }
    return d;
}

void AddHairs(Defective& d, int count, double width, float level, uint32_t seed) {
    Random random(seed);
    for (int n = 0; n < count; ++n) {
        // Between 20 and 60 pixels, walked below in steps of 2.
        const double length = 20 + 40 * random.Uniform();
        double x = 10 + (d.image.width - 20) * random.Uniform();
        double y = 10 + (d.image.height - 20) * random.Uniform();
        double a = 2 * M_PI * random.Uniform();
        // The turn per step, at most 0.075 radians either way, is constant within a hair, so it
        // curls in one direction as an arc.
        const double bend = (random.Uniform() - 0.5) * 0.15;
        std::vector<std::pair<double, double>> points{{x, y}};
        for (double s = 0; s < length; s += 2) {
            x += 2 * std::cos(a);
            y += 2 * std::sin(a);
            a += bend;
            points.emplace_back(x, y);
        }
        DrawStroke(d, points, width, level);
    }
}

void AddScratches(Defective& d, int count, double width, float level, uint32_t seed) {
    Random random(seed);
    for (int n = 0; n < count; ++n) {
        // Keeps the upper end within the middle 60 % of the width. The slope shifts the lower end
        // by up to 5 % of the height, 20 pixels for a height of 400.
        const double x = d.image.width * (0.2 + 0.6 * random.Uniform());
        const double slope = (random.Uniform() - 0.5) * 0.1;
        DrawStroke(d, {{x, 0.0}, {x + slope * d.image.height, double(d.image.height - 1)}}, width,
                   level);
    }
}

std::vector<uint32_t> DistanceToMask(const std::vector<uint8_t>& mask, uint32_t width,
                                     uint32_t height) {
    // Larger than real distances, yet far enough below the 32-bit limit that adding 1 cannot wrap.
    // If nothing is marked, the whole result stays at this value.
    constexpr uint32_t kFar = 1u << 30;
    std::vector<uint32_t> d(mask.size());
    for (size_t i = 0; i < mask.size(); ++i)
        d[i] = mask[i] ? 0 : kFar;
    // Two passes of the chessboard distance transform.
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            uint32_t& v = d[size_t(y) * width + x];
            for (int dy = -1; dy <= 0; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    // Takes only neighbours this pass has already settled: the three above and the
                    // one to the left.
                    if (dy == 0 && dx >= 0)
                        continue;
                    const int64_t xx = int64_t(x) + dx, yy = int64_t(y) + dy;
                    if (xx < 0 || yy < 0 || xx >= width)
                        continue;
                    // A diagonal step costs 1 like a straight one, so a pixel 3 across and 2 down
                    // from the only marked one gets 3.
                    v = std::min(v, d[size_t(yy) * width + size_t(xx)] + 1);
                }
        }
    // Runs from the last pixel back to the first, bringing in distances from below and from the
    // right. Testing before the decrement lets the unsigned counters reach 0 and stop there.
    for (uint32_t y = height; y-- > 0;)
        for (uint32_t x = width; x-- > 0;) {
            uint32_t& v = d[size_t(y) * width + x];
            for (int dy = 0; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    if (dy == 0 && dx <= 0)
                        continue;
                    const int64_t xx = int64_t(x) + dx, yy = int64_t(y) + dy;
                    if (xx < 0 || yy >= height || xx >= width)
                        continue;
                    v = std::min(v, d[size_t(yy) * width + size_t(xx)] + 1);
                }
        }
    return d;
}

} // namespace fv::filters::corpus
