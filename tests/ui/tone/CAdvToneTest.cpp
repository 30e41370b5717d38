// The tone settings owner between stand-in tone windows and a real image: the curve cache,
// pushing records, the calculation guard, the automatic-tone area and guards, the reset
// command and the tone-file commands.
#include "ui/tone/owner/CAdvTone.h"
#include "core/runtime/BusMessages.h"

#include "core/twain/CCapMgr.h"
#include "core/twain/CapDescTable.h"
#include "pipeline/image/ImageTestSupport.h"
#include "pipeline/imageops/UImage.h"
#include "support/FrameworkResources.h"
#include "support/ToneHostFake.h"
#include "toolbox/Resources.h"
#include "ui/tone/toneinfo/ToneFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using fv::test::FakeToneHost;

// Takes a snapshot of a full curve of kCurveEntries values. The owner hands out pointers to its
// own tables and refills them in place, so a test that compares curves across a rebuild has to
// keep a copy, not the pointer.
std::vector<uint16_t> Copy(const uint16_t* table) {
    return std::vector<uint16_t>(table, table + CAdvTone::kCurveEntries);
}

class AdvTone : public fv::test::ImageCacheTest {
protected:
    void SetUp() override {
        ImageCacheTest::SetUp();
        // The capabilities are made before the colour mode is set, and the owner is created last,
        // so each test starts in 8-bit colour with a store already filled.
        store.MakeCapability(sCapDesc, sNumOfCapDesc);
        CCapMgr::SetCapValue(kCapColorMode, kColor8Mode, -1);
        owner = std::make_unique<CAdvTone>(&host);
    }
    void TearDown() override {
        // The owner goes first because it works on the host and the image, and the image goes
        // before the base class tears down what it was made under.
        owner.reset();
        image.reset();
        ImageCacheTest::TearDown();
    }

    // A 200 × 120 colour image (unequal sides) shown by the host's view.
    CImage* MakeImage(const Rect& bounds = fv::test::MakeRect(0, 0, 120, 200)) {
        // A second call replaces the image and points the view at the new one, so pointers from an
        // earlier call are no longer valid. The fixture keeps ownership.
        image = std::make_unique<CImage>(bounds, 75, 8, 3, 0, kImageClassFlatbed, 0);
        const long w = bounds.right - bounds.left;
        const long h = bounds.bottom - bounds.top;
        // Rows are packed without padding, three bytes a pixel: the default bounds give 200 * 120
        // * 3 = 72000 bytes. The fixed seed 7 asks for the same picture each time.
        const auto rows = fv::test::RandomBytes(size_t(w * h * 3), 7);
        // EXPECT and not ASSERT, since gtest's fatal assertions can only be used in functions that
        // return void.
        EXPECT_EQ(noErr, image->SetRawData(0, h, rows.data()));
        host.view.image = image.get();
        return image.get();
    }

    // Borrowed pointers into the owner's tables: r, g, b for the scan, hr, hg, hb for the
    // histogram. The latter stay null when they were not asked for.
    struct Curves {
        uint16_t *r = nullptr, *g = nullptr, *b = nullptr, *hr = nullptr, *hg = nullptr,
                 *hb = nullptr;
    };
    Curves All() {
        Curves c;
        owner->GetToneCurve16(&c.r, &c.g, &c.b, &c.hr, &c.hg, &c.hb);
        return c;
    }
    Curves ScanOnly() {
        Curves c;
        owner->GetToneCurve16(&c.r, &c.g, &c.b);
        return c;
    }

    // Copies the record out of the image. With no record stored the result is all zeros, so a
    // caller's check against a non-zero setting fails instead of reading through null.
    SToneInfo StoredInImage() const {
        SToneInfo info{};
        EXPECT_EQ(long(sizeof info), image->GetToneInfoSize());
        if (image->GetToneInfo())
            std::memcpy(&info, image->GetToneInfo(), sizeof info);
        return info;
    }

    // Members are destroyed in reverse order, so the owner declared last still goes before the
    // image, the host and the store it relies on.
    CCapMgr store;
    FakeToneHost host;
    std::unique_ptr<CImage> image;
    std::unique_ptr<CAdvTone> owner;
};

