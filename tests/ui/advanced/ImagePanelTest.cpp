// The image section of the hosted page: the descreen and unsharp warning, the colour setting
// resetting the tone only towards recommended or none, the correction choices of each light
// path through their pop-ups, the calibration command, and the preferences' OK and Cancel.
#include "PageFixture.h"

#include "core/controller/CIop.h"
#include "core/twain/CCapMgr.h"
#include "pipeline/color/ColorMatching.h"
#include "toolbox/Resources.h"
#include "ui/advanced/image/CAdvImage.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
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
    for (const Case c : {Case{1, 1, kDescreenWithUnsharp}, Case{2, 1, 0}, Case{1, 2, 0}}) {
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
    EXPECT_EQ(fv::messages::LastShownCode(), kDescreenWithUnsharp);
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
    EXPECT_EQ(fv::messages::LastShownCode(), kConfirmCalibration);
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
    data.quitAfterScan = 1;
    data.cropFrame = 1;
    data.soundOn = 1;
    data.colorSetting = 2;
    data.autoTone = 0;
    data.closingFlags = 0; // Cancel
    Image().ListenToMessage(CAdvImage::msg_ApplyPreferences, &data);
    for (size_t i = 0; i < ids.size(); ++i)
        EXPECT_EQ(Get(ids[i]), before[i]) << std::hex << ids[i];

    data.closingFlags = kPrefsClosedWithOK;
    Image().ListenToMessage(CAdvImage::msg_ApplyPreferences, &data);
    EXPECT_EQ(Get(0x800F), 2u);
    EXPECT_EQ(Get(0x8011), 1u);
    EXPECT_EQ(Get(0x8032), 1u);
    EXPECT_EQ(Get(0x8027), 1u);
    EXPECT_EQ(Get(0x8013), 2u);
    EXPECT_EQ(Get(0x8010), 0u);
}

// The colour page's profiles are those of the source in use: the flatbed's on the glass, the
// negative or positive film's by the film type; a profile chosen there and OK reach the store
// the device's profiles are set from, for the source in use only.
TEST_F(ImagePanel, PreferencesCarryTheProfilesOfTheSourceInUse) {
    ASSERT_NE(Open(), nullptr);
    auto named = [](const char* name) {
        SCMMProfInfo p{};
        p.fileName[0] = uint8_t(std::strlen(name));
        std::memcpy(p.fileName + 1, name, p.fileName[0]);
        return p;
    };
    auto nameOf = [](const SCMMProfInfo& p) {
        return std::string(reinterpret_cast<const char*>(p.fileName + 1), p.fileName[0]);
    };
    auto stored = [&](uint32_t id) {
        const auto* p = static_cast<const SCMMProfInfo*>(CCapMgr::GetCapPtr(id));
        return p ? nameOf(*p) : std::string();
    };
    const SCMMProfInfo flatbed = named("Flatbed"), negative = named("Negative"),
                       positive = named("Positive"), monitor = named("Monitor");
    CCapMgr::SetCapPtr(0x802D, &flatbed);
    CCapMgr::SetCapPtr(0x8081, &negative);
    CCapMgr::SetCapPtr(0x8082, &positive);
    CCapMgr::SetCapPtr(0x802E, &monitor);
    const struct {
        uint32_t lightPath, filmType;
        const char* source;
        uint32_t sourceCap;
    } cases[] = {{0, 0, "Flatbed", 0x802D},
                 {1, 0, "Negative", 0x8081},
                 {1, 1, "Positive", 0x8082},
                 {1, 2, "Negative", 0x8081},
                 {1, 3, "Positive", 0x8082}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "light path " << c.lightPath << ", film type "
                                        << c.filmType);
        Put(0x111E, c.lightPath);
        Put(0x8067, c.filmType);
        SPrefsData data;
        Image().GetPrefsData(data);
        EXPECT_EQ(nameOf(data.sourceProfile), c.source);
        EXPECT_EQ(nameOf(data.targetProfile), "Monitor");
    }
    // Chosen on the glass: the flatbed's profile changes, the film's stay.
    Put(0x111E, 0);
    SPrefsData data;
    Image().GetPrefsData(data);
    data.sourceProfile = named("Chosen");
    data.targetProfile = named("Printer");
    data.closingFlags = kPrefsClosedWithOK;
    Image().ListenToMessage(CAdvImage::msg_ApplyPreferences, &data);
    EXPECT_EQ(stored(0x802D), "Chosen");
    EXPECT_EQ(stored(0x8081), "Negative");
    EXPECT_EQ(stored(0x8082), "Positive");
    EXPECT_EQ(stored(0x802E), "Printer");
}

