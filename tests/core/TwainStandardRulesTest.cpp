// The installed source as a standard TWAIN host meets it through the source manager on the
// emulated scanner: the message codes of the standard, capability negotiation as the standard
// has it (constraints and their reset, item types, units, paper sizes, read-only
// capabilities), memory transfers in strips, and the defaults a host that negotiates nothing
// gets whatever the window last saved. Expected values are the standard's numbers or hand
// calculations from the glass and the resolutions.
#include "InstalledSource.h"

#include "classlib/StCurResFile.h"
#include "core/controller/CIop.h"
#include "core/support/StBundleRes.h"
#include "core/messages/ShowMessage.h"
#include "core/twain/CCapMgr.h"
#include "core/twain/tpm.h"
#include "emulator/EmulatorBus.h"
#include "support/TestEnvironment.h"
#include "support/TwainTestHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

using fv::emulator::EmulatorBus;
using fv::test::InstalledSource;
using fv::test::ScopedEnv;
using fv::test::TwContainer;

// The message codes as the TWAIN standard numbers them, typed in here on their own.
constexpr TW_UINT16 kStdGetHelp = 0x0009;
constexpr TW_UINT16 kStdGetLabel = 0x000A;
constexpr TW_UINT16 kStdGetLabelEnum = 0x000B;
constexpr TW_UINT16 kStdResetAll = 0x0A01;
constexpr uint32_t kStdQuerySupportLabels = 0x0100 | 0x0200 | 0x0400;

// The glass, 8.5 x 11.7 inches, at the default 75 dpi.
constexpr uint32_t kGlassWidthAt75 = 638;
constexpr uint32_t kGlassLengthAt75 = 877;

// A one-value slot holding a whole number as a TW_FIX32 (whole part in the low half).
uint32_t FixSlot(int whole) {
    return uint32_t(uint16_t(int16_t(whole)));
}

double FixSlotValue(uint32_t slot) {
    TW_FIX32 x;
    std::memcpy(&x, &slot, sizeof x);
    return x.Whole + x.Frac / 65536.0;
}

double FixSlotValue(TW_FIX32 x) {
    return x.Whole + x.Frac / 65536.0;
}

class TwainStandardRules : public ::testing::Test {
protected:
    void SetUp() override {
        EmulatorBus::Instance().Plug();
        fv::messages::SetAlertsDisplayed(false);
    }
    void TearDown() override {
        if (open_)
            Close();
        fv::messages::SetAlertsDisplayed(std::nullopt);
    }

