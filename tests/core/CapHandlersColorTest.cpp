/*
 * Checks how the handlers for pixel type, bit depth, colour matching, dust removal, film and
 * profile name translate host values into the store's own settings and back. A typical case writes
 * its starting settings with Put, sends one host value through SetOne, then reads the affected
 * settings with Value or the host's view with Get. Cases in a test share one store, so the
 * settings a case depends on are written again each time. Refused values must leave the earlier
 * settings in place.
 */
#include "core/twain/CapHandlers.h"

#include "CapHandlersTestSupport.h"
#include "pipeline/color/ColorMatching.h"

#include <cstring>
#include <string>
#include <vector>

using namespace fv::test;

namespace {

// The index is checked because containers come from the code under test; 0xDEAD matches no
// expected value, so a bad index shows as a failed comparison.
uint32_t CurrentItem(const TwContainer& c) {
    const std::vector<uint32_t> items = c.Items(2);
    return c.CurrentIndex() < items.size() ? items[c.CurrentIndex()] : 0xDEAD;
}

using ColorHandlersTest = CapStoreTest;

TEST_F(ColorHandlersTest, PixelTypeAndBitDepthAnswerTheColourMode) {
    struct Case {
        uint32_t mode, pixelType, depth;
    };
    const Case cases[] = {{0, TWPT_BW, 1},   {1, TWPT_GRAY, 8}, {2, TWPT_GRAY, 16},
                          {3, TWPT_RGB, 8}, {5, TWPT_RGB, 16}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        Put(kCapColorMode, c.mode);
        EXPECT_EQ(CurrentItem(Get(ICAP_PIXELTYPE)), c.pixelType);
        EXPECT_EQ(CurrentItem(Get(ICAP_BITDEPTH)), c.depth);
    }
}

// The colour setting follows the colour mode: kept aside for colour, gray's own for gray
// (none on film), none for black and white.
TEST_F(ColorHandlersTest, PixelTypeSetsDepthModeAndColourSetting) {
    struct Case {
        const char* what;
        uint32_t mode, setting, savedColor, savedGray, lightPath, pixelType;
        uint32_t wantMode, wantDepth, wantSetting, wantSavedColor;
    };
    // Leaving colour stores the current setting 2 as the saved one; returning loads it back. Going
    // from gray to black and white must not save gray's 1 over it, so the saved value stays 2.
    // Colour to colour moves nothing: setting 1 and saved 0 both remain.
    const Case cases[] = {
        {"colour to black and white", 3, 2, 0, 1, 0, TWPT_BW, 0, 1, 0, 2},
        {"colour to gray", 3, 2, 0, 1, 0, TWPT_GRAY, 1, 8, 1, 2},
        {"colour to gray on film", 3, 2, 0, 1, 1, TWPT_GRAY, 1, 8, 0, 2},
        {"gray to colour", 1, 1, 2, 1, 0, TWPT_RGB, 3, 8, 2, 2},
        {"black and white to gray", 0, 0, 2, 1, 0, TWPT_GRAY, 1, 8, 1, 2},
        {"gray to black and white", 1, 1, 2, 1, 0, TWPT_BW, 0, 1, 0, 2},
        {"colour stays colour", 3, 1, 0, 2, 0, TWPT_RGB, 3, 8, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Put(kCapColorMode, c.mode);
        Put(kCapColorSetting, c.setting);
        Put(kCapSavedColorSetting, c.savedColor);
        Put(kCapSavedGrayColorSetting, c.savedGray);
        Put(ICAP_LIGHTPATH, c.lightPath);
        EXPECT_EQ(SetOne(ICAP_PIXELTYPE, TWTY_UINT16, c.pixelType), kSucceeds);
        EXPECT_EQ(Value(kCapColorMode), c.wantMode);
        EXPECT_EQ(Value(ICAP_BITDEPTH), c.wantDepth);
        EXPECT_EQ(Value(kCapColorSetting), c.wantSetting);
        EXPECT_EQ(Value(kCapSavedColorSetting), c.wantSavedColor);
    }
}

TEST_F(ColorHandlersTest, SixteenBitsNeedTheModelsHighBitDepth) {
    struct Case {
        uint32_t pixelType, depth;
        bool highBitDepth;
        Outcome outcome;
        uint32_t wantMode;
    };
    // Sixteen bits turn RGB into mode 5 and gray into mode 2, but only with the resources present.
    // Black and white takes no 8 and gray takes no 1 even then, so those refusals come from the
    // pixel type.
    const Case cases[] = {
        {TWPT_RGB, 16, false, kBadValue, 3}, {TWPT_GRAY, 16, false, kBadValue, 1},
        {TWPT_RGB, 16, true, kSucceeds, 5},  {TWPT_GRAY, 16, true, kSucceeds, 2},
        {TWPT_BW, 8, true, kBadValue, 0},    {TWPT_GRAY, 1, true, kBadValue, 1},
        {TWPT_RGB, 8, true, kSucceeds, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pixelType << " " << c.depth << " " << c.highBitDepth);
        std::unique_ptr<StFrameworkResources> resources;
        if (c.highBitDepth)
            resources = std::make_unique<StFrameworkResources>();
        const uint32_t startMode = c.pixelType == TWPT_BW ? 0 : c.pixelType == TWPT_GRAY ? 1 : 3;
        Put(ICAP_PIXELTYPE, c.pixelType);
        Put(kCapColorMode, startMode);
        Put(ICAP_BITDEPTH, c.pixelType == TWPT_BW ? 1 : 8);
        // Starts nonzero, so that clearing can be seen.
        Put(kCapColorSetting, 2);
        EXPECT_EQ(SetOne(ICAP_BITDEPTH, TWTY_UINT16, c.depth), c.outcome);
        EXPECT_EQ(Value(kCapColorMode), c.wantMode);
        // A refused depth is not kept.
        EXPECT_EQ(Value(ICAP_BITDEPTH), c.outcome == kSucceeds ? c.depth : (startMode ? 8u : 1u));
        // Between gray modes the colour setting is cleared.
        if (c.outcome == kSucceeds && c.pixelType == TWPT_GRAY) {
            EXPECT_EQ(Value(kCapColorSetting), 0u);
        }
    }
}

TEST_F(ColorHandlersTest, APixelTypeBeyondTheModesIsRefusedAndItsListKept) {
    // Index 3 points at pixel type 3, which matches none of the modes. The default sent is 0 and
    // the kept one is 2, so the check of DefaultIndex shows that the refused list's default was
    // not taken over either.
    EXPECT_EQ(Set(ICAP_PIXELTYPE, TwContainer::Enumeration(TWTY_UINT16, 2, {0, 1, 2, 3}, 3, 0)),
              kBadValue);
    const TwContainer after = Get(ICAP_PIXELTYPE);
    EXPECT_EQ(after.Items(2), (std::vector<uint32_t>{0, 1, 2}));
    EXPECT_EQ(after.DefaultIndex(), 2u);
    EXPECT_EQ(Value(kCapColorMode), 3u);
    EXPECT_EQ(CCapMgr::GetAppSettingFlag(ICAP_PIXELTYPE), 0);
}

TEST_F(ColorHandlersTest, ColourMatchingChoiceMirrorsTheColourSetting) {
    Put(kCapColorSetting, 2);
    EXPECT_EQ(CurrentItem(Get(kCapColorMatching)), 2u);
    struct Case {
        uint32_t mode, setting, value, wantSetting;
    };
    // A choice the mode cannot use is still answered as success and leaves the setting alone: in
    // gray, 1 keeps setting 2, while 2 is taken over.
    const Case cases[] = {
        {3, 0, 1, 1}, {3, 0, 2, 2}, {3, 2, 0, 0},
        {1, 2, 1, 2}, // monitor matching is for colour only
        {1, 0, 2, 2}, {0, 1, 2, 1}, // black and white takes no profile
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mode << " " << c.value);
        Put(kCapColorMode, c.mode);
        Put(kCapColorSetting, c.setting);
        EXPECT_EQ(SetOne(kCapColorMatching, TWTY_UINT16, c.value), kSucceeds);
        EXPECT_EQ(Value(kCapColorSetting), c.wantSetting);
    }
}

TEST_F(ColorHandlersTest, DustRemovalIsOfferedWhereItsLightPathAndModeAllow) {
    struct Case {
        uint32_t cap, lightPath, mode, wantGet;
        Outcome outcome;
    };
    // kCapDera2 works at light path 0 and kCapDera1 at light path 1, neither in mode 0. Where it
    // does not work, reading gives 0 although dust removal is on, and setting is refused.
    const Case cases[] = {
        {kCapDera2, 0, 3, 2, kSucceeds}, {kCapDera2, 0, 0, 0, kBadValue},
        {kCapDera2, 1, 3, 0, kBadValue}, {kCapDera1, 1, 3, 2, kSucceeds},
        {kCapDera1, 1, 0, 0, kBadValue}, {kCapDera1, 0, 3, 0, kBadValue},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.cap << " " << c.lightPath << " " << c.mode);
        Put(ICAP_LIGHTPATH, c.lightPath);
        Put(kCapColorMode, c.mode);
        Put(kCapDustRemoval, 1);
        CCapMgr::SetAppSettingFlag(kCapDustRemoval, 0);
        EXPECT_EQ(CurrentItem(Get(c.cap)), c.wantGet);
        // The numbers differ on the two sides: a dust removal of 1 is read as 2, and 3 sent by the
        // host stores 0.
        EXPECT_EQ(SetOne(c.cap, TWTY_UINT16, 3), c.outcome);
        const bool done = c.outcome == kSucceeds;
        EXPECT_EQ(Value(kCapDustRemoval), done ? 0u : 1u);
        EXPECT_EQ(CCapMgr::GetAppSettingFlag(kCapDustRemoval), done ? 1 : 0);
    }
}

