// What the scanning window keeps when it is closed and made again over the controller: its
// record in the settings file (read back byte by byte at the stored offsets), the last preview
// shown again at once, the defaults of a first start, nothing saved without a user interface,
// a saved preview of the other light path dropped, and the film exposure file.
#include "core/twain/PrivateCaps.h"
#include "ui/framework/DialogFixture.h"

#include "core/messages/ShowMessage.h"
#include "core/runtime/CMessageSender.h"
#include "core/support/CCommonRoutine.h"
#include "core/types/BigEndian.h"
#include "film/CFImage.h"
#include "pipeline/image/CImage.h"
#include "platform/twain/TWAIN.h"
#include "support/TestEnvironment.h"
#include "toolbox/AppleDouble.h"
#include "toolbox/Files.h"
#include "toolbox/MacErrors.h"
#include "toolbox/MacWindows.h"
#include "toolbox/QuickDrawDevices.h"
#include "ui/advanced/image/CAdvImage.h"
#include "ui/advanced/main/CAdvMain.h"
#include "ui/advanced/page/CPageAdvanced.h"
#include "ui/framework/CFVTabsControl.h"
#include "ui/main/settings/AGDataFile.h"
#include "ui/main/settings/SPrevData.h"
#include "ui/main/settings/SavedFilePaths.h"
#include "ui/main/settings/UiInfoFile.h"
#include "ui/main/window/CFarvellaUI.h"
#include "ui/main/window/CMainAdvHost.h"
#include "ui/main/window/MainWindowClasses.h"
#include "ui/simple/items/CPurposeItem.h"
#include "ui/tone/windows/CToneWindow.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <vector>

namespace {
namespace main_window_settings_test {

using fv::test::DialogFixture;

// The image's width and height differ, so that a swapped axis shows.
constexpr short kWidth = 7, kHeight = 5;

class MainWindowSettingsTest : public DialogFixture {
protected:
    void SetUp() override {
        DialogFixture::SetUp();
        fv::mainwindow::RegisterClasses();
        Iop().RegisterIcons();
        if (CImage::GetCacheFolder().empty()) {
            int32_t dirID = 0;
            ASSERT_EQ(noErr, fv::files::DirIDForPath(cache_.path(), dirID));
            CImage::InitializeImageCache(kFVVolumeRefNum, dirID);
            ownCache_ = true;
        }
        sender_ = std::make_unique<CMessageSender>();
    }
    void TearDown() override {
        sender_.reset();
        DialogFixture::TearDown();
        if (ownCache_)
            CImage::ReleaseImageCache();
    }

    // As the controller's enable does: the window is made before the user interface counts as
    // open.
    void Open() {
        Iop().SetState(kProgramState_Initial);
        window_ = dynamic_cast<CFarvellaUI*>(LWindow::CreateWindow(CFarvellaUI::kLayoutID, &Iop()));
        ASSERT_NE(window_, nullptr);
        window_->Show();
        window_->Select();
        Iop().SetState(kProgramState_UIOpen);
    }
    // The user closes the window; the controller then deletes it.
    void Close() {
        window_->CloseByUser();
        window_->DoClose();
        window_ = nullptr;
        ASSERT_EQ(CFarvellaUI::sMainUI, nullptr);
        sender_->RemoveMessage(-1, 1);
    }
    CAdvMain* Adv() const {
        auto* page = dynamic_cast<CPageAdvanced*>(window_->GetPageAdvanced());
        return page ? page->GetAdvMain() : nullptr;
    }
    CToneWindow* ToneWindow(int n) const {
        return dynamic_cast<CToneWindow*>(window_->GetAdvHost()->GetToneWindow(n));
    }
    static Rect Bounds(LWindow* w) {
        Rect r{};
        GetWindowBounds(w->GetMacWindow(), kWindowContentRgn, &r);
        return r;
    }
    // Stored bytes of 'uInf' `id`; empty when there is none.
    static std::vector<uint8_t> Stored(short id) {
        FSSpec settings{};
        std::vector<uint8_t> bytes;
        if (GetPrefFileSpec(settings, false) != noErr ||
            LoadUiInfo(settings, id, 0, bytes) != noErr)
            bytes.clear();
        return bytes;
    }
    // A preview whose every byte tells its place.
    static CImage* Preview(std::vector<uint8_t>& pixels) {
        auto* image = new CImage(Rect{0, 0, kHeight, kWidth}, 75, 8, 3, 0, kImageClassFlatbed, 0);
        pixels.resize(size_t(kWidth) * kHeight * 3);
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = uint8_t(17 + 3 * i);
        EXPECT_EQ(noErr, image->SetRawData(0, kHeight, pixels.data()));
        image->SetColorSetting(kColorSettingUserCurves, false, nullptr, nullptr);
        return image;
    }
    static std::vector<uint8_t> RawOf(CImage* image) {
        std::vector<uint8_t> raw(size_t(image->GetWidth()) * image->GetHeight() * 3);
        EXPECT_EQ(noErr, image->GetRawData(raw.data(), 0, 0, 0, 0));
        return raw;
    }

