#include "ControllerFixture.h"

#include "core/controller/CFIop.h"
#include "core/controller/GammaInfo.h"
#include "core/support/CCommonRoutine.h"
#include "core/support/LayoutLanguage.h"
#include "core/support/PrivateTempFolder.h"
#include "core/twain/PrivateCaps.h"
#include "core/twain/ScanArea.h"
#include "core/twain/tpm.h"
#include "film/CFImage.h"
#include "film/CFMultiMode.h"
#include "toolbox/Files.h"
#include "ui/main/settings/AGDataFile.h"
#include "ui/main/settings/SavedFilePaths.h"
#include "ui/main/window/SMultiCropCommand.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace fv::test {
namespace {

// A film adapter whose preview delivers `step` rows each time it is asked, with an optional
// cancel after some rows.
class FilmScanner : public StandInScanner {
public:
    void GetFilmScanArea(unsigned long* resolution, TRect<uint32_t>* area) override {
        *resolution = 600;
        *area = TRect<uint32_t>(600, 1200, 600 + 1600, 1200 + 2480); // 200 x 310 at 75 dpi
    }
    short Preview() override {
        ++previews;
        rows = 0;
        return previewError;
    }
    long GetPreviewImage(CImage** image) override {
        CImage* held = nullptr;
        CScanner::GetPreviewImage(&held);
        if (image)
            *image = held;
        if (held && rows < held->GetHeight()) {
            const long first = rows;
            rows = std::min<long>(rows + 31, held->GetHeight());
            if (checker)
                FillChecker(*held, first, rows);
            if (cancelAt && rows >= cancelAt)
                SetScanError(-128);
        }
        return rows;
    }
    void SetDownloadAGData(void* data) override {
        downloadedAg.assign(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + 44);
    }
    void SetStartPercentVal(unsigned long value) override {
        percents.push_back(value);
        if (cancelAtPercent && value == cancelAtPercent)
            SetScanError(-128);
        CScanner::SetStartPercentVal(value);
    }
    void GetUploadAGData(void* data) override {
        auto* bytes = static_cast<uint8_t*>(data);
        for (int i = 0; i < 44; ++i)
            bytes[i] = uint8_t(i + 1);
    }
    long AutoDetectImage() override { return detected; }

    // Rows first .. last - 1 of the preview: squares of 10 pixels, dark (a quarter of full
    // scale) and light (seven eighths) in turn.
    static void FillChecker(CImage& image, long first, long last) {
        const long width = image.GetWidth();
        const long samples = long(image.GetRawSPP());
        const bool wide = image.GetRawBPP() == 16;
        std::vector<unsigned char> data(size_t(image.GetRowBytes()) * size_t(last));
        for (long y = first; y < last; ++y)
            for (long x = 0; x < width; ++x) {
                const bool dark = (x / 10 + y / 10) % 2 == 0;
                const unsigned value = dark ? 0x4000 : 0xE000;
                for (long c = 0; c < samples; ++c) {
                    unsigned char* p = &data[size_t(y * image.GetRowBytes()) +
                                             size_t((x * samples + c) * (wide ? 2 : 1))];
                    if (wide) {
                        const uint16_t sample = uint16_t(value); // in the host's order
                        std::memcpy(p, &sample, sizeof sample);
                    } else {
                        p[0] = uint8_t(value >> 8);
                    }
                }
            }
        image.SetRawData(first, last, data.data());
    }

    short previewError = 0;
    long cancelAt = 0;
    long rows = 0;
    int previews = 0;
    long detected = 0;
    bool checker = false;
    unsigned long cancelAtPercent = 0; // the user cancels when the progress shows this
    std::vector<unsigned long> percents;
    std::vector<uint8_t> downloadedAg;
};

// A negative across the image: an orange base with a density ramp from left to right, in the
// image's depth, so that the exposure library has film to measure.
void FillNegativeRamp(CFImage& film) {
    std::vector<uint8_t> px(size_t(film.GetRowBytes()) * size_t(film.GetHeight()));
    const double base[3] = {59000, 36000, 18000};
    const bool wide = film.GetRawBPP() == 16;
    for (long y = 0; y < film.GetHeight(); ++y)
        for (long x = 0; x < film.GetWidth(); ++x)
            for (int c = 0; c < 3; ++c) {
                const double v = base[c] * std::pow(10.0, -1.0 * double(x) / double(film.GetWidth()));
                uint8_t* at = &px[size_t(y) * size_t(film.GetRowBytes()) +
                                  (size_t(x) * 3 + size_t(c)) * (wide ? 2 : 1)];
                if (wide) {
                    const uint16_t w16 = uint16_t(v);
                    std::memcpy(at, &w16, 2);
                } else {
                    *at = uint8_t(v / 257);
                }
            }
    ASSERT_EQ(noErr, film.SetRawData(0, film.GetHeight(), px.data()));
}

// The main window's 200 x 310 preview at 75 dpi with frames 1 and 3 checked among its three
// thumbnails (frame 2 left unchecked, so the window does not send it). Each thumbnail's bounds
// are its frame in the preview (top, left, bottom, right); its exposure is measured on it.
struct CheckedFramesOneAndThree {
    CFImage preview{true, Rect{0, 0, 310, 200}, 75, 8, 3, 0, kImageClassFilm, 0, 0, 0, 0};
    CFImage first{true, Rect{20, 10, 100, 60}, 75, 8, 3, 0, kImageClassFilm, 0, 0, 0, 0};
    CFImage third{true, Rect{220, 15, 300, 70}, 75, 8, 3, 0, kImageClassFilm, 0, 0, 0, 0};
    void Fill() {
        ASSERT_NO_FATAL_FAILURE(FillNegativeRamp(first));
        ASSERT_NO_FATAL_FAILURE(FillNegativeRamp(third));
    }
};

// The multi-frame mode with the frames a test names in place of the frame search.
class FramesMode : public CFMultiMode {
public:
    using CFMultiMode::CFMultiMode;
    short SearchFrames(std::vector<SFMultiInfo>& found) override {
        ++searches;
        found = frames;
        return 0;
    }
    std::vector<SFMultiInfo> frames;
    int searches = 0;
};

class FilmIop : public CFIop {
public:
    FilmIop() : CFIop(&RecordNotification) { mScanner = &scanner; }
    FramesMode* UseFrames(std::vector<SFMultiInfo> frames) {
        delete mMultiMode;
        auto* mode = new FramesMode(*this);
        mode->frames = std::move(frames);
        mMultiMode = mode;
        return mode;
    }
    ~FilmIop() override {
        delete mMultiMode;
        mMultiMode = nullptr;
        mScanner = nullptr;
        if (mFirstGamma)
            kDisposePtr(static_cast<char*>(mFirstGamma));
        mFirstGamma = nullptr;
    }
    void BuildScannerParam() override { new CParamDB; }
    void SetFirstInfo() { mImageInfoFlag = 1; }
    uint16_t* FirstGammaBuffer() {
        if (!mFirstGamma)
            mFirstGamma = kNewPtr(0x60000);
        return static_cast<uint16_t*>(mFirstGamma);
    }
    FilmScanner scanner;
};

class CFIopFilmTest : public ControllerFixture {
protected:
    void Film() { CCapMgr::SetCapValue(ICAP_LIGHTPATH, 1, TWTY_UINT16); }
    // Film in the mode, for a host with or without the window, at 300 dpi across and 600
    // along (unequal, so that a swapped axis shows).
    void FilmAt300By600(uint32_t filmMode, bool uiOff) {
        Film();
        SetUIOff(uiOff);
        CCapMgr::SetCapValue(kCapFilmMode, filmMode, TWTY_UINT16);
        CCapMgr::SetCapValue(ICAP_XRESOLUTION, 300, TWTY_UINT16);
        CCapMgr::SetCapValue(ICAP_YRESOLUTION, 600, TWTY_UINT16);
    }