// The expected curve is made here straight through UImage from the default parameters and a linear
// free curve, independently of the owner. A build count of 0 shows that the owner serves the
// defaults without counting a build.
TEST_F(AdvTone, AtTheDefaultsAllSixCurvesAreTheDefaultCurveAndNothingIsBuilt) {
    SToneParam defaults{};
    UImage::GetDefaultParam(defaults);
    std::vector<uint16_t> identity(CAdvTone::kCurveEntries);
    MakeLinearCurve(identity.data(), uint32_t(identity.size()));
    // All channels share the one linear table, which must stay alive until MakeToneCurve below has
    // read it.
    for (auto& curve : defaults.curve)
        curve = identity.data();
    std::vector<uint16_t> expected(CAdvTone::kCurveEntries);
    UImage::MakeToneCurve(defaults, expected.data(), static_cast<uint16_t*>(nullptr), nullptr,
                          CAdvTone::kCurveEntries, nullptr);

    const Curves c = All();
    for (const uint16_t* table : {c.r, c.g, c.b, c.hr, c.hg, c.hb})
        EXPECT_EQ(expected, Copy(table));
    EXPECT_EQ(0u, owner->GetCurveBuildCount());
}

TEST_F(AdvTone, CurvesAreRebuiltOnlyAfterAChangeAndHistogramCurvesOnlyWithThem) {
    const Curves first = All();
    const auto defaults = Copy(first.hr);

    // The first change from the defaults, where gamma is 1.8. Asking for the scan curves alone
    // costs one build and leaves the histogram tables untouched, which is read through the
    // pointers kept in first.
    host.windows.gamma[0] = 2.2;
    Curves c = ScanOnly();
    EXPECT_EQ(nullptr, c.hr);
    EXPECT_EQ(1u, owner->GetCurveBuildCount());
    EXPECT_EQ(defaults, Copy(first.hr)) << "histogram curves not asked for";
    // The settings have not changed since the last build, so asking for all six now builds
    // nothing. The histogram curves therefore still show the defaults although gamma is already
    // 2.2.
    c = All();
    EXPECT_EQ(1u, owner->GetCurveBuildCount());
    EXPECT_EQ(defaults, Copy(c.hr)) << "unchanged settings keep the last histogram curves";

    host.windows.gamma[0] = 2.4;
    c = All();
    EXPECT_EQ(2u, owner->GetCurveBuildCount());
    const auto gammaOnly = Copy(c.hr);
    EXPECT_NE(defaults, gammaOnly);
    // With everything else neutral the histogram curve is the scan curve.
    EXPECT_EQ(gammaOnly, Copy(c.r));

    // Brightness, levels and the free curve take no part in the histogram curves.
    host.windows.brightness[0] = 170;
    // Brightness, white level and free curve are all changed before the next call, so together
    // they cost one build: the count goes from 2 to 3.
    host.windows.white[2] = 200;
    host.windows.editor.AddPoint(0, Point{200, 60});
    host.windows.editor.GenerateCurve(0, false);
    c = All();
    EXPECT_EQ(3u, owner->GetCurveBuildCount());
    EXPECT_EQ(gammaOnly, Copy(c.hr));
    EXPECT_NE(gammaOnly, Copy(c.r));
    All();
    ScanOnly();
    EXPECT_EQ(3u, owner->GetCurveBuildCount());

    // Back at the defaults the default curve is copied, not built.
    host.windows.Reset();
    c = All();
    EXPECT_EQ(3u, owner->GetCurveBuildCount());
    EXPECT_EQ(defaults, Copy(c.r));
    EXPECT_EQ(defaults, Copy(c.hr));
    // The copy replaced the histogram curves: the same gamma as before makes them again.
    host.windows.gamma[0] = 2.4;
    // Had the owner kept treating the curves as current, this would still return the defaults
    // copied above.
    EXPECT_EQ(gammaOnly, Copy(All().hr));
}

TEST_F(AdvTone, ARecordOfTheOtherModeOrDamagedIsNotPushed) {
    MakeImage();
    SToneInfo gray;
    MakeDefaultToneInfo(gray, kGray8Mode);
    gray.brightness[0] = 200;
    EXPECT_FALSE(owner->SetToneInfo(gray, false, true));
    SToneInfo damaged;
    MakeDefaultToneInfo(damaged, kColor8Mode);
    // The point count is the only field changed from a valid default record, so it alone causes
    // the refusal.
    damaged.curvePointCount[2] = 40;
    EXPECT_FALSE(owner->SetToneInfo(damaged, false, true));
    EXPECT_TRUE(host.windows.received.empty());
    EXPECT_EQ(nullptr, image->GetToneInfo());
    EXPECT_EQ(128, host.windows.brightness[0]);
}