    void Open() {
        ASSERT_EQ(host_.OpenManager(), TWRC_SUCCESS);
        ASSERT_EQ(host_.OpenSource("Quelmora 7100K"), TWRC_SUCCESS);
        open_ = true;
    }
    void Close() {
        Unwind();
        EXPECT_EQ(host_.CloseSource(), TWRC_SUCCESS);
        EXPECT_EQ(host_.CloseManager(), TWRC_SUCCESS);
        open_ = false;
    }
    TW_UINT16 Send(TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG, TW_MEMREF data) {
        return host_.Send(DG, DAT, MSG, data);
    }
    TW_UINT16 Condition() { return fv::test::SourceCondition(host_.Sender()); }
    TW_UINT16 Set(TW_UINT16 cap, const TwContainer& in) {
        return fv::test::SetCapability(host_.Sender(), host_.Memory(), cap, in);
    }
    TW_UINT16 SetOne(TW_UINT16 cap, TW_UINT16 type, uint32_t slot) {
        return Set(cap, TwContainer::OneValue(type, slot));
    }
    TW_UINT16 Cap(TW_UINT16 msg, TW_UINT16 cap, TwContainer& out) {
        return fv::test::GetCapability(host_.Sender(), host_.Memory(), msg, cap, out);
    }
    uint32_t Current(TW_UINT16 cap) {
        TwContainer out;
        EXPECT_EQ(Cap(MSG_GETCURRENT, cap, out), TWRC_SUCCESS) << cap;
        return out.Item();
    }
    TW_UINT16 Enable() {
        TW_USERINTERFACE ui{0, 0, nullptr};
        return Send(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui);
    }
    void Unwind() {
        TW_PENDINGXFERS pending{};
        if (tpm::GetState() >= eTwainState_XferReady)
            Send(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending);
        if (tpm::GetState() >= eTwainState_XferReady)
            Send(DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, &pending);
        TW_USERINTERFACE ui{0, 0, nullptr};
        if (tpm::GetState() == eTwainState_Enabled)
            Send(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui);
        EXPECT_EQ(tpm::GetState(), eTwainState_Opened);
        Condition();
    }
    TW_UINT16 Strip(std::vector<uint8_t>& buffer, TW_IMAGEMEMXFER& strip) {
        strip = TW_IMAGEMEMXFER{};
        strip.Memory.Flags = TWMF_APPOWNS | TWMF_POINTER;
        strip.Memory.Length = TW_UINT32(buffer.size());
        strip.Memory.TheMem = buffer.data();
        return Send(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &strip);
    }
    TW_UINT16 SetFrameInches(double right, double bottom) {
        auto fix = [](double v) {
            TW_FIX32 x;
            const auto n = int32_t(std::lround(v * 65536));
            x.Whole = TW_INT16(n >> 16);
            x.Frac = TW_UINT16(n & 0xFFFF);
            return x;
        };
        TW_IMAGELAYOUT layout{};
        layout.Frame.Right = fix(right);
        layout.Frame.Bottom = fix(bottom);
        return Send(DG_IMAGE, DAT_IMAGELAYOUT, MSG_SET, &layout);
    }
    // Enables the source windowless and reads the image information of the one image.
    void EnableAndInfo(TW_IMAGEINFO& info) {
        ASSERT_EQ(Enable(), TWRC_SUCCESS);
        ASSERT_EQ(tpm::GetState(), eTwainState_XferReady);
        ASSERT_EQ(Send(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info), TWRC_SUCCESS);
    }
    // The rest of the image by memory transfer; every strip the source answers with success
    // carries rows; the rows of all strips together.
    uint32_t DrainStrips(std::vector<uint8_t>& buffer, uint32_t rowsSoFar, uint32_t rowBytes) {
        TW_UINT16 result = TWRC_SUCCESS;
        uint32_t rows = rowsSoFar;
        for (int guard = 0; result == TWRC_SUCCESS && guard < 100000; ++guard) {
            TW_IMAGEMEMXFER strip{};
            result = Strip(buffer, strip);
            EXPECT_TRUE(result == TWRC_SUCCESS || result == TWRC_XFERDONE)
                << result << " condition " << Condition();
            const uint32_t got = strip.Rows, bytesPerRow = strip.BytesPerRow;
            if (result == TWRC_SUCCESS) {
                EXPECT_GT(got, 0u) << "a successful strip without rows";
            }
            if (got > 0) {
                EXPECT_EQ(bytesPerRow, rowBytes);
            }
            rows += got;
        }
        return rows;
    }

    InstalledSource installed_;
    fv::test::TempDir tmp_;
    ScopedEnv tmpEnv_{"TMPDIR", tmp_.path()};
    ScopedEnv display_{"DISPLAY", std::nullopt};
    ScopedEnv twain_{"FV_TWAIN_DIR", FV_BUILD_TWAIN_DIR};
    fv::test::TwainTestHost host_;
    bool open_ = false;
};

} // namespace

// The standard's codes: MSG_RESETALL is 0x0A01 and resets every capability; the label and
// help operations, which the source does not offer, are refused as a protocol it does not
// speak and change nothing; the supported operations never claim them.
TEST_F(TwainStandardRules, LabelAndHelpAreRefusedAndResetAllHasItsOwnCode) {
    Open();
    ASSERT_EQ(SetOne(ICAP_PIXELTYPE, TWTY_UINT16, TWPT_GRAY), TWRC_SUCCESS);
    for (const TW_UINT16 msg : {kStdGetHelp, kStdGetLabel, kStdGetLabelEnum}) {
        SCOPED_TRACE(msg);
        TW_CAPABILITY cap{ICAP_PIXELTYPE, TWON_DONTCARE16, nullptr};
        EXPECT_EQ(Send(DG_CONTROL, DAT_CAPABILITY, msg, &cap), TWRC_FAILURE);
        EXPECT_EQ(Condition(), TWCC_BADPROTOCOL);
        const TW_HANDLE container = cap.hContainer;
        EXPECT_EQ(container, nullptr);
        EXPECT_EQ(Current(ICAP_PIXELTYPE), uint32_t(TWPT_GRAY)) << "nothing was reset";
    }
    TwContainer query;
    ASSERT_EQ(Cap(MSG_QUERYSUPPORT, ICAP_PIXELTYPE, query), TWRC_SUCCESS);
    EXPECT_EQ(query.Item() & kStdQuerySupportLabels, 0u);

    TW_CAPABILITY all{0, TWON_DONTCARE16, nullptr};
    ASSERT_EQ(Send(DG_CONTROL, DAT_CAPABILITY, kStdResetAll, &all), TWRC_SUCCESS);
    EXPECT_EQ(Current(ICAP_PIXELTYPE), uint32_t(TWPT_RGB));
}

