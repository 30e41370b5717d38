/*
 * Draws synthetic film holder previews pixel by pixel and supplies the settings text and the
 * expected frames that go with them. One colour function maps a coordinate to holder, light, film
 * base or image. The preview adds seeded noise to it, and the guide masks in the settings come
 * from the same function run on an empty holder. The expected rectangles are worked out separately
 * from the same constants, so a change to the drawing has to be repeated there. Settings text
 * reaches the search library through a temporary file.
 */
#include "FilmPreview.h"

#include "imaging/regions/film/CapsParameter.h"
#include "support/TestEnvironment.h"
#include "toolbox/Files.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <sstream>

namespace fv::test {

namespace {

struct SRgb {
    double r, g, b;
};

// The guide mask splits at red 5000, so kOpaque has to stay below that level and kLight above it.
constexpr SRgb kOpaque{300, 300, 300};
constexpr SRgb kLight{62000, 62000, 62000};
constexpr SRgb kPlastic{3000, 3000, 3000};
constexpr SRgb kNegativeBase{52000, 30000, 18000};
constexpr SRgb kPositiveBase{500, 500, 500};

// Strip holder: two openings; the film lies 10 columns inside each and starts 20 rows below
// the opening's top.
constexpr int32_t kOpeningLeft[2] = {60, 292};
// Across an opening lie 10 columns of light, 140 of film and 10 of light. The first opening covers
// columns 60 to 219, its film 70 to 209 and its images 80 to 199.
constexpr int32_t kOpeningWidth = 160;
constexpr int32_t kOpeningTop = 40;
constexpr int32_t kOpeningBottom = 1260; // exclusive
constexpr int32_t kFilmInset = 10;
constexpr int32_t kFilmWidth = 140;
constexpr int32_t kFilmTop = 60;
// Film base above the first image and below the last. Six frames end the film at row 60 + 10 + 6 *
// 170 + 5 * 20 + 10 = 1200, inside the opening; a seventh would take it to 1390, past the preview
// itself.
constexpr int32_t kLeader = 10;
constexpr int32_t kBorder = 10; // film base beside the images

// Slide holder: eight slots, each a window of +-115 pixels filled by a mount when occupied.
constexpr int32_t kSlotX[2] = {141, 371};
// The two columns of windows touch, at 26 to 255 and 256 to 485, while 70 opaque rows separate one
// row of slots from the next.
constexpr int32_t kSlotY[4] = {170, 470, 770, 1070};
constexpr int32_t kSlotHalf = 115;
constexpr int32_t kOpeningHalfLong = 90;
constexpr int32_t kOpeningHalfShort = 50;

// All four bounds are inclusive, so callers pass an exclusive end minus one. A range that ends
// before it starts contains nothing.
bool Inside(int32_t x, int32_t y, int32_t l, int32_t t, int32_t r, int32_t b) {
    return x >= l && x <= r && y >= t && y <= b;
}

// The factor swings between 0.12 and 0.50, so red runs from 6240 to 26000 and the image stays
// darker than the base at 52000.
SRgb NegativeImage(double u, double v) {
    const double f = 0.12 + 0.38 * (0.5 + 0.5 * std::sin(u / 7.0) * std::cos(v / 11.0));
    return {kNegativeBase.r * f, kNegativeBase.g * f, kNegativeBase.b * f};
}

// Channels stay between 10000 and 40000, far above the positive base at 500, so here the dividers
// are darker than the images, the reverse of a negative.
SRgb PositiveImage(double u, double v) {
    return {10000 + 30000 * (0.5 + 0.5 * std::sin(u / 9.0)),
            10000 + 30000 * (0.5 + 0.5 * std::cos(v / 13.0)),
            10000 + 30000 * (0.5 + 0.5 * std::sin((u + v) / 17.0))};
}

// Keeps a reference to the case, which therefore has to outlive the scene.
struct SScene {
    const SPreviewCase& c;
    std::vector<SExpectedFrame> frames;