    struct FrameArea {
        double left, top, right, bottom;
        TW_UINT16 leftAfter;
    };
    // Image by image: the output area the first image information sets, and the frames left
    // once it is transferred; with `hostCount`, also the transfer count the host reads.
    void ExpectTheImages(const std::vector<FrameArea>& expected, bool hostCount = false) {
        for (size_t i = 0; i < expected.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "image " << i + 1);
            const FrameArea& e = expected[i];
            iop.SetFirstInfo();
            TW_IMAGEINFO info{};
            ASSERT_EQ(iop.GetImageInfo(&info), TWRC_SUCCESS);
            TRect<double> area;
            GetOutputArea(area);
            EXPECT_EQ(area.left, e.left);
            EXPECT_EQ(area.top, e.top);
            EXPECT_EQ(area.right, e.right);
            EXPECT_EQ(area.bottom, e.bottom);
            TW_UINT16 left = 99;
            ASSERT_EQ(iop.GetPendingXfer(&left), 0);
            EXPECT_EQ(left, e.leftAfter);
            // The host's transfers go on while frames are left (a count of 0 ends them, and
            // the source without its window then closes).
            if (hostCount) {
                EXPECT_EQ(CCapMgr::GetCapValue(CAP_XFERCOUNT, -1), e.leftAfter);
            }
        }
    }

    FilmIop iop;
};

TEST_F(CFIopFilmTest, FilmPreviewFillsTheFirstHalfOfTheProgress) {
    Film();
    CCapMgr::SetCapValue(kCapFilmType, 0, TWTY_UINT16);
    EXPECT_EQ(0, iop.OnFilmPreview());
    EXPECT_EQ(iop.scanner.previews, 1);
    CImage* image = iop.GetFilmPreviewImage();
    ASSERT_NE(image, nullptr);
    ASSERT_NE(dynamic_cast<CFImage*>(image), nullptr);
    EXPECT_TRUE(image->IsNegativeFilm());
    EXPECT_EQ(image->GetWidth(), 200);
    EXPECT_EQ(image->GetHeight(), 310);
    EXPECT_FALSE(iop.IsFilmPreviewRunning());
    // Rows 31, 62, ... 310 of 310: rows x 50 / 310 rounded down, ending at 50.
    std::vector<unsigned long> expect;
    for (long r = 31; r <= 310; r += 31)
        expect.push_back(static_cast<unsigned long>(r * 50 / 310));
    std::vector<unsigned long> got;
    for (unsigned long p : iop.scanner.percents)
        if (got.empty() || got.back() != p)
            got.push_back(p);
    EXPECT_EQ(got, expect);
    // The exposure the device measured reaches the film images.
    unsigned char ag[44];
    CFImage::GetUploadAGData(ag);
    EXPECT_EQ(ag[0], 1);
    EXPECT_EQ(ag[43], 44);
}

// The final scan's first gamma is the film preview's live preview of the selection, and its
// exposure record goes with it.
TEST_F(CFIopFilmTest, FinalFilmScanTakesThePreviewsExposure) {
    Film();
    SetUIOff(true);
    uint16_t* tables = iop.FirstGammaBuffer();
    ASSERT_NE(tables, nullptr);
    ASSERT_EQ(0, iop.OnFilmPreview());
    auto* film = dynamic_cast<CFImage*>(iop.GetFilmPreviewImage());
    ASSERT_NE(film, nullptr);
    // A negative: an orange base with a density ramp, in the image's depth.
    std::vector<uint8_t> px(size_t(film->GetRowBytes()) * film->GetHeight());
    const double base[3] = {59000, 36000, 18000};
    const bool wide = film->GetRawBPP() == 16;
    for (long y = 0; y < film->GetHeight(); ++y)
        for (long x = 0; x < film->GetWidth(); ++x)
            for (int c = 0; c < 3; ++c) {
                const double v = base[c] * std::pow(10.0, -1.0 * x / film->GetWidth());
                uint8_t* at = &px[size_t(y) * film->GetRowBytes() + (size_t(x) * 3 + c) * (wide ? 2 : 1)];
                if (wide) {
                    const uint16_t w16 = uint16_t(v);
                    std::memcpy(at, &w16, 2);
                } else {
                    *at = uint8_t(v / 257);
                }
            }
    ASSERT_EQ(noErr, film->SetRawData(0, film->GetHeight(), px.data()));
    film->SetSelectInfo(TRect<double>(20, 30, 120, 200));

    GammaInfo gamma;
    ASSERT_EQ(0, iop.MakeUIOffGammaInfo(gamma, 0));
    EXPECT_EQ(film->GetLivePreviewRuns(), 1u);
    EXPECT_EQ(film->GetLastPreviewArea().left, 20);
    EXPECT_EQ(film->GetLastPreviewArea().bottom, 200);
    // A negative's curves fall: the base is black, the densest film white.
    for (int c = 0; c < 3; ++c) {
        const uint16_t* t = tables + size_t(c) * 65536;
        EXPECT_GT(t[1000], t[60000]) << c;
    }
    ASSERT_EQ(iop.scanner.downloadedAg.size(), 44u);
    uint8_t ag[44];
    film->GetAGData(ag);
    EXPECT_EQ(0, std::memcmp(ag, iop.scanner.downloadedAg.data(), 44));

    // The preview's first gamma is the identity.
    ASSERT_EQ(0, iop.MakeUIOffGammaInfo(gamma, 1));
    EXPECT_EQ(tables[1234], 1234);
    EXPECT_EQ(tables[2 * 65536 + 60000], 60000);
}

TEST_F(CFIopFilmTest, CancelDuringTheFilmPreviewEndsItQuietly) {
    Film();
    iop.scanner.cancelAt = 100;
    EXPECT_EQ(-128, iop.OnFilmPreview());
    EXPECT_TRUE(CIop::sExitDriverFlag);
    EXPECT_EQ(iop.scanner.GetScanError(), -128);
    EXPECT_LT(iop.scanner.rows, 310);
    EXPECT_FALSE(iop.IsFilmPreviewRunning());
}

TEST_F(CFIopFilmTest, AFailingPreviewDropsTheImage) {
    Film();
    iop.scanner.previewError = -20;
    EXPECT_EQ(-20, iop.OnFilmPreview());
    EXPECT_EQ(iop.GetFilmPreviewImage(), nullptr);
    CImage* held = nullptr;
    iop.scanner.CScanner::GetPreviewImage(&held);
    EXPECT_EQ(held, nullptr);
}

