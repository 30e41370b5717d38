// Scanning without the user interface: the defaults forced before the transfer is announced,
// the large-image warning, the host-table conversions of brightness, contrast and threshold,
// the user tone curve and the gamma download to the device.
#include "CapHandlersTestSupport.h"
#include "core/controller/CIop.h"

#include "core/controller/GammaInfo.h"
#include "core/messages/ShowMessage.h"
#include "core/params/CParamDB.h"
#include "core/support/CCommonRoutine.h"
#include "core/twain/CCapMgr.h"
#include "core/twain/CapDescTable.h"
#include "core/twain/UTwHelper.h"
#include "core/twain/tpm.h"
#include "pipeline/device/CScanFlow.h"
#include "pipeline/device/CScanner.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

class Device : public CScanner {
public:
    void SetFilmScanArea(TRect<uint32_t>&) override {}
    short SetLampOffCount(long minutes) override {
        lampOffCount = minutes;
        return 0;
    }
    long lampOffCount = -1;
    uint16_t* SecondGamma(int c) const { return mDownload2ndGamma[c]; }
    uint16_t* DownloadMasking() const { return mDownloadMasking; }
};

// The controller with the host table, the user's answer and the device in the test's hands.
class TestIop : public CIop {
public:
    TestIop() {
        mSecondGamma = secondGamma.data();
        mScanner = &device;
    }
    ~TestIop() override {
        mSecondGamma = nullptr;
        mScanner = nullptr;
    }
    bool IsUIOffAskMode(int32_t mode) override { return askModes.count(mode) != 0; }
    long AskUIOffLargeImage() override {
        ++asked;
        return answer;
    }

    std::set<int32_t> askModes;
    long answer = 1;
    int asked = 0;
    Device device;
    std::vector<uint16_t> secondGamma = std::vector<uint16_t>(3 * 65536, 0xBEEF);
};

uint32_t Cap(uint32_t id) {
    return CCapMgr::GetCapValue(id, TWTY_UINT32);
}

float FixedCap(uint32_t id) {
    const uint32_t word = CCapMgr::GetCapValue(id, TWTY_FIX32);
    TW_FIX32 x;
    std::memcpy(&x, &word, sizeof x);
    return UTwHelper::Fix32ToFloat(x);
}

void HostSets(uint32_t id, uint32_t value) {
    CCapMgr::SetCapValue(id, value, TWTY_UINT32);
    CCapMgr::SetAppSettingFlag(id, 1);
}

void HostSetsFixed(uint32_t id, float value) {
    const TW_FIX32 x = UTwHelper::FloatToFix32(value);
    uint32_t word;
    std::memcpy(&word, &x, sizeof word);
    CCapMgr::SetCapValue(id, word, TWTY_FIX32);
    CCapMgr::SetAppSettingFlag(id, 1);
}

// The colour mode as a host reaches it: through the pixel type and bit depth it negotiated,
// which the pixel-type handler turns into the mode when the defaults are forced.
void HostSetsColorMode(uint32_t colorMode) {
    struct Mode {
        uint32_t pixelType, bits;
    };
    constexpr Mode kModes[] = {{TWPT_BW, 1}, {TWPT_GRAY, 8}, {TWPT_GRAY, 16},
                               {TWPT_RGB, 8}, {TWPT_RGB, 8}, {TWPT_RGB, 16}};
    HostSets(ICAP_PIXELTYPE, kModes[colorMode].pixelType);
    HostSets(ICAP_BITDEPTH, kModes[colorMode].bits);
    CCapMgr::SetCapValue(0x8001, colorMode, TWTY_UINT32);
}

// The host's frame, in pixels at the current resolutions, which the host set too.
void SetArea(double width, double height) {
    const double edges[4] = {0, 0, height, width}; // top, left, bottom, right
    for (uint32_t i = 0; i < 4; ++i)
        std::memcpy(CCapMgr::GetCapPtr(0x8016 + i), &edges[i], sizeof(double));
    for (const uint32_t id : {uint32_t(ICAP_FRAMES), uint32_t(ICAP_XRESOLUTION),
                              uint32_t(ICAP_YRESOLUTION)})
        CCapMgr::SetAppSettingFlag(id, 1);
}