// A constraint the host set is undone by MSG_RESET and by MSG_RESETALL: after {BW, GRAY} the
// colour pixel type is refused, after the reset it is offered and taken again.
TEST_F(TwainStandardRules, AResetUndoesTheHostsConstraint) {
    Open();
    for (const bool all : {false, true}) {
        SCOPED_TRACE(all ? "reset all" : "reset");
        ASSERT_EQ(Set(ICAP_PIXELTYPE, TwContainer::Enumeration(TWTY_UINT16, 2,
                                                               {TWPT_BW, TWPT_GRAY}, 1, 1)),
                  TWRC_SUCCESS);
        EXPECT_EQ(SetOne(ICAP_PIXELTYPE, TWTY_UINT16, TWPT_RGB), TWRC_FAILURE);
        EXPECT_EQ(Condition(), TWCC_BADVALUE);
        if (all) {
            TW_CAPABILITY cap{0, TWON_DONTCARE16, nullptr};
            ASSERT_EQ(Send(DG_CONTROL, DAT_CAPABILITY, MSG_RESETALL, &cap), TWRC_SUCCESS);
        } else {
            TwContainer reset;
            ASSERT_EQ(Cap(MSG_RESET, ICAP_PIXELTYPE, reset), TWRC_SUCCESS);
        }
        TwContainer offered;
        ASSERT_EQ(Cap(MSG_GET, ICAP_PIXELTYPE, offered), TWRC_SUCCESS);
        ASSERT_EQ(offered.conType, TWON_ENUMERATION);
        EXPECT_EQ(offered.Items(2), (std::vector<uint32_t>{TWPT_BW, TWPT_GRAY, TWPT_RGB}));
        EXPECT_EQ(offered.Items(2)[offered.CurrentIndex()], uint32_t(TWPT_RGB));
        EXPECT_EQ(SetOne(ICAP_PIXELTYPE, TWTY_UINT16, TWPT_GRAY), TWRC_SUCCESS);
        EXPECT_EQ(SetOne(ICAP_PIXELTYPE, TWTY_UINT16, TWPT_RGB), TWRC_SUCCESS);
    }
}

// A resolution sent as a whole number of another type is that resolution, and the capability
// stays fixed-point, before and after a reset; a type that is no number is refused.
TEST_F(TwainStandardRules, AResolutionOfAnotherNumericTypeKeepsTheFixedPointType) {
    Open();
    struct Case {
        TW_UINT16 type;
        uint32_t slot;
        double expected;
    };
    for (const Case c : {Case{TWTY_UINT16, 150, 150}, Case{TWTY_INT32, 200, 200},
                         Case{TWTY_UINT32, 300, 300}, Case{TWTY_FIX32, FixSlot(100), 100}}) {
        SCOPED_TRACE(c.type);
        ASSERT_EQ(SetOne(ICAP_XRESOLUTION, c.type, c.slot), TWRC_SUCCESS) << Condition();
        TwContainer x;
        ASSERT_EQ(Cap(MSG_GETCURRENT, ICAP_XRESOLUTION, x), TWRC_SUCCESS);
        EXPECT_EQ(x.ItemType(), TWTY_FIX32);
        EXPECT_DOUBLE_EQ(FixSlotValue(x.Item()), c.expected);
        TwContainer range;
        ASSERT_EQ(Cap(MSG_GET, ICAP_XRESOLUTION, range), TWRC_SUCCESS);
        EXPECT_EQ(range.ItemType(), TWTY_FIX32);
    }
    EXPECT_EQ(SetOne(ICAP_XRESOLUTION, TWTY_BOOL, 1), TWRC_FAILURE);
    EXPECT_EQ(Condition(), TWCC_BADVALUE);
    TwContainer reset;
    ASSERT_EQ(Cap(MSG_RESET, ICAP_XRESOLUTION, reset), TWRC_SUCCESS);
    TwContainer x;
    ASSERT_EQ(Cap(MSG_GETCURRENT, ICAP_XRESOLUTION, x), TWRC_SUCCESS);
    EXPECT_EQ(x.ItemType(), TWTY_FIX32);
    EXPECT_DOUBLE_EQ(FixSlotValue(x.Item()), 75);
}