TEST_F(CFIopFilmTest, FirstImageInformationPreviewsFilmForAHostWithoutTheWindow) {
    Film();
    SetUIOff(true);
    struct {
        uint32_t filmMode, multi;
        int previews;
    } const cases[] = {{0, 0, 1}, {3, 0, 1}, {5, 0, 0}, {6, 0, 0}, {0, 1, 0}};
    for (const auto& c : cases) {
        iop.scanner.previews = 0;
        CCapMgr::SetCapValue(kCapFilmMode, c.filmMode, TWTY_UINT16);
        CCapMgr::SetCapValue(kCapMultiPhotoMode, c.multi, TWTY_BOOL);
        iop.SetFirstInfo();
        TW_IMAGEINFO info{};
        iop.GetImageInfo(&info);
        EXPECT_EQ(iop.scanner.previews, c.previews) << c.filmMode << " " << c.multi;
    }
}

// A host without the window scanning film: one preview and frame search at the first image
// information, then each frame's area (at the final resolution) before its image, and the
// frames left after each transfer.
TEST_F(CFIopFilmTest, EveryFrameFoundIsOneImage) {
    FilmAt300By600(5, true);
    CCapMgr::SetCapValue(kCapMultiPhotoMode, 1, TWTY_BOOL);
    // Two frames of the 200 x 310 preview at 75 dpi, unequal across and along.
    FramesMode* mode = iop.UseFrames({SFMultiInfo{TRect<uint32_t>(10, 20, 60, 100), true},
                                      SFMultiInfo{TRect<uint32_t>(15, 150, 70, 240), true}});
    // x 300 / 75 = 4, y 600 / 75 = 8.
    ASSERT_NO_FATAL_FAILURE(
        ExpectTheImages({{40, 160, 240, 800, 1}, {60, 1200, 280, 1920, 0}}, true));
    EXPECT_EQ(iop.scanner.previews, 1);
    EXPECT_EQ(mode->searches, 1);
    EXPECT_FALSE(mode->IsRunning());
}

// A host that passes frames over (asks for their information, then ends them without a
// transfer) gets each next frame's area: frame 3 alone of three.
TEST_F(CFIopFilmTest, AFramePassedOverGivesWayToTheNext) {
    Film();
    SetUIOff(true);
    CCapMgr::SetCapValue(kCapFilmMode, 5, TWTY_UINT16);
    CCapMgr::SetCapValue(kCapMultiPhotoMode, 1, TWTY_BOOL);
    CCapMgr::SetCapValue(ICAP_XRESOLUTION, 150, TWTY_UINT16);
    CCapMgr::SetCapValue(ICAP_YRESOLUTION, 300, TWTY_UINT16);
    iop.UseFrames({SFMultiInfo{TRect<uint32_t>(10, 20, 60, 100)},
                   SFMultiInfo{TRect<uint32_t>(15, 150, 70, 240)},
                   SFMultiInfo{TRect<uint32_t>(5, 250, 45, 300)}});
    iop.SetFirstInfo(); // once, as the source is enabled
    // x 150 / 75 = 2, y 300 / 75 = 4.
    const double tops[] = {80, 600, 1000};
    const double lefts[] = {20, 30, 10};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(testing::Message() << "frame " << i + 1);
        TW_IMAGEINFO info{};
        ASSERT_EQ(iop.GetImageInfo(&info), TWRC_SUCCESS);
        TRect<double> area;
        GetOutputArea(area);
        EXPECT_EQ(area.left, lefts[i]);
        EXPECT_EQ(area.top, tops[i]);
        TW_UINT16 left = 99;
        ASSERT_EQ(iop.GetPendingXfer(&left), 0);
        EXPECT_EQ(left, TW_UINT16(2 - i));
    }
}

// The frames the user checked in the film window: no new preview and no search, one image per
// frame from the window's own preview, in the order sent.
TEST_F(CFIopFilmTest, TheFramesTheFilmWindowChoseAreTheImages) {
    FilmAt300By600(4, true);
    FramesMode* mode = iop.UseFrames({});
    // The window's 200 x 310 preview at 75 dpi, and two thumbnails whose bounds are their
    // frames in it (top, left, bottom, right).
    CFImage preview(true, Rect{0, 0, 310, 200}, 75, 8, 3, 0, kImageClassFilm, 0, 0, 0, 0);
    CFImage first(true, Rect{100, 20, 180, 70}, 75, 8, 3, 0, kImageClassFilm, 0, 0, 0, 0);
    CFImage second(true, Rect{200, 15, 290, 80}, 75, 8, 3, 0, kImageClassFilm, 0, 0, 0, 0);
    // Each frame's exposure is measured on its own thumbnail.
    ASSERT_NO_FATAL_FAILURE(FillNegativeRamp(first));
    ASSERT_NO_FATAL_FAILURE(FillNegativeRamp(second));
    ASSERT_NE(iop.FirstGammaBuffer(), nullptr);
    TArray<SMultiCropFrame> frames;
    frames.AddItem(SMultiCropFrame{&first, {}, {}, {}, 0});
    frames.AddItem(SMultiCropFrame{&second, {}, {}, {}, 0});
    SMultiCropReduced record;
    record.frames = &frames;
    record.preview = &preview;
    Notifications().clear();
    EXPECT_TRUE(iop.ObeyCommand('MlCp', &record));
    EXPECT_EQ(CountNotifications('SCAN'), 1) << "the host hears that an image is ready";
    // x 300 / 75 = 4, y 600 / 75 = 8.
    ASSERT_NO_FATAL_FAILURE(ExpectTheImages({{80, 800, 280, 1440, 1}, {60, 1600, 320, 2320, 0}}));
    EXPECT_EQ(iop.scanner.previews, 0);
    EXPECT_EQ(mode->searches, 0);
    EXPECT_FALSE(mode->IsRunning());
    EXPECT_EQ(iop.GetFilmPreviewImage(), nullptr) << "the window's preview is not kept";
}

// Frames 1 and 3 checked among the main window's three thumbnails, with its window up: the
// host is told of one image, and gets exactly those two frames from the window's preview.
TEST_F(CFIopFilmTest, TheThumbnailsCheckedInTheMainWindowAreTheImages) {
    FilmAt300By600(4, false);
    FramesMode* mode = iop.UseFrames({});
    CheckedFramesOneAndThree checked;
    ASSERT_NO_FATAL_FAILURE(checked.Fill());
    ASSERT_NE(iop.FirstGammaBuffer(), nullptr);
    std::vector<SThumbnailScanFrame> frames(2);
    frames[0].image = &checked.first;
    frames[1].image = &checked.third;
    SThumbnailScanParam record;
    record.frames = &frames;
    record.preview = &checked.preview;
    Notifications().clear();
    EXPECT_TRUE(iop.ObeyCommand('MlCp', &record));
    EXPECT_EQ(CountNotifications('SCAN'), 1) << "the host hears that an image is ready";
    // x 300 / 75 = 4, y 600 / 75 = 8.
    ASSERT_NO_FATAL_FAILURE(ExpectTheImages({{40, 160, 240, 800, 1}, {60, 1760, 280, 2400, 0}}));
    EXPECT_EQ(iop.scanner.previews, 0);
    EXPECT_EQ(mode->searches, 0);
    EXPECT_FALSE(mode->IsRunning());

    // A record without the preview its frames were cut from starts nothing.
    record.preview = nullptr;
    Notifications().clear();
    iop.ObeyCommand('MlCp', &record);
    EXPECT_EQ(CountNotifications('SCAN'), 0);
}

