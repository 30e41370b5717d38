// The film adapter's exposure ("AG", automatic gain) rules the image panel applies: the range
// of the manual exposure ratio, and handing one frame's exposure record to every film frame
// when the exposure is locked, so that all frames of a strip are rendered alike.
#pragma once

#include <cstdint>
#include <vector>

class CImage;

class CFilmExposure {
public:
    // The manual exposure ratio in percent.
    static constexpr long kMinRatio = 50;
    static constexpr long kMaxRatio = 200;
    static constexpr long kDefaultRatio = 100;

    static bool IsValidRatio(long ratio) { return ratio >= kMinRatio && ratio <= kMaxRatio; }
    // The ratio typed in the field: whole digits only, optionally surrounded by blanks; false
    // for anything else or a value outside the range.
    static bool ParseRatio(const char* text, long& ratio);

    // Gives the exposure record to every film image. While the exposure is locked, or the
    // final scan uses the zoomed area, each frame drops its first gamma and takes the record
    // (rendered again over all rows with `render`); otherwise, with `livePreview`, each frame
    // renders its live preview over its selection (all of it when the selection is empty).
    // Images that are not film images are passed over. The first rendering error, or 0.
    static short SetAGToAllImage(const void* agData, const std::vector<CImage*>& images,
                                 bool locked, bool finalZoom, bool livePreview, bool render);
};
