/*
 * Tests finding several pictures on one scanned glass and cutting them out. A search on a rendered
 * 150 dpi glass fills a list of polygons in 75 dpi coordinates; a worker thread then takes the
 * source image and those polygons, and broadcasts each cut-out picture to its listeners. Threads
 * here are cooperative, so the test drives a job by yielding to the worker until it stops, under a
 * simulated clock. The scanner object carries the error code in both directions: a listener sets
 * it to cancel, and the worker reports failures through it. Searches need the settings file to be
 * installed first.
 */
#include "RegionTestSupport.h"

#include "classlib/LListener.h"
#include "core/support/CCommonRoutine.h"
#include "core/types/EColorMode.h"
#include "core/FrameworkFixture.h"
#include "imaging/regions/CMultiCropThread.h"
#include "pipeline/device/CScanner.h"
#include "toolbox/Clock.h"
#include "toolbox/Memory.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

using fv::test::SPlacedPhoto;

class MultiCropWorker : public fv::test::FrameworkFixture {
protected:
    void SetUp() override {
        FrameworkFixture::SetUp();
        CThread::SetMainThreadID(0);
        // The parameters behind MC_GetParam are shared and outlive a test, so they are reset
        // before and after each one; otherwise one test's settings could carry over into the next.
        MC_GetParam() = MC_PARAM{};
    }
    void TearDown() override {
        CThread::CleanupThreads();
        MC_GetParam() = MC_PARAM{};
        FrameworkFixture::TearDown();
    }
    void InstallSettings() {
        std::filesystem::create_directories(LocalPrefs());
        fv::test::WriteFile(LocalPrefs() + "/QVR7731 MultiCrop.txt",
                            fv::test::ReadFile(fv::test::MultiCropSettingsPath()));
    }
    // A colour glass at 150 dpi described as the callers describe their images.
    SMCImageInfo Image(const fv::test::SGlass& glass) {
        // The description only borrows the glass's pixels, so the glass must outlive it. Rows are
        // packed at width * 3 bytes without padding.
        return SMCImageInfo{kColor8Mode,
                            uint32_t(glass.width),
                            uint32_t(glass.height),
                            uint32_t(glass.width * 3),
                            150,
                            150,
                            0,
                            0,
                            const_cast<uint8_t*>(glass.rgb.data())};
    }
};

std::vector<SPoly> List(const TArray<SPoly>& polygons) {
    std::vector<SPoly> out;
    // TArray counts from 1, so the last valid index is GetCount() itself.
    for (ArrayIndexT i = 1; i <= ArrayIndexT(polygons.GetCount()); ++i)
        out.push_back(polygons[i]);
    return out;
}

TEST_F(MultiCropWorker, SearchModesAndTheirPolygons) {
    const auto glass = fv::test::RenderGlass(900, 700, 150, {{250, 200, 300, 240, 0.0}}, 3, 0, 5);
    TArray<SPoly> polygons;
    // A leftover entry shows two things: a failed search leaves the list alone, and a successful
    // one replaces it, giving 2 entries below and not 3.
    polygons.AddItem(SPoly(TRect<double>(1, 2, 3, 4)));
    unsigned long count = 99;
    EXPECT_EQ(CMultiCropThread::DoSearchOnImage(Image(glass), kCropModeBoth, &polygons, &count),
              -43);
    EXPECT_EQ(polygons.GetCount(), 1u); // untouched

    InstallSettings();
    ASSERT_EQ(CMultiCropThread::DoSearchOnImage(Image(glass), kCropModeBoth, &polygons, &count), 0);
    EXPECT_EQ(count, 1u);
    auto list = List(polygons);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0], list[1]); // the union of one picture is the picture, corners included
    // Photos are given by centre and size at 150 dpi, and polygons come out at half scale: (250 -
    // 150) / 2 = 50 and (250 + 150) / 2 = 200.
    EXPECT_NEAR(list[1].rect.left, 50, 2);
    EXPECT_NEAR(list[1].rect.right, 200, 2);

    const auto three = fv::test::RenderGlass(
        900, 700, 150,
        {{200, 170, 300, 240, 0.0}, {650, 200, 300, 300, 6.0}, {420, 520, 500, 240, -4.0}}, 3, 0,
        6);
    ASSERT_EQ(CMultiCropThread::DoSearchOnImage(Image(three), kCropModeUnion, &polygons, &count),
              0);
    EXPECT_EQ(count, 3u);
    list = List(polygons);
    ASSERT_EQ(list.size(), 1u);
    const TRect<double>& r = list[0].rect;
    EXPECT_EQ(list[0].point[0], r.TopLeft());
    EXPECT_EQ(list[0].point[1], r.BottomLeft());
    EXPECT_EQ(list[0].point[2], r.BottomRight());
    EXPECT_EQ(list[0].point[3], r.TopRight());
    EXPECT_NEAR(r.left, 25, 3);
    // The top comes from the second photo: turned by 6 degrees, its 300 x 300 square reaches about
    // 165 above its centre, so (200 - 165) / 2 is about 17. The first photo alone would give 25.
    EXPECT_NEAR(r.top, 17, 3);

    SMCImageInfo deep = Image(three);
    deep.colorMode = kColor16Mode;
    deep.rowBytes *= 2;
    EXPECT_EQ(CMultiCropThread::DoSearchOnImage(deep, kCropModeBoth, &polygons, &count), -20015);
    EXPECT_EQ(count, 0u);
}