// The host has been told of the frames checked in the main window and is fetching them when
// the user clicks Scan again (with another choice): the run it was told of goes on unchanged,
// and the host hears of no second image. A source that is only enabled takes a new choice.
TEST_F(CFIopFilmTest, ASecondScanWhileTheHostFetchesTheFramesLeavesTheRunAsItWas) {
    FilmAt300By600(4, false);
    iop.UseFrames({});
    CheckedFramesOneAndThree checked;
    ASSERT_NO_FATAL_FAILURE(checked.Fill());
    ASSERT_NE(iop.FirstGammaBuffer(), nullptr);
    std::vector<SThumbnailScanFrame> both(2), thirdOnly(1);
    both[0].image = &checked.first;
    both[1].image = &checked.third;
    thirdOnly[0].image = &checked.third;
    SThumbnailScanParam chosen, again;
    chosen.frames = &both;
    chosen.preview = &checked.preview;
    again.frames = &thirdOnly;
    again.preview = &checked.preview;

    struct RestoreState {
        ETwainState kept = tpm::GetState();
        ~RestoreState() { tpm::SetState(kept); }
    } restore;
    tpm::SetState(eTwainState_Enabled);
    Notifications().clear();
    ASSERT_TRUE(iop.ObeyCommand('MlCp', &chosen));
    ASSERT_EQ(CountNotifications('SCAN'), 1);
    for (const ETwainState state : {eTwainState_XferReady, eTwainState_Transferring}) {
        SCOPED_TRACE(testing::Message() << "state " << state);
        tpm::SetState(state);
        Notifications().clear();
        EXPECT_TRUE(iop.ObeyCommand('MlCp', &again));
        EXPECT_EQ(CountNotifications('SCAN'), 0) << "the host heard of a second image";
    }
    tpm::SetState(eTwainState_XferReady);
    // Both frames, as the first Scan chose them (x 300 / 75 = 4, y 600 / 75 = 8).
    ASSERT_NO_FATAL_FAILURE(ExpectTheImages({{40, 160, 240, 800, 1}, {60, 1760, 280, 2400, 0}}));

    // Enabled again after the run, the source takes the next choice.
    tpm::SetState(eTwainState_Enabled);
    Notifications().clear();
    EXPECT_TRUE(iop.ObeyCommand('MlCp', &again));
    EXPECT_EQ(CountNotifications('SCAN'), 1);
    ASSERT_NO_FATAL_FAILURE(ExpectTheImages({{60, 1760, 280, 2400, 0}}));
}