// Resolutions count pixels per ICAP_UNITS unit: 50 pixels a centimetre are 127 a inch, and a
// frame of 4 x 3 cm scans as 200 x 150 pixels; the image information answers in centimetres
// too, and in inches the same resolution reads 127.
TEST_F(TwainStandardRules, ResolutionsFollowTheUnits) {
    Open();
    ASSERT_EQ(SetOne(ICAP_XFERMECH, TWTY_UINT16, TWSX_MEMORY), TWRC_SUCCESS);
    ASSERT_EQ(SetOne(ICAP_UNITS, TWTY_UINT16, TWUN_CENTIMETERS), TWRC_SUCCESS);
    // The default 75 dpi in centimetres.
    EXPECT_NEAR(FixSlotValue(Current(ICAP_XRESOLUTION)), 75 / 2.54, 0.001);
    ASSERT_EQ(SetOne(ICAP_XRESOLUTION, TWTY_FIX32, FixSlot(50)), TWRC_SUCCESS);
    ASSERT_EQ(SetOne(ICAP_YRESOLUTION, TWTY_UINT16, 50), TWRC_SUCCESS);
    EXPECT_NEAR(FixSlotValue(Current(ICAP_XRESOLUTION)), 50, 0.001);
    EXPECT_NEAR(FixSlotValue(Current(ICAP_YRESOLUTION)), 50, 0.001);
    TW_IMAGELAYOUT layout{};
    layout.Frame.Right = TW_FIX32{4, 0};
    layout.Frame.Bottom = TW_FIX32{3, 0};
    ASSERT_EQ(Send(DG_IMAGE, DAT_IMAGELAYOUT, MSG_SET, &layout), TWRC_SUCCESS);
    TW_IMAGEINFO info{};
    EnableAndInfo(info);
    EXPECT_EQ(int32_t(info.ImageWidth), 200);
    EXPECT_EQ(int32_t(info.ImageLength), 150);
    EXPECT_NEAR(FixSlotValue(info.XResolution), 50, 0.001);
    EXPECT_NEAR(FixSlotValue(info.YResolution), 50, 0.001);
    std::vector<uint8_t> buffer(65536);
    EXPECT_EQ(DrainStrips(buffer, 0, 200 * 3), 150u);
    Unwind();
    ASSERT_EQ(SetOne(ICAP_UNITS, TWTY_UINT16, TWUN_INCHES), TWRC_SUCCESS);
    EXPECT_NEAR(FixSlotValue(Current(ICAP_XRESOLUTION)), 127, 0.001);
    TwContainer range;
    ASSERT_EQ(Cap(MSG_GET, ICAP_XRESOLUTION, range), TWRC_SUCCESS);
    EXPECT_NEAR(FixSlotValue(range.U32(offsetof(TW_RANGE, MaxValue))), 9600, 0.001);
}