    // The colour of a strip pixel, or false outside the strip.
    bool StripColour(int strip, int32_t x, int32_t y, SRgb& out) const {
        const SStripLayout& layout = c.strips[size_t(strip)];
        const int32_t n = int32_t(layout.frames.size());
        const int32_t filmLeft = kOpeningLeft[strip] + kFilmInset;
        // With no frames this gives 60 + 10 - 20 + 10 = 60, the film's own top, so the film range
        // is empty and the opening shows light.
        const int32_t filmBottom =
            kFilmTop + kLeader + n * kFrameLength + (n - 1) * kFrameGap + kLeader;
        if (!Inside(x, y, filmLeft, kFilmTop, filmLeft + kFilmWidth - 1, filmBottom - 1))
            return false;
        const SRgb base = c.negative ? kNegativeBase : kPositiveBase;
        // Base is the fallback for borders, leaders, ordinary gaps and blank frames; the loop
        // below only overrides it.
        out = base;
        const int32_t imageLeft = filmLeft + kBorder, imageRight = imageLeft + kImageWidth - 1;
        for (int32_t k = 0; k < n; ++k) {
            const int32_t top = kFilmTop + kLeader + k * (kFrameLength + kFrameGap);
            const int32_t bottom = top + kFrameLength - 1;
            const EFrame kind = layout.frames[size_t(k)];
            int32_t l = imageLeft, r = imageRight;
            if (kind == EFrame::Panorama) {
                l += kPanoramaBand;
                r -= kPanoramaBand;
            }
            if (kind != EFrame::Blank && Inside(x, y, l, top, r, bottom)) {
                out = c.negative ? NegativeImage(x - l, y - top) : PositiveImage(x - l, y - top);
                return true;
            }
            // The list may be shorter than the strip; a missing entry means an ordinary gap. Below
            // the third frame, rows 450 to 619, a faint gap covers rows 620 to 639.
            const bool faint =
                k < int32_t(layout.faintGapBelow.size()) && layout.faintGapBelow[size_t(k)];
            if (faint && Inside(x, y, imageLeft, bottom + 1, imageRight, bottom + kFrameGap)) {
                // Both colours lie within the range of the image colours, which is what makes the
                // divider hard to see: negative red is 15600, between 6240 and 26000.
                out = c.negative ? SRgb{52000 * 0.3, 30000 * 0.3, 18000 * 0.3}
                                 : SRgb{15000, 15000, 15000};
                return true;
            }
        }
        return true;
    }

