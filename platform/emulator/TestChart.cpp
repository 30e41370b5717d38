/*
 * Turns the chart's layout constants into rectangles, codes and ink decisions worked out on
 * demand, with no stored bitmap. The rectangle functions and TextInk use absolute positions, while
 * WedgeInk counts x from its group's left edge, so a caller subtracts WedgeGroupRect(group).x
 * first. Patch colours and gray steps are sRGB codes, which SrgbToLinear brings to the linear
 * scale of the reflectances. Nothing here changes after start-up, so the calls may come in any
 * order.
 */
#include "emulator/TestChart.h"

#include <cmath>

namespace fv::emulator::chart {
namespace {

// The paper's corner is (906, 1621), so with the margin of 240 the first patch starts at (1146,
// 1861).
constexpr int32_t kPatchesX = kPaper.x + 240;
constexpr int32_t kPatchesY = kPaper.y + 240;

// Rows of five dots, most significant dot on the left.
struct Glyph {
    char c;
    std::array<uint8_t, 7> rows;
};

constexpr Glyph kFont[] = {
    {'A', {0b01110, 0b10001, 0b10001, 0b11111, 0b10001, 0b10001, 0b10001}},
    {'B', {0b11110, 0b10001, 0b10001, 0b11110, 0b10001, 0b10001, 0b11110}},
    {'C', {0b01110, 0b10001, 0b10000, 0b10000, 0b10000, 0b10001, 0b01110}},
    {'D', {0b11100, 0b10010, 0b10001, 0b10001, 0b10001, 0b10010, 0b11100}},
    {'E', {0b11111, 0b10000, 0b10000, 0b11110, 0b10000, 0b10000, 0b11111}},
    {'F', {0b11111, 0b10000, 0b10000, 0b11110, 0b10000, 0b10000, 0b10000}},
    {'G', {0b01110, 0b10001, 0b10000, 0b10111, 0b10001, 0b10001, 0b01111}},
    {'H', {0b10001, 0b10001, 0b10001, 0b11111, 0b10001, 0b10001, 0b10001}},
    {'I', {0b01110, 0b00100, 0b00100, 0b00100, 0b00100, 0b00100, 0b01110}},
    {'J', {0b00111, 0b00010, 0b00010, 0b00010, 0b00010, 0b10010, 0b01100}},
    {'K', {0b10001, 0b10010, 0b10100, 0b11000, 0b10100, 0b10010, 0b10001}},
    {'L', {0b10000, 0b10000, 0b10000, 0b10000, 0b10000, 0b10000, 0b11111}},
    {'M', {0b10001, 0b11011, 0b10101, 0b10101, 0b10001, 0b10001, 0b10001}},
    {'N', {0b10001, 0b10001, 0b11001, 0b10101, 0b10011, 0b10001, 0b10001}},
    {'O', {0b01110, 0b10001, 0b10001, 0b10001, 0b10001, 0b10001, 0b01110}},
    {'P', {0b11110, 0b10001, 0b10001, 0b11110, 0b10000, 0b10000, 0b10000}},
    {'Q', {0b01110, 0b10001, 0b10001, 0b10001, 0b10101, 0b10010, 0b01101}},
    {'R', {0b11110, 0b10001, 0b10001, 0b11110, 0b10100, 0b10010, 0b10001}},
    {'S', {0b01111, 0b10000, 0b10000, 0b01110, 0b00001, 0b00001, 0b11110}},
    {'T', {0b11111, 0b00100, 0b00100, 0b00100, 0b00100, 0b00100, 0b00100}},
    {'U', {0b10001, 0b10001, 0b10001, 0b10001, 0b10001, 0b10001, 0b01110}},
    {'V', {0b10001, 0b10001, 0b10001, 0b10001, 0b10001, 0b01010, 0b00100}},
    {'W', {0b10001, 0b10001, 0b10001, 0b10101, 0b10101, 0b10101, 0b01010}},
    {'X', {0b10001, 0b10001, 0b01010, 0b00100, 0b01010, 0b10001, 0b10001}},
    {'Y', {0b10001, 0b10001, 0b01010, 0b00100, 0b00100, 0b00100, 0b00100}},
    {'Z', {0b11111, 0b00001, 0b00010, 0b00100, 0b01000, 0b10000, 0b11111}},
    {'0', {0b01110, 0b10001, 0b10011, 0b10101, 0b11001, 0b10001, 0b01110}},
    {'1', {0b00100, 0b01100, 0b00100, 0b00100, 0b00100, 0b00100, 0b01110}},
    {'2', {0b01110, 0b10001, 0b00001, 0b00010, 0b00100, 0b01000, 0b11111}},
    {'3', {0b11111, 0b00010, 0b00100, 0b00010, 0b00001, 0b10001, 0b01110}},
    {'4', {0b00010, 0b00110, 0b01010, 0b10010, 0b11111, 0b00010, 0b00010}},
    {'5', {0b11111, 0b10000, 0b11110, 0b00001, 0b00001, 0b10001, 0b01110}},
    {'6', {0b00110, 0b01000, 0b10000, 0b11110, 0b10001, 0b10001, 0b01110}},
    {'7', {0b11111, 0b00001, 0b00010, 0b00100, 0b01000, 0b01000, 0b01000}},
    {'8', {0b01110, 0b10001, 0b10001, 0b01110, 0b10001, 0b10001, 0b01110}},
    {'9', {0b01110, 0b10001, 0b10001, 0b01111, 0b00001, 0b00010, 0b01100}},
};

// Returns null for a character without a glyph. The space is one of these, and TextInk relies on
// the null to leave it blank.
const Glyph* FindGlyph(char c) {
    for (const Glyph& g : kFont) {
        if (g.c == c)
            return &g;
    }
    return nullptr;
}

} // namespace

// The patches of the usual 24-patch colour chart with their published sRGB values.
const std::array<Patch, kPatchCount> kPatches{{
    {"dark skin", {115, 82, 68}},     {"light skin", {194, 150, 130}},
    {"blue sky", {98, 122, 157}},     {"foliage", {87, 108, 67}},
    {"blue flower", {133, 128, 177}}, {"bluish green", {103, 189, 170}},
    {"orange", {214, 126, 44}},       {"purplish blue", {80, 91, 166}},
    {"moderate red", {193, 90, 99}},  {"purple", {94, 60, 108}},
    {"yellow green", {157, 188, 64}}, {"orange yellow", {224, 163, 46}},
    {"blue", {56, 61, 150}},          {"green", {70, 148, 73}},
    {"red", {175, 54, 60}},           {"yellow", {231, 199, 31}},
    {"magenta", {187, 86, 149}},      {"cyan", {8, 133, 161}},
    {"white", {243, 243, 242}},       {"neutral 8", {200, 200, 200}},
    {"neutral 6.5", {160, 160, 160}}, {"neutral 5", {122, 122, 121}},
    {"neutral 3.5", {85, 85, 85}},    {"black", {52, 52, 52}},
}};

// Index 7 gives column 1 and row 1, so the patch starts at (1146 + 1680, 1861 + 1680) = (2826,
// 3541). Neighbours are 240 units apart, the pitch less the size. The index is not checked and
// must stay below kPatchCount.
Rect PatchRect(size_t index) {
    const auto column = int32_t(index % kPatchColumns);
    const auto row = int32_t(index / kPatchColumns);
    return {kPatchesX + column * kPatchPitch, kPatchesY + row * kPatchPitch, kPatchSize,
            kPatchSize};
}

Rect GrayStepRect(size_t step) {
    return {kGrayRamp.x + int32_t(step) * kGrayStepWidth, kGrayRamp.y, kGrayStepWidth,
            kGrayRamp.height};
}

// Adding last / 2 before the division rounds to the nearest code: step 0 gives 255, step 10 gives
// 2560 / 20 = 128 and step 20 gives 0. The guard comes first because last - step is unsigned and
// would wrap for a larger step.
uint8_t GrayStepValue(size_t step) {
    if (step >= kGrayStepCount)
        return 0;
    const size_t last = kGrayStepCount - 1;
    return uint8_t((255 * (last - step) + last / 2) / last);
}

Rect WedgeGroupRect(size_t group) {
    return {kWedge.x + int32_t(group) * kWedgeGroupPitch, kWedge.y, kWedgeGroupWidth,
            kWedge.height};
}

// In group 0, x from 0 to 63 is ink and 64 to 127 is paper. Negative x is turned away first, since
// integer division rounds toward zero and -1 / 64 would count as the first ink bar.
bool WedgeInk(size_t group, int32_t x) {
    if (group >= kWedgeBarWidths.size() || x < 0)
        return false;
    return (x / kWedgeBarWidths[group]) % 2 == 0;
}

bool TextInk(int32_t x, int32_t y) {
    if (!kText.Contains(x, y))
        return false;
    // Contains has already passed, so both offsets are zero or more and the casts and remainders
    // below are sound.
    const int32_t dx = x - kText.x;
    const int32_t dy = y - kText.y;
    const auto line = size_t(dy / kTextLineHeight);
    const auto column = size_t(dx / kGlyphAdvance);
    // The block is as wide as its longest line, 27 characters; the shorter lines end before its
    // right edge.
    if (line >= kTextLines.size() || column >= kTextLines[line].size())
        return false;
    const int32_t dotX = dx % kGlyphAdvance / kTextDot;
    const int32_t dotY = dy % kTextLineHeight / kTextDot;
    // A cell is 6 dots wide and 10 high, but a glyph fills only 5 by 7. The rest is the gap
    // between letters and lines, and must not reach the row lookup or the shift.
    if (dotX >= 5 || dotY >= 7)
        return false;
    const Glyph* glyph = FindGlyph(kTextLines[line][column]);
    // Dot 0 is bit 4: the top row of 'A', 0b01110, has no ink at dotX 0 and ink at dotX 1.
    return glyph && (glyph->rows[size_t(dotY)] >> (4 - dotX)) & 1;
}

// Codes 0 to 10 take the straight segment, as 10 / 255 is about 0.039; from 11 on the power curve
// applies.
float SrgbToLinear(uint8_t value) {
    const double v = value / 255.0;
    return float(v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4));
}

} // namespace fv::emulator::chart