// The information lines of the image section: a label from the string lists, the pop-up's text,
// and the hidden state where the correction does not apply.
class ImagePanelInfo : public ImagePanel {
protected:
    static std::string Item(short list, short item) {
        Str255 text{};
        GetIndString(text, list, item);
        return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
    }
    struct Line {
        bool known = false;
        std::string label, value;
        long state = -1;
    };
    Line Ask(EInfoTag tag) {
        Line line;
        Str255 label{}, value{};
        long style = -1, format = -1;
        line.known = Image().GetInfo(tag, label, value, &line.state, &style, &format);
        line.label.assign(reinterpret_cast<const char*>(label + 1), label[0]);
        line.value.assign(reinterpret_cast<const char*>(value + 1), value[0]);
        return line;
    }
};

TEST_F(ImagePanelInfo, EachCorrectionsLineIsHiddenWhereItDoesNotApply) {
    ASSERT_NE(Open(), nullptr);
    const struct {
        const char* why;
        EInfoTag tag;
        uint32_t lightPath, colorMode, colorSetting, filmType;
        long hidden;
        short list, item;
    } cases[] = {
        {"descreen on the glass in colour", 'Desc', 0, 3, 0, 0, 0, 17060, 15},
        {"descreen on film", 'Desc', 1, 3, 0, 0, 1, 17060, 15},
        {"descreen in black and white", 'Desc', 0, 0, 0, 0, 1, 17060, 15},
        {"fading in colour, recommended setting", 'grcC', 0, 3, 0, 0, 0, 17060, 18},
        {"fading with colour matching", 'grcC', 0, 3, 1, 0, 1, 17060, 18},
        {"fading in gray", 'grcC', 0, 1, 0, 0, 1, 17060, 18},
        {"dust on the glass", 'Dust', 0, 3, 0, 0, 0, 17060, 17},
        {"dust on colour negatives", 'Dust', 1, 3, 0, 0, 0, 17061, 16},
        {"dust on monochrome film", 'Dust', 1, 3, 0, 2, 1, 17061, 16},
        {"automatic tone with no colour setting", 'AuTO', 0, 3, 2, 0, 1, 17061, 25},
        {"the exposure lock on the glass", 'SaAu', 0, 3, 0, 0, 1, 17061, 24},
        {"the exposure lock on film", 'SaAu', 1, 3, 0, 0, 0, 17061, 24},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        Put(0x111E, c.lightPath);
        Put(0x8001, c.colorMode);
        Put(0x8013, c.colorSetting);
        Put(0x8067, c.filmType);
        const Line line = Ask(c.tag);
        ASSERT_TRUE(line.known);
        EXPECT_EQ(line.state, c.hidden);
        EXPECT_FALSE(line.label.empty());
        EXPECT_EQ(line.label, Item(c.list, c.item));
    }
    Put(0x111E, 0);
    // Values: the pop-up's entry, or the setting's name.
    Pick('moIr', 1);
    EXPECT_EQ(Ask('Desc').value, TextOf('moIr'));
    Put(0x8013, 1);
    EXPECT_EQ(Ask('ColS').value, Item(17011, 2));
    Put(0x806A, 1);
    EXPECT_EQ(Ask('SaAu').value, Item(17012, 1));
    EXPECT_FALSE(Ask('Reso').known) << "the input and output panel's line";
}

} // namespace
