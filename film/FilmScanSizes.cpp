/*
 * Works out how many bytes the frames of a film scan produce, how far its progress bars stand and
 * how long the rest will take. The functions keep no state: the caller holds the accumulated ticks
 * and byte sums and passes them in. The image size functions feed FrameScanBytes, whose sums, with
 * the time from AccumulateScanTime, go into GetProRemainTime, and RemainTimeText turns that result
 * into words.
 */
#include "film/FilmScanSizes.h"

#include "core/types/UGeometry.h"
#include "pipeline/device/CScannerTables.h"
#include "toolbox/Resources.h"
#include "twain/TWAIN.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace fv::film {
namespace {

constexpr uint64_t kMinFrameBytes = 10240;
constexpr int16_t kProgressStrings = 17050;
constexpr int16_t kUnderAMinuteItem = 6;
constexpr int16_t kMinutesItem = 7;
constexpr int16_t kHourItem = 8;

// The negated test also catches NaN, which would fail v <= 0. Large values stop at the 32-bit
// maximum.
uint64_t Truncated(double v) {
    if (!(v > 0))
        return 0;
    return v >= 4294967295.0 ? 4294967295u : uint64_t(v);
}

std::string StringItem(int16_t item, const char* fallback) {
    Str255 text{};
    GetIndString(text, kProgressStrings, item);
    // A Pascal string: the first byte is the length, and 0 means there is no text to show.
    if (text[0] == 0)
        return fallback;
    return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

} // namespace

uint64_t GetCurMultImageSize(double width, double height, uint32_t deviceFormat) {
    const uint64_t w = Truncated(width), h = Truncated(height);
    switch (deviceFormat) {
    case 0:
        return w * h * 3;
    case 1:
        return w * h * 6;
    case 2:
        return w * h;
    case 3:
        return w * h * 2;
    case 4:
        // Each row fills whole bytes: 10 pixels take 2.
        return (w + 7) / 8 * h;
    default:
        return 0;
    }
}

uint64_t GetCurMultImageIRSize(double width, double height, uint32_t xResolution,
                               uint32_t yResolution) {
    // The extra width is added in pixels of the visible resolution, before the conversion: 30
    // pixels at 300 dpi.
    uint64_t w = Truncated(width + double(xResolution / 10));
    uint64_t h = Truncated(height);
    long irX = 0, irY = 0;
    // The y resolution alone selects the infrared pair for both axes.
    CScannerTables::GetScanResolution(sDeraIrResolutions, sNumOfDeraIrResolutions,
                                      TWLP_TRANSMISSIVE, long(yResolution), irX, irY);
    if (irX > 0 && irY > 0 && (uint32_t(irX) != xResolution || uint32_t(irY) != yResolution)) {
        w = Truncated(ConvertRes_(double(w), double(xResolution), double(irX)));
        h = Truncated(ConvertRes_(double(h), double(yResolution), double(irY)));
    }
    return w * h;
}

uint64_t FrameScanBytes(uint64_t visible, uint64_t infrared, bool dustRemoval) {
    return std::max(kMinFrameBytes, visible + (dustRemoval ? infrared : 0));
}

uint32_t FilmPreviewPercent(uint32_t rows, uint32_t height) {
    // Widened to 64 bits because rows * 50 can pass 32 bits. A complete preview gives 50, half of
    // the bar.
    return height ? uint32_t(uint64_t(rows) * 50 / height) : 0;
}

int32_t ThumbnailStageValue(int32_t rows) {
    return rows * 70 / 100;
}

uint32_t FrameStageValue(uint32_t height, uint32_t frame, uint32_t frames) {
    if (frames == 0)
        return height;
    // Goes on from the 70 per cent where ThumbnailStageValue ends. The inner division truncates
    // first: frame 1 of 4 gives 30 / 4 = 7, so 77 per cent, and the last frame gives the full
    // height.
    return uint32_t(uint64_t(height) * (frame * 30 / frames + 70) / 100);
}

uint64_t AccumulateScanTime(uint64_t accumulated, uint32_t frame, uint32_t frames, uint64_t now,
                            uint64_t start) {
    if (frame == 1)
        accumulated = 0;
    // A clock that went backwards adds nothing; the unsigned difference would be huge.
    if (frame < frames && now >= start)
        accumulated += now - start;
    return accumulated;
}

SRemainTime GetProRemainTime(uint32_t frame, uint32_t frames, double totalBytes, double doneBytes,
                             uint64_t ticks) {
    SRemainTime r;
    // During the first frame no finished frame exists to measure by, so the field stays empty.
    if (frame <= 1)
        return r;
    const double total = totalBytes / 1000, done = doneBytes / 1000;
    const double remaining = total - done;
    const double seconds = double(uint32_t(ticks)) / 60.0;
    r.kind = SRemainTime::kUnderAMinute;
    // No time measured, or nothing done yet to measure the rate by.
    if (seconds == 0 || done <= 0)
        return r;
    // The amount done per minute; if the last frame has less than that left, it ends within the
    // minute.
    const double rate = 60 * done / seconds;
    if (frame == frames && rate > remaining)
        return r;
    // Assumes the rest runs at the speed so far: 30 MB done in 90 s with 50 MB left gives 150 s.
    const double t = seconds * remaining / done;
    if (t >= 3600) {
        r.kind = SRemainTime::kHourOrMore;
    } else if (t > 60) {
        r.kind = SRemainTime::kMinutes;
        // One more than the whole minutes in t: 150 s gives 3, and 61 s gives 2.
        r.minutes = uint32_t(std::trunc((t + 60) / 60));
    }
    return r;
}

std::string RemainTimeText(const SRemainTime& remain) {
    switch (remain.kind) {
    case SRemainTime::kNone:
        return {};
    case SRemainTime::kUnderAMinute:
        return StringItem(kUnderAMinuteItem, "Less than a minute remaining");
    case SRemainTime::kHourOrMore:
        return StringItem(kHourItem, "An hour or more remaining");
    case SRemainTime::kMinutes:
        break;
    }
    const std::string format = StringItem(kMinutesItem, "About %d minutes remaining");
    // The format comes from our own resources; only its first %d is filled, and a format
    // without one is shown as it stands.
    const size_t at = format.find("%d");
    if (at == std::string::npos)
        return format;
    return format.substr(0, at) + std::to_string(remain.minutes) + format.substr(at + 2);
}

} // namespace fv::film