    // The holder is tested before the film, so film is never drawn outside an opening, even if a
    // strip is too long for it.
    SRgb Colour(int32_t x, int32_t y) const {
        if (c.holder == EHolder::None)
            return kLight;
        if (c.holder == EHolder::Sleeve35) {
            for (int a = 0; a < 2; ++a) {
                if (!Inside(x, y, kOpeningLeft[a], kOpeningTop, kOpeningLeft[a] + kOpeningWidth - 1,
                            kOpeningBottom - 1))
                    continue;
                SRgb film{};
                if (a < int(c.strips.size()) && StripColour(a, x, y, film))
                    return film;
                return kLight;
            }
            return kOpaque;
        }
        for (int i = 0; i < 8; ++i) {
            const int32_t cx = kSlotX[i % 2], cy = kSlotY[i / 2];
            if (!Inside(x, y, cx - kSlotHalf, cy - kSlotHalf, cx + kSlotHalf - 1,
                        cy + kSlotHalf - 1))
                continue;
            // A slot past the end of the list counts as empty, so a case without slots gives a
            // fully lit, empty slide holder.
            if (i >= int(c.slots.size()) || !c.slots[size_t(i)].occupied)
                return kLight;
            const bool portrait = c.slots[size_t(i)].portrait;
            const int32_t hx = portrait ? kOpeningHalfShort : kOpeningHalfLong;
            const int32_t hy = portrait ? kOpeningHalfLong : kOpeningHalfShort;
            if (Inside(x, y, cx - hx, cy - hy, cx + hx - 1, cy + hy - 1))
                return PositiveImage(x - cx + hx, y - cy + hy);
            return kPlastic;
        }
        return kOpaque;
    }
};

// Lists the frames in the order the tests compare them by index: the first strip downwards, then
// the second, or the slots row by row from the left.
std::vector<SExpectedFrame> ExpectedFrames(const SPreviewCase& c) {
    std::vector<SExpectedFrame> out;
    const int32_t type = c.negative ? kFilmNegative : kFilmPositive;
    if (c.holder == EHolder::Sleeve35) {
        for (size_t s = 0; s < c.strips.size() && s < 2; ++s) {
            const int32_t imageLeft = kOpeningLeft[s] + kFilmInset + kBorder;
            for (size_t k = 0; k < c.strips[s].frames.size(); ++k) {
                const EFrame kind = c.strips[s].frames[k];
                // A blank frame is left out but keeps its place on the strip, because top is
                // computed from k and not from the frames listed so far.
                if (kind == EFrame::Blank)
                    continue;
                const int32_t band = kind == EFrame::Panorama ? kPanoramaBand : 0;
                const int32_t top = kFilmTop + kLeader + int32_t(k) * (kFrameLength + kFrameGap);
                out.push_back({imageLeft + band, top, imageLeft + kImageWidth - 1 - band,
                               top + kFrameLength - 1, type, kFormat35Full});
            }
        }
    } else if (c.holder == EHolder::Mount) {
        for (size_t i = 0; i < c.slots.size() && i < 8; ++i) {
            if (!c.slots[i].occupied)
                continue;
            const int32_t cx = kSlotX[i % 2], cy = kSlotY[i / 2];
            const int32_t hx = c.slots[i].portrait ? kOpeningHalfShort : kOpeningHalfLong;
            const int32_t hy = c.slots[i].portrait ? kOpeningHalfLong : kOpeningHalfShort;
            // Mounts are drawn with PositiveImage whatever the negative flag says, so the type is
            // fixed. A portrait slide in slot 1 gives columns 321 to 420 and rows 80 to 259.
            out.push_back(
                {cx - hx, cy - hy, cx + hx - 1, cy + hy - 1, kFilmPositive, kFormat35Mount});
        }
    }
    return out;
}

// The 0/255 mask of an empty holder: 0 where a whole 16 x 16 block stays dark.
std::vector<uint8_t> HolderMask(EHolder holder) {
    SPreviewCase empty;
    empty.holder = holder;
    const SScene scene{empty, {}};
    // 1300 / 16 is cut to 81, so the last 4 rows are ignored and the mask has 32 x 81 = 2592
    // cells.
    const int32_t rw = kPreviewWidth / 16, rh = kPreviewHeight / 16;
    std::vector<uint8_t> mask(size_t(rw * rh));
    for (int32_t r = 0; r < rh; ++r) {
        for (int32_t c = 0; c < rw; ++c) {
            double red = 0;
            // The maximum lets one lit pixel turn a block to 255: an opening that starts at column
            // 60 already lights the block of columns 48 to 63.
            for (int32_t y = r * 16; y < r * 16 + 16; ++y)
                for (int32_t x = c * 16; x < c * 16 + 16; ++x)
                    red = std::max(red, scene.Colour(x, y).r);
            mask[size_t(r * rw + c)] = red < 5000 ? 0 : 255;
        }
    }
    return mask;
}

std::string HexLine(const std::vector<uint8_t>& bytes) {
    std::string line;
    char cell[4];
    for (size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(cell, sizeof cell, "%02x", bytes[i]);
        line += cell;
        line += i + 1 < bytes.size() ? " " : "\n";
    }
    return line;
}

} // namespace

// Only lengths are stored and the values alternate from 0, so the start value has to be fixed. The
// mask 0 0 0 255 255 0 becomes 3, 2, 1.
std::vector<uint8_t> EncodeGuideMask(const std::vector<uint8_t>& mask) {
    std::vector<uint8_t> runs;
    if (mask.empty() || mask[0] != 0)
        return {};
    size_t i = 0;
    while (i < mask.size()) {
        size_t j = i;
        while (j < mask.size() && mask[j] == mask[i])
            ++j;
        // A run has to fit one byte. The longest in these masks is the dark end of the slide
        // holder, 1 + 6 * 32 = 193 cells.
        if (j - i > 255)
            return {};
        runs.push_back(uint8_t(j - i));
        i = j;
    }
    return runs;
}

SFilmPreview MakeFilmPreview(const SPreviewCase& c) {
    SFilmPreview p;
    p.info.width = kPreviewWidth;
    p.info.height = kPreviewHeight;
    p.info.xResolution = p.info.yResolution = 600;
    p.info.bytesPerLine = uint16_t(kPreviewWidth * 6);
    p.pixels.assign(size_t(kPreviewWidth) * kPreviewHeight * 6, 0);
    const SScene scene{c, {}};
    // One value is drawn per channel in row order, so the loop order fixes the noise as much as
    // the seed does. The noise setting must not be negative, or the distribution's bounds would be
    // reversed.
    std::mt19937 rng(c.seed);
    std::uniform_int_distribution<int> jitter(-c.noise, c.noise);
    for (int32_t y = 0; y < kPreviewHeight; ++y) {
        for (int32_t x = 0; x < kPreviewWidth; ++x) {
            const SRgb colour = scene.Colour(x, y);
            const double channels[3] = {colour.r, colour.g, colour.b};
            uint16_t px[3];
            // Clamping before the cast keeps dark pixels from wrapping round: 300 with a jitter of
            // -400 becomes 0, not 65436.
            for (int k = 0; k < 3; ++k)
                px[k] = uint16_t(std::clamp(int(channels[k]) + jitter(rng), 0, 65535));
            std::memcpy(&p.pixels[(size_t(y) * kPreviewWidth + size_t(x)) * 6], px, 6);
        }
    }
    p.frames = ExpectedFrames(c);
    return p;
}

std::string FilmSearchSettings() {
    std::ostringstream s;
    s << "# Film frame search settings for the synthetic holder previews\n"
         "Scanner = 0\nFilmGuideNumber = 2\n";
    for (auto [key, holder] : {std::pair{"FilmGuideSleeve135", EHolder::Sleeve35},
                               {"FilmGuideMount135", EHolder::Mount}}) {
        const std::vector<uint8_t> runs = EncodeGuideMask(HolderMask(holder));
        s << key << " = " << runs.size() << "\n" << HexLine(runs);
    }
    s << "SleeveNumber = 2\n";
    // Each area is the opening widened by 10 pixels; the first runs from column 50 to 230 and from
    // row 30 to 1270.
    for (int a = 0; a < 2; ++a)
        s << "Sleeve.left = " << kOpeningLeft[a] - 10 << "\nSleeve.top = " << kOpeningTop - 10
          << "\nSleeve.right = " << kOpeningLeft[a] + kOpeningWidth + 10
          << "\nSleeve.bottom = " << kOpeningBottom + 10 << "\n";
    s << "MountNumber = 8\n";
    for (int i = 0; i < 8; ++i)
        s << "Mount.x = " << kSlotX[i % 2] << "\nMount.y = " << kSlotY[i / 2] << "\n";
    // The values below are literals: the frame length of 170 and the width of 120 repeat
    // kFrameLength and kImageWidth and do not follow when those change.
    s << "MountFAULuminance = 15000\nMountLengthX = 56\nMountLengthY = 96\n"
         "MountSleeveSnakesMinDiff = 4000\nMountSleeveSnakesXrange = 20\nMountSleeveSnakesYrange = "
         "20\n"
         "SleeveFilmguideMaxDiff = 20000.0\nSleeveFilmguideXadjust = 0\nSleeveFilmguideYadjust = "
         "0\n"
         "SleeveFilmguideLuminanceX = 58000\nSleeveFilmguideLuminanceY = 58000\n"
         "SleeveFilmguideRangeX = 20\nSleeveFilmguideRangeY = 20\nSleeveFilmguideRatio = 0.8\n"
         "SleeveFilmGuideBlackMylar = 40\n"
         "PosDividerParamStartRatio = 0.0\nPosDividerParamEndRatio = 10.0\n"
         "PosDividerParamNonBinarizeTh = 5000\nPosDividerParamDifference = 5000\n"
         "NegDividerParamStartRatio = 0.9\nNegDividerParamEndRatio = 0.05\n"
         "NegDividerParamNonBinarizeTh = 20000\nNegDividerParamDifference = 5000\n"
         "Sleeve35Full.film_min_length = 150\nSleeve35Full.film_max_length = "
         "190\nSleeve35Full.film_length = 170\n"
         "Sleeve35Half.film_min_length = 60\nSleeve35Half.film_max_length = "
         "95\nSleeve35Half.film_length = 85\n"
         "EstimateWidth = 120\nEstimateLength = 170\n"
         "DetectLength = 20\nDetectLuminance = 60000\n"
         "DetectN_Diff = 1500\nDetectN_Min = 100\nDetectN_Ratio1 = 0.9\nDetectN_Ratio2 = "
         "0.5\nDetectN_Ratio3 = 0.5\n"
         "DetectP_Diff = 1500\nDetectP_Min = 60000\nDetectP_Ratio1 = 0.9\nDetectP_Ratio2 = "
         "0.5\nDetectP_Ratio3 = 0.5\n"
         "PosiSleeveSnakesMaxDiff = 3000.0\nPosiSleeveSnakesXrange = 20\nPosiSleeveSnakesYrange = "
         "15\n"
         "NegaSleeveSnakesMinDiff = 3000\nNegaSleeveSnakesRatioX = 1.0\nNegaSleeveSnakesRatioY = "
         "1.0\n"
         "NegaSleeveSnakesXrange = 20\nNegaSleeveSnakesYrange = 15\n"
         "NegaSleeveSnakesPanoMean = 30000\nNegaSleeveSnakesPanoSigma = "
         "2000.0\nNegaSleeveSnakesPanoLength = 25\n"
         "NegaSleeveSnakesPanoRangeS = 2\nNegaSleeveSnakesPanoRangeE = 20\n";
    return s.str();
}

int LoadFilmSettings(const std::string& text) {
    TempDir dir;
    const std::string path = dir / "QVR7731 Frame Search.txt";
    WriteFile(path, text);
    FSRef ref{};
    FSSpec spec{};
    // FSPathMakeRef resolves only a file that exists, so the text has to be written first.
    if (FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), &ref, nullptr) != noErr)
        return 1;
    // No catalogue fields are requested; the call only turns the FSRef into the FSSpec that
    // CAPS2_Initialize takes.
    if (FSGetCatalogInfo(&ref, 0, nullptr, nullptr, &spec, nullptr) != noErr)
        return 1;
    return CAPS2_Initialize(&spec);
}

} // namespace fv::test