class CIopUIOffTest : public ::testing::Test {
protected:
    CIopUIOffTest() { store.MakeCapability(sCapDesc, sNumOfCapDesc); }
    CCapMgr store;
    TestIop iop;
};

TEST_F(CIopUIOffTest, EverySettingTheHostLeftIsForcedToItsDefault) {
    // Settings a user interface left behind; the host negotiated none of them.
    CCapMgr::SetCapValue(0x8001, 3, TWTY_UINT32); // colour 24
    for (const uint32_t id : {0x8084u, 0x801Bu, 0x8417u, 0x8420u, 0x8014u, 0x841Du, 0x841Eu,
                              0x8424u})
        CCapMgr::SetCapValue(id, 1, TWTY_UINT32);
    CCapMgr::SetCapValue(0x8012, 0, TWTY_UINT32);
    CCapMgr::SetCapValue(0x801C, 250, TWTY_UINT32);
    CCapMgr::SetCapValue(ICAP_LIGHTPATH, 1, TWTY_UINT32);
    CCapMgr::SetCapValue(0x806C, 15, TWTY_UINT32);
    ASSERT_EQ(iop.SetUIOffCapabilities(), 0);

    EXPECT_EQ(Cap(ICAP_LIGHTPATH), 0u);
    EXPECT_EQ(Cap(ICAP_PIXELTYPE), uint32_t(TWPT_RGB));
    EXPECT_EQ(Cap(0x801C), 100u);
    EXPECT_FLOAT_EQ(FixedCap(ICAP_XSCALING), 1.0f);
    EXPECT_FLOAT_EQ(FixedCap(ICAP_YSCALING), 1.0f);
    for (const uint32_t id : {0x8084u, 0x801Bu, 0x8417u, 0x8420u, 0x8014u, 0x841Du, 0x841Eu,
                              0x8424u})
        EXPECT_EQ(Cap(id), 0u) << std::hex << id;
    EXPECT_EQ(Cap(0x8418), 1u); // unsharp mask on
    EXPECT_EQ(Cap(0x8012), 3u); // no dust removal
    EXPECT_FLOAT_EQ(FixedCap(ICAP_BRIGHTNESS), 0.0f);
    EXPECT_FLOAT_EQ(FixedCap(ICAP_CONTRAST), 0.0f);
    EXPECT_EQ(iop.device.lampOffCount, 15);
    EXPECT_EQ(iop.asked, 0);
}

// The pixel type's handler resets the depth to 8 when the defaults are forced; a depth the host
// negotiated after its pixel type must still be the one scanned.
TEST_F(CIopUIOffTest, TheHostsBitDepthSurvivesTheForcedPixelType) {
    fv::test::StFrameworkResources resources; // the model's device type offers 16 bits
    struct Case {
        const char* name;
        uint32_t pixelType, depth;
        bool hostSetDepth;
        uint32_t colorMode;
    };
    const Case cases[] = {
        {"gray 16", TWPT_GRAY, 16, true, 2},
        {"gray 8", TWPT_GRAY, 8, true, 1},
        {"line art", TWPT_BW, 1, true, 0},
        {"gray, depth left to the source", TWPT_GRAY, 16, false, 1},
    };
    for (const Case& c : cases) {
        HostSets(ICAP_PIXELTYPE, c.pixelType);
        CCapMgr::SetCapValue(ICAP_BITDEPTH, c.depth, TWTY_UINT32);
        CCapMgr::SetAppSettingFlag(ICAP_BITDEPTH, c.hostSetDepth ? 1 : 0);
        ASSERT_EQ(iop.SetUIOffCapabilities(), 0) << c.name;
        EXPECT_EQ(Cap(0x8001), c.colorMode) << c.name;
    }
}

