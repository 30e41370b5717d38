/*
 * Checks the store that holds the data source's TWAIN capabilities: how it is filled from the
 * description table, and how values are read, converted, refused and flagged. Most calls are
 * static and take only a capability id, so they act on whichever store is the current singleton. A
 * store registers itself when constructed, which is why the fixture's member is enough to serve
 * them, while tests of an empty or hand-made store use plain TEST. Refusals arrive as exceptions
 * carrying a TWAIN return code and condition code.
 */
#include "core/twain/CCapMgr.h"

#include "core/twain/CCapRange.h"
#include "core/twain/CapDescTable.h"
#include "core/twain/CapExtendedOneValue.h"
#include "core/twain/UTwHelper.h"

#include "TwExpect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>

namespace {

// The four bytes of the fixed-point struct taken as one word, the form in which the store hands
// out fixed-point items. The whole part lies in the low 16 bits and the fraction in the high 16,
// so 2.5 becomes 0x80000002.
uint32_t FixWord(float f) {
    const TW_FIX32 x = UTwHelper::FloatToFix32(f);
    uint32_t word;
    std::memcpy(&word, &x, sizeof word);
    return word;
}

// The inverse of FixWord. The bytes are copied back because the word's numeric value is not the
// number it stands for.
float WordValue(uint32_t word) {
    TW_FIX32 x;
    std::memcpy(&x, &word, sizeof x);
    return UTwHelper::Fix32ToFloat(x);
}

// Each test gets a store of its own, filled afresh, so values set by one test don't reach the
// next.
class CapMgrTest : public ::testing::Test {
protected:
    CapMgrTest() { store_.MakeCapability(sCapDesc, sNumOfCapDesc); }
    CCapMgr store_;
};

} // namespace

TEST_F(CapMgrTest, EveryRowBecomesOneCapabilityInTableOrder) {
    // The rows of the settings, then CAP_SUPPORTEDDATS and CAP_ENABLEDSUIONLY.
    ASSERT_EQ(sNumOfCapDesc, 121u);
    ASSERT_EQ(store_.GetCount(), 121u);
    EXPECT_EQ(sCapDesc[119].capID, uint32_t(CAP_SUPPORTEDDATS));
    EXPECT_EQ(sCapDesc[120].capID, uint32_t(CAP_ENABLEDSUIONLY));
    for (uint32_t i = 0; i < sNumOfCapDesc; ++i) {
        // The store counts from 1 and the table from 0, so row 93 is sCapDesc[92].
        const CCapability* cap = store_[ArrayIndexT(i + 1)];
        EXPECT_EQ(cap->GetCapID(), sCapDesc[i].capID) << "row " << i + 1;
        EXPECT_EQ(cap->GetContainerType(), sCapDesc[i].containerType) << "row " << i + 1;
        EXPECT_EQ(cap->GetItemType(), sCapDesc[i].itemType) << "row " << i + 1;
    }
    // The scan-end sound file has two rows; lookups find the first (row 93).
    EXPECT_EQ(CCapMgr::GetCapability(0x8026, true), store_[93]);
    EXPECT_NE(store_[114], store_[93]);
}

TEST_F(CapMgrTest, SupportedCapabilitiesAreTheTableRowsAndFiveWithout) {
    ASSERT_EQ(sNumOfSuppotedCaps, 67u);
    std::set<uint32_t> listed(sSuppotedCapsList, sSuppotedCapsList + sNumOfSuppotedCaps);
    // A set drops duplicates, so an equal size proves the ids distinct.
    EXPECT_EQ(listed.size(), 67u) << "no id twice";
    std::set<uint32_t> withoutRow;
    for (uint32_t id : listed) {
        // With false a missing id gives null; with true, as below, it throws.
        if (!CCapMgr::GetCapability(id, false))
            withoutRow.insert(id);
    }
    EXPECT_EQ(withoutRow, (std::set<uint32_t>{CAP_AUTOFEED, CAP_CLEARPAGE, CAP_FEEDPAGE,
                                              CAP_REWINDPAGE, CAP_DUPLEXENABLED}));
    ExpectTwException([] { CCapMgr::GetCapability(CAP_AUTOFEED, true); }, TWRC_FAILURE,
                      TWCC_BADCAP);
}