// Each frame's scan carries its own turn, mirror and inversion: a frame chosen in the window
// as its thumbnail shows it, a frame the search found unmirrored and not inverted. The window's
// own settings (turned twice, mirrored, not inverted), which the same capabilities hold, come
// back after the run, whether it ends after its last frame or is reset half way.
TEST_F(CFIopFilmTest, EachFrameIsScannedWithItsOwnTurnMirrorAndInversion) {
    struct Settings {
        uint32_t orientation, mirror, inverted;
    };
    const Settings window{2, 1, 0};
    auto expectSettings = [](const Settings& e) {
        EXPECT_EQ(CCapMgr::GetCapValue(ICAP_ORIENTATION, TWTY_UINT32), e.orientation);
        EXPECT_EQ(CCapMgr::GetCapValue(kCapMirror, TWTY_UINT32), e.mirror);
        EXPECT_EQ(CCapMgr::GetCapValue(kCapNegaPosi, TWTY_UINT32), e.inverted);
    };
    CFImage preview(true, Rect{0, 0, 310, 200}, 75, 8, 3, 0, kImageClassFilm, 0, 0, 0, 0);
    // Frame 1 turned once and mirrored, frame 2 turned three times and inverted.
    CFImage first(true, Rect{20, 10, 100, 60}, 75, 8, 3, 1, kImageClassFilm, 0, 0, 0, 0);
    CFImage second(true, Rect{220, 15, 300, 70}, 75, 8, 3, 3, kImageClassFilm, 0, 0, 0, 0);
    ASSERT_EQ(first.MirrorImage(true, false, nullptr), noErr);
    ASSERT_EQ(second.NegaPosiImage(true, false), noErr);
    const struct {
        const char* name;
        bool chosen; // the window's thumbnails, else the search's frames
        bool reset;  // the host resets the transfers after the frames below
        std::vector<Settings> frames;
    } cases[] = {
        {"chosen in the window", true, false, {{1, 1, 0}, {3, 0, 1}}},
        {"reset after the first frame", true, true, {{1, 1, 0}}},
        {"found by the search", false, false, {{1, 0, 0}, {3, 0, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The window's thumbnails (film mode 4), or the multi-frame mode of a host without it.
        FilmAt300By600(c.chosen ? 4 : 5, !c.chosen);
        CCapMgr::SetCapValue(ICAP_ORIENTATION, window.orientation, TWTY_UINT16);
        CCapMgr::SetCapValue(kCapMirror, window.mirror, TWTY_BOOL);
        CCapMgr::SetCapValue(kCapNegaPosi, window.inverted, TWTY_BOOL);
        if (c.chosen) {
            iop.UseFrames({});
            ASSERT_NE(iop.FirstGammaBuffer(), nullptr);
            ASSERT_NO_FATAL_FAILURE(FillNegativeRamp(first));
            ASSERT_NO_FATAL_FAILURE(FillNegativeRamp(second));
            std::vector<SThumbnailScanFrame> frames(2);
            frames[0].image = &first;
            frames[1].image = &second;
            SThumbnailScanParam record;
            record.frames = &frames;
            record.preview = &preview;
            ASSERT_TRUE(iop.ObeyCommand('MlCp', &record));
        } else {
            CCapMgr::SetCapValue(kCapMultiPhotoMode, 1, TWTY_BOOL);
            SFMultiInfo one{TRect<uint32_t>(10, 20, 60, 100), true};
            SFMultiInfo two{TRect<uint32_t>(15, 150, 70, 240), true};
            one.rotation = 1;
            two.rotation = 3;
            iop.UseFrames({one, two});
        }
        for (size_t i = 0; i < c.frames.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "frame " << i + 1);
            iop.SetFirstInfo();
            TW_IMAGEINFO info{};
            ASSERT_EQ(iop.GetImageInfo(&info), TWRC_SUCCESS);
            expectSettings(c.frames[i]);
            TW_UINT16 left = 99;
            ASSERT_EQ(iop.GetPendingXfer(&left), 0);
        }
        if (c.reset)
            iop.GetPendingReset();
        SCOPED_TRACE("after the run");
        expectSettings(window);
    }
}

// A film preview in which no frame is found ends the first image information with the area
// search's code, before any transfer step could ask for frame 1 of nothing.
TEST_F(CFIopFilmTest, NoFrameFoundEndsThePreScan) {
    Film();
    SetUIOff(true);
    CCapMgr::SetCapValue(kCapFilmMode, 5, TWTY_UINT16);
    CCapMgr::SetCapValue(kCapMultiPhotoMode, 1, TWTY_BOOL);
    FramesMode* mode = iop.UseFrames({});
    iop.SetFirstInfo();
    TW_IMAGEINFO info{};
    EXPECT_EQ(iop.GetImageInfo(&info), TWRC_FAILURE);
    EXPECT_EQ(iop.scanner.GetScanError(), kNothingFound);
    EXPECT_FALSE(mode->IsRunning());
    EXPECT_EQ(mode->GetCurrentNum(), 0u);
    TW_UINT16 left = 99;
    iop.GetPendingXfer(&left);
    EXPECT_EQ(left, 0);
}

// The index sheet for a host without the window: one image of 1590 x 1992 pixels at 200 dpi,
// read from the sheet's file in strips, laid out for three frames as a sheet of four columns and
// six rows: cells of 357 x 310 from (81, 66), boxes of 279 x 179 at 39 and 42 in each cell, each
// frame fitted into its box keeping its proportions and centred, its number below it, and
// everything else white. The frames are unequal across and along (portrait and landscape).
class CFIopIndexSheetTest : public CFIopFilmTest {
protected:
    void SetUp() override {
        CFIopFilmTest::SetUp();
        Film();
        SetUIOff(true);
        CCapMgr::SetCapValue(kCapFilmType, 1, TWTY_UINT16);
        CCapMgr::SetCapValue(kCapFilmMode, 6, TWTY_UINT16);
        iop.scanner.checker = true;
        mode = iop.UseFrames({SFMultiInfo{TRect<uint32_t>(10, 20, 60, 100)},
                              SFMultiInfo{TRect<uint32_t>(100, 10, 190, 70)},
                              SFMultiInfo{TRect<uint32_t>(20, 150, 80, 300)}});
        iop.SetFirstInfo();
    }
    // One strip of `rows` rows into `sheet` at `done`.
    TW_UINT16 Strip(std::vector<uint8_t>& sheet, uint32_t rows, uint32_t& done) {
        std::vector<uint8_t> buffer(size_t(rows) * kRowBytes);
        TW_IMAGEMEMXFER xfer{};
        xfer.Memory.Flags = TWMF_APPOWNS | TWMF_POINTER;
        xfer.Memory.Length = TW_UINT32(buffer.size());
        xfer.Memory.TheMem = buffer.data();
        const TW_UINT16 result = iop.ImageMemXfer(&xfer);
        if (result == TWRC_SUCCESS || result == TWRC_XFERDONE) {
            // The record is packed: its fields are read by value.
            EXPECT_EQ(TW_UINT32(xfer.YOffset), done);
            EXPECT_EQ(TW_UINT32(xfer.BytesPerRow), kRowBytes);
            EXPECT_EQ(TW_UINT32(xfer.Columns), 1590u);
            std::memcpy(&sheet[size_t(done) * kRowBytes], buffer.data(),
                        size_t(xfer.Rows) * kRowBytes);
            done += xfer.Rows;
        }
        return result;
    }
    static constexpr uint32_t kRowBytes = 1590 * 3;
    FramesMode* mode = nullptr;
};

TEST_F(CFIopIndexSheetTest, IsOneImageReadFromItsFile) {
    TW_IMAGEINFO info{};
    ASSERT_EQ(iop.GetImageInfo(&info), TWRC_SUCCESS);
    EXPECT_EQ(int(info.XResolution.Whole), 200);
    EXPECT_EQ(int(info.YResolution.Whole), 200);
    EXPECT_EQ(int(info.ImageWidth), 1590);
    EXPECT_EQ(int(info.ImageLength), 1992);
    EXPECT_EQ(int(info.PixelType), TWPT_RGB);
    EXPECT_EQ(int(info.BitsPerPixel), 24);
    EXPECT_EQ(iop.scanner.previews, 1);
    ASSERT_NE(mode->GetIndexImage(), nullptr);
    const std::string file = mode->GetIndexImage()->GetIndexFilePath();
    EXPECT_TRUE(std::filesystem::exists(file));
    // The preview fills the progress to half way, the three cells the rest: 50 + 50 x i / 3.
    std::vector<unsigned long> got;
    for (unsigned long p : iop.scanner.percents)
        if (got.empty() || got.back() != p)
            got.push_back(p);
    ASSERT_GE(got.size(), 4u);
    EXPECT_EQ(std::vector<unsigned long>(got.end() - 4, got.end()),
              (std::vector<unsigned long>{50, 66, 83, 100}));
    iop.scanner.percents.clear();

    // Strips of 150 rows: the last one short.
    std::vector<uint8_t> sheet(size_t(1992) * kRowBytes, 0);
    uint32_t done = 0;
    TW_UINT16 result = TWRC_SUCCESS;
    int strips = 0;
    while (result == TWRC_SUCCESS && strips < 20) {
        result = Strip(sheet, 150, done);
        ++strips;
    }
    EXPECT_EQ(result, TWRC_XFERDONE);
    EXPECT_EQ(strips, 14); // 13 x 150 + 42
    EXPECT_EQ(done, 1992u);
    // The rows handed over, in per cent of the sheet: 150 of 1992 first.
    ASSERT_FALSE(iop.scanner.percents.empty());
    EXPECT_EQ(iop.scanner.percents.front(), 7u);
    EXPECT_EQ(iop.scanner.percents.back(), 100u);
    // A strip after the last row is refused: no second (white) sheet.
    std::vector<uint8_t> extra(size_t(1992) * kRowBytes, 0);
    uint32_t none = 0;
    EXPECT_EQ(Strip(extra, 150, none), TWRC_FAILURE);
    EXPECT_EQ(none, 0u);
    TW_UINT16 left = 99;
    ASSERT_EQ(iop.GetPendingXfer(&left), 0);
    EXPECT_EQ(left, 0);
    EXPECT_EQ(mode->GetIndexImage(), nullptr);
    EXPECT_FALSE(std::filesystem::exists(file));

    auto white = [&](uint32_t x, uint32_t y) {
        const uint8_t* p = &sheet[size_t(y) * kRowBytes + size_t(x) * 3];
        return p[0] == 255 && p[1] == 255 && p[2] == 255;
    };
    // Each frame's picture in its box (y 108 to 287), by hand: frame 1 of 50 x 80 is 111.9
    // wide, from 83.6 in its box; frame 2 of 90 x 60 is 268.5 wide from 5.3; frame 3 of
    // 60 x 150 is 71.6 wide from 103.7. Boxes start at 81 + 357 x column + 39.
    const struct {
        double left, right;
    } pictures[] = {{120 + 83.6, 120 + 83.6 + 111.9},
                    {477 + 5.3, 477 + 5.3 + 268.5},
                    {834 + 103.7, 834 + 103.7 + 71.6}};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(testing::Message() << "frame " << i + 1);
        const auto& p = pictures[i];
        const uint32_t box = 120 + 357 * uint32_t(i);
        size_t inside = 0, drawn = 0, dark = 0;
        for (uint32_t y = 108 + 3; y < 287 - 3; ++y) {
            for (uint32_t x = uint32_t(p.left + 3); x < uint32_t(p.right - 3); ++x) {
                ++inside;
                drawn += !white(x, y);
                dark += sheet[size_t(y) * kRowBytes + size_t(x) * 3 + 1] < 128;
            }
            // The box beside the picture stays white.
            for (uint32_t x = box; x + 3 < p.left; ++x)
                ASSERT_TRUE(white(x, y)) << x << "," << y;
            for (uint32_t x = uint32_t(p.right + 3); x < box + 279; ++x)
                ASSERT_TRUE(white(x, y)) << x << "," << y;
        }
        // The picture fills its place, and shows the checker: about half of it dark.
        EXPECT_EQ(drawn, inside);
        EXPECT_GT(dark, inside / 4);
        EXPECT_LT(dark, inside * 3 / 4);
        // Above the box, white.
        for (uint32_t x = box; x < box + 279; ++x)
            ASSERT_TRUE(white(x, 100)) << x;
        // The number under the picture (y 303 to 360).
        size_t label = 0;
        for (uint32_t y = 287; y < 376; ++y)
            for (uint32_t x = box - 39; x < box - 39 + 357; ++x)
                label += !white(x, y);
        EXPECT_GT(label, 20u);
    }
    // The fourth cell of the row and the rows below the first: white.
    for (uint32_t y = 66; y < 1992; y += (y < 376 ? 1 : 7))
        for (uint32_t x = (y < 376 ? 81 + 3 * 357 : 0); x < 1590; ++x)
            ASSERT_TRUE(white(x, y)) << x << "," << y;
}

// The files in the process's folder for temporary files.
std::vector<std::string> TemporaryFiles() {
    std::string folder;
    std::vector<std::string> files;
    if (fv::support::PrivateTempFolder("", folder) != 0)
        return files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files.push_back(entry.path().string());
    return files;
}

// A cancel while the cells are drawn (after the first of three): the sheet stops, nothing is
// handed over and its file is gone.
TEST_F(CFIopIndexSheetTest, ACancelWhileTheCellsAreDrawnLeavesNoFile) {
    iop.scanner.cancelAtPercent = 66;
    TW_IMAGEINFO info{};
    EXPECT_EQ(iop.GetImageInfo(&info), TWRC_CANCEL);
    EXPECT_EQ(iop.scanner.GetScanError(), -128);
    EXPECT_EQ(iop.scanner.percents.back(), 66u); // no cell after the cancel
    EXPECT_FALSE(mode->IsIndexMode());
    EXPECT_EQ(TemporaryFiles(), std::vector<std::string>{});
}

// However the sheet's transfer ends early (the user's cancel at the source, the host resetting
// or ending its transfers), the sheet's file goes with it.
TEST_F(CFIopIndexSheetTest, AnEarlyEndRemovesTheSheetsFile) {
    enum class End { kCancelAtTheSource, kHostResets, kHostEnds };
    for (End end : {End::kCancelAtTheSource, End::kHostResets, End::kHostEnds}) {
        SCOPED_TRACE(int(end));
        iop.scanner.ClearScanError();
        mode = iop.UseFrames({SFMultiInfo{TRect<uint32_t>(10, 20, 60, 100)}});
        iop.SetFirstInfo();
        TW_IMAGEINFO info{};
        ASSERT_EQ(iop.GetImageInfo(&info), TWRC_SUCCESS);
        EXPECT_EQ(TemporaryFiles().size(), 1u);
        ASSERT_NE(mode->GetIndexImage(), nullptr);
        const std::string file = mode->GetIndexImage()->GetIndexFilePath();
        std::vector<uint8_t> sheet(size_t(1992) * kRowBytes);
        uint32_t done = 0;
        ASSERT_EQ(Strip(sheet, 100, done), TWRC_SUCCESS);
        ASSERT_TRUE(std::filesystem::exists(file));
        TW_UINT16 left = 99;
        switch (end) {
        case End::kCancelAtTheSource:
            iop.scanner.SetScanError(-128);
            EXPECT_EQ(Strip(sheet, 100, done), TWRC_CANCEL);
            break;
        case End::kHostResets:
            iop.GetPendingReset();
            break;
        case End::kHostEnds:
            iop.GetPendingXfer(&left);
            EXPECT_EQ(left, 0);
            break;
        }
        EXPECT_EQ(mode->GetIndexImage(), nullptr);
        EXPECT_FALSE(std::filesystem::exists(file));
        EXPECT_EQ(TemporaryFiles(), std::vector<std::string>{});
    }
}

TEST_F(CFIopFilmTest, AutomaticDetection) {
    struct {
        uint32_t mode;
        long detected;
        uint32_t lightPath, multi;
        bool page;
        TW_UINT16 failure;
    } const cases[] = {
        {1, 2, 1, 1, false, 0}, {2, 2, 1, 1, false, 0}, {1, 1, 0, 1, false, 0},
        {2, 1, 0, 0, true, 0},  {1, 0, 0, 0, false, TWRC_FAILURE},
    };
    for (const auto& c : cases) {
        CCapMgr::SetCapValue(ICAP_LIGHTPATH, 0, TWTY_UINT16);
        CCapMgr::SetCapValue(kCapMultiPhotoMode, 0, TWTY_BOOL);
        SetOutputArea(TRect<double>(0, 0, 5, 5));
        CCapMgr::SetCapValue(kCapAutoDetect, c.mode, TWTY_UINT32);
        iop.scanner.detected = c.detected;
        iop.SetFirstInfo();
        TW_IMAGEINFO info{};
        const TW_UINT16 rc = iop.GetImageInfo(&info);
        if (c.failure) {
            EXPECT_EQ(rc, c.failure);
        }
        EXPECT_EQ(CCapMgr::GetCapValue(ICAP_LIGHTPATH, TWTY_UINT16), c.lightPath) << c.detected;
        EXPECT_EQ(CCapMgr::GetCapValue(kCapMultiPhotoMode, TWTY_BOOL), c.multi) << c.detected;
        TRect<double> area;
        GetOutputArea(area);
        EXPECT_EQ(area.bottom > 5, c.page) << c.mode << " " << c.detected;
    }
}

TEST_F(CFIopFilmTest, PaperSizeOfTheWholePage) {
    CCapMgr::SetCapValue(ICAP_XRESOLUTION, 300, TWTY_UINT16);
    iop.SetScanPaperSize();
    TRect<double> area;
    GetOutputArea(area);
    // US Letter (10208 x 13200 at 1200 dpi) in English, else A4 (9922 x 14032), at 300 dpi.
    const bool english = IsLayoutLanguage("English");
    EXPECT_EQ(area.top, 0);
    EXPECT_EQ(area.left, 0);
    EXPECT_EQ(area.right, english ? 2552 : 2480);
    EXPECT_EQ(area.bottom, english ? 3300 : 3508);
}

// The frames a film window chose are scanned with their own settings: each thumbnail's tone
// curves and monitor gammas, and its first gamma and exposure measured on it over its crop.
// The thumbnails keep their tables in the image cache.
class CFIopChosenFrameGammaTest : public CFIopFilmTest {
protected:
    void SetUp() override {
        CFIopFilmTest::SetUp();
        ASSERT_EQ(noErr, fv::files::DirIDForPath(cache.path(), cacheDirID));
        CImage::InitializeImageCache(kFVVolumeRefNum, cacheDirID);
        iop.UseFrames({});
        ASSERT_NE(iop.FirstGammaBuffer(), nullptr);
        preview = std::make_unique<CFImage>(true, Rect{0, 0, 310, 200}, 75, 8, 3, 0,
                                            kImageClassFilm, 0, 0, 0, 0);
        first = std::make_unique<CFImage>(true, Rect{20, 10, 100, 60}, 75, 8, 3, 0,
                                          kImageClassFilm, 0, 0, 0, 0);
        second = std::make_unique<CFImage>(true, Rect{200, 15, 290, 80}, 75, 8, 3, 0,
                                           kImageClassFilm, 0, 0, 0, 0);
        ASSERT_NO_FATAL_FAILURE(FillNegativeRamp(*first));
        ASSERT_NO_FATAL_FAILURE(FillNegativeRamp(*second));
        // The window gives every thumbnail a tone curve: the straight line until the user
        // edits it; the first frame's is brightened, by a different amount in each channel.
        std::vector<uint16_t> linear(65536), red(65536), green(65536), blue(65536);
        for (uint32_t v = 0; v < 65536; ++v) {
            linear[v] = uint16_t(v);
            red[v] = uint16_t(std::min<uint32_t>(65535, v * 3 / 2));
            green[v] = uint16_t(std::min<uint32_t>(65535, v * 5 / 4));
            blue[v] = uint16_t(std::min<uint32_t>(65535, v + 4096));
        }
        ASSERT_EQ(0, first->SetToneCurve(red.data(), green.data(), blue.data(), false));
        ASSERT_EQ(0, second->SetToneCurve(linear.data(), linear.data(), linear.data(), false));
        // The first frame's crop, in the preview's pixels: 5 .. 35 across and 10 .. 70 down
        // in the thumbnail.
        first->SetSelectInfo(TRect<double>(15, 30, 45, 90));
    }
    void TearDown() override {
        iop.UseFrames({});
        preview.reset();
        first.reset();
        second.reset();
        CImage::ReleaseImageCache();
        CFIopFilmTest::TearDown();
    }
    // The two thumbnails checked in the scanning window, each with its monitor gammas.
    void CheckInTheScanningWindow() {
        frames.resize(2);
        frames[0].image = first.get();
        frames[1].image = second.get();
        const double gammas[2][4] = {{2.2, 1.0, 1.4, 1.6}, {1.8, 1.1, 1.2, 1.3}};
        for (int n = 0; n < 2; ++n)
            std::copy(std::begin(gammas[n]), std::end(gammas[n]), frames[size_t(n)].monitorGamma);
        SThumbnailScanParam record;
        record.frames = &frames;
        record.preview = preview.get();
        ASSERT_TRUE(iop.ObeyCommand('MlCp', &record));
    }
    // The next image's information, as the host asks for it.
    TW_UINT16 NextImage() {
        iop.SetFirstInfo();
        TW_IMAGEINFO info{};
        return iop.GetImageInfo(&info);
    }
    // The tone curves the device has, read at `v`: red, green, blue.
    std::array<int, 3> DeviceToneAt(uint32_t v) {
        uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
        iop.scanner.GetUserGamma(&r, &g, &b);
        if (!r || !g || !b)
            return {-1, -1, -1};
        return {r[v], g[v], b[v]};
    }

    TempDir cache;
    int32_t cacheDirID = 0;
    // The 200 x 310 preview at 75 dpi; the thumbnails' bounds are their frames in it (top,
    // left, bottom, right): 50 x 80 and 65 x 90.
    // They are made once the cache is open (an image takes its cache file as it is made).
    std::unique_ptr<CFImage> preview, first, second;
    std::vector<SThumbnailScanFrame> frames;
};

TEST_F(CFIopChosenFrameGammaTest, EachFrameIsScannedWithItsOwnToneAndExposure) {
    FilmAt300By600(4, false);
    ASSERT_NO_FATAL_FAILURE(CheckInTheScanningWindow());

    ASSERT_EQ(NextImage(), TWRC_SUCCESS);
    // 20000 brightened: x 1.5, x 1.25, + 4096.
    EXPECT_EQ(DeviceToneAt(20000), (std::array<int, 3>{30000, 25000, 24096}));
    EXPECT_EQ(DeviceToneAt(60000), (std::array<int, 3>{65535, 65535, 64096}));
    EXPECT_DOUBLE_EQ(iop.scanner.GetMonitorGamma(), 2.2);
    // Measured once, on the frame's own crop, not on the window's preview->
    EXPECT_EQ(first->GetLivePreviewRuns(), 1u);
    EXPECT_EQ(preview->GetLivePreviewRuns(), 0u);
    const Rect& measured = first->GetLastPreviewArea();
    EXPECT_EQ(measured.left, 5);
    EXPECT_EQ(measured.top, 10);
    EXPECT_EQ(measured.right, 35);
    EXPECT_EQ(measured.bottom, 70);
    uint8_t ag[44];
    first->GetAGData(ag);
    ASSERT_EQ(iop.scanner.downloadedAg.size(), 44u);
    EXPECT_EQ(0, std::memcmp(ag, iop.scanner.downloadedAg.data(), 44));
    // A negative's first gamma falls: the base is black, the densest film white.
    const uint16_t* firstGamma = iop.FirstGammaBuffer();
    EXPECT_GT(firstGamma[1000], firstGamma[60000]);

    TW_UINT16 left = 99;
    ASSERT_EQ(iop.GetPendingXfer(&left), 0);
    EXPECT_EQ(left, 1);
    // The unedited frame after it: its straight line, not the first frame's curves.
    ASSERT_EQ(NextImage(), TWRC_SUCCESS);
    EXPECT_EQ(DeviceToneAt(20000), (std::array<int, 3>{20000, 20000, 20000}));
    EXPECT_EQ(DeviceToneAt(60000), (std::array<int, 3>{60000, 60000, 60000}));
    EXPECT_DOUBLE_EQ(iop.scanner.GetMonitorGamma(), 1.8);
    EXPECT_EQ(second->GetLivePreviewRuns(), 1u);
    const Rect& whole = second->GetLastPreviewArea();
    // No crop: the whole 65 x 90 thumbnail.
    EXPECT_EQ(whole.left, 0);
    EXPECT_EQ(whole.top, 0);
    EXPECT_EQ(whole.right, 65);
    EXPECT_EQ(whole.bottom, 90);
    EXPECT_EQ(first->GetLivePreviewRuns(), 1u);
    ASSERT_EQ(iop.GetPendingXfer(&left), 0);
    EXPECT_EQ(left, 0);
}

// The reduced film window's frames too: the frame's curves reach the device, and the host's
// brightness and contrast do not take their place afterwards.
TEST_F(CFIopChosenFrameGammaTest, TheReducedWindowsFramesKeepTheirTone) {
    FilmAt300By600(4, true);
    TArray<SMultiCropFrame> chosen;
    chosen.AddItem(SMultiCropFrame{first.get(), {}, {}, {1.7, 1, 1, 1}, 0});
    SMultiCropReduced record;
    record.frames = &chosen;
    record.preview = preview.get();
    ASSERT_TRUE(iop.ObeyCommand('MlCp', &record));
    ASSERT_EQ(NextImage(), TWRC_SUCCESS);
    EXPECT_EQ(DeviceToneAt(20000), (std::array<int, 3>{30000, 25000, 24096}));
    EXPECT_DOUBLE_EQ(iop.scanner.GetMonitorGamma(), 1.7);
    EXPECT_EQ(first->GetLivePreviewRuns(), 1u);
    EXPECT_EQ(preview->GetLivePreviewRuns(), 0u);
}

// Backlight correction goes with the frame's level unless the backlight library found the
// picture not backlit (image state bit 1); fading and grain follow their capabilities.
TEST_F(CFIopChosenFrameGammaTest, CorrectionsFollowTheFrame) {
    struct {
        const char* name;
        uint32_t state;
        EBackLight expected;
    } const cases[] = {
        {"backlit", 0, kBackLightMiddle},
        {"not backlit", 0x2, kBackLightOff},
        {"held off on the display only", 0x1, kBackLightMiddle},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FilmAt300By600(4, false);
        CCapMgr::SetCapValue(0x841E, 2, TWTY_UINT16); // grain: middle
        first->SetLuFex(kBackLightMiddle);
        first->SetImageState(0x3, c.state);
        iop.scanner.SetLuFex(kBackLightHigh);
        iop.scanner.SetGercG(kGercGOff);
        ASSERT_NO_FATAL_FAILURE(CheckInTheScanningWindow());
        ASSERT_EQ(NextImage(), TWRC_SUCCESS);
        EXPECT_EQ(iop.scanner.GetLuFex(), c.expected);
        EXPECT_EQ(iop.scanner.GetGercG(), kGercGMiddle);
        EXPECT_EQ(iop.scanner.GetGercC(), nullptr) << "no fading correction asked";
        iop.GetPendingReset();
    }
}

// With the scanning window's exposure locked, the frame's first gamma and exposure are the
// saved exposure image's, measured on it; without a saved exposure, or from the reduced film
// window, they are the frame's own.
TEST_F(CFIopChosenFrameGammaTest, ALockedExposureComesFromTheSavedExposure) {
    FilmAt300By600(4, false);
    CCapMgr::SetCapValue(0x806A, 1, TWTY_BOOL);
    const uint16_t* firstGamma = iop.FirstGammaBuffer();
    // Nothing saved yet: the frame's own, a negative's falling curves.
    ASSERT_NO_FATAL_FAILURE(CheckInTheScanningWindow());
    ASSERT_EQ(NextImage(), TWRC_SUCCESS);
    EXPECT_EQ(first->GetLivePreviewRuns(), 1u);
    EXPECT_GT(firstGamma[1000], firstGamma[60000]);
    iop.GetPendingReset();

    // The saved exposure was measured on a positive: its curves rise.
    CFImage saved(false, Rect{0, 0, 40, 30}, 75, 8, 3, 0, kImageClassFilm, 0, 0, 0, 0);
    ASSERT_NO_FATAL_FAILURE(FillNegativeRamp(saved));
    std::string path;
    ASSERT_EQ(noErr, SavedFilePath(kFilmExposureItem, path));
    std::vector<uint16_t> linear(65536);
    for (uint32_t v = 0; v < 65536; ++v)
        linear[v] = uint16_t(v);
    ASSERT_EQ(noErr, WriteAGFile(path, SAGData{},
                                 SFirstGamma{linear.data(), linear.data(), linear.data()},
                                 &saved));
    ASSERT_NO_FATAL_FAILURE(CheckInTheScanningWindow());
    ASSERT_EQ(NextImage(), TWRC_SUCCESS);
    EXPECT_EQ(first->GetLivePreviewRuns(), 1u) << "the frame is not measured again";
    EXPECT_LT(firstGamma[1000], firstGamma[60000]);
    ASSERT_EQ(iop.scanner.downloadedAg.size(), 44u);
    iop.GetPendingReset();

    // The reduced window's frames are measured on themselves, locked or not.
    SetUIOff(true);
    TArray<SMultiCropFrame> chosen;
    chosen.AddItem(SMultiCropFrame{first.get(), {}, {}, {1.8, 1, 1, 1}, 0});
    SMultiCropReduced record;
    record.frames = &chosen;
    record.preview = preview.get();
    ASSERT_TRUE(iop.ObeyCommand('MlCp', &record));
    ASSERT_EQ(NextImage(), TWRC_SUCCESS);
    EXPECT_EQ(first->GetLivePreviewRuns(), 2u);
    EXPECT_GT(firstGamma[1000], firstGamma[60000]);
}

// The film preview of the multi-frame mode reads the film through the identity first gamma.
TEST_F(CFIopChosenFrameGammaTest, ThePreviewReadsTheFilmAsItIs) {
    Film();
    uint16_t* tables = iop.FirstGammaBuffer();
    std::fill(tables, tables + 3 * 65536, uint16_t(7));
    auto* mode = dynamic_cast<CFMultiMode*>(iop.GetMultiMode());
    ASSERT_NE(mode, nullptr);
    GammaInfo gamma;
    ASSERT_EQ(0, mode->MakeMultiGammaInfo(gamma, true));
    EXPECT_EQ(tables[1234], 1234);
    EXPECT_EQ(tables[65536 + 40000], 40000);
    EXPECT_EQ(tables[2 * 65536 + 65535], 65535);
    // The flatbed light path leaves the buffer alone.
    std::fill(tables, tables + 3 * 65536, uint16_t(7));
    CCapMgr::SetCapValue(ICAP_LIGHTPATH, 0, TWTY_UINT16);
    ASSERT_EQ(0, mode->MakeMultiGammaInfo(gamma, true));
    EXPECT_EQ(tables[1234], 7);
}

TEST_F(CFIopFilmTest, FilmAnswersItsOwnWindowsAndImages) {
    EXPECT_EQ(iop.GetScanDlog(), 200);
    Film();
    EXPECT_EQ(iop.GetScanDlog(), 210);
    EXPECT_NE(iop.GetMainUIWindowID(), 600);
    CCapMgr::SetCapValue(kCapFilmMode, 4, TWTY_UINT16);
    EXPECT_EQ(iop.GetMainUIWindowID(), 600);
    CCapMgr::SetCapValue(kCapFilmType, 1, TWTY_UINT16);
    std::unique_ptr<CImage> positive(iop.CreateNewImage(Rect{0, 0, 30, 50}, 75, 0));
    ASSERT_NE(dynamic_cast<CFImage*>(positive.get()), nullptr);
    EXPECT_FALSE(positive->IsNegativeFilm());
    CCapMgr::SetCapValue(kCapFilmType, 2, TWTY_UINT16);
    std::unique_ptr<CImage> negative(iop.CreateNewImage(Rect{0, 0, 30, 50}, 75, 0));
    EXPECT_TRUE(negative->IsNegativeFilm());
}

} // namespace
} // namespace fv::test