TEST_F(AdvTone, APushedRecordReachesTheWindowsAndTheImageKeepsItsToneState) {
    MakeImage();
    SToneInfo held;
    MakeDefaultToneInfo(held, kColor8Mode);
    // The pushed record below keeps the default state, so finding 0x55 in the image afterwards
    // proves that the state came from the record already held there.
    held.toneState = 0x00000055;
    image->SetToneInfo(&held, long(sizeof held));

    SToneInfo info;
    MakeDefaultToneInfo(info, kColor8Mode);
    info.contrast[3] = 90;
    // The new point takes slot 1, so the end point is written to slot 2 and the count raised to 3.
    // Slot 0 stays as the default record has it.
    info.curvePoints[0][1] = Point{180, 128};
    info.curvePoints[0][2] = Point{255, 255};
    info.curvePointCount[0] = 3;
    ASSERT_TRUE(owner->SetToneInfo(info, false, true));
    const auto& got = host.windows.received;
    // Fatal, because the next two lines index the list. The settings must reach the windows before
    // the message about the tone parameters.
    ASSERT_GE(got.size(), 2u);
    EXPECT_EQ(kMsgSetToneInfo, got[0]);
    EXPECT_EQ(kMsgToneParam, got[1]);
    EXPECT_TRUE(host.windows.restoredChannels);
    EXPECT_EQ(90, host.windows.contrast[3]);

    const SToneInfo stored = StoredInImage();
    EXPECT_EQ(0x55u, stored.toneState);
    EXPECT_EQ(90, stored.contrast[3]);
    EXPECT_EQ(3, stored.curvePointCount[0]);
    EXPECT_TRUE(owner->EqualToneInfo(stored));
    EXPECT_EQ(1u, owner->GetCurveBuildCount());
}

TEST_F(AdvTone, WhileCalculationIsHeldNothingIsStoredUntilTheCallAfterIt) {
    MakeImage();
    {
        StDisableCalcTone hold(owner.get());
        host.windows.black[1] = 30;
        owner->OnCalcToneCurve(true);
        EXPECT_EQ(nullptr, image->GetToneInfo());
        EXPECT_EQ(0u, owner->GetCurveBuildCount());
    }
    // The hold ended with the block above. The change to black made under it was not lost: this
    // call finds it in the windows, builds once and stores it.
    owner->OnCalcToneCurve(true);
    EXPECT_EQ(30, StoredInImage().black[1]);
    EXPECT_EQ(1u, owner->GetCurveBuildCount());
}

TEST_F(AdvTone, AStoredRecordGivesItsCurvesAndADamagedOneLeavesThemAlone) {
    const Curves before = All();
    const auto scan = Copy(before.r);
    SToneInfo damaged;
    MakeDefaultToneInfo(damaged, kColor8Mode);
    // A gamma other than the default makes sure that a build from this record would be visible in
    // the curves.
    damaged.gamma[0] = 2.0;
    damaged.curvePointCount[1] = 16;
    Curves c;
    owner->GetToneCurve16(&damaged, &c.r, &c.g, &c.b, &c.hr, &c.hg, &c.hb);
    // Even for a refused record the caller gets the usual table pointers, with their contents as
    // they were.
    EXPECT_EQ(before.r, c.r);
    EXPECT_EQ(scan, Copy(c.r));
    EXPECT_EQ(0u, owner->GetCurveBuildCount());

    // With a valid count the same record is accepted, and its gamma of 2.0 now leads to a build.
    damaged.curvePointCount[1] = 2;
    owner->GetToneCurve16(&damaged, &c.r, &c.g, &c.b, &c.hr, &c.hg, &c.hb);
    EXPECT_EQ(1u, owner->GetCurveBuildCount());
    EXPECT_NE(scan, Copy(c.r));
    // The windows' settings are what the plain call computes again.
    EXPECT_EQ(scan, Copy(All().r));
}