TEST_F(MultiCropWorker, FourteenPicturesAreCutToTen) {
    InstallSettings();
    std::vector<SPlacedPhoto> photos;
    for (int i = 0; i < 14; ++i)
        photos.push_back({160.0 + 300 * (i % 4), 150.0 + 330 * (i / 4), 200, 160, 0.0});
    const auto glass = fv::test::RenderGlass(1275, 1400, 150, photos, 3, 0, 7);
    TArray<SPoly> polygons;
    unsigned long count = 0;
    ASSERT_EQ(CMultiCropThread::DoSearchOnImage(Image(glass), kCropModePictures, &polygons, &count),
              0);
    // The count reports what was found, while the list is capped at 10, so the count must not be
    // used as an index limit.
    EXPECT_EQ(count, 14u);
    const auto list = List(polygons);
    ASSERT_EQ(list.size(), 10u);
    // Pictures 1 to 9 and the last one (the lowest row's second photo).
    EXPECT_NEAR(list[8].rect.left, (160 - 100) / 2, 2);
    EXPECT_NEAR(list[9].rect.top, (150 + 3 * 330 - 80) / 2, 2);
    EXPECT_NEAR(list[9].rect.left, (160 + 300 - 100) / 2, 2);

    ASSERT_EQ(CMultiCropThread::DoSearchOnImage(Image(glass), kCropModeBoth, &polygons, &count), 0);
    // The union is added on top of the cap: 10 pictures plus 1.
    EXPECT_EQ(polygons.GetCount(), 11u);
}

// Passes picture messages on to a replaceable handler. onPicture must be set before a job
// broadcasts, since calling an empty std::function throws.
class Recorder : public LListener {
public:
    std::function<void(const SMCImageInfo&)> onPicture;
    void ListenToMessage(MessageT message, void* param) override {
        if (message == kMultiCropPictureMessage)
            onPicture(*static_cast<const SMCImageInfo*>(param));
    }
};

