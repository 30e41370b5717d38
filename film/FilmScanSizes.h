// The numbers of a film multi-frame scan: the bytes each frame's visible and infrared scans
// produce, the progress of the pre-scan's two stages and of a preview without the window, the
// accumulated scan time and the estimate of the time the remaining frames take. Times are in
// ticks of 1/60 second.
#pragma once

#include <cstdint>
#include <string>

namespace fv::film {

// Bytes of a visible scan of width x height pixels (truncated) in a scan-flow row's device
// format: 0 colour 8, 1 colour 16, 2 gray 8, 3 gray 16, 4 black and white; 0 for another.
uint64_t GetCurMultImageSize(double width, double height, uint32_t deviceFormat);

// Bytes of the infrared scan that goes with a visible scan of width x height pixels at x and y
// resolution: one 8-bit channel, wider by a tenth of an inch, at the infrared resolution (600
// dpi up to a 600 dpi request, else 1200).
uint64_t GetCurMultImageIRSize(double width, double height, uint32_t xResolution,
                               uint32_t yResolution);

// One frame's bytes for the estimate: the visible scan, the infrared one when dust removal is
// on, and never less than 10240.
uint64_t FrameScanBytes(uint64_t visible, uint64_t infrared, bool dustRemoval);

// The preview's share of the progress when the controller previews film without the window:
// rows x 50 / height, or 0 without a height.
uint32_t FilmPreviewPercent(uint32_t rows, uint32_t height);
// Stage 1 of the pre-scan: the preview rows fill 70 per cent of a bar as high as the image.
int32_t ThumbnailStageValue(int32_t rows);
// Stage 2: after frame n of count, height x (n x 30 / count + 70) / 100.
uint32_t FrameStageValue(uint32_t height, uint32_t frame, uint32_t frames);

// The scan time after the transfer of `frame` (1-based) of `frames`: frame 1 starts again from
// 0, and every frame but the last adds now - start.
uint64_t AccumulateScanTime(uint64_t accumulated, uint32_t frame, uint32_t frames, uint64_t now,
                            uint64_t start);

// What the remaining-time field shows while frame n of count is scanned.
struct SRemainTime {
    enum Kind { kNone, kUnderAMinute, kMinutes, kHourOrMore } kind = kNone;
    uint32_t minutes = 0; // for kMinutes
};
// totalBytes: all frames; doneBytes: frames 1 to n - 1; ticks: the accumulated scan time.
SRemainTime GetProRemainTime(uint32_t frame, uint32_t frames, double totalBytes, double doneBytes,
                             uint64_t ticks);
// The field's text from the film progress strings (17050 items 6 to 8).
std::string RemainTimeText(const SRemainTime& remain);

} // namespace fv::film
