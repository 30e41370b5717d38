/*
 * Fills parameter records and input rows for the tone library's MakeToneCurve, then copies its
 * output rows into the caller's tables. The SToneParam overloads feed in curves supplied by the
 * caller and work in the two shared static row arrays. The CurveFrom functions instead start from
 * a neutral 256-entry record, override a few of its fields and run it over identity input in rows
 * allocated for that call. Throughout, channel index 0 is the master, followed by red, green and
 * blue.
 */
#include "classlib/LException.h"
#include "pipeline/imageops/UImage.h"

#include <cmath>
#include <memory>
#include <new>

namespace {

constexpr uint32_t kNeutral = 128;
constexpr double kDefaultMasterGamma = 1.8;
constexpr uint32_t kByteCurveEntries = 256;
constexpr uint32_t kWideCurveEntries = 65536;

// The input and output rows of a curve of up to 65536 entries, shared by every call as the
// tone library shares its working curves: two fresh megabytes a call would cost more in first
// touches than the curve itself. No thread switch happens inside a call (the library's own
// working curves rely on the same).
tagMRGBSETD sRowsIn[kToneCurveMaxEntries];
tagMRGBSETD sRowsOut[kToneCurveMaxEntries];

// Callers use the rows without a null check, because running out of memory is raised here.
std::unique_ptr<tagMRGBSETD[]> NewRows(uint32_t n) {
    std::unique_ptr<tagMRGBSETD[]> rows(new (std::nothrow) tagMRGBSETD[n]);
    if (!rows)
        ThrowMemFail();
    return rows;
}

// The entry count decides the element type: up to 256 entries the curve is read as bytes, above
// that as 16-bit values. The memory behind the pointer has to match.
uint32_t CurveValue(const void* curve, uint32_t n, uint32_t i) {
    if (n <= kByteCurveEntries)
        return static_cast<const uint8_t*>(curve)[i];
    return static_cast<const uint16_t*>(curve)[i];
}

// Maps a point from 0..255 to 0..n - 1, rounded to nearest: 128 with 16 entries gives 8, and with
// 256 entries values stay as they are. The limits are tested first because casting a double that
// doesn't fit is undefined.
uint32_t ScalePoint(uint32_t value, uint32_t n) {
    const double v = std::floor(0.5 + double(value) * (n - 1) / 255.0);
    if (v <= 0)
        return 0;
    return v >= 4294967295.0 ? 4294967295u : uint32_t(v);
}

// The tone-curve mathematics over a record and identity input curves, 256 entries; the
// output rows are returned.
std::unique_ptr<tagMRGBSETD[]> RunByteCurve(const tagMAKETONEPARAM& record, const void* curveData) {
    // Each entry equals its index in all four channels, so the result reflects the record alone.
    auto in = NewRows(kByteCurveEntries);
    auto out = NewRows(kByteCurveEntries);
    for (uint32_t i = 0; i < kByteCurveEntries; ++i)
        in[i] = tagMRGBSETD{i, i, i, i};
    const unsigned char flag = 0;
    ::MakeToneCurve(&flag, &record, in.get(), out.get(), UImage::TranslateWDParam(curveData));
    return out;
}

// Callers change only the fields they are about, leaving the rest at the middle value 128, full
// black-to-white range and gamma 1.
tagMAKETONEPARAM NeutralByteRecord() {
    tagMAKETONEPARAM r{};
    r.EntryCount = kByteCurveEntries;
    r.OutputRange = kByteCurveEntries;
    r.Order = 0;
    for (int c = 0; c < kToneChannels; ++c) {
        r.BlackPoint[c] = 0;
        r.MidPoint[c] = kNeutral;
        r.WhitePoint[c] = 255;
        r.GrayBalance[c] = kNeutral;
        r.Brightness[c] = kNeutral;
        r.Contrast[c] = kNeutral;
        r.Balance[c] = kNeutral;
        r.Gamma[c] = 1.0f;
    }
    return r;
}

} // namespace

// The curves are left null, and MakeToneCurve refuses null curves with paramErr, so a caller has
// to set all of them before using the result.
void UImage::GetDefaultParam(SToneParam& param) {
    for (int c = 0; c < kToneChannels; ++c) {
        param.brightness[c] = kNeutral;
        param.contrast[c] = kNeutral;
        param.gamma[c] = c == 0 ? kDefaultMasterGamma : 1.0;
        param.black[c] = 0;
        param.middle[c] = kNeutral;
        param.white[c] = 255;
        param.grayBalance[c] = kNeutral;
        param.curve[c] = nullptr;
    }
}