// The crop is first made relative to the bounds, then pushed back inside them with its size kept,
// and only then cut to the lines the image has. The results lie on whole pixels.
TEST_F(AdvTone, TheAutomaticToneAreaIsShiftedIntoTheImageAndCutToItsLines) {
    struct Case {
        const char* what;
        Rect bounds;
        TRect<double> crop; // left, top, right, bottom
        // 0 leaves the image at the full height of its bounds.
        unsigned long lines;
        TRect<double> expected;
    };
    const Rect plain = fv::test::MakeRect(0, 0, 120, 200);
    // Out on the right: 260.2 is 60.2 past the width of 200, so the left edge moves from 150.7 to
    // 90.5, expected as 91. Out at the bottom: 140 is 20 past the height of 120, giving 70 to 120,
    // and the cut at 100 lines leaves 70 to 100; the shift thus goes by the bounds, not by the
    // lines. Under one line: 99.5 to 100 is half a line, so the area is empty. Bounds away from 0:
    // left 60 - 40 = 20 and top 50 - 30 = 20.
    const Case cases[] = {
        {"no crop: the bounds", plain, {}, 0, {0, 0, 200, 120}},
        {"no crop, 100 lines in", plain, {}, 100, {0, 0, 200, 100}},
        {"out on the right", plain, {150.7, 10, 260.2, 50.5}, 0, {91, 10, 200, 50}},
        {"out at the bottom", plain, {20, 90, 60, 140}, 100, {20, 70, 60, 100}},
        {"under one line left", plain, {0, 99.5, 50, 119.5}, 100, {}},
        {"bounds away from 0", fv::test::MakeRect(30, 40, 150, 240), {60, 50, 100, 80}, 0,
         {20, 20, 60, 50}},
    };
    for (const Case& c : cases) {
        // A new image for each case, so that a height set for one case does not carry over to the
        // next.
        MakeImage(c.bounds);
        if (c.lines)
            image->SetImageHeight(c.lines);
        host.view.crop = c.crop.IsEmpty() ? SPoly() : SPoly(c.crop);
        const TRect<double> area = owner->GetStadRect(&host.view);
        EXPECT_TRUE(area.EqualRect(c.expected))
            << c.what << ": " << area.left << ", " << area.top << ", " << area.right << ", "
            << area.bottom;
    }
    host.view.image = nullptr;
    EXPECT_TRUE(owner->GetStadRect(&host.view).IsEmpty());
    EXPECT_TRUE(owner->GetStadRect(nullptr).IsEmpty());
}

TEST_F(AdvTone, AutomaticToneDoesNothingInBlackAndWhiteOrWithColourMatching) {
    MakeImage();
    // Each pair sets just one of the two obstacles, so each is shown to stop automatic tone by
    // itself.
    for (auto [mode, matching] : {std::pair{kBlackWhiteMode, 0u}, std::pair{kColor8Mode, 1u}}) {
        CCapMgr::SetCapValue(kCapColorMode, mode, -1);
        CCapMgr::SetCapValue(kCapColorSetting, matching, -1);
        CCapMgr::SetCapValue(kCapAutoToneApplied, 0, -1);
        host.windows.received.clear();
        // The counter runs on across the cases, so it is compared with its value before the call.
        // The controls are updated once even though no tone is applied.
        const int updates = host.controlUpdates;
        owner->OnAutoTone();
        EXPECT_EQ(0u, CCapMgr::GetCapValue(kCapAutoToneApplied, -1));
        EXPECT_TRUE(host.windows.received.empty());
        EXPECT_EQ(updates + 1, host.controlUpdates);
        EXPECT_TRUE(host.autoToneMenuSeen);
    }
    // While held it does not even update the controls.
    StDisableAutoTone hold(owner.get());
    // The mode is still the last one of the loop, where the call did update the controls, so the
    // unchanged counter is due to the hold.
    const int updates = host.controlUpdates;
    owner->OnAutoTone();
    EXPECT_EQ(updates, host.controlUpdates);
}

TEST_F(AdvTone, ResetInBlackAndWhiteResetsOnlyTheThresholdWindow) {
    MakeImage();
    CCapMgr::SetCapValue(kCapColorMode, kBlackWhiteMode, -1);
    // A marker: it survives the reset in black and white and goes back to 128 with the reset in
    // colour.
    host.windows.brightness[1] = 99;
    owner->ListenToMessage(CAdvTone::msg_AllReset, nullptr);
    EXPECT_EQ((std::vector<long>{kMsgResetThreshold}), host.windows.received);
    EXPECT_EQ(99, host.windows.brightness[1]);

    CCapMgr::SetCapValue(kCapColorMode, kColor8Mode, -1);
    host.windows.received.clear();
    host.state = kViewStateGrayPoint;
    owner->ListenToMessage(CAdvTone::msg_AllReset, nullptr);
    const auto& got = host.windows.received;
    // Only the presence of these messages is checked, not their order.
    for (long code : {kMsgResetBriCont, kMsgResetGamma, kMsgResetHistogram, kMsgResetToneCurve,
                      kMsgHistogramRecalc, kMsgReviewRecalc, kMsgThresholdRecalc})
        EXPECT_NE(got.end(), std::find(got.begin(), got.end(), code)) << code;
    EXPECT_EQ(got.end(), std::find(got.begin(), got.end(), long(kMsgResetThreshold)));
    EXPECT_EQ(128, host.windows.brightness[1]);
    EXPECT_EQ(kViewStateCrop, host.state);
}

