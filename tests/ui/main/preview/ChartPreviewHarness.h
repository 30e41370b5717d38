// A preview of the emulated scanner's test chart read by the preview thread into a new image,
// as the scanning window starts one, with a hook on every band; and where the chart's elements
// lie in that preview, from the chart's own geometry.
#pragma once

#include "../../../pipeline/threads/PreviewOnEmulator.h"

#include "core/params/CParamDB.h"
#include "core/params/ToneDataFiles.h"
#include "emulator/TestChart.h"
#include "pipeline/device/CFV101.h"
#include "pipeline/device/CScanFlow.h"
#include "pipeline/imageops/SToneParam.h"
#include "pipeline/imageops/UImage.h"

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

class ChartPreviewHarness : public PreviewOnEmulatorTest {
protected:
    void SetUp() override {
        PreviewOnEmulatorTest::SetUp();
        ASSERT_EQ(UImage::Initialize(), 0);
        ASSERT_EQ(CParamDB::GetDB(), nullptr);
        device_ = std::make_unique<CFV101>();
        ASSERT_TRUE(device_->Find(false));
        ASSERT_EQ(device_->Initialize(), 0);
        encoding_.resize(CImage::kGammaEntries);
        ASSERT_EQ(Create_GammaTable(encoding_.data(), 65536, 65536, 1.8), 0);
        device_->SetDownload2ndGamma(encoding_.data(), encoding_.data(), encoding_.data());
    }
    void TearDown() override {
        if (device_) {
            device_->SetPreviewImage(nullptr);
            device_->CloseDriver();
            device_.reset();
        }
        PreviewOnEmulatorTest::TearDown();
    }

    // Runs a colour preview into a new image; `onBand(image, first, last)` runs for every
    // band with its rows first .. last - 1.
    std::unique_ptr<CImage> RunPreview(
        const std::function<void(CImage*, unsigned long, unsigned long)>& onBand) {
        SScanParam r{};
        r.xResolution = r.yResolution = float(kChartDpi);
        r.area = TRect<double>(0, 0, kChartWidth, kChartHeight);
        r.scanClass = r.outputClass = 2;
        r.scanBits = r.outputBits = 24;
        r.dustRemoval = 3;
        device_->SetScanParam(&r, true, 0, 0);
        auto image = std::make_unique<CImage>(Rect{0, 0, int16_t(kChartHeight), int16_t(kChartWidth)},
                                              kChartDpi, 8, 3, 0, kImageClassFlatbed, 0);
        image->SetScale(100);
        std::vector<uint16_t> tone[3];
        for (auto& t : tone) {
            t.resize(CImage::kGammaEntries);
            MakeLinearCurve(t.data(), CImage::kGammaEntries);
        }
        UImage::GetDefaultToneCurve(tone[0].data(), tone[1].data(), tone[2].data(), nullptr);
        EXPECT_EQ(image->SetToneCurve(tone[0].data(), tone[1].data(), tone[2].data(), false), 0);
        device_->SetPreviewImage(image.get());
        CImage* shown = image.get();
        recorder_.rows.clear();
        recorder_.onBand = [&] { onBand(shown, recorder_.rows.back().first, recorder_.rows.back().second); };
        EXPECT_EQ(device_->Preview(), 0);
        device_->WaitThreadClosed(true);
        EXPECT_EQ(device_->GetScanError(), 0);
        recorder_.onBand = nullptr;
        return image;
    }

    CScanFlow flow_;
    std::unique_ptr<CFV101> device_;
    std::vector<uint16_t> encoding_;
    PreviewRecorder recorder_;
};

} // namespace fv::test