TEST_F(ColorHandlersTest, FilmModeSetsFilmTypeAndNegativeFlagOnFilmOnly) {
    // The light path has not been moved to film yet, so the mode is refused.
    EXPECT_EQ(SetOne(kCapFilmMode, TWTY_UINT16, 2), kBadValue);
    EXPECT_EQ(Value(kCapFilmMode), 0u) << "a refused film mode is not kept";
    EXPECT_EQ(Value(kCapFilmType), 0u);

    Put(ICAP_LIGHTPATH, TWLP_TRANSMISSIVE);
    struct Case {
        uint32_t mode, wantFilmType, wantNegative, wantMultiPhoto;
    };
    const Case cases[] = {{0, 0, 1, 0}, {1, 1, 0, 0}, {2, 2, 1, 0},
                          {3, 3, 0, 0}, {4, 1, 1, 0}, {6, 1, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        Put(kCapFilmType, 1);
        Put(ICAP_AUTOBRIGHT, 1);
        Put(kCapMultiPhotoMode, 0);
        EXPECT_EQ(SetOne(kCapFilmMode, TWTY_UINT16, c.mode), kSucceeds);
        EXPECT_EQ(Value(kCapFilmType), c.wantFilmType);
        EXPECT_EQ(Value(ICAP_AUTOBRIGHT), c.wantNegative);
        EXPECT_EQ(Value(kCapMultiPhotoMode), c.wantMultiPhoto);
        // The answer is built from the film type, so modes 4 and 6 read back as 1.
        EXPECT_EQ(CurrentItem(Get(kCapFilmMode)), c.wantFilmType);
    }
    EXPECT_EQ(CCapMgr::GetAppSettingFlag(kCapFilmType), 1);
    EXPECT_EQ(CCapMgr::GetAppSettingFlag(ICAP_AUTOBRIGHT), 1);
}

TEST_F(ColorHandlersTest, SettingsThatFollowAHostValue) {
    struct Case {
        uint32_t cap;
        TW_UINT16 type;
        uint32_t value, target, want;
    };
    // Calibration on every scan is the opposite of what the host sends. Single scan is on for a
    // transfer count of 1 and off for 5; 0xFFFF is -1 as a signed 16-bit number, by which a host
    // asks for any number of images.
    const Case cases[] = {
        {kCapCalibrationLess, TWTY_BOOL, 0, kCapCalibrateEveryScan, 1},
        {kCapCalibrationLess, TWTY_BOOL, 1, kCapCalibrateEveryScan, 0},
        {CAP_XFERCOUNT, TWTY_INT16, 1, kCapSingleScan, 1},
        {CAP_XFERCOUNT, TWTY_INT16, 0xFFFF, kCapSingleScan, 0},
        {CAP_XFERCOUNT, TWTY_INT16, 5, kCapSingleScan, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.cap << " " << c.value);
        // Starts from the opposite value, so that a handler doing nothing would fail.
        Put(c.target, 1 - c.want);
        EXPECT_EQ(SetOne(c.cap, c.type, c.value), kSucceeds);
        EXPECT_EQ(Value(c.target), c.want);
    }
    EXPECT_EQ(CCapMgr::GetAppSettingFlag(kCapCalibrateEveryScan), 1);
}

TEST_F(ColorHandlersTest, ProfileNameFollowsTheColourSettingAndLightPath) {
    const struct {
        uint32_t id;
        const char* name;
    } records[] = {{kCapInputProfileFlatbed, "Flatbed.icc"},
                   {kCapOutputProfile, "Monitor.icc"},
                   {kCapInputProfileNegative, "Negative.icc"},
                   {kCapInputProfilePositive, "Positive.icc"}};
    for (const auto& r : records) {
        SCMMProfInfo info{};
        info.fileName[0] = uint8_t(std::strlen(r.name));
        std::memcpy(info.fileName + 1, r.name, info.fileName[0]);
        CCapMgr::SetCapPtr(r.id, &info);
    }
    struct Case {
        uint32_t setting, lightPath, negative;
        std::string want;
    };
    // Setting 1 gives the output profile whatever the light path. Setting 2 gives an input
    // profile: at light path 0 the flatbed's, even with the negative flag set, and on film the one
    // the flag picks.
    const Case cases[] = {{1, 0, 0, "Monitor.icc"},  {1, 1, 1, "Monitor.icc"},
                          {2, 0, 1, "Flatbed.icc"},  {2, 1, 1, "Negative.icc"},
                          {2, 1, 0, "Positive.icc"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.setting << " " << c.lightPath << " " << c.negative);
        Put(kCapColorSetting, c.setting);
        Put(ICAP_LIGHTPATH, c.lightPath);
        Put(ICAP_AUTOBRIGHT, c.negative);
        const TwContainer answer = Get(kCapCMProfileFileName);
        // Two bytes of item type, then 256 of string: its length at offset 2 and its text from 3.
        ASSERT_EQ(answer.bytes.size(), 2u + 256u);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(answer.bytes.data() + 3),
                              answer.bytes[2]),
                  c.want);
    }
    // Without colour matching the name is the system profile's.
    SCMMProfInfo system{};
    // The name depends on the machine, so the expected value is asked for here instead of written
    // down.
    ASSERT_EQ(GetProfileNameAndHeader(&system, true), 0);
    Put(kCapColorSetting, 0);
    const TwContainer answer = Get(kCapCMProfileFileName);
    EXPECT_EQ(std::memcmp(answer.bytes.data() + 2, system.fileName, 256), 0);
}

} // namespace