TEST_F(MultiCropWorker, JobsBroadcastEachPictureYieldAndStop) {
    fv::clock::ScopedSimulatedTime simulated;
    InstallSettings();
    const auto glass = fv::test::RenderGlass(
        900, 700, 150, {{200, 170, 300, 240, 3.0}, {650, 400, 300, 400, -5.0}}, 3, 0, 8);
    const SMCImageInfo source = Image(glass);
    TArray<SPoly> polygons;
    ASSERT_EQ(CMultiCropThread::DoSearchOnImage(source, kCropModePictures, &polygons, nullptr), 0);
    ASSERT_EQ(polygons.GetCount(), 2u);

    struct Device : CScanner {
        void SetFilmScanArea(TRect<uint32_t>&) override {}
    } scanner;
    auto* worker = new CMultiCropThread(&scanner, 5, 65536);
    Recorder recorder;
    worker->AddListener(&recorder);
    // The main thread notes every turn the worker gives it in the middle of a job.
    std::string trace;
    // Resume only makes the worker ready; it runs when the main thread yields to it. Each "y" is a
    // turn handed back before the job has ended, so a job that never yields midway adds none. The
    // same worker can be run again after it stops.
    auto runJob = [&] {
        worker->Resume();
        CThread::Yield(worker);
        while (worker->GetState() != kStoppedThreadState) {
            trace += "y";
            CThread::Yield(worker);
        }
    };

    // Yields once the tick count passes its next yield time, at most every 30 ticks.
    std::vector<std::pair<uint32_t, uint32_t>> sizes;
    recorder.onPicture = [&](const SMCImageInfo& picture) {
        trace += "M";
        sizes.emplace_back(picture.width, picture.height);
        ASSERT_NE(picture.pixels, nullptr);
        EXPECT_EQ(picture.rowBytes, picture.width * 3);
        fv::clock::Advance(1000000); // one second: the next picture yields first
    };
    // Puts the clock past the worker's next yield time, which gives the "y" before the first
    // picture.
    fv::clock::Advance(1000000);
    worker->SetAdjustImageParam(source, polygons, 1, 0, 0, 0);
    runJob();
    EXPECT_EQ(trace, "yMyM");
    ASSERT_EQ(sizes.size(), 2u);
    // Pictures are cut at source resolution and straightened. The upright box around the first
    // photo, turned by 3 degrees, would be about 312 wide and miss the tolerance.
    EXPECT_NEAR(sizes[0].first, 300, 10);
    EXPECT_NEAR(sizes[1].second, 400, 10);
    EXPECT_EQ(scanner.GetScanError(), 0);

    // A cancel during the job stops it before the next picture.
    sizes.clear();
    recorder.onPicture = [&](const SMCImageInfo& picture) {
        sizes.emplace_back(picture.width, picture.height);
        scanner.SetScanError(-128);
    };
    fv::clock::Advance(1000000);
    trace.clear();
    runJob();
    // The single "y" precedes the first picture. This handler neither adds "M" nor advances the
    // clock, and the -128 it sets ends the job before the second polygon. The parameters are those
    // of the previous job.
    EXPECT_EQ(trace, "y");
    EXPECT_EQ(sizes.size(), 1u);
    EXPECT_EQ(scanner.GetScanError(), -128);

    // Memory running out for the first picture: nothing is broadcast, the error is -108.
    scanner.SetScanError(0);
    sizes.clear();
    worker->SetAdjustImageParam(source, polygons, 1, 1, 1, 0);
    fv::memory::SetTempFreeMemForTesting(0);
    fv::memory::FailNextAllocationsForTesting(1);
    runJob();
    // These switches are global, so they are put back before anything else allocates.
    fv::memory::FailNextAllocationsForTesting(0);
    fv::memory::SetTempFreeMemForTesting(-1);
    EXPECT_TRUE(sizes.empty());
    EXPECT_EQ(scanner.GetScanError(), -108);

    // A plain crop cuts the rectangle out as it lies.
    worker->SetAdjustImageParam(source, polygons, 1, 2, 2, 1);
    recorder.onPicture = [&](const SMCImageInfo& picture) {
        sizes.emplace_back(picture.width, picture.height);
    };
    // Clears the -108 left by the failed job, so that the 0 checked below belongs to this one.
    scanner.SetScanError(0);
    runJob();
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_EQ(scanner.GetScanError(), 0);
}

TEST_F(MultiCropWorker, PlainCropStaysInsideTheSource) {
    std::vector<uint8_t> pixels(10 * 8, 0);
    for (int i = 0; i < 80; ++i)
        pixels[i] = uint8_t(i);
    const SMCImageInfo source{kGray8Mode, 10, 8, 10, 75, 75, 0, 0, pixels.data()};
    // The origin is cut to whole pixels, (2,3), so the first value is 3 * 10 + 2 = 32. The size
    // comes from the exact differences: 3.3 gives 3 and 1.8 gives 1.
    SPoly inside(TRect<double>(2.7, 3.2, 6.0, 5.0));
    SMCImageInfo result{};
    ASSERT_EQ(CMultiCropThread::DoAdjustImageSelf(inside, source, result), 0);
    EXPECT_EQ(result.width, 3u);
    EXPECT_EQ(result.height, 1u);
    const auto* out = static_cast<const uint8_t*>(result.pixels);
    EXPECT_EQ(out[0], 32);
    EXPECT_EQ(out[2], 34);
    // The result's pixels belong to the caller, who must release them before reusing the
    // structure.
    kDisposePtr(static_cast<char*>(result.pixels));

    // Partly outside: what lies beyond the source stays zero.
    SPoly beyond(TRect<double>(8, 6, 12, 10));
    ASSERT_EQ(CMultiCropThread::DoAdjustImageSelf(beyond, source, result), 0);
    out = static_cast<const uint8_t*>(result.pixels);
    // The result is 4 x 4 from column 8, row 6. Source columns 8 and 9 give 68 and 69, column 10
    // is outside, and the result's third row would be source row 8, also outside.
    EXPECT_EQ(out[0], 68);
    EXPECT_EQ(out[1], 69);
    EXPECT_EQ(out[2], 0);
    EXPECT_EQ(out[2 * 4], 0);
    kDisposePtr(static_cast<char*>(result.pixels));
}

} // namespace
