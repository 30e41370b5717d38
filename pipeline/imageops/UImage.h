// Pixel-level steps of previews and final scans that are not streaming filters: gamma and
// bit-depth conversions, colour masking, gray and black-and-white conversion, negation,
// mirroring and rotation, colour matching, the conversions to and from 32-bit offscreen pixel
// maps, and the tone curves built from the tone settings.
//
// Functions that make a new buffer write packed lines (rowBytes = width × bytes per pixel)
// into (height + 4) lines from kNewPtr, to be freed with kDisposePtr. Apart from
// DoConvertToBW, the in-place DoColorToGray and DoScale75DPI the functions leave the
// descriptors they are given alone; a format a function does not handle is left unchanged.
#pragma once

#include "colorsync/ColorSync.h"
#include "imaging/autotone/MakeToneCurve.h"
#include "pipeline/imageops/SImageParam.h"
#include "pipeline/imageops/SMasking.h"
#include "pipeline/imageops/SToneParam.h"
#include "toolbox/QuickDrawTypes.h"

#include <cstdint>

class LGWorld;

class UImage {
public:
    // Builds the shared curves and reads the colour-matching version. Returns 0, the
    // version query's error, or the allocation error.
    static OSErr Initialize();
    static void Terminate();

    static bool IsColorSync48bit();
    // entry i = trunc((i / 255)^1.8 × 255): linear light from an encoded byte.
    static const uint8_t* GetDefDegammaCurve8();
    // entry i = trunc((i / 255)^1.8 × 65535).
    static const uint16_t* GetDefDegammaCurve16();
    // entry i = trunc((i / 65535)^(1 / 1.8) × 65535).
    static const uint16_t* GetSoftGamma18Curve();

    // 32-bit xRGB lines rowBytes apart to packed RGB, the pad byte dropped.
    static void XRGBToRawData(uint32_t width, uint32_t height, uint32_t rowBytes,
                              const unsigned char* src, unsigned char* dst);
    static void XRGBToRawData(PixMapHandle pixMap, unsigned char* dst);
    // Packed RGB to 32-bit xRGB lines rowBytes apart, pad byte 0.
    static void RawDataToXRGB(uint32_t width, uint32_t height, uint32_t rowBytes,
                              const unsigned char* src, unsigned char* dst);
    static void RawDataToXRGB(const unsigned char* src, PixMapHandle pixMap);

    // A new offscreen world (temporary memory first); null when none can be made. With a
    // background colour the world starts filled with it.
    static LGWorld* CreateOffscreen(const Rect& bounds, int16_t depth, CTabHandle colorTable,
                                    const RGBColor* backColor);
    // A copy of the source world's image, of its bounds and depth, without colour table.
    static LGWorld* CreateOffscreen(LGWorld* source);
    // The same world when its bounds equal `bounds`; otherwise deletes it and returns a new
    // 32-bit world of `bounds`, or null when that cannot be made.
    static LGWorld* UpdateOffscreen(LGWorld* world, const Rect& bounds, const RGBColor* backColor);
    // The colour table of 1- or 8-bit offscreens; flavor 1 puts white at index 0. Null for
    // other depths.
    static CTabHandle CreateCTabHandle(int16_t depth, int16_t flavor);

    // Fills the shared curve-point record from a block (u32 count, one unused u32, then count
    // pairs of u32) and returns it; null gives the neutral record. The record is overwritten by
    // the next call.
    static KunekuneData* TranslateWDParam(const void* block);

    // Matches a 24- or 48-bit buffer in place, in pieces of at most 10000 pixels of a line.
    // Other formats: 0 and nothing done. -43 without a world, else the first matching error.
    static CMError DoColorSync(const SImageParam& param, CMWorldRef world);

    // The scanner's masking array for the key from the parameter-block store into out (27
    // values); out untouched when the store has none.
    static uint16_t* GetDownloadMaskingData(uint16_t source, uint8_t negative, uint32_t kind,
                                            bool variant, uint16_t* out);
    // The software matrix for the key, cached until the key changes; the identity when the
    // store has no usable block. Null only when memory runs out.
    static const SMasking* GetSoftMaskingData(uint16_t source, uint8_t negative, uint32_t kind,
                                              bool variant);
    // The identity download array: 8192 at 0, 10 and 20, else 0.
    static uint16_t* MakeLinearMasking(uint16_t* out);
    // Applies the matrix to a 24-, 32- or 48-bit buffer in place.
    static void DoMaskingImage(const SImageParam& param, const SMasking* masking);

