// One step of a drag on the brightness slider of the brightness and contrast window, as the
// user sees it on an X server: the thumb moved and the values shown, the deferred recompute
// delivered, the scan curves built again, a 1000 x 1400 preview rendered through them and
// drawn, and all of it on the server (a round trip waits for it). Needs Xvfb; the server is
// the benchmark's own.
#include "BenchDisplay.h"
#include "Layouts.h"
#include "support/ToneHostFake.h"
#include "ui/tone/PreviewStandIn.h"

#include "classlib/UReanimator.h"
#include "core/controller/CIop.h"
#include "core/runtime/CMessageSender.h"
#include "core/twain/CCapMgr.h"
#include "core/twain/CapDescTable.h"
#include "core/twain/PrivateCaps.h"
#include "pipeline/image/CImage.h"
#include "pipeline/imageops/UImage.h"
#include "toolbox/Files.h"
#include "toolbox/MacWindows.h"
#include "ui/framework/CIconDB.h"
#include "ui/framework/FrameworkClasses.h"
#include "ui/tone/owner/CAdvTone.h"
#include "ui/tone/owner/CToneWindowLink.h"
#include "ui/tone/windows/CBriContWindow.h"
#include "ui/tone/windows/CFVSlider.h"
#include "ui/tone/windows/ToneWindowClasses.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr short kWidth = 1000;
constexpr short kHeight = 1400;

// The scanning window as the tone windows see it: the tone values are the windows', and the
// preview is drawn again whenever the owner asks.
class Host : public fv::test::FakeToneHost {
public:
    void RefreshImage(CToneTargetView*) override {
        if (preview)
            preview->Redraw();
    }
    const CToneWindowValues& GetToneWindows() override { return set; }
    CToneWindowSet set;
    fv::test::PreviewStandIn* preview = nullptr;
};

void ToneSliderDragStep(benchmark::State& state) {
    fv::bench::Display& display = fv::bench::SharedDisplay();
    if (!display.presenter) {
        state.SkipWithError(display.why.c_str());
        return;
    }
    fv::screens::LayoutSession world;
    if (std::string why; !world.Open(&why)) {
        state.SkipWithError(why.c_str());
        return;
    }
    const ResFileRefNum file = world.File();
    LCommander& top = *world.Top();
    const std::filesystem::path cache =
        std::filesystem::temp_directory_path() / ("fv-tone-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(cache);
    int32_t dirID = 0;
    fv::files::DirIDForPath(cache.string(), dirID);
    CImage::InitializeImageCache(kFVVolumeRefNum, dirID);
    // The widening curves, as the controller makes them at its start: without them the
    // preview renders black through a shorter path than a user's does.
    UImage::Initialize();

    fv::ui::RegisterFrameworkClasses();
    fv::ui::RegisterToneWindowClasses();
    {
        CIconDB icons('UIof', file);
        icons.RegisterIcons(SInt32(std::size(CIop::kIconIDs)), CIop::kIconIDs);
        CCapMgr store;
        store.MakeCapability(sCapDesc, sNumOfCapDesc);
        CCapMgr::SetCapValue(kCapColorMode, kColor8Mode, -1);
        CMessageSender bus;

        // A colour preview of diagonal bands.
        const Rect bounds{0, 0, kHeight, kWidth};
        auto image = std::make_unique<CImage>(bounds, 75, 8, 3, 0, kImageClassFlatbed, 0);
        std::vector<unsigned char> rows(size_t(kWidth) * kHeight * 3);
        for (size_t i = 0; i < rows.size(); ++i)
            rows[i] = uint8_t((i / 3 % kWidth + i / 3 / kWidth + (i % 3) * 60) & 0xFF);
        image->SetRawData(0, kHeight, rows.data());
        image->SetVisible(true);
        // Shown through the tone curves, as the scanning window shows a preview.
        image->SetColorSetting(kColorSettingUserCurves, false, nullptr, nullptr);

        Host host;
        host.view.image = image.get();
        auto owner = std::make_unique<CAdvTone>(&host);
        owner->OnCalcToneCurve(false);
        image->ImageProcessing(0, kHeight, 1, 1);
        auto preview =
            std::make_unique<fv::test::PreviewStandIn>(&top, image.get(), kWidth, kHeight, 10, 10);
        host.preview = preview.get();
        preview->Window()->Show();
        preview->Window()->UpdatePort();

        std::unique_ptr<LWindow> window(dynamic_cast<LWindow*>(
            UReanimator::ReadObjects('PPob', CBriContWindow::kLayout, &top)));
        auto* tone = dynamic_cast<CBriContWindow*>(window.get());
        tone->Initialize(owner.get(), &host);
        host.set.Add(tone);
        MoveWindow(window->GetMacWindow(), 1100, 10, true);
        window->Show();
        window->UpdatePort();
        display.presenter->Sync();

        auto* slider = dynamic_cast<CFVSlider*>(window->FindPaneByID('TnBr'));
        Rect frame{};
        slider->CalcPortFrameRect(frame);
        int i = 0;
        for (auto _ : state) {
            // The thumb wanders back and forth over the middle of the slider.
            ++i;
            const Point at{short(frame.top + 5), short(frame.left + 60 + (i * 7) % 150)};
            slider->ContinueTrack(at);
            bus.DispatchMessage();
            display.presenter->Sync();
        }
        host.set.Clear();
        window.reset();
        preview.reset();
        owner.reset();
        image.reset();
    }
    CImage::ReleaseImageCache();
    UImage::Terminate();
    std::filesystem::remove_all(cache);
}
BENCHMARK(ToneSliderDragStep)->Unit(benchmark::kMillisecond);

} // namespace
