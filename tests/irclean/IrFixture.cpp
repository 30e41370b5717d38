/*
 * Builds the inputs the infrared tests run on: parameter files, single rows read back through the
 * library, and a film frame with known dirt. MakeFrame() lays one set of specks and a scratch out
 * in film coordinates and draws it twice, in the visible picture and, displaced, in the infrared
 * one, so a cleaned result can be held against the undamaged picture and the defect map.
 * WriteSpec() and ReadBytes() carry bytes to and from disk.
 */
#include "IrFixture.h"

#include "platform/toolbox/Files.h"
#include "tools/mkparams/ModuleProviders.h"
#include "tools/mkparams/ParamFileWriter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace fv::irtest {

namespace {

// The photograph: soft gradients, a shape, fine texture, per channel in 8-bit units.
double Scene(double x, double y, uint32_t k, uint32_t W, uint32_t H) {
    const double gx = x / W, gy = y / H;
    // Channel 2 runs the vertical gradient the other way and k shifts the wave's phase, so swapped
    // channels show in the values.
    double v = 70 + 90 * gx + 40 * gy * (k == 2 ? -1 : 1) +
               25 * std::sin(x / 17.0 + k) * std::cos(y / 23.0);
    v += 6 * std::sin(x * 2 * M_PI / 6.0); // fine texture of period 6
    if (std::hypot(x - 0.7 * W, y - 0.35 * H) < 0.12 * W)
        v += 40; // a bright round object
    return std::clamp(v, 15.0, 235.0);
}

} // namespace

std::vector<uint8_t> ParamFile(const irclean::IrParameterBlock& block) {
    std::array<char, 16> product{};
    // The id field takes the 16 characters of kProduct without the string's terminator.
    std::memcpy(product.data(), kProduct, 16);
    return mkparams::BuildParamFile(
        {{irclean::kIrModuleId, product, irclean::kIrDeviceOption, 0, block.Serialize()}});
}

std::vector<uint8_t> ShippedParamFile() {
    return mkparams::BuildParamFile(mkparams::ShippedSubBlocks());
}

// The block is cut down to this one row and read back with the row's own film kind, resolution and
// level as key, so no other row can match. A non-zero code is a refusal and throws.
tagDERA1_CORRECT_PARAM ToParam(const irclean::IrParameterRow& row) {
    irclean::IrParameterBlock block = irclean::ShippedIrParameters();
    block.rows = {row};
    const std::vector<uint8_t> sub = block.Serialize();
    tagDERA1_IMAGE_INFO vis{};
    vis.cNegative = uint8_t(row.negative);
    vis.dwResX = row.resolution;
    tagDERA1_CORRECT_PARAM param{};
    tagDERA1_SCALE_PARAM scale{};
    if (Set_SubBlkInfo(sub.data(), uint32_t(sub.size()), &vis, &param, &scale, uint16_t(row.level)))
        throw std::runtime_error("row not readable");
    return param;
}

SyntheticFrame MakeFrame(const FrameSpec& s) {
    SyntheticFrame f;
    const uint32_t W = s.width, H = s.height;
    f.vis = Colour(W, H, s.dpi, s.bits);
    f.vis.dwPosX = s.visPosX;
    f.vis.cNegative = s.negative ? 1 : 0;
    const float fr = float(s.dpi) / 1200.0f;
    // The infrared image overhangs by 60 pixels a side at 1200 dpi, scaled with resolution: 360
    // columns from 1800 become 480 from 1740. visPosX must be at least that margin, because the
    // subtraction is unsigned.
    f.ir = Gray8(W + uint32_t(120.0f * fr), H, s.dpi);
    f.ir.dwPosX = s.visPosX - uint32_t(60.0f * fr);

    const std::vector<Speck> specks = {
        {0.20 * W, 0.25 * H, 2.5}, {0.55 * W, 0.20 * H, 3.5}, {0.80 * W, 0.70 * H, 2.0},
        {0.35 * W, 0.65 * H, 4.0}, {0.62 * W, 0.50 * H, 1.5}, {0.15 * W, 0.80 * H, 3.0},
    };
    const Scratch scratch{0.30 * W, 0.35 * H, 0.50 * W, 0.85 * H, 0.9};
    auto isDefect = [&](double x, double y) {
        if (!s.defects || y > s.defectRows * H)
            return false;
        for (const Speck& sp : specks)
            if (std::hypot(x - sp.cx, y - sp.cy) <= sp.r)
                return true;
        return SegmentDistance(scratch, x, y) <= scratch.halfWidth;
    };

    // 255 * 257 = 65535, so full scale stays full scale at 16 bits.
    const uint32_t scale = s.bits == 16 ? 257 : 1;
    f.clean.assign(size_t(f.vis.dwRowBytes) * H, 0);
    f.dirty = f.clean;
    f.defect.assign(size_t(W) * H, 0);
    for (uint32_t y = 0; y < H; ++y)
        for (uint32_t x = 0; x < W; ++x) {
            const bool d = isDefect(x, y);
            f.defect[size_t(y) * W + x] = d;
            uint32_t clean[3], dirty[3];
            for (uint32_t k = 0; k < 3; ++k) {
                int v = int(Scene(x, y, k, W, H)) + FrameNoise(x, y, k, 2);
                clean[k] = uint32_t(std::clamp(v, 0, 255)) * scale;
                const uint32_t dust = s.negative ? 255 : uint32_t(25 + FrameNoise(x, y, k, 3));
                dirty[k] = d ? dust * scale : clean[k];
            }
            SetPixelValue(&f.vis, f.clean.data(), x, y, clean);
            SetPixelValue(&f.vis, f.dirty.data(), x, y, dirty);
        }

    // The infrared pass: position P of the infrared image shows the film point p for which
    // the library's displacement polynomial maps p to P; defects appear dark, the film clear.
    f.infrared.assign(size_t(f.ir.dwRowBytes) * H, 0);
    const double c = s.scaleCentre * double(fr);
    for (uint32_t xi = 0; xi < f.ir.dwWidth; ++xi) {
        const double P = double(f.ir.dwPosX) + xi;
        double p = P;
        // p stands on both sides of its equation, so it is found by repeated substitution; each
        // round shrinks the error by the factor scaleCoef. With centre 5100 and 3e-4, P = 1740
        // gives 1741.008, then settles near 1741.0077.
        for (int it = 0; it < 8; ++it) {
            const double shift = s.scaleCoef * std::fabs(c - p);
            p = c - p > 0 ? P + shift : P - shift;
        }
        // Back to visible columns, where isDefect() works; in the overhang xv lies outside the
        // picture, which the geometric test accepts.
        const double xv = p - s.visPosX + s.shiftX;
        for (uint32_t y = 0; y < H; ++y) {
            const double yv = double(y) + s.shiftY;
            int v = 200 + FrameNoise(xi, y, 7, 1);
            if (isDefect(xv, yv))
                v = 40 + FrameNoise(xi, y, 8, 2);
            f.infrared[size_t(y) * f.ir.dwRowBytes + xi] = uint8_t(v);
        }
    }
    return f;
}

FSSpec WriteSpec(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // Closing first flushes the buffer, so a late write error is seen by the check below.
    out.close();
    FSSpec spec{};
    if (!out || files::PathToSpec(path, spec) != noErr)
        throw std::runtime_error("cannot write " + path);
    return spec;
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

} // namespace fv::irtest
