// A preview of the emulated scanner's test chart read by the preview thread into a new image,
// as the scanning window starts one, with a hook on every band; and where the chart's elements
// lie in that preview, from the chart's own geometry.
#pragma once

#include "../../../pipeline/threads/ChartPreviewFixture.h"

#include "emulator/TestChart.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace fv::test {

namespace chart = fv::emulator::chart;

// The preview: from the document origin over the patches and the gray ramp, 4.6 by 3.5 inches.
constexpr int kChartDpi = 75;
constexpr int32_t kChartWidthUnits = 11040, kChartHeightUnits = 8400;
constexpr int kChartWidth = kChartWidthUnits * kChartDpi / 2400;   // 345
constexpr int kChartHeight = kChartHeightUnits * kChartDpi / 2400; // 262
// Where the driver puts the document origin, in the chart's units.
constexpr int32_t kChartOriginX = chart::kGlass.x, kChartOriginY = chart::kGlass.y;

// A chart position in preview pixels (not rounded).
inline double ChartX(int32_t units) {
    return (units - kChartOriginX) * double(kChartDpi) / 2400;
}
inline double ChartY(int32_t units) {
    return (units - kChartOriginY) * double(kChartDpi) / 2400;
}

class ChartPreviewHarness : public ChartPreviewFixture {
protected:
    // Runs a colour preview of the chart into a new image; `onBand(image, first, last)` runs
    // for every band with its rows first .. last - 1.
    std::unique_ptr<CImage>
    RunPreview(const std::function<void(CImage*, unsigned long, unsigned long)>& onBand) {
        return RunChartPreview(kChartDpi, kChartWidth, kChartHeight, 0, onBand);
    }
};

} // namespace fv::test