// A chooser that answers with a file of the test's folder and keeps what it was asked.
class ScriptedChooser : public CToneFileChooser {
public:
    OSErr ChooseFileToSave(const SOptions& o, FSSpec& chosen) override {
        asked = o;
        // The file is filled in whatever the result, so on a cancel the owner must go by the
        // returned error and not by the file.
        chosen = answer;
        return result;
    }
    OSErr ChooseFileToOpen(const SOptions& o, FSSpec& chosen) override {
        asked = o;
        chosen = answer;
        return result;
    }
    SOptions asked;
    FSSpec answer{};
    OSErr result = noErr;
};

TEST_F(AdvTone, SavedGrayToneFilesLoadInGrayAndAreRefusedInColour) {
    ResFileRefNum res = 0;
    ASSERT_EQ(noErr, fv::test::OpenFrameworkResources(&res));
    ScriptedChooser chooser;
    owner->SetFileChooser(&chooser);
    FSSpec spec{};
    fv::files::PathToSpec(dir / "mine.adg", spec);
    chooser.answer = spec;

    // Saved in 16-bit gray and loaded further down in 8-bit gray: the two gray modes accept each
    // other's file here.
    CCapMgr::SetCapValue(kCapColorMode, kGray16Mode, -1);
    host.windows.gamma[0] = 2.5;
    host.windows.reciprocal[0] = 0.4;
    owner->ListenToMessage(CAdvTone::msg_ToneSave, nullptr);
    EXPECT_EQ("Tone Settings.adg", chooser.asked.saveName);
    EXPECT_EQ("Save Tone Settings", chooser.asked.title);
    EXPECT_TRUE(chooser.asked.hasDefaultLocation);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(spec.name + 1), spec.name[0]),
              std::string(reinterpret_cast<const char*>(owner->GetLastAccSpec().name + 1),
                          owner->GetLastAccSpec().name[0]));
    EXPECT_EQ(448u, fv::test::ReadFile(dir / "mine.adg").size());

    // Puts gamma back to 1.8, so that a later 2.5 can only have come from the file.
    host.windows.Reset();
    CCapMgr::SetCapValue(kCapColorMode, kColor8Mode, -1);
    host.windows.received.clear();
    // This chooser never applies the filter itself and still answers with the gray file, so the
    // refusal tested here is the owner's own check after the choice.
    owner->ListenToMessage(CAdvTone::msg_ToneLoad, nullptr);
    EXPECT_EQ("Load Tone Settings", chooser.asked.title);
    ASSERT_NE(nullptr, chooser.asked.filter);
    EXPECT_TRUE(chooser.asked.filter(SToneFileItem{true, false, 0, "x.adc"}, kToneFilterBrowser));
    EXPECT_FALSE(chooser.asked.filter(SToneFileItem{true, false, 0, "x.adg"}, kToneFilterBrowser));
    EXPECT_TRUE(host.windows.received.empty());
    EXPECT_EQ(1.8, host.windows.gamma[0]);

    CCapMgr::SetCapValue(kCapColorMode, kGray8Mode, -1);
    // The chooser still names a loadable file, so the empty message list shows that the cancel
    // alone stops the load.
    chooser.result = userCanceledErr;
    owner->ListenToMessage(CAdvTone::msg_ToneLoad, nullptr);
    EXPECT_TRUE(host.windows.received.empty());
    chooser.result = noErr;
    owner->ListenToMessage(CAdvTone::msg_ToneLoad, nullptr);
    ASSERT_FALSE(host.windows.received.empty());
    EXPECT_EQ(kMsgSetToneInfo, host.windows.received.front());
    EXPECT_TRUE(host.windows.restoredChannels);
    EXPECT_EQ(2.5, host.windows.gamma[0]);
    EXPECT_EQ(0.4, host.windows.reciprocal[0]);
    CloseResFile(res);
}

} // namespace