    fv::test::TempDir cache_;
    bool ownCache_ = false;
    std::unique_ptr<CMessageSender> sender_;
    CFarvellaUI* window_ = nullptr;
};

TEST_F(MainWindowSettingsTest, SettingsAndTheLastPreviewSurviveClosingAndReopening) {
    CCapMgr::SetCapValue(kCapPreviewAtStart, 1, TWTY_UINT32); // show the last preview
    Open();
    auto* tabs = dynamic_cast<CFVTabsControl*>(window_->FindPaneByID(CFarvellaUI::kModeTabs));
    tabs->SetValue(2);
    ASSERT_TRUE(window_->IsAdvancedMode());
    Adv()->RemoveDustChoice() = {{1, 4}, 1};
    Adv()->BackLightChoice() = {{2, 0}, 0};
    CToneWindow* gamma = ToneWindow(1);
    ASSERT_NE(gamma, nullptr);
    MoveWindow(gamma->GetMacWindow(), 333, 222, false);
    gamma->SetLatentVisible(true);
    std::vector<uint8_t> pixels;
    window_->SetPreviewImage(Preview(pixels));
    const Rect mainBounds = Bounds(window_);
    Close();

    // The record at its stored offsets, most significant byte first.
    const std::vector<uint8_t> record = Stored(0);
    ASSERT_EQ(record.size(), 1072u);
    EXPECT_EQ(be::Get32(record.data() + 0x000), 178u);
    EXPECT_EQ(be::Get32(record.data() + 0x008), 1u) << "advanced mode";
    EXPECT_EQ(int16_t(be::Get16(record.data() + 0x010)), mainBounds.top);
    EXPECT_EQ(int16_t(be::Get16(record.data() + 0x012)), mainBounds.left);
    const uint32_t dust[] = {1, 4, 1, 0, 0, 0, 0, 0, 0, 2, 0, 0};
    for (size_t i = 0; i < 12; ++i)
        EXPECT_EQ(be::Get32(record.data() + 0x09C + 4 * i), dust[i]) << "correction word " << i;
    EXPECT_EQ(int32_t(be::Get32(record.data() + 0x3AC + 8)), 333) << "gamma window, left";
    EXPECT_EQ(int32_t(be::Get32(record.data() + 0x3AC + 12)), 222) << "gamma window, top";
    EXPECT_EQ(record[0x3E4 + 1], 1) << "gamma window shown";
    EXPECT_EQ(record[0x3E4 + 0], 0);
    ASSERT_TRUE(PreviewImageFileExists(false));

    Open();
    EXPECT_TRUE(window_->IsAdvancedMode());
    EXPECT_EQ(Adv()->RemoveDustChoice().value[1], 4u);
    EXPECT_EQ(Adv()->RemoveDustChoice().slot, 1u);
    EXPECT_EQ(Adv()->BackLightChoice().value[0], 2u);
    ASSERT_NE(ToneWindow(1), nullptr);
    EXPECT_TRUE(ToneWindow(1)->GetLatentVisible());
    EXPECT_FALSE(ToneWindow(0)->GetLatentVisible());
    EXPECT_EQ(Bounds(ToneWindow(1)).left, 333);
    EXPECT_EQ(Bounds(ToneWindow(1)).top, 222);
    // The preview is back at once, without a preview scan asked for.
    CImage* back = window_->GetImage(0);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetWidth(), kWidth);
    EXPECT_EQ(back->GetHeight(), kHeight);
    EXPECT_EQ(RawOf(back), pixels);
    EXPECT_FALSE(sender_->ContainsMessage(1001, nullptr, nullptr));
}

TEST_F(MainWindowSettingsTest, TheKeptAspectRatioComesBackWithTheAdvancedPage) {
    CCapMgr::SetCapValue(kCapPreviewAtStart, 1, TWTY_UINT32);
    Open();
    auto* tabs = dynamic_cast<CFVTabsControl*>(window_->FindPaneByID(CFarvellaUI::kModeTabs));
    tabs->SetValue(2);
    ASSERT_TRUE(window_->IsAdvancedMode());
    // 4 x 6 inches kept: turned on its side, 6 x 4.
    window_->GetImageView(1)->SetDimensionsRatio(1.5, 4.0 / 6.0);
    Close();

    Open();
    ASSERT_TRUE(window_->IsAdvancedMode());
    double sideways = 0, upright = 0;
    window_->GetImageView(1)->GetDimensionsRatio(sideways, upright);
    EXPECT_DOUBLE_EQ(sideways, 1.5);
    EXPECT_DOUBLE_EQ(upright, 4.0 / 6.0);
}

// The window's two saved scales (the page mode in force first, the other page's second) go into
// the record at 0x080, first in the high half, and come back in their order, where the user
// meets them: each page shows its own scale again (the advanced page in its Scale field, both
// in the scale in force). Leaving a page stores the scale in force as its own; entering the other
// page swaps the pair and brings that page's scale in force. By hand: 150 on the advanced page;
// the simple page comes with its 100 ((150, 100) swapped); 250 there; back on the advanced page
// its 150 again ((250, 150) swapped to (150, 250)), saved so. Reopened, the simple page comes
// with 250 again and the advanced page with 150; the pair read back the other way round would
// bring 150 to the simple page.
TEST_F(MainWindowSettingsTest, EachPageShowsItsOwnScaleAgainAfterTheRecordIsReadBack) {
    auto tabs = [this] {
        return dynamic_cast<CFVTabsControl*>(window_->FindPaneByID(CFarvellaUI::kModeTabs));
    };
    auto inForce = [] { return CCapMgr::GetCapValue(kCapScale, TWTY_UINT32); };
    auto field = [this] {
        Str255 text{};
        if (LPane* pane = window_->FindPaneByID(CAdvMain::kScaleField))
            pane->GetDescriptor(text);
        return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
    };
    Open();
    tabs()->SetValue(2);
    ASSERT_TRUE(window_->IsAdvancedMode());
    Adv()->OnScaleArrow(150, false, false);
    EXPECT_EQ(field(), "150");
    tabs()->SetValue(1);
    ASSERT_FALSE(window_->IsAdvancedMode());
    EXPECT_EQ(inForce(), 100u);
    CCapMgr::SetCapValue(kCapScale, 250, TWTY_UINT32);
    tabs()->SetValue(2);
    ASSERT_TRUE(window_->IsAdvancedMode());
    EXPECT_EQ(field(), "150");
    EXPECT_EQ(inForce(), 150u);
    EXPECT_EQ(window_->GetSavedScale()[0], 150);
    EXPECT_EQ(window_->GetSavedScale()[1], 250);
    Close();
    std::vector<uint8_t> record = Stored(0);
    ASSERT_EQ(record.size(), 1072u);
    EXPECT_EQ(be::Get32(record.data() + 0x080), uint32_t(150) << 16 | 250);

    Open();
    ASSERT_TRUE(window_->IsAdvancedMode());
    tabs()->SetValue(1);
    ASSERT_FALSE(window_->IsAdvancedMode());
    EXPECT_EQ(inForce(), 250u) << "the simple page came with another page's scale";
    tabs()->SetValue(2);
    ASSERT_TRUE(window_->IsAdvancedMode());
    EXPECT_EQ(field(), "150");
    EXPECT_EQ(inForce(), 150u);
    Close();
    record = Stored(0);
    ASSERT_EQ(record.size(), 1072u);
    EXPECT_EQ(be::Get32(record.data() + 0x080), uint32_t(150) << 16 | 250);
}

TEST_F(MainWindowSettingsTest, AFirstStartCascadesTheToneWindowsAndNothingIsSavedWithoutAUserInterface) {
    Open();
    // The default record: the tone windows inside the screen, the first at the main window's
    // top, each next one 16 pixels down, none over the tool bar.
    const Rect main = Bounds(window_);
    Rect screen{};
    GetAvailableWindowPositioningBounds(GetMainDevice(), &screen);
    Rect tools{};
    window_->FindPaneByID('Tool')->CalcPortFrameRect(tools);
    OffsetRect(&tools, main.left, main.top);
    for (int i = 0; i < 3; ++i) {
        CToneWindow* w = ToneWindow(i);
        ASSERT_NE(w, nullptr) << i;
        const Rect r = Bounds(w);
        EXPECT_EQ(r.top, main.top + 16 * i) << i;
        EXPECT_GE(r.left, screen.left) << i;
        EXPECT_LE(r.right, screen.right) << i;
        Rect common{};
        EXPECT_FALSE(SectRect(&r, &tools, &common)) << i;
        EXPECT_FALSE(w->GetLatentVisible()) << i;
    }
    std::vector<uint8_t> pixels;
    window_->SetPreviewImage(Preview(pixels));
    CCapMgr::SetCapValue(kCapUIOffMode, 1, TWTY_BOOL);
    Close();
    FSSpec settings{};
    EXPECT_EQ(fnfErr, GetPrefFileSpec(settings, false)) << "not even the capability block";
    EXPECT_TRUE(Stored(0).empty());
    EXPECT_FALSE(PreviewImageFileExists(false));
    CCapMgr::SetCapValue(kCapUIOffMode, 0, TWTY_BOOL);
}

// A damaged sidecar of the settings file (its header changed, random bytes, zeros, a link):
// the window starts from the defaults, and when it closes the sidecar is kept aside as
// ".damaged" and a new one holds the window's settings; a link's target is never touched.
TEST_F(MainWindowSettingsTest, ADamagedSettingsSidecarIsKeptAsideAndTheSettingsSavedAgain) {
    Open();
    Close();
    FSSpec settings{};
    ASSERT_EQ(noErr, GetPrefFileSpec(settings, false));
    std::string path;
    ASSERT_EQ(noErr, fv::files::SpecToPath(settings, path));
    const std::string sidecar = fv::files::SidecarPath(path);
    const std::string good = fv::test::ReadFile(sidecar);
    ASSERT_GT(good.size(), 26u);
    fv::test::TempDir elsewhere;
    const std::string target = elsewhere / "target";
    std::string noise(good.size(), '\0');
    uint32_t state = 12345;
    for (char& c : noise) {
        state = state * 1103515245u + 12345u;
        c = char(state >> 23);
    }
    std::string header = good;
    header[5] = char(header[5] ^ 0x01); // the version
    const struct {
        const char* what;
        std::string bytes; // what the sidecar holds; for the link, its target
        bool link;
    } cases[] = {
        {"one byte of the header changed", header, false},
        {"random bytes", noise, false},
        {"zeros", std::string(good.size(), '\0'), false},
        {"a link", good, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(sidecar + ".damaged");
        std::filesystem::remove(sidecar);
        if (c.link) {
            fv::test::WriteFile(target, c.bytes);
            ASSERT_EQ(0, symlink(target.c_str(), sidecar.c_str()));
        } else {
            fv::test::WriteFile(sidecar, c.bytes);
        }
        Open();
        auto* tabs = dynamic_cast<CFVTabsControl*>(window_->FindPaneByID(CFarvellaUI::kModeTabs));
        tabs->SetValue(2); // the advanced mode, to be found in the record
        Close();
        const std::vector<uint8_t> record = Stored(0);
        ASSERT_EQ(record.size(), 1072u);
        EXPECT_EQ(be::Get32(record.data() + 0x008), 1u) << "advanced mode";
        struct stat aside {};
        ASSERT_EQ(0, lstat((sidecar + ".damaged").c_str(), &aside));
        if (c.link) {
            EXPECT_TRUE(S_ISLNK(aside.st_mode));
            EXPECT_EQ(fv::test::ReadFile(target), c.bytes) << "the link's target is untouched";
        } else {
            EXPECT_EQ(fv::test::ReadFile(sidecar + ".damaged"), c.bytes);
        }
        struct stat now {};
        ASSERT_EQ(0, lstat(sidecar.c_str(), &now));
        EXPECT_TRUE(S_ISREG(now.st_mode));
        // The next start reads the settings back.
        Open();
        EXPECT_TRUE(window_->IsAdvancedMode());
        tabs = dynamic_cast<CFVTabsControl*>(window_->FindPaneByID(CFarvellaUI::kModeTabs));
        tabs->SetValue(1);
        Close();
    }
}

// A folder in the preview file's place: the preview cannot be kept, and the user is told which
// file and why, not "An error occurred."; the folder is left as it was.
TEST_F(MainWindowSettingsTest, APreviewThatCannotBeSavedNamesItsFileAndTheReason) {
    CCapMgr::SetCapValue(kCapPreviewAtStart, 1, TWTY_UINT32);
    std::string path;
    ASSERT_EQ(noErr, PreviewFilePath(false, path));
    ASSERT_TRUE(std::filesystem::create_directory(path));
    Open();
    std::vector<uint8_t> pixels;
    window_->SetPreviewImage(Preview(pixels));
    fv::messages::ResetLastShownCode();
    testing::internal::CaptureStderr();
    Close();
    const std::string shown = testing::internal::GetCapturedStderr();
    EXPECT_EQ(fv::messages::LastShownCode(), kFileNotSavedErr);
    EXPECT_NE(shown.find("The file \"" + path + "\" cannot be saved: it is a folder."),
              std::string::npos)
        << shown;
    EXPECT_EQ(shown.find("An error occurred"), std::string::npos) << shown;
    EXPECT_TRUE(std::filesystem::is_directory(path));
    CCapMgr::SetCapValue(kCapPreviewAtStart, 0, TWTY_UINT32);
}

TEST_F(MainWindowSettingsTest, AStoredWindowTooLargeForTheScreenIsFittedToIt) {
    SUiInfo record;
    record.bounds = Rect{-5000, -5000, 30000, 30000};
    MakeDefaultToneInfo(record.tone, EColorMode(3));
    FSSpec settings{};
    ASSERT_EQ(noErr, GetPrefFileSpec(settings, true));
    ASSERT_EQ(noErr, SaveSettingRecords(settings, record, {}));
    Open();
    Rect screen{};
    GetAvailableWindowPositioningBounds(GetMainDevice(), &screen);
    const Rect r = Bounds(window_);
    EXPECT_GE(r.left, screen.left);
    EXPECT_GE(r.top, screen.top);
    EXPECT_LE(r.right, screen.right);
    EXPECT_LE(r.bottom, screen.bottom);
}

TEST_F(MainWindowSettingsTest, ASavedPreviewOfTheOtherLightPathIsDropped) {
    Open();
    auto film = std::make_unique<CImage>(Rect{0, 0, kHeight, kWidth}, 300, 8, 3, 0,
                                         kImageClassFilm, 0);
    std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 3, 90);
    ASSERT_EQ(noErr, film->SetRawData(0, kHeight, pixels.data()));
    SPrevData header;
    header.imageCount = 1;
    header.areaWidth = kWidth;
    header.areaHeight = kHeight;
    std::string path;
    ASSERT_EQ(noErr, PreviewFilePath(false, path));
    CImage* images[] = {film.get()};
    ASSERT_EQ(noErr, WritePreviewFile(path, header, images));
    window_->GetPageAdvanced()->SetSavedCrop(TRect<double>(1, 1, 4, 3));

    window_->LoadPreviewImage(false); // the flatbed is the light path in force
    EXPECT_EQ(window_->GetImage(0), nullptr);
    EXPECT_FALSE(window_->IsBlankPreview());
    EXPECT_TRUE(Adv()->GetSavedCrop().IsEmpty());
}

TEST_F(MainWindowSettingsTest, TheExposureFileCarriesAFilmImagesExposureToAnother) {
    Open();
    // As the film controller does at its start.
    CImage::Register(CFImage::kFlattenKindFilm, CFImage::CreateImage);
    const Rect bounds{0, 0, kHeight, kWidth};
    CFImage source(true, bounds, 1200, 8, 3, 0, kImageClassFilm, 0, 0, 0, 0);
    std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 3, 60);
    ASSERT_EQ(noErr, source.SetRawData(0, kHeight, pixels.data()));
    CFImage::AgData ag{};
    for (size_t i = 0; i < ag.size(); ++i)
        ag[i] = uint8_t(i * 5 + 1);
    source.SetAGData(ag.data());
    std::vector<uint16_t> gamma(3 * 65536);
    // The three tables differ, and each rises as the exposure library's curves do.
    for (size_t i = 0; i < gamma.size(); ++i)
        gamma[i] = uint16_t(std::min<size_t>((i & 0xFFFF) * ((i >> 16) + 1) + (i >> 16) * 1000,
                                             65535));
    source.SetFirstGamma(gamma.data());
    window_->SaveAGData(&source);