// The paper sizes: each offered once, none larger than the glass, TWSS_NONE current while the
// frame is the whole glass or one of the host's own; A6 scans A6's 105 x 148 mm (310 x 437
// pixels at 75 dpi) and is then current; A3 and unknown sizes are refused; a reset brings the
// whole glass back.
TEST_F(TwainStandardRules, PaperSizesAreTheStandardsAndSetTheFrame) {
    Open();
    TwContainer sizes;
    ASSERT_EQ(Cap(MSG_GET, ICAP_SUPPORTEDSIZES, sizes), TWRC_SUCCESS);
    ASSERT_EQ(sizes.conType, TWON_ENUMERATION);
    const std::vector<uint32_t> codes = sizes.Items(2);
    EXPECT_EQ(std::set<uint32_t>(codes.begin(), codes.end()).size(), codes.size())
        << "a size offered twice";
    for (const uint32_t tooLarge : {TWSS_A3, TWSS_ISOB4, TWSS_C4, TWSS_USLEGAL}) {
        EXPECT_EQ(std::count(codes.begin(), codes.end(), tooLarge), 0) << tooLarge;
    }
    for (const uint32_t fits : {TWSS_NONE, TWSS_A4, TWSS_USLETTER, TWSS_A5, TWSS_A6}) {
        EXPECT_EQ(std::count(codes.begin(), codes.end(), fits), 1) << fits;
    }
    EXPECT_EQ(codes.at(sizes.CurrentIndex()), uint32_t(TWSS_NONE));
    EXPECT_EQ(Current(ICAP_SUPPORTEDSIZES), uint32_t(TWSS_NONE));

    EXPECT_EQ(SetOne(ICAP_SUPPORTEDSIZES, TWTY_UINT16, TWSS_A3), TWRC_FAILURE);
    EXPECT_EQ(Condition(), TWCC_BADVALUE);
    EXPECT_EQ(SetOne(ICAP_SUPPORTEDSIZES, TWTY_UINT16, 999), TWRC_FAILURE);
    EXPECT_EQ(Condition(), TWCC_BADVALUE);

    ASSERT_EQ(SetOne(ICAP_XFERMECH, TWTY_UINT16, TWSX_MEMORY), TWRC_SUCCESS);
    ASSERT_EQ(SetOne(ICAP_SUPPORTEDSIZES, TWTY_UINT16, TWSS_A6), TWRC_SUCCESS);
    EXPECT_EQ(Current(ICAP_SUPPORTEDSIZES), uint32_t(TWSS_A6));
    TW_IMAGELAYOUT layout{};
    ASSERT_EQ(Send(DG_IMAGE, DAT_IMAGELAYOUT, MSG_GET, &layout), TWRC_SUCCESS);
    EXPECT_NEAR(FixSlotValue(layout.Frame.Right), 105 / 25.4, 0.02);
    EXPECT_NEAR(FixSlotValue(layout.Frame.Bottom), 148 / 25.4, 0.02);
    TW_IMAGEINFO info{};
    EnableAndInfo(info);
    EXPECT_EQ(int32_t(info.ImageWidth), 310);
    EXPECT_EQ(int32_t(info.ImageLength), 437);
    Unwind();

    // A frame of the host's own is no standard size.
    ASSERT_EQ(SetFrameInches(2, 1), TWRC_SUCCESS);
    EXPECT_EQ(Current(ICAP_SUPPORTEDSIZES), uint32_t(TWSS_NONE));
    ASSERT_EQ(SetOne(ICAP_SUPPORTEDSIZES, TWTY_UINT16, TWSS_A5), TWRC_SUCCESS);
    TwContainer reset;
    ASSERT_EQ(Cap(MSG_RESET, ICAP_SUPPORTEDSIZES, reset), TWRC_SUCCESS);
    EXPECT_EQ(Current(ICAP_SUPPORTEDSIZES), uint32_t(TWSS_NONE));
    EnableAndInfo(info);
    EXPECT_EQ(uint32_t(info.ImageWidth), kGlassWidthAt75);
    EXPECT_EQ(uint32_t(info.ImageLength), kGlassLengthAt75);
}