TEST_F(CapMgrTest, LoadTimeValues) {
    // A type of -1 asks for the value as stored, without conversion.
    EXPECT_EQ(CCapMgr::GetCapValue(ICAP_GAMMA, -1), FixWord(1.8f));
    EXPECT_EQ(CCapMgr::GetCapValue(ICAP_SUPPORTEDSIZES, -1), uint32_t(TWSS_NONE));
    EXPECT_EQ(CCapMgr::GetCapDefaultValue(ICAP_SUPPORTEDSIZES, -1), uint32_t(TWSS_NONE));
    EXPECT_EQ(CCapMgr::GetCapValue(ICAP_XNATIVERESOLUTION, TWTY_UINT32), 1200u);
    EXPECT_EQ(CCapMgr::GetCapValue(CAP_XFERCOUNT, -1), uint32_t(-1));
    // The minimum of brightness is stored one unit of 1/65536 above -1000.
    auto* brightness = dynamic_cast<CCapRange*>(CCapMgr::GetCapability(ICAP_BRIGHTNESS, true));
    ASSERT_NE(brightness, nullptr);
    EXPECT_EQ(brightness->GetMinValue(), FixWord(-1000.0f));
    // The shift leaves the fraction: one unit.
    EXPECT_EQ(brightness->GetMinValue() >> 16, 1u);
    const auto* frame = static_cast<const uint32_t*>(CCapMgr::GetCapPtr(0x8080));
    EXPECT_EQ(std::vector<uint32_t>(frame, frame + 4),
              (std::vector<uint32_t>{8536, 2160, 11688, 24920}));
}

TEST_F(CapMgrTest, ValuesConvertOnlyWhereFixedPointMeetsInteger) {
    EXPECT_EQ(CCapMgr::GetCapValue(ICAP_XRESOLUTION, TWTY_UINT32), 75u);
    EXPECT_EQ(CCapMgr::GetCapValue(ICAP_XRESOLUTION, TWTY_FIX32), FixWord(75));
    EXPECT_EQ(CCapMgr::GetCapValue(0x801C, TWTY_FIX32), FixWord(100));
    EXPECT_EQ(CCapMgr::GetCapValue(0x801C, TWTY_UINT16), 100u);

    CCapMgr::SetCapValue(ICAP_BRIGHTNESS, FixWord(-100.5f), TWTY_FIX32);
    // The fraction is cut towards zero: rounding down would give -101.
    EXPECT_EQ(int32_t(CCapMgr::GetCapValue(ICAP_BRIGHTNESS, TWTY_INT32)), -100);
    CCapMgr::SetCapValue(ICAP_GAMMA, 2, TWTY_UINT32);
    EXPECT_FLOAT_EQ(WordValue(CCapMgr::GetCapValue(ICAP_GAMMA, -1)), 2.0f);

    struct Case {
        float fixed;
        uint32_t stored;
    };
    // Here the store itself holds an integer, so the fraction is lost on setting, and a negative
    // number becomes 0.
    for (const Case& c : {Case{12.75f, 12}, Case{-3.0f, 0}, Case{0.5f, 0}}) {
        CCapMgr::SetCapValue(0x801C, FixWord(c.fixed), TWTY_FIX32);
        EXPECT_EQ(CCapMgr::GetCapValue(0x801C, -1), c.stored) << c.fixed;
    }
    EXPECT_EQ(CCapMgr::GetAppSettingFlag(0x801C), 0) << "setting a value is not the host's";

    ExpectTwException([] { CCapMgr::SetCapValue(0x8001, 4, -1); }, TWRC_FAILURE, TWCC_BADVALUE);
    // The refused 4 left the earlier value in place.
    EXPECT_EQ(CCapMgr::GetCapValue(0x8001, -1), 3u);
    // The plus signs turn the lambdas into plain function pointers, giving the list a single
    // element type.
    for (auto op :
         {+[] { CCapMgr::GetCapValue(0x9999, -1); }, +[] { CCapMgr::SetCapValue(0x9999, 1, -1); },
          +[] { CCapMgr::SetAppSettingFlag(0x9999, 1); }})
        ExpectTwException(op, TWRC_FAILURE, TWCC_BADCAP);
}