    CFImage target(true, bounds, 1200, 8, 3, 0, kImageClassFilm, 0, 0, 0, 0);
    CFImage::AgData loaded{};
    std::unique_ptr<CImage> copy;
    ASSERT_EQ(0, window_->LoadAGData(&target, loaded.data(), &copy));
    EXPECT_EQ(loaded, ag);
    CFImage::AgData held{};
    target.GetAGData(held.data());
    EXPECT_EQ(held, ag);
    uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
    target.GetFirstGamma(&r, &g, &b);
    ASSERT_TRUE(r && g && b);
    EXPECT_TRUE(std::equal(r, r + 65536, gamma.begin()));
    EXPECT_TRUE(std::equal(g, g + 65536, gamma.begin() + 65536));
    EXPECT_TRUE(std::equal(b, b + 65536, gamma.begin() + 2 * 65536));
    ASSERT_NE(copy, nullptr) << "the area copy comes back as a film image";
    EXPECT_EQ(copy->GetWidth(), kWidth);

    // Released: the file goes, and reading finds none.
    EXPECT_EQ(noErr, window_->DeleteSaveAGFile());
    EXPECT_NE(0, window_->LoadAGData(&target, nullptr, nullptr));
    // A lock whose exposure is gone on film is released.
    CCapMgr::SetCapValue(ICAP_LIGHTPATH, TWLP_TRANSMISSIVE, TWTY_UINT16);
    ASSERT_EQ(CCapMgr::GetCapValue(ICAP_LIGHTPATH, TWTY_UINT32), 1u);
    CCapMgr::SetCapValue(0x806A, 1, TWTY_BOOL);
    window_->LoadAGAndApplyImage(&target, false, false);
    EXPECT_EQ(CCapMgr::GetCapValue(0x806A, TWTY_UINT32), 0u);
}

