// The built-in document of the emulated scanner: a test chart lying on the glass at a fixed
// place, and the calibration area at home (the white strip and the dark mark). Everything here
// is data in physical units, 1/2400 inch, with x counted from the sensor's left end and y from
// the home position, so that the emulator draws the chart at any resolution and a test or a
// checking tool can say where each element must appear in a scan and which value it must have.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace fv::emulator::chart {

constexpr int32_t kUnitsPerInch = 2400;

struct Rect {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;

    constexpr int32_t Right() const { return x + width; }
    constexpr int32_t Bottom() const { return y + height; }
    constexpr bool Contains(int32_t px, int32_t py) const {
        return px >= x && px < Right() && py >= y && py < Bottom();
    }
};

struct Srgb {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
};

// The calibration area at home: a white strip across the whole sensor from a little behind home
// to the glass (the sensor's trailing colour rows look behind the carriage's position), with a
// dark mark in its top-left corner whose right and lower edges are sharp.
constexpr Rect kWhiteStrip{0, -120, 22000, 1501};
constexpr Rect kDarkMark{0, -120, 480, 460};
// The glass: the document area starts here, where the host's search of the dark mark puts the
// scan origin (its top comes in steps of 4 units: 1381 is the step the mark's lower edge gives).
constexpr Rect kGlass{666, 1381, 20416, 28064};

// Reflectances (linear, the white strip being 1.0).
constexpr float kStripReflectance = 1.0f;
constexpr float kMarkReflectance = 0.011f;
constexpr float kLidReflectance = 0.8f;
constexpr float kPaperReflectance = 0.9f;
// The ink of the wedge bars and of the text.
constexpr Srgb kInk{20, 20, 20};

// The chart's paper on the glass; every element below lies on it.
constexpr Rect kPaper{kGlass.x + 240, kGlass.y + 240, 10560, 11040};

// 24 colour patches in 4 rows of 6 (row by row), with their sRGB values.
constexpr size_t kPatchColumns = 6;
constexpr size_t kPatchRows = 4;
constexpr size_t kPatchCount = kPatchColumns * kPatchRows;
constexpr int32_t kPatchSize = 1440;
constexpr int32_t kPatchPitch = 1680;
struct Patch {
    std::string_view name;
    Srgb srgb;
};
extern const std::array<Patch, kPatchCount> kPatches;
Rect PatchRect(size_t index);

// A 21-step gray ramp, white to black in equal steps of the sRGB code.
constexpr size_t kGrayStepCount = 21;
constexpr int32_t kGrayStepWidth = 480;
constexpr Rect kGrayRamp{kPaper.x + 240, kPaper.y + 6960, 21 * kGrayStepWidth, 960};
Rect GrayStepRect(size_t step);
uint8_t GrayStepValue(size_t step);

// A resolution wedge: groups of alternating ink and paper bars, each group with one bar width.
constexpr std::array<int32_t, 7> kWedgeBarWidths{64, 32, 16, 8, 4, 2, 1};
constexpr int32_t kWedgeGroupPitch = 1440;
constexpr int32_t kWedgeGroupWidth = 1280;
constexpr Rect kWedge{kPaper.x + 240, kPaper.y + 8400, 7 * kWedgeGroupPitch, 960};
Rect WedgeGroupRect(size_t group);
// Whether x (inside the group) lies on an ink bar; each group starts with one.
bool WedgeInk(size_t group, int32_t x);

// A block of text in a 5 x 7 dot font, each dot kTextDot units square.
constexpr int32_t kTextDot = 24;
constexpr int32_t kGlyphAdvance = 6 * kTextDot;
constexpr int32_t kTextLineHeight = 10 * kTextDot;
constexpr std::array<std::string_view, 3> kTextLines{
    "EMULATED SCANNER TEST CHART", "ABCDEFGHIJKLMNOPQRSTUVWXYZ", "0123456789 0123456789"};
constexpr Rect kText{kPaper.x + 240, kPaper.y + 9840, 27 * kGlyphAdvance, 3 * kTextLineHeight};
// Whether the text has ink at (x, y) (physical units).
bool TextInk(int32_t x, int32_t y);

// Linear value of one sRGB-encoded component.
float SrgbToLinear(uint8_t value);

} // namespace fv::emulator::chart
