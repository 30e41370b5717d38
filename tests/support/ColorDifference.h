// Colour differences as a reader of a scan judges them: sRGB values taken to CIELAB (D65 white,
// the sRGB transfer curve undone, the sRGB primaries' matrix) and compared with CIEDE2000
// (parametric factors kL = kC = kH = 1).
#pragma once

namespace fv::test {

struct Lab {
    double L = 0.0;
    double a = 0.0;
    double b = 0.0;
};

// Linear light of one sRGB-encoded component in [0, 1].
double SrgbDecode(double encoded);

// CIELAB of an sRGB colour, each component encoded and in [0, 1], relative to D65 (the
// sRGB white comes out as L 100, a 0, b 0).
Lab SrgbToLab(double r, double g, double b);

// The CIEDE2000 colour difference of two CIELAB colours.
double DeltaE2000(const Lab& first, const Lab& second);

} // namespace fv::test