TEST_F(MainWindowSettingsTest, ALockedFilmExposureIsSavedAndEveryNewFilmImageTakesItUntilReleased) {
    Open();
    CImage::Register(CFImage::kFlattenKindFilm, CFImage::CreateImage);
    CCapMgr::SetCapValue(ICAP_LIGHTPATH, TWLP_TRANSMISSIVE, TWTY_UINT16);
    const Rect bounds{0, 0, kHeight, kWidth};
    auto* shown = new CFImage(true, bounds, 1200, 8, 3, 0, kImageClassFilm, 0, 0, 0, 0);
    std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 3, 90);
    ASSERT_EQ(noErr, shown->SetRawData(0, kHeight, pixels.data()));
    CFImage::AgData ag{};
    for (size_t i = 0; i < ag.size(); ++i)
        ag[i] = uint8_t(200 - i * 3);
    shown->SetAGData(ag.data());
    window_->SetPreviewImage(shown);
    auto* page = dynamic_cast<CPageAdvanced*>(window_->GetPageAdvanced());
    ASSERT_TRUE(page && page->GetAdvImage());

    // The user locks the exposure on the frame shown: the file holds that frame's exposure.
    page->GetAdvImage()->OnSaveAGData(true, false);
    EXPECT_EQ(CCapMgr::GetCapValue(0x806A, TWTY_UINT32), 1u);
    CFImage reader(true, bounds, 1200, 8, 3, 0, kImageClassFilm, 0, 0, 0, 0);
    CFImage::AgData saved{};
    ASSERT_EQ(0, window_->LoadAGData(&reader, saved.data(), nullptr));
    EXPECT_EQ(saved, ag);

    // A new preview image of film takes the locked exposure instead of measuring its own.
    std::unique_ptr<CImage> next(window_->CreateNewImage(Rect{0, 0, 40, 30}, 300, 0));
    auto* nextFilm = dynamic_cast<CFImage*>(next.get());
    ASSERT_NE(nextFilm, nullptr);
    CFImage::AgData held{};
    nextFilm->GetAGData(held.data());
    EXPECT_EQ(held, ag);

    // Released: the file goes, and a new image starts from its own (empty) exposure.
    page->GetAdvImage()->OnSaveAGData(false, false);
    EXPECT_EQ(CCapMgr::GetCapValue(0x806A, TWTY_UINT32), 0u);
    EXPECT_NE(0, window_->LoadAGData(&reader, nullptr, nullptr));
    std::unique_ptr<CImage> after(window_->CreateNewImage(Rect{0, 0, 40, 30}, 300, 0));
    auto* afterFilm = dynamic_cast<CFImage*>(after.get());
    ASSERT_NE(afterFilm, nullptr);
    afterFilm->GetAGData(held.data());
    EXPECT_NE(held, ag);
    CCapMgr::SetCapValue(ICAP_LIGHTPATH, TWLP_REFLECTIVE, TWTY_UINT16);
}

