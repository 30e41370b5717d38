/*
 * Turns sRGB colours into CIELAB and measures how far apart two such colours look. The conversion
 * undoes the transfer curve, goes through XYZ and scales by the white before companding. The
 * difference works on lightness, chroma and hue separately, weights each by where the pair lies,
 * and joins them with a term that couples chroma and hue. All angles are kept in degrees and
 * converted only at the trigonometric calls.
 */
#include "ColorDifference.h"

#include <cmath>
#include <numbers>

namespace fv::test {
namespace {

// Linear sRGB to XYZ (Y of the white = 1).
constexpr double kToXyz[3][3] = {
    {0.4124, 0.3576, 0.1805},
    {0.2126, 0.7152, 0.0722},
    {0.0193, 0.1192, 0.9505},
};

constexpr double kDegree = std::numbers::pi / 180.0;

double Pow7(double x) {
    const double x2 = x * x;
    return x2 * x2 * x2 * x;
}

// CIELAB's companding of a ratio to the white.
double LabF(double t) {
    // The two branches meet at t = delta cubed, about 0.008856, where both give 6/29; the straight
    // line avoids the cube root's unbounded slope near black.
    constexpr double delta = 6.0 / 29.0;
    return t > delta * delta * delta ? std::cbrt(t) : t / (3.0 * delta * delta) + 4.0 / 29.0;
}

// Hue angle in degrees, [0, 360); 0 for a neutral.
double Hue(double b, double a) {
    if (a == 0.0 && b == 0.0)
        return 0.0;
    const double h = std::atan2(b, a) / kDegree;
    // atan2 gives -180 to 180, so a hue of -90 becomes 270; the wrapping in DeltaE2000 relies on
    // this range.
    return h < 0.0 ? h + 360.0 : h;
}

} // namespace

double SrgbDecode(double encoded) {
    return encoded <= 0.04045 ? encoded / 12.92 : std::pow((encoded + 0.055) / 1.055, 2.4);
}

Lab SrgbToLab(double r, double g, double b) {
    const double linear[3] = {SrgbDecode(r), SrgbDecode(g), SrgbDecode(b)};
    double xyz[3] = {};
    // The white is the matrix's own row sums, so r = g = b = 1 gives ratios of 1 and hence L 100,
    // a 0, b 0 without rounding from a separately tabulated white.
    double white[3] = {};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            xyz[i] += kToXyz[i][j] * linear[j];
            white[i] += kToXyz[i][j];
        }
    }
    const double fx = LabF(xyz[0] / white[0]);
    const double fy = LabF(xyz[1] / white[1]);
    const double fz = LabF(xyz[2] / white[2]);
    return {116.0 * fy - 16.0, 500.0 * (fx - fy), 200.0 * (fy - fz)};
}

double DeltaE2000(const Lab& first, const Lab& second) {
    const double c1 = std::hypot(first.a, first.b);
    const double c2 = std::hypot(second.a, second.b);
    const double cMean7 = Pow7((c1 + c2) / 2.0);
    // Stretches a for weakly coloured pairs: g nears 0.5 at zero chroma, is about 0.146 at a mean
    // of 25 and fades to 0 for vivid colours. Both colours share one g, so chroma and hue must be
    // recomputed from a1 and a2.
    const double g = 0.5 * (1.0 - std::sqrt(cMean7 / (cMean7 + Pow7(25.0))));
    const double a1 = (1.0 + g) * first.a;
    const double a2 = (1.0 + g) * second.a;
    const double cp1 = std::hypot(a1, first.b);
    const double cp2 = std::hypot(a2, second.b);
    const double hp1 = Hue(first.b, a1);
    const double hp2 = Hue(second.b, a2);

    const double dL = second.L - first.L;
    const double dC = cp2 - cp1;
    const bool neutral = cp1 * cp2 == 0.0;
    double dh = 0.0;
    if (!neutral) {
        // Takes the short way round the circle: from 350 to 10 the raw -340 becomes 20.
        dh = hp2 - hp1;
        if (dh > 180.0)
            dh -= 360.0;
        else if (dh < -180.0)
            dh += 360.0;
    }
    const double dH = 2.0 * std::sqrt(cp1 * cp2) * std::sin(dh / 2.0 * kDegree);

    const double lMean = (first.L + second.L) / 2.0;
    const double cpMean = (cp1 + cp2) / 2.0;
    // With a neutral the sum stays undivided: the neutral's hue is 0, so the sum is already the
    // other colour's hue. Otherwise the mean must lie on the short arc: 350 and 10 sum to 360 and
    // give 0, not 180.
    double hMean = hp1 + hp2;
    if (!neutral) {
        if (std::abs(hp1 - hp2) <= 180.0)
            hMean /= 2.0;
        else if (hMean < 360.0)
            hMean = (hMean + 360.0) / 2.0;
        else
            hMean = (hMean - 360.0) / 2.0;
    }
    const double t = 1.0 - 0.17 * std::cos((hMean - 30.0) * kDegree) +
                     0.24 * std::cos(2.0 * hMean * kDegree) +
                     0.32 * std::cos((3.0 * hMean + 6.0) * kDegree) -
                     0.20 * std::cos((4.0 * hMean - 63.0) * kDegree);
    const double dTheta = 30.0 * std::exp(-std::pow((hMean - 275.0) / 25.0, 2.0));
    const double cpMean7 = Pow7(cpMean);
    const double rC = 2.0 * std::sqrt(cpMean7 / (cpMean7 + Pow7(25.0)));
    const double l50 = (lMean - 50.0) * (lMean - 50.0);
    const double sL = 1.0 + 0.015 * l50 / std::sqrt(20.0 + l50);
    const double sC = 1.0 + 0.045 * cpMean;
    const double sH = 1.0 + 0.015 * cpMean * t;
    // Matters only around hue 275, the blues, where dTheta peaks at 30; elsewhere the exponential
    // takes it to nearly 0.
    const double rT = -std::sin(2.0 * dTheta * kDegree) * rC;

    const double l = dL / sL;
    const double c = dC / sC;
    const double h = dH / sH;
    return std::sqrt(l * l + c * c + h * h + rT * c * h);
}

} // namespace fv::test