    // 8-bit gray, 24- or 32-bit data through 16-bit tables into packed 16- or 48-bit lines;
    // out is allocated when null. Returns the buffer, or null.
    static uint16_t* DoApplyGammaAnd8bitTo16bit(const SImageParam& param, const uint16_t* r,
                                                const uint16_t* g, const uint16_t* b,
                                                uint16_t* out);
    static void DoApplyGammaRGB48(const SImageParam& param, const uint16_t* r, const uint16_t* g,
                                  const uint16_t* b);
    // 16 → 8 and 48 → 24 bits (high bytes), into a new buffer or packed over the source.
    // Returns the result, or null.
    static unsigned char* Do16bitTo8bit(const SImageParam& param, bool newBuffer);
    // 8 → 16 and 24 or 32 → 48 bits (value × 257); out is allocated when null.
    static uint16_t* Do8bitTo16bit(const SImageParam& param, uint16_t* out);
    // 8-, 24- or 32-bit data through 8-bit tables into packed lines of out, or over the source
    // from its start when out is null; the pad byte of 32-bit pixels is kept.
    static void DoApply8bitUserGamma(const SImageParam& param, const uint8_t* r, const uint8_t* g,
                                     const uint8_t* b, unsigned char* out);
    // 16- or 48-bit data through 16-bit tables in place.
    static void DoApply16bitUserGamma(const SImageParam& param, const uint16_t* r,
                                      const uint16_t* g, const uint16_t* b);
    // value → second(first(value)) per channel, in place; 16, 48 and 128 bits.
    static void DoApply16bitUserGamma(const SImageParam& param, const uint16_t* r2,
                                      const uint16_t* g2, const uint16_t* b2, const uint16_t* r1,
                                      const uint16_t* g1, const uint16_t* b1);

    // Colour (24, 32, 48) to gray, (3R + 6G + B) / 10 or G alone, written in dst's format.
    static void DoColorToGray(const SImageParam& src, const SImageParam& dst, bool greenOnly);
    // In place; param becomes 8-bit (16-bit from 48) with packed rowBytes.
    static void DoColorToGray(SImageParam& param, bool greenOnly);
    static uint32_t ChangeGammaOfThreshold(uint32_t threshold, double gamma);
    // Gray or the green channel into 1- or 8-bit black and white; sets dst.rowBytes. kind 0
    // does nothing, 2 spreads the threshold, 3 corrects it by gamma 1.8. flag has no effect.
    static void DoConvertToBW(const SImageParam& src, SImageParam& dst, uint32_t threshold,
                              uint32_t kind, bool flag);

    static void DoNegaPosi(const SImageParam& param);
    // Mirrors every line left to right.
    static void DoInversion(const SImageParam& param);
    // angle 1 = 90° clockwise, 2 = 180°, 3 = 90° counter-clockwise, into the caller's buffer:
    // for 1 and 3 width packed lines of height pixels (bilevel: (height + 7) / 8 bytes), for 2
    // lines of the source's rowBytes.
    static void DoRotate(const SImageParam& param, uint32_t angle, unsigned char* dst);
    static void DoRotateBW(const SImageParam& param, uint32_t angle, unsigned char* dst);
    // Rescales to 75 pixels per inch into a new buffer in dst (or dst = src at 75). Failures
    // throw the class library's exception; returns the resampler's closing result.
    static long DoScale75DPI(uint32_t resolution, const SImageParam& src, uint32_t& outResolution,
                             SImageParam& dst);

    // Tone curves. curveData is an optional curve-point block for TranslateWDParam. Failures
    // throw the class library's exception.
    // The defaults of every field but the curves and the editor's points.
    static void GetDefaultParam(SToneParam& param);
    // `entries` 16-bit values per table; a null table is skipped.
    static void MakeToneCurve(const SToneParam& param, uint16_t* outR, uint16_t* outG,
                              uint16_t* outB, uint32_t entries, const void* curveData);
    // Three tables of 256 bytes.
    static void MakeToneCurve(const SToneParam& param, uint8_t* outR, uint8_t* outG, uint8_t* outB,
                              const void* curveData);
    // 65536-entry tables for the default settings; the tables are also the input curves (the
    // master taken from outG), so the caller fills them first.
    static void GetDefaultToneCurve(uint16_t* outR, uint16_t* outG, uint16_t* outB,
                                    const void* curveData);
    static void CurveFromBCG(uint8_t* out, uint32_t brightness, uint32_t contrast, double gamma,
                             const void* curveData);
    static void CurveFromBlackMiddleWhite(uint8_t* outR, uint8_t* outG, uint8_t* outB,
                                          uint32_t black, uint32_t middle, uint32_t white,
                                          const uint32_t grayBalance[4], const void* curveData);
    static void CurveFromBlackMiddleWhite(uint8_t* out, uint32_t black, uint32_t middle,
                                          uint32_t white, const uint32_t grayBalance[4],
                                          const void* curveData);
};

// Writes one xRGB pixel: pad 0, the count source bytes, then the first byte again until three
// colour bytes are written.
void CopyPixel_(unsigned char* dst, const unsigned char* src, int count);