// What the device is and has is the source's to say: these capabilities answer a get, say so
// in their supported operations, and refuse to change. A flatbed has no duplex and no loaded
// feeder; the source lists the data it answers and says it can show its window alone.
TEST_F(TwainStandardRules, TheDevicesOwnCapabilitiesAreReadOnly) {
    Open();
    struct Case {
        TW_UINT16 cap;
        TwContainer other; // a value it does not have
    };
    const Case cases[] = {
        {ICAP_PHYSICALWIDTH, TwContainer::OneValue(TWTY_FIX32, FixSlot(1))},
        {ICAP_PHYSICALHEIGHT, TwContainer::OneValue(TWTY_FIX32, FixSlot(1))},
        {ICAP_XNATIVERESOLUTION, TwContainer::OneValue(TWTY_FIX32, FixSlot(600))},
        {ICAP_YNATIVERESOLUTION, TwContainer::OneValue(TWTY_FIX32, FixSlot(600))},
        {CAP_UICONTROLLABLE, TwContainer::OneValue(TWTY_BOOL, 0)},
        {CAP_DUPLEX, TwContainer::OneValue(TWTY_UINT16, TWDX_1PASSDUPLEX)},
        {CAP_FEEDERLOADED, TwContainer::OneValue(TWTY_BOOL, 1)},
        {CAP_ENABLEDSUIONLY, TwContainer::OneValue(TWTY_BOOL, 0)},
        {CAP_SUPPORTEDDATS, TwContainer::Array(TWTY_UINT32, 4, {0x00010001})},
        {CAP_DEVICEONLINE, TwContainer::OneValue(TWTY_BOOL, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "capability 0x" << std::hex << c.cap);
        TwContainer query;
        ASSERT_EQ(Cap(MSG_QUERYSUPPORT, c.cap, query), TWRC_SUCCESS);
        EXPECT_EQ(query.Item() & (TWQC_GET | TWQC_GETCURRENT | TWQC_GETDEFAULT),
                  uint32_t(TWQC_GET | TWQC_GETCURRENT | TWQC_GETDEFAULT));
        EXPECT_EQ(query.Item() & (TWQC_SET | TWQC_RESET), 0u);
        TwContainer before, after;
        ASSERT_EQ(Cap(MSG_GET, c.cap, before), TWRC_SUCCESS);
        EXPECT_EQ(Set(c.cap, c.other), TWRC_FAILURE);
        EXPECT_EQ(Condition(), TWCC_CAPBADOPERATION);
        ASSERT_EQ(Cap(MSG_GET, c.cap, after), TWRC_SUCCESS);
        EXPECT_EQ(after.bytes, before.bytes) << "the value changed";
    }
    EXPECT_EQ(Current(CAP_DUPLEX), uint32_t(TWDX_NONE));
    EXPECT_EQ(Current(CAP_FEEDERLOADED), 0u);
    EXPECT_EQ(Current(CAP_ENABLEDSUIONLY), 1u);
    // Each data type as its group in the high half and its number in the low half.
    TwContainer dats;
    ASSERT_EQ(Cap(MSG_GET, CAP_SUPPORTEDDATS, dats), TWRC_SUCCESS);
    ASSERT_EQ(dats.conType, TWON_ARRAY);
    EXPECT_EQ(dats.ItemType(), TWTY_UINT32);
    const std::vector<uint32_t> listed = dats.Items(4);
    for (const uint32_t dat : {0x00010001u /* capability */, 0x00010006u /* set-up memory */,
                               0x00010009u /* user interface */, 0x00020101u /* image info */,
                               0x00020103u /* memory transfer */}) {
        EXPECT_EQ(std::count(listed.begin(), listed.end(), dat), 1) << std::hex << dat;
    }
    TwContainer caps;
    ASSERT_EQ(Cap(MSG_GET, CAP_SUPPORTEDCAPS, caps), TWRC_SUCCESS);
    const std::vector<uint32_t> ids = caps.Items(2);
    for (const uint32_t id : {uint32_t(CAP_SUPPORTEDDATS), uint32_t(CAP_ENABLEDSUIONLY)})
        EXPECT_EQ(std::count(ids.begin(), ids.end(), id), 1) << std::hex << id;
}

// CAP_XFERCOUNT takes -1 (any number) or a positive count; 0 is refused and changes nothing.
TEST_F(TwainStandardRules, ATransferCountOfNoImagesIsRefused) {
    Open();
    ASSERT_EQ(SetOne(CAP_XFERCOUNT, TWTY_INT16, 1), TWRC_SUCCESS);
    for (const uint32_t count : {0u, 0xFFFEu /* -2 */}) {
        EXPECT_EQ(SetOne(CAP_XFERCOUNT, TWTY_INT16, count), TWRC_FAILURE) << count;
        EXPECT_EQ(Condition(), TWCC_BADVALUE);
        EXPECT_EQ(Current(CAP_XFERCOUNT), 1u);
    }
    EXPECT_EQ(SetOne(CAP_XFERCOUNT, TWTY_INT16, 0xFFFF), TWRC_SUCCESS);
    EXPECT_EQ(Current(CAP_XFERCOUNT), 0xFFFFu);
}

// DAT_SETUPMEMXFER answers in states 4, 5 and 6, as the state diagram allows it, and not once
// the transfer has started.
TEST_F(TwainStandardRules, MemorySetUpAnswersInStatesFourToSix) {
    Open();
    ASSERT_EQ(SetOne(ICAP_XFERMECH, TWTY_UINT16, TWSX_MEMORY), TWRC_SUCCESS);
    ASSERT_EQ(SetFrameInches(2, 1), TWRC_SUCCESS);
    auto ask = [&](TW_SETUPMEMXFER& setup) {
        setup = TW_SETUPMEMXFER{};
        return Send(DG_CONTROL, DAT_SETUPMEMXFER, MSG_GET, &setup);
    };
    TW_SETUPMEMXFER setup{};
    EXPECT_EQ(ask(setup), TWRC_SUCCESS);
    EXPECT_GT(uint32_t(setup.MinBufSize), 0u);
    ASSERT_EQ(Enable(), TWRC_SUCCESS);
    TW_PENDINGXFERS pending{};
    ASSERT_EQ(Send(DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, &pending), TWRC_SUCCESS);
    ASSERT_EQ(tpm::GetState(), eTwainState_Enabled);
    EXPECT_EQ(ask(setup), TWRC_SUCCESS) << Condition();
    EXPECT_LE(uint32_t(setup.MinBufSize), uint32_t(setup.Preferred));
    EXPECT_EQ(tpm::GetState(), eTwainState_Enabled);
    Unwind();
    ASSERT_EQ(Enable(), TWRC_SUCCESS);
    ASSERT_EQ(tpm::GetState(), eTwainState_XferReady);
    EXPECT_EQ(ask(setup), TWRC_SUCCESS);
    // A row of 2 inches at 75 dpi in colour fits the smallest buffer.
    EXPECT_GE(uint32_t(setup.MinBufSize), 150u * 3);
    std::vector<uint8_t> buffer(setup.MinBufSize);
    TW_IMAGEMEMXFER strip{};
    ASSERT_EQ(Strip(buffer, strip), TWRC_SUCCESS);
    EXPECT_EQ(ask(setup), TWRC_FAILURE);
    EXPECT_EQ(Condition(), TWCC_SEQERROR);
}

// Strips of every orientation carry rows whenever they answer success; with a quarter turn the
// first strip already has the turned image's columns and row bytes. A frame of 2 x 1 inches
// at 75 dpi is 150 x 75 pixels, 75 x 150 turned.
TEST_F(TwainStandardRules, EveryStripAnsweredWithSuccessCarriesRows) {
    Open();
    ASSERT_EQ(SetOne(ICAP_XFERMECH, TWTY_UINT16, TWSX_MEMORY), TWRC_SUCCESS);
    ASSERT_EQ(SetFrameInches(2, 1), TWRC_SUCCESS);
    struct Case {
        TW_UINT16 orientation;
        uint32_t width, length;
    };
    for (const Case c : {Case{TWOR_ROT0, 150, 75}, Case{TWOR_ROT90, 75, 150},
                         Case{TWOR_ROT270, 75, 150}}) {
        SCOPED_TRACE(c.orientation);
        ASSERT_EQ(SetOne(ICAP_ORIENTATION, TWTY_UINT16, c.orientation), TWRC_SUCCESS);
        TW_IMAGEINFO info{};
        EnableAndInfo(info);
        EXPECT_EQ(uint32_t(info.ImageWidth), c.width);
        EXPECT_EQ(uint32_t(info.ImageLength), c.length);
        TW_SETUPMEMXFER setup{};
        ASSERT_EQ(Send(DG_CONTROL, DAT_SETUPMEMXFER, MSG_GET, &setup), TWRC_SUCCESS);
        // A small buffer makes many strips.
        std::vector<uint8_t> buffer(setup.MinBufSize);
        TW_IMAGEMEMXFER first{};
        const TW_UINT16 r = Strip(buffer, first);
        ASSERT_TRUE(r == TWRC_SUCCESS || r == TWRC_XFERDONE) << r;
        const uint32_t rows = first.Rows, columns = first.Columns, bytesPerRow = first.BytesPerRow;
        EXPECT_GT(rows, 0u);
        EXPECT_EQ(columns, c.width);
        EXPECT_EQ(bytesPerRow, c.width * 3);
        if (r == TWRC_SUCCESS) {
            EXPECT_EQ(DrainStrips(buffer, rows, c.width * 3), c.length);
        }
        Unwind();
    }
}

// A buffer smaller than MinBufSize is refused as a bad value, before the transfer and in the
// middle of it, and the transfer goes on: the host asks again with a buffer of the right size
// and gets the whole image.
TEST_F(TwainStandardRules, ABufferTooSmallIsRefusedWithoutEndingTheTransfer) {
    Open();
    ASSERT_EQ(SetOne(ICAP_XFERMECH, TWTY_UINT16, TWSX_MEMORY), TWRC_SUCCESS);
    ASSERT_EQ(SetFrameInches(2, 1), TWRC_SUCCESS);
    TW_IMAGEINFO info{};
    EnableAndInfo(info);
    TW_SETUPMEMXFER setup{};
    ASSERT_EQ(Send(DG_CONTROL, DAT_SETUPMEMXFER, MSG_GET, &setup), TWRC_SUCCESS);
    ASSERT_GT(uint32_t(setup.MinBufSize), 1u);
    std::vector<uint8_t> small(setup.MinBufSize - 1);
    std::vector<uint8_t> proper(setup.MinBufSize);
    TW_IMAGEMEMXFER strip{};
    EXPECT_EQ(Strip(small, strip), TWRC_FAILURE);
    EXPECT_EQ(Condition(), TWCC_BADVALUE);
    EXPECT_EQ(tpm::GetState(), eTwainState_XferReady);
    ASSERT_EQ(Strip(proper, strip), TWRC_SUCCESS);
    const uint32_t first = strip.Rows;
    EXPECT_EQ(tpm::GetState(), eTwainState_Transferring);
    EXPECT_EQ(Strip(small, strip), TWRC_FAILURE);
    EXPECT_EQ(Condition(), TWCC_BADVALUE);
    EXPECT_EQ(tpm::GetState(), eTwainState_Transferring);
    EXPECT_EQ(DrainStrips(proper, first, 150 * 3), 75u);
}

// The window's choices are saved for the window: a windowless host that negotiates nothing but
// the mechanism gets the defaults (the whole glass at 75 dpi), whatever resolution the window
// last saved; a host that sets a resolution gets it, and its frame is kept.
TEST_F(TwainStandardRules, AWindowlessHostGetsTheDefaultsNotTheWindowsSettings) {
    // The window scanned at 300 dpi and saved its settings, as it does when it closes.
    Open();
    CCapMgr::SetCapValue(ICAP_XRESOLUTION, 300, TWTY_UINT32);
    CCapMgr::SetCapValue(ICAP_YRESOLUTION, 300, TWTY_UINT32);
    ASSERT_NE(CIop::GetIop(), nullptr);
    {
        // The window saves with the framework's resources current, as the source runs it.
        StCurResFile framework(StBundleRes::GetBundleRes(nullptr));
        ASSERT_TRUE(CIop::GetIop()->SaveCapabilities());
    }
    Close();

    Open();
    // The saved settings are there at opening, as the window wants them.
    EXPECT_NEAR(FixSlotValue(Current(ICAP_XRESOLUTION)), 300, 0.001);
    ASSERT_EQ(SetOne(ICAP_XFERMECH, TWTY_UINT16, TWSX_MEMORY), TWRC_SUCCESS);
    TW_IMAGEINFO info{};
    EnableAndInfo(info);
    EXPECT_NEAR(FixSlotValue(info.XResolution), 75, 0.001);
    EXPECT_NEAR(FixSlotValue(info.YResolution), 75, 0.001);
    EXPECT_EQ(uint32_t(info.ImageWidth), kGlassWidthAt75);
    EXPECT_EQ(uint32_t(info.ImageLength), kGlassLengthAt75);
    Close();

    // A host that sets X only, and a frame: Y is the default, the frame the host's.
    Open();
    ASSERT_EQ(SetOne(ICAP_XRESOLUTION, TWTY_FIX32, FixSlot(150)), TWRC_SUCCESS);
    ASSERT_EQ(SetFrameInches(2, 1), TWRC_SUCCESS);
    EnableAndInfo(info);
    EXPECT_NEAR(FixSlotValue(info.XResolution), 150, 0.001);
    EXPECT_NEAR(FixSlotValue(info.YResolution), 75, 0.001);
    EXPECT_EQ(int32_t(info.ImageWidth), 300);
    EXPECT_EQ(int32_t(info.ImageLength), 75);
}