TEST_F(CIopUIOffTest, HostSettingsStayWhereTheModeAllowsThem) {
    struct Case {
        const char* name;
        uint32_t colorMode;
        uint32_t fading, grain, backlight; // what stays of a host's 1, 2, 3
        uint32_t unsharp;                  // the default when the host left it
    };
    const Case cases[] = {
        {"colour", 3, 1, 2, 3, 1},
        {"gray", 1, 0, 2, 3, 1},
        {"line art", 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        HostSetsColorMode(c.colorMode);
        HostSets(0x841D, 1);
        HostSets(0x841E, 2);
        HostSets(0x8424, 3);
        ASSERT_EQ(iop.SetUIOffCapabilities(), 0) << c.name;
        EXPECT_EQ(Cap(0x841D), c.fading) << c.name;
        EXPECT_EQ(Cap(0x841E), c.grain) << c.name;
        EXPECT_EQ(Cap(0x8424), c.backlight) << c.name;
        EXPECT_EQ(Cap(0x8418), c.unsharp) << c.name;
    }
}

TEST_F(CIopUIOffTest, ATransmissiveScanBecomesAMultiPhotoFilmScanUnlessItsModeIsAFilmMode) {
    struct Case {
        uint32_t filmMode, expected, multiPhoto;
    };
    for (const Case c : {Case{0, 5, 1}, Case{4, 4, 0}, Case{6, 6, 0}}) {
        CCapMgr::SetCapValue(0x8414, 0, TWTY_UINT32);
        HostSets(ICAP_LIGHTPATH, 1);
        CCapMgr::SetCapValue(0x841A, c.filmMode, TWTY_UINT32);
        ASSERT_EQ(iop.SetUIOffCapabilities(), 0);
        EXPECT_EQ(Cap(0x841A), c.expected) << c.filmMode;
        EXPECT_EQ(Cap(0x8414), c.multiPhoto) << c.filmMode;
    }
}

TEST_F(CIopUIOffTest, HostsOfTheTableSendToneValuesInTheirOwnScale) {
    struct Case {
        float sent;
        float brightness; // what an ask-mode-2 host's value becomes
    };
    for (const Case c : {Case{0, 992}, Case{255, -1000}, Case{128, -8}}) {
        iop.askModes = {eAsk_Toolbox};
        HostSetsFixed(ICAP_BRIGHTNESS, c.sent);
        HostSetsFixed(ICAP_CONTRAST, c.sent);
        ASSERT_EQ(iop.SetUIOffCapabilities(), 0);
        // Within the fixed-point rounding of negative values.
        EXPECT_NEAR(FixedCap(ICAP_BRIGHTNESS), c.brightness, 1e-4) << c.sent;
        EXPECT_NEAR(FixedCap(ICAP_CONTRAST), c.brightness, 1e-4) << c.sent;
    }
    // Other hosts keep their values; an ask-mode-11 host's threshold is turned round.
    iop.askModes = {};
    HostSetsFixed(ICAP_BRIGHTNESS, 300);
    HostSetsFixed(ICAP_THRESHOLD, 100);
    ASSERT_EQ(iop.SetUIOffCapabilities(), 0);
    EXPECT_FLOAT_EQ(FixedCap(ICAP_BRIGHTNESS), 300);
    EXPECT_FLOAT_EQ(FixedCap(ICAP_THRESHOLD), 100);
    iop.askModes = {eAsk_Never11};
    ASSERT_EQ(iop.SetUIOffCapabilities(), 0);
    EXPECT_FLOAT_EQ(FixedCap(ICAP_THRESHOLD), 155);
}

TEST_F(CIopUIOffTest, AVeryLargeImageIsConfirmedAndMayBeDeclined) {
    fv::test::StFrameworkResources resources; // the model's device type offers 16 bits
    struct Case {
        const char* name;
        uint32_t colorMode;
        double width, height;
        bool askModeZero;
        long answer;
        int asked;
        short result;
    };
    const Case cases[] = {
        {"286 MB colour, declined", 3, 10000, 10000, true, 2, 1, -128},
        {"286 MB colour, accepted", 3, 10000, 10000, true, 1, 1, 0},
        {"286 MB for another host", 3, 10000, 10000, false, 2, 0, 0},
        {"95 MB gray", 1, 10000, 10000, true, 2, 0, 0},
        {"190 MB gray 16", 2, 10000, 10000, true, 2, 1, -128},
        {"12 MB line art", 0, 10000, 10000, true, 2, 0, 0},
    };
    for (const Case& c : cases) {
        HostSetsColorMode(c.colorMode);
        CCapMgr::SetCapValue(0x8014, 1, TWTY_UINT32); // forced back to 0 past the warning
        SetArea(c.width, c.height);
        iop.askModes = c.askModeZero ? std::set<int32_t>{eAsk_NotTWAINBridge} : std::set<int32_t>{};
        iop.answer = c.answer;
        iop.asked = 0;
        EXPECT_EQ(iop.SetUIOffCapabilities(), c.result) << c.name;
        EXPECT_EQ(iop.asked, c.asked) << c.name;
        EXPECT_EQ(Cap(0x8014), c.result == 0 ? 0u : 1u) << c.name;
    }
}

// Without a display nobody can decline a very large image: the host's request stands, even
// for a confirmation that would otherwise be asked.
TEST_F(CIopUIOffTest, WithoutADisplayAVeryLargeImageIsNotDeclined) {
    fv::messages::SetAlertsDisplayed(false);
    EXPECT_EQ(iop.CIop::AskUIOffLargeImage(), 1);
    fv::messages::SetAlertsDisplayed(std::nullopt);
}

TEST_F(CIopUIOffTest, TheUserCurveAndTheGammasReachTheDevice) {
    CScanFlow flow;
    struct Case {
        const char* name;
        uint32_t colorMode, colorSetting;
        bool userCurve;
    };
    const Case cases[] = {{"colour 48", 5, 0, true}, {"colour matched", 5, 1, false},
                          {"gray matched", 1, 1, true}};
    for (const Case& c : cases) {
        CCapMgr::SetCapValue(0x8001, c.colorMode, TWTY_UINT32);
        CCapMgr::SetCapValue(0x8013, c.colorSetting, TWTY_UINT32);
        HostSetsFixed(ICAP_BRIGHTNESS, 0);
        HostSetsFixed(ICAP_CONTRAST, 0);
        ASSERT_EQ(iop.SetUIOffScanGamma(), 0) << c.name;
        auto* user = static_cast<uint16_t*>(iop.GetUIOffUserGammaBuffer());
        ASSERT_EQ(user != nullptr, c.userCurve) << c.name;
        uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
        iop.device.GetUserGamma(&r, &g, &b);
        EXPECT_EQ(r, user);
        EXPECT_EQ(b, user);
        EXPECT_DOUBLE_EQ(iop.device.GetMonitorGamma(), 1.8);
        if (user) {
            // Neutral brightness and contrast leave the default tone's gamma of 1.8:
            // 65535 x 0.5^(1 / 1.8) = 44590 at the middle.
            EXPECT_EQ(user[0], 0);
            EXPECT_NEAR(user[32768], 44590, 1) << c.name;
            EXPECT_EQ(user[65535], 65535);
        }
    }
    // The final colour-48 row asks for linear second gammas.
    CCapMgr::SetCapValue(0x8001, 5, TWTY_UINT32);
    CCapMgr::SetCapValue(0x8013, 0, TWTY_UINT32);
    ASSERT_EQ(iop.SetUIOffScanGamma(), 0);
    ASSERT_NE(flow.GetCurrent(), nullptr);
    EXPECT_EQ(flow.GetCurrent()->kind, 6u);
    EXPECT_EQ(flow.GetCurrent()->colorModes, 0x2u);
    for (int c = 0; c < 3; ++c) {
        const uint16_t* t = iop.device.SecondGamma(c);
        ASSERT_EQ(t, iop.secondGamma.data() + c * 65536);
        EXPECT_EQ(t[0], 0);
        EXPECT_EQ(t[12345], 12345);
        EXPECT_EQ(t[65535], 65535);
    }
    EXPECT_EQ(iop.device.DownloadMasking(), nullptr); // the row downloads no masking
}

TEST_F(CIopUIOffTest, BrightnessAndContrastBecomeCurveLevels) {
    CScanFlow flow;
    CCapMgr::SetCapValue(0x8001, 1, TWTY_UINT32);
    // Full brightness lifts every input; none lowers it.
    HostSetsFixed(ICAP_BRIGHTNESS, 1000);
    ASSERT_EQ(iop.SetUIOffScanGamma(), 0);
    auto* user = static_cast<uint16_t*>(iop.GetUIOffUserGammaBuffer());
    const uint16_t bright = user[16384];
    HostSetsFixed(ICAP_BRIGHTNESS, -1000);
    ASSERT_EQ(iop.SetUIOffScanGamma(), 0);
    user = static_cast<uint16_t*>(iop.GetUIOffUserGammaBuffer());
    EXPECT_GT(bright, 16384 + 4096);
    EXPECT_LT(user[16384], 16384 - 4096);
}

TEST_F(CIopUIOffTest, DeviceActionsAnswerOnlyForTheirCapabilities) {
    EInterfaceMode mode = kInterfaceUSB20;
    EXPECT_EQ(iop.DoUIOffDeviceProcessing(0x8421, &mode), 0);
    EXPECT_EQ(mode, kInterfaceUSB11); // the base device's answer
    EXPECT_EQ(iop.DoUIOffDeviceProcessing(0x841B, nullptr), 0);
    EXPECT_EQ(iop.DoUIOffDeviceProcessing(0x8001, nullptr), -1);
}

// The device keeps the store's gamma tables for the whole scan, while the store frees a file
// as soon as a request moves it to another one (a film preview's tables, say): the device
// reads the tables of the file it was given all the same.
TEST_F(CIopUIOffTest, TheDevicesStoreTablesOutliveTheStoresSwitchToAnotherFile) {
    fv::test::TempDir home;
    fv::test::ScopedEnv homeEnv("HOME", home.path());
    fv::test::TempDir prefs;
    fv::test::ScopedEnv localEnv("FV_LOCAL_PREFERENCES_DIR", prefs.path());
    auto fileName = [](int16_t item) { return "item" + std::to_string(item) + ".prm"; };
    // Entry i of channel c of the colour gamma holds i / 2 + mark + c; masking is not used.
    auto writeModelFile = [&](int16_t item, size_t size, uint16_t mark) {
        std::string bytes(size, '\0');
        for (uint32_t c = 0; c < 3; ++c)
            for (uint32_t i = 0; i < 65536; ++i) {
                const uint16_t v = uint16_t(i / 2 + mark + c);
                bytes[0x38 + 0x20000 * c + 2 * i] = char(v >> 8);
                bytes[0x38 + 0x20000 * c + 2 * i + 1] = char(v & 0xFF);
            }
        fv::test::WriteFile(prefs / fileName(item), bytes);
    };
    writeModelFile(6, 0x1000E0, 100);  // flatbed
    writeModelFile(10, 0x80070, 9000); // positive film
    auto* db = new CParamDB;
    for (uint32_t i = 0; i < sNumOfDDP; ++i) {
        const SDDParamRow& row = sDDParam[i];
        SPDBDesc d{row.kind, row.id, row.key, row.byte, row.flags, {}, row.offset, row.size,
                   row.swapUnit};
        fv::pstr::FromC(fileName(row.item).c_str(), d.fileName, sizeof(d.fileName));
        db->AddData(d);
    }
    std::unique_ptr<CParamDB> owner(db);

    CScanFlow flow;
    CCapMgr::SetCapValue(0x8001, 3, TWTY_UINT32);
    CCapMgr::SetCapValue(0x8013, 0, TWTY_UINT32);
    CCapMgr::SetCapValue(ICAP_LIGHTPATH, 0, TWTY_UINT32);
    CCapMgr::SetCapValue(ICAP_AUTOBRIGHT, 0, TWTY_UINT32);
    ASSERT_EQ(iop.SetUIOffScanGamma(), 0);
    uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
    iop.device.GetSTADGamma(&r, &g, &b);
    ASSERT_NE(b, nullptr);

    const SPDBHeader film{kPDBMatchIdByteKey, 1, 2, 0, kPDBGamma1};
    const auto* filmTables = static_cast<const uint16_t*>(db->GetData(film));
    ASSERT_NE(filmTables, nullptr);
    ASSERT_EQ(filmTables[0], 9000);
    EXPECT_EQ(r[0], 100);
    EXPECT_EQ(g[1000], 500 + 101);
    EXPECT_EQ(b[65535], 32767 + 102);

    // Without the store the device is given no tables.
    owner.reset();
    ASSERT_EQ(iop.SetUIOffScanGamma(), 0);
    iop.device.GetSTADGamma(&r, &g, &b);
    EXPECT_EQ(r, nullptr);
    EXPECT_EQ(g, nullptr);
    EXPECT_EQ(b, nullptr);
}

} // namespace