TEST(CapMgr, ANegativeFixedDefaultReadsAsZeroInteger) {
    // The last two fields are both -3.5, so the different results below come from the getters: the
    // default reads as 0, the current value as -3.
    const SCapRangeInit range = {FixWord(10), FixWord(-10), FixWord(1), FixWord(-3.5f),
                                 FixWord(-3.5f)};
    const SMakeCapParam row = {0x9000, TWON_RANGE, TWTY_FIX32, &range, 0, nullptr};
    CCapMgr store;
    store.MakeCapability(&row, 1);
    EXPECT_EQ(CCapMgr::GetCapDefaultValue(0x9000, TWTY_INT32), 0u);
    EXPECT_EQ(int32_t(CCapMgr::GetCapValue(0x9000, TWTY_INT32)), -3);
}

// An eight-byte double doesn't fit the 32-bit result of GetCapValue. Each getter refuses the
// other's kind of item with TWCC_BADVALUE.
TEST_F(CapMgrTest, WideItemsAreReachedThroughTheirBuffer) {
    const double top = 1234.5;
    CCapMgr::SetCapPtr(0x8016, &top);
    double read = 0;
    std::memcpy(&read, CCapMgr::GetCapPtr(0x8016), sizeof read);
    EXPECT_EQ(read, top);
    ExpectTwException([] { CCapMgr::GetCapPtr(ICAP_XRESOLUTION); }, TWRC_FAILURE, TWCC_BADVALUE);
    ExpectTwException([] { CCapMgr::GetCapValue(0x8016, -1); }, TWRC_FAILURE, TWCC_BADVALUE);

    CCapMgr::SetAppSettingFlag(0x8016, 1);
    EXPECT_EQ(CCapMgr::GetAppSettingFlag(0x8016), 1);
}

TEST(CapMgr, WithoutAStoreValuesAreZeroAndSetsDoNothing) {
    // A store still alive here would make every check below meaningless.
    ASSERT_EQ(CCapMgr::GetCapMgr(), nullptr);
    EXPECT_EQ(CCapMgr::GetCapValue(ICAP_XRESOLUTION, -1), 0u);
    EXPECT_EQ(CCapMgr::GetCapDefaultValue(ICAP_XRESOLUTION, -1), 0u);
    CCapMgr::SetCapValue(ICAP_XRESOLUTION, 1, -1);
    CCapMgr::SetAppSettingFlag(ICAP_XRESOLUTION, 1);
    EXPECT_EQ(CCapMgr::GetAppSettingFlag(ICAP_XRESOLUTION), 0);
    EXPECT_EQ(CCapMgr::GetCapPtr(0x8016), nullptr);
    EXPECT_EQ(CCapMgr::GetCapability(ICAP_XRESOLUTION, false), nullptr);
}

TEST(CapMgr, TheNewestStoreIsTheSingletonUntilItGoes) {
    auto first = std::make_unique<CCapMgr>();
    auto second = std::make_unique<CCapMgr>();
    EXPECT_EQ(CCapMgr::GetCapMgr(), second.get());
    // The older store goes first: its destructor must leave the singleton alone, since that
    // already points to the newer one.
    first.reset();
    EXPECT_EQ(CCapMgr::GetCapMgr(), second.get());
    second.reset();
    EXPECT_EQ(CCapMgr::GetCapMgr(), nullptr);

    const uint32_t value = 1;
    const SMakeCapParam unknownContainer = {0x9001, 99, TWTY_UINT16, &value, 0, nullptr};
    CCapMgr store;
    // A container type the store doesn't know adds no entry, not even an empty one.
    store.AddCapability(&unknownContainer);
    EXPECT_EQ(store.GetCount(), 0u);
}
