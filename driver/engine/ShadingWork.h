// The working buffers of the shading scans: the scan as it comes, its samples regrouped into
// planes (each pixel's lines together), and the dark scan's per-pixel levels before and after
// smoothing. An engine keeps one set from one shading scan to the next of a calibration
// (StShadingWork): buffers of megabytes made afresh for each of its scans cost their page
// faults again every time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

struct ShadingWork {
    // Buffers of `samples` samples each and levels of `pixels` pixels, none of them cleared;
    // null when no memory can be had.
    static std::unique_ptr<ShadingWork> Make(size_t samples, size_t pixels);

    std::unique_ptr<uint16_t[]> scan;
    std::unique_ptr<uint16_t[]> planes;
    std::unique_ptr<double[]> levels;
    std::unique_ptr<double[]> smoothed;
};

class CBookScan;

// Keeps the engine's shading work from the first shading scan in its scope to the last; the
// outermost holder gives it back when its scope ends.
class StShadingWork {
public:
    explicit StShadingWork(CBookScan& engine);
    ~StShadingWork();
    StShadingWork(const StShadingWork&) = delete;
    StShadingWork& operator=(const StShadingWork&) = delete;

private:
    CBookScan& engine_;
    bool outermost_;
};
