// The image section of the hosted page: the descreen and unsharp warning, the colour setting
// resetting the tone only towards recommended or none, the correction choices of each light
// path through their pop-ups, the calibration command, and the preferences' OK and Cancel.
#include "PageFixture.h"

#include "core/controller/CIop.h"
#include "ui/advanced/image/CAdvImage.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using fv::test::PageFixture;

// A scanner whose calibration takes a moment and answers as told.
class CalibratingScanner : public fv::test::LampScanner {
public:
    short DoCalibration() override {
        ++calibrations;
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        return result;
    }
    std::atomic<int> calibrations{0};
    short result = 0;
};

class ImagePanel : public PageFixture {
protected:
    void Configure() override {
        host_.scanner = &calibrating_;
        Put(0x111E, 0);
        Put(0x8001, 2); // 24-bit colour
    }
    CAdvImage& Image() { return *page_->GetAdvImage(); }
    // The user picks an entry of a pop-up of the page.
    void Pick(PaneIDT id, long position) { page_->FindPaneByID(id)->SetValue(SInt32(position)); }
    // The main window's idle task until the run is over.
    void RunCalibration() {
        for (int i = 0; i < 500 && Image().IsCalibrating(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        Image().EndCalibration();
    }

    CalibratingScanner calibrating_;
};

TEST_F(ImagePanel, DescreenWithUnsharpMaskWarnsAndAppliesAllTheSame) {
    ASSERT_NE(Open(), nullptr);
    struct Case {
        long unsharp, descreen;
        short shown;
    };
    // Positions: 1 on, 2 off.
    for (const Case c : {Case{1, 1, CAdvImage::kDescreenWithUnsharp}, Case{2, 1, 0},
                         Case{1, 2, 0}}) {
        Pick('unSh', 2);
        Pick('moIr', 2);
        Pick('unSh', c.unsharp);
        fv::messages::ResetLastShownCode();
        Pick('moIr', c.descreen);
        EXPECT_EQ(fv::messages::LastShownCode(), c.shown) << c.unsharp << c.descreen;
        EXPECT_EQ(Get(0x8417), c.descreen == 1 ? 1u : 0u);
        EXPECT_EQ(Get(0x8418), c.unsharp == 1 ? 1u : 0u);
    }
    // Unsharp mask switched on while descreening is on warns too.
    Pick('unSh', 2);
    Pick('moIr', 1);
    fv::messages::ResetLastShownCode();
    Pick('unSh', 1);
    EXPECT_EQ(fv::messages::LastShownCode(), CAdvImage::kDescreenWithUnsharp);
}

TEST_F(ImagePanel, TheColourSettingResetsTheToneOnlyTowardsRecommendedOrNone) {
    ASSERT_NE(Open(), nullptr);
    const uint32_t initialThreshold = CCapMgr::GetCapDefaultValue(0x1123, TWTY_UINT32);
    struct Case {
        uint32_t from, to;
        bool reset;
    };
    for (const Case c : {Case{0, 1, false}, Case{1, 0, true}, Case{1, 2, true},
                         Case{2, 1, false}, Case{0, 0, false}, Case{0, 2, true}}) {
        Put(0x8013, c.from);
        Put(0x1123, initialThreshold + 7);
        host_.threshold = 12345;
        Image().OnColorSetting(c.to);
        EXPECT_EQ(Get(0x8013), c.to);
        EXPECT_EQ(Get(0x1123), c.reset ? initialThreshold : initialThreshold + 7)
            << c.from << " -> " << c.to;
        EXPECT_EQ(host_.threshold, c.reset ? initialThreshold : 12345u)
            << c.from << " -> " << c.to;
    }
}

TEST_F(ImagePanel, EachLightPathKeepsItsCorrectionsChosenInThePopups) {
    ASSERT_NE(Open(), nullptr);
    // Flatbed: dust removal middle (position 2 -> 1), backlight high (position 1 -> 3).
    Pick('reDu', 2);
    Pick('LigH', 1);
    EXPECT_EQ(Get(0x8012), 1u);
    EXPECT_EQ(Get(0x8424), 3u);
    long film = 2, flatbed = 1;
    {
        StDisableErr yes;
        Panel().ListenToMessage(CAdvMain::msg_ImageSource, &film);
    }
    ASSERT_EQ(Get(0x111E), 1u);
    // The film adapter starts from its own: no dust removal, no backlight correction.
    EXPECT_EQ(Get(0x8012), 3u);
    EXPECT_EQ(Get(0x8424), 0u);
    EXPECT_EQ(ValueOf('reDu'), 4);
    Pick('gerC', 1); // fading high on film
    EXPECT_EQ(Get(0x841D), 3u);
    {
        StDisableErr yes;
        Panel().ListenToMessage(CAdvMain::msg_ImageSource, &flatbed);
    }
    EXPECT_EQ(Get(0x8012), 1u);
    EXPECT_EQ(Get(0x8424), 3u);
    EXPECT_EQ(Get(0x841D), 0u);
    EXPECT_EQ(ValueOf('reDu'), 2);
    EXPECT_EQ(ValueOf('LigH'), 1);
}

TEST_F(ImagePanel, ACalibrationErrorIsShownAfterTheRunAndEndsTheSource) {
    ASSERT_NE(Open(), nullptr);
    CIop::sExitDriverFlag = false;
    calibrating_.result = -20021;
    fv::messages::ResetLastShownCode();
    Image().ListenToMessage(CAdvImage::msg_Calibrate, nullptr);
    // Without a preview nothing is asked; the run goes on its own thread.
    EXPECT_TRUE(Image().IsCalibrationActive());
    EXPECT_EQ(fv::messages::LastShownCode(), 0);
    RunCalibration();
    EXPECT_EQ(calibrating_.calibrations, 1);
    EXPECT_FALSE(Image().IsCalibrationActive());
    EXPECT_EQ(fv::messages::LastShownCode(), -20021);
    EXPECT_TRUE(CIop::sExitDriverFlag);

    // A good run ends quietly.
    CIop::sExitDriverFlag = false;
    calibrating_.result = 0;
    fv::messages::ResetLastShownCode();
    Image().ListenToMessage(CAdvImage::msg_Calibrate, nullptr);
    RunCalibration();
    EXPECT_EQ(calibrating_.calibrations, 2);
    EXPECT_EQ(fv::messages::LastShownCode(), 0);
    EXPECT_FALSE(CIop::sExitDriverFlag);
}

TEST_F(ImagePanel, WithAPreviewTheCalibrationAsksAndNoKeepsEverything) {
    ASSERT_NE(Open(), nullptr);
    host_.holdsImage = true;
    Panel().SetSavedCrop(TRect<double>(1, 2, 30, 40));
    fv::messages::ResetLastShownCode();
    Image().ListenToMessage(CAdvImage::msg_Calibrate, nullptr); // alerts off: the answer is No
    EXPECT_EQ(fv::messages::LastShownCode(), CAdvImage::kConfirmCalibration);
    EXPECT_FALSE(Image().IsCalibrationActive());
    EXPECT_EQ(calibrating_.calibrations, 0);
    EXPECT_EQ(Panel().GetSavedCrop(), TRect<double>(1, 2, 30, 40));
}

TEST_F(ImagePanel, PreferencesCancelledChangeNothingAndOKWritesThem) {
    ASSERT_NE(Open(), nullptr);
    SPrefsData data;
    Image().GetPrefsData(data);
    const std::vector<uint32_t> ids{0x800E, 0x800F, 0x8010, 0x8011, 0x8032, 0x801E,
                                    0x8027, 0x8013, 0x8033, 0x8085};
    std::vector<uint32_t> before;
    for (uint32_t id : ids)
        before.push_back(Get(id));
    data.previewAtStart = 2;
    data.closeAfterScan = 1;
    data.cropAfterPreview = 1;
    data.soundAtEnd = 1;
    data.colorSetting = 2;
    data.autoTone = 0;
    data.closingFlags = 0; // Cancel
    Image().ListenToMessage(CAdvImage::msg_ApplyPreferences, &data);
    for (size_t i = 0; i < ids.size(); ++i)
        EXPECT_EQ(Get(ids[i]), before[i]) << std::hex << ids[i];

    data.closingFlags = SPrefsData::kClosedWithOK;
    Image().ListenToMessage(CAdvImage::msg_ApplyPreferences, &data);
    EXPECT_EQ(Get(0x800F), 2u);
    EXPECT_EQ(Get(0x8011), 1u);
    EXPECT_EQ(Get(0x8032), 1u);
    EXPECT_EQ(Get(0x8027), 1u);
    EXPECT_EQ(Get(0x8013), 2u);
    EXPECT_EQ(Get(0x8010), 0u);
}

} // namespace