void UImage::MakeToneCurve(const SToneParam& param, uint16_t* outR, uint16_t* outG, uint16_t* outB,
                           uint32_t entries, const void* curveData) {
    // The upper limit is the size of the shared rows, which the loops below index without further
    // checks.
    if (entries < 2 || entries > kToneCurveMaxEntries)
        Throw_(paramErr);
    for (const void* curve : param.curve)
        if (!curve)
            Throw_(paramErr);
    const uint32_t n = entries;
    tagMRGBSETD* in = sRowsIn;
    tagMRGBSETD* out = sRowsOut;
    // All input is copied into the rows before anything is written out, so the output tables may
    // be the very arrays the curves point to. GetDefaultToneCurve depends on this.
    for (uint32_t i = 0; i < n; ++i)
        in[i] = tagMRGBSETD{CurveValue(param.curve[0], n, i), CurveValue(param.curve[1], n, i),
                            CurveValue(param.curve[2], n, i), CurveValue(param.curve[3], n, i)};

    tagMAKETONEPARAM record{};
    record.EntryCount = n;
    record.OutputRange = n;
    record.Order = 0;
    for (int c = 0; c < kToneChannels; ++c) {
        // Small curves use points scaled to their own length and the gray balance as given. In the
        // other branch the factor 257 takes white 255 to 65535.
        if (n <= kByteCurveEntries) {
            record.BlackPoint[c] = ScalePoint(param.black[c], n);
            record.MidPoint[c] = ScalePoint(param.middle[c], n);
            record.WhitePoint[c] = ScalePoint(param.white[c], n);
            record.GrayBalance[c] = param.grayBalance[c];
        } else {
            // The middle point scales by 256 so that the neutral 128 lands on the neutral
            // middle of the 16-bit scale, 32768.
            record.BlackPoint[c] = param.black[c] * 257;
            record.MidPoint[c] = param.middle[c] * 256;
            record.WhitePoint[c] = param.white[c] * 257;
            record.GrayBalance[c] = param.grayBalance[c] * 257;
        }
        // Only the low eight bits are kept, so 300 would arrive as 44.
        record.Brightness[c] = uint8_t(param.brightness[c]);
        record.Contrast[c] = uint8_t(param.contrast[c]);
        record.Balance[c] = kNeutral;
        record.Gamma[c] = float(param.gamma[c]);
    }
    const unsigned char flag = 0;
    ::MakeToneCurve(&flag, &record, in, out, TranslateWDParam(curveData));
    // A null output table skips that channel, though the curve is still computed for all of them.
    for (uint32_t i = 0; i < n; ++i) {
        if (outR)
            outR[i] = uint16_t(out[i].Red);
        if (outG)
            outG[i] = uint16_t(out[i].Green);
        if (outB)
            outB[i] = uint16_t(out[i].Blue);
    }
}

// Runs the 16-bit overload into stack tables and narrows the result. Because it asks for 256
// entries, the curves in param are read as bytes. The narrowing relies on outputs staying within
// the OutputRange of 256 set there.
void UImage::MakeToneCurve(const SToneParam& param, uint8_t* outR, uint8_t* outG, uint8_t* outB,
                           const void* curveData) {
    uint16_t r[kByteCurveEntries];
    uint16_t g[kByteCurveEntries];
    uint16_t b[kByteCurveEntries];
    MakeToneCurve(param, r, g, b, kByteCurveEntries, curveData);
    for (uint32_t i = 0; i < kByteCurveEntries; ++i) {
        if (outR)
            outR[i] = uint8_t(r[i]);
        if (outG)
            outG[i] = uint8_t(g[i]);
        if (outB)
            outB[i] = uint8_t(b[i]);
    }
}

// The tables are input as well as output: each must hold 65536 values on entry and is then
// overwritten. Green's table also serves as the master curve. None may be null, since each one
// becomes an input curve.
void UImage::GetDefaultToneCurve(uint16_t* outR, uint16_t* outG, uint16_t* outB,
                                 const void* curveData) {
    SToneParam param{};
    GetDefaultParam(param);
    param.curve[0] = outG;
    param.curve[1] = outR;
    param.curve[2] = outG;
    param.curve[3] = outB;
    MakeToneCurve(param, outR, outG, outB, kWideCurveEntries, curveData);
}

void UImage::CurveFromBCG(uint8_t* out, uint32_t brightness, uint32_t contrast, double gamma,
                          const void* curveData) {
    // Only the master channel departs from neutral, so one output channel, red, is enough to
    // represent the curve.
    tagMAKETONEPARAM record = NeutralByteRecord();
    record.Brightness[0] = uint8_t(brightness);
    record.Contrast[0] = uint8_t(contrast);
    record.Gamma[0] = float(gamma);
    auto rows = RunByteCurve(record, curveData);
    // The check comes after the run, so a memory failure is raised even when no output is wanted.
    if (!out)
        return;
    for (uint32_t i = 0; i < kByteCurveEntries; ++i)
        out[i] = uint8_t(rows[i].Red);
}

void UImage::CurveFromBlackMiddleWhite(uint8_t* outR, uint8_t* outG, uint8_t* outB, uint32_t black,
                                       uint32_t middle, uint32_t white,
                                       const uint32_t grayBalance[4], const void* curveData) {
    tagMAKETONEPARAM record = NeutralByteRecord();
    // The points enter the record unscaled and are therefore on the 0 to 255 scale.
    record.BlackPoint[0] = black;
    record.MidPoint[0] = middle;
    record.WhitePoint[0] = white;
    // A null grayBalance stands for neutral in all four channels.
    for (int c = 0; c < kToneChannels; ++c)
        record.GrayBalance[c] = grayBalance ? grayBalance[c] : kNeutral;
    auto rows = RunByteCurve(record, curveData);
    for (uint32_t i = 0; i < kByteCurveEntries; ++i) {
        if (outR)
            outR[i] = uint8_t(rows[i].Red);
        if (outG)
            outG[i] = uint8_t(rows[i].Green);
        if (outB)
            outB[i] = uint8_t(rows[i].Blue);
    }
}

// Returns the red output only, while the whole grayBalance still goes into the record.
void UImage::CurveFromBlackMiddleWhite(uint8_t* out, uint32_t black, uint32_t middle,
                                       uint32_t white, const uint32_t grayBalance[4],
                                       const void* curveData) {
    CurveFromBlackMiddleWhite(out, nullptr, nullptr, black, middle, white, grayBalance, curveData);
}
