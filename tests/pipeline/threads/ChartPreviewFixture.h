// The emulated scanner's test chart previewed by the preview thread into a new image made as the
// scanning window makes it, on a device opened as the controller opens it.
#pragma once

#include "PreviewOnEmulator.h"

#include "core/params/CParamDB.h"
#include "core/params/ToneDataFiles.h"
#include "pipeline/device/CFV101.h"
#include "pipeline/device/CScanFlow.h"
#include "pipeline/imageops/SToneParam.h"
#include "pipeline/imageops/UImage.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace fv::test {

class ChartPreviewFixture : public PreviewOnEmulatorTest {
protected:
    void SetUp() override {
        PreviewOnEmulatorTest::SetUp();
        ASSERT_EQ(UImage::Initialize(), 0);
        // No parameter store: the display has no masking coefficients and no base curves,
        // and passes the colours on through both steps.
        ASSERT_EQ(CParamDB::GetDB(), nullptr);
        device_ = std::make_unique<CFV101>();
        ASSERT_TRUE(device_->Find(false));
        ASSERT_EQ(device_->Initialize(), 0);
        // The controller's scan gamma for the flatbed colour preview: the 1.8 encoding the
        // display decodes again.
        encoding_.resize(kGammaEntries);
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

    // Runs a colour preview of `width` x `height` pixels from the document origin into a new
    // image made as the main window makes it: default settings but the rotation, its scale, and
    // the tone curve of the default tone settings (a 1.8 power) set before the preview runs.
    // `onBand(image, first, last)`, when given, runs for every band with its rows first ..
    // last - 1.
    std::unique_ptr<CImage>
    RunChartPreview(int resolution, int width, int height, unsigned long rotation,
                    const std::function<void(CImage*, unsigned long, unsigned long)>& onBand = {}) {
        SScanParam r{};
        r.xResolution = r.yResolution = float(resolution);
        r.area = TRect<double>(0, 0, width, height);
        r.scanClass = r.outputClass = 2;
        r.scanBits = r.outputBits = 24;
        r.dustRemoval = 3;
        device_->SetScanParam(&r, true, 0, 0);
        auto image =
            std::make_unique<CImage>(Rect{0, 0, int16_t(height), int16_t(width)}, resolution, 8, 3,
                                     long(rotation), kImageClassFlatbed, 0);
        image->SetScale(100);
        std::vector<uint16_t> tone[3];
        for (auto& t : tone) {
            t.resize(kGammaEntries);
            MakeLinearCurve(t.data(), kGammaEntries);
        }
        UImage::GetDefaultToneCurve(tone[0].data(), tone[1].data(), tone[2].data(), nullptr);
        EXPECT_EQ(image->SetToneCurve(tone[0].data(), tone[1].data(), tone[2].data(), false), 0);
        device_->SetPreviewImage(image.get());
        CImage* shown = image.get();
        recorder_.rows.clear();
        if (onBand)
            recorder_.onBand = [&] {
                onBand(shown, recorder_.rows.back().first, recorder_.rows.back().second);
            };
        EXPECT_EQ(device_->Preview(), 0);
        device_->WaitThreadClosed(true);
        EXPECT_EQ(device_->GetScanError(), 0);
        recorder_.onBand = nullptr;
        return image;
    }

    // The scan-flow table the controller keeps for the images.
    CScanFlow flow_;
    // Made and ended inside the test, before the threads are cleaned up.
    std::unique_ptr<CFV101> device_;
    std::vector<uint16_t> encoding_;
    PreviewRecorder recorder_;
};

} // namespace fv::test