TEST_F(MainWindowSettingsTest, AnotherLocalisationPutsCustomOrUnknownSizesBackToTheDefaultInItsUnits) {
    Open();
    window_->AdvancedMode();
    std::vector<uint8_t> pixels;
    CImage* image = Preview(pixels);
    window_->SetPreviewImage(image);
    CPurposeItem* purpose = Adv()->ReturnAdvPurposeSizeItem();
    ASSERT_TRUE(purpose && purpose->GetSubItemCount() > 1);
    const uint32_t standard = (*purpose->GetSubItems())[1]->GetItemID();
    ASSERT_NE(standard, CAdvMain::GetDefaultOutputSizeItemID());

    // A standard size is left as it is, units and all.
    image->SetOutItemID(standard, false);
    image->SetUnits(5);
    window_->LocalizeAdjustSetting();
    EXPECT_EQ(image->GetOutItemID(), standard);
    EXPECT_EQ(image->GetUnits(), 5u);

    // A size this localisation does not know goes back to the default, in centimetres (the
    // installation's layout language is not English).
    image->SetOutItemID(0x4B7FFFF0, false);
    window_->LocalizeAdjustSetting();
    EXPECT_EQ(image->GetOutItemID(), CAdvMain::GetDefaultOutputSizeItemID());
    EXPECT_EQ(image->GetUnits(), 1u);
}

} // namespace main_window_settings_test
} // namespace
