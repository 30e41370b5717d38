/*
 * Pins down the numbers in the driver's setting tables and the behaviour of the parsers and
 * loaders around them. SettingTextRow, ParseInteger, ParseDecimal and GetIntegerList are fed short
 * texts directly, while GetSensorSetting, GetFLEitem and GetSlopeSetting are called and their
 * results read back from globals, the api_ tables and ScanObj. Because those globals outlive a
 * test, the tests that load them share a fixture that resets the slope rows and releases the
 * copies. Two of these tests also make an allocation fail, to show that a load that fails leaves
 * no copies behind.
 */
#include "driver/asic/SettingTables.h"
#include "driver/asic/ScanCtrl.h"
#include "driver/asic/SettingParsers.h"
#include "driver/asic/SettingText.h"
#include "toolbox/Memory.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <string>
#include <vector>

using namespace fv::driver;

namespace {

// The clears in TearDown run after tests that loaded nothing of that kind, or have cleared
// already, so both must accept tables without copies.
class SettingTablesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Set for each test, so that no loader depends on a count that an earlier test left in
        // this global.
        api_iResolutionCnt = 8;
        // Rows keep what other tests wrote into them.
        std::memset(api_slopeRec, 0, sizeof api_slopeRec);
    }
    void TearDown() override {
        ClearSlopeData();
        ClearSensorSetting();
    }
};

// The count is in register and value pairs, not bytes: a count of 9 gives 18 bytes. Not for use
// after ClearSensorSetting, which nulls the pointer but leaves the count.
std::vector<uint8_t> Pairs(const RegTable& table) {
    return std::vector<uint8_t>(table.pairs, table.pairs + 2 * table.count);
}

} // namespace

TEST(SettingText, RowsAreTakenByPositionWhateverTheKeysSay) {
    // The text is 49 characters long and the width 48, so the last zero is cut off; "1000." still
    // reads as 1000.0. The doubled comma, the underscores and the blank before 3000 are skipped
    // and yield no empty value of their own.
    SettingTextRow row("Curve_3, Vref_1, Unit_4,,__Limit 3000, PPS_1000.0", 48);
    // Each call takes the next number and moves on, so the calls must follow the order of the
    // text.
    EXPECT_EQ(row.IntegerAfterKey(), 3);
    EXPECT_EQ(row.IntegerAfterKey(), 1);
    EXPECT_EQ(row.IntegerAfterKey(), 4);
    EXPECT_EQ(row.IntegerAfterKey(), 3000);
    EXPECT_FALSE(row.AtEnd());
    EXPECT_DOUBLE_EQ(row.DecimalAfterKey(), 1000.0);
    EXPECT_TRUE(row.AtEnd());
    EXPECT_EQ(row.IntegerAfterKey(), 0); // a missing value reads as 0

    // A cell without a terminating NUL ends at its width.
    const char cell[8] = {'N', 'b', '_', '1', '2', '3', '4', '5'};
    // Six characters cover "Nb_123". A row that read on past its width would give 12345.
    SettingTextRow bounded(cell, 6);
    EXPECT_EQ(bounded.IntegerAfterKey(), 123);
}

TEST(SettingText, NumbersFollowTheCLibraryRules) {
    struct Case {
        const char* text;
        int32_t integer;
        double decimal;
    };
    // Reading stops at the first character that does not fit: "1e3" is 1 as an integer, but 1000
    // as a decimal, which knows exponents. Only one sign is taken, so "+-1" is 0. An integer too
    // large for 32 bits is held at 2147483647, while the decimal keeps its value. The lowest
    // integer is written as a subtraction because 2147483648 itself does not fit an int.
    const Case cases[] = {
        {"42", 42, 42.0},
        {"  -7x", -7, -7.0},
        {"+9.5", 9, 9.5},
        {"9.0", 9, 9.0},
        {"abc", 0, 0.0},
        {"", 0, 0.0},
        {"1e3", 1, 1000.0},
        {"+-1", 0, 0.0},
        {"99999999999", 2147483647, 99999999999.0},
        {".5", 0, 0.5},
        {"-2147483648", -2147483647 - 1, -2147483648.0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParseInteger(c.text), c.integer) << c.text;
        EXPECT_DOUBLE_EQ(ParseDecimal(c.text), c.decimal) << c.text;
    }
}

TEST(SettingText, DecimalsIgnoreTheProcessLocale) {
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    // Copied at once, since a later setlocale may overwrite the string that the pointer refers to.
    std::string saved = previous ? previous : "C";
    bool switched = false;
    // Systems spell the same locale differently, so the first name that can be set is taken.
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"}) {
        if (std::setlocale(LC_NUMERIC, name)) {
            switched = true;
            break;
        }
    }
    // With a decimal comma in force, strtod would stop at the point and give 9 for "9.25".
    double value = ParseDecimal("9.25");
    SettingTextRow row("Sec1_9.0", 64);
    double boundary = row.DecimalAfterKey();
    // Restored before any check or skip, so that no later test runs with a decimal comma.
    std::setlocale(LC_NUMERIC, saved.c_str());
    // Without such a locale the values would have been read under the old one and prove nothing.
    if (!switched)
        GTEST_SKIP() << "no locale with a decimal comma is installed";
    EXPECT_DOUBLE_EQ(value, 9.25);
    EXPECT_DOUBLE_EQ(boundary, 9.0);
}

TEST(SettingTables, BaseRegisterImageHasEveryTripleFlaggedButTheBufferPort) {
    int flagged = 0;
    for (size_t i = 0; i < kNormalRegisterTriples; ++i) {
        // Three bytes a row: register, value, flag.
        const uint8_t* t = &Rg_Normal_Register_Setting[3 * i];
        EXPECT_LT(t[0], 0xA0);
        EXPECT_EQ(t[2], t[0] == 0x3C ? 0 : 1) << int(t[0]);
        flagged += t[2];
        if (i > 0) {
            // Strictly ascending also means that no register appears twice, so the lookup below
            // finds the only entry there is.
            EXPECT_GT(t[0], Rg_Normal_Register_Setting[3 * (i - 1)]) << "registers ascend";
        }
    }
    EXPECT_EQ(flagged, 94);
    // A few values that the rest of the driver depends on.
    auto value = [](uint8_t reg) {
        for (size_t i = 0; i < kNormalRegisterTriples; ++i) {
            if (Rg_Normal_Register_Setting[3 * i] == reg)
                return int(Rg_Normal_Register_Setting[3 * i + 1]);
        }
        // No byte can be -1, so it marks a register that the image does not contain, as 0x28
        // below.
        return -1;
    };
    EXPECT_EQ(value(0x05), 0x80); // 2400 dpi sensor mode
    EXPECT_EQ(value(0x03), 0x9D);
    EXPECT_EQ(value(0x29), 0xFF);
    EXPECT_EQ(value(0x87), 0x00);
    EXPECT_EQ(value(0x28), -1);
}

TEST(SettingTables, MotorCurvesPassThroughTheirTellingEntries) {
    // Entries 0, 1, 2, 5, 10, 25, 50, 100, 200, 300, 400, 500 and 509.
    const int entries[] = {0, 1, 2, 5, 10, 25, 50, 100, 200, 300, 400, 500, 509};
    // One row for each curve, the last for the back-home curve. The sixth is empty because that
    // curve has only 28 entries, too few for most of the positions; its values are checked by
    // formula further down.
    const std::vector<std::vector<double>> telling = {
        {203.92, 250.77, 289.77, 440.26, 770.61, 1631.32, 2488.18, 3557.77, 4948.66, 5832.6,
         6474.59, 6943.24, 6962.58},
        {205.92, 250.87, 280.97, 370.53, 523.28, 1084.8, 1619.83, 2279.72, 3090.47, 3680.19,
         4146.37, 4528.99, 4550.63},
        {198, 215.56, 230.59, 280.09, 362.75, 608.99, 889.88, 1212.6, 1583.72, 1815.87, 1979.71,
         2092.16, 2096.57},
        {5.07, 27.47, 48.81, 113.33, 218.82, 463.82, 681.8, 934.36, 1184.97, 1329.61, 1426.84, 1496,
         1500.49},
        {6.77, 12.04, 17.35, 33.19, 58.97, 117.21, 169.78, 231.36, 292.64, 328.15, 352.04, 369.03,
         370},
        {},
        {203.42, 240.74, 278.18, 422.65, 739.79, 1269.96, 1806.13, 2512.85, 3449.59, 4046.97,
         4481.71, 4786.67, 4800},
        {203.9, 250.77, 289.77, 440.26, 770.61, 1322.88, 1881.39, 2617.55, 3593.32, 4215.59,
         4668.45, 4986.11, 5000},
        {222.82, 223, 223.36, 224.45, 226.27, 231.35, 243.16, 273.12, 441.46, 3995.42, 4442.18,
         4781.21, 4800},
    };
    for (size_t k = 0; k < telling.size(); ++k) {
        // The index counts from 0 but the messages and the setting rows count curves from 1, so k
        // == 5 is curve 6.
        const double* curve = k < kCurveCount ? Rg_PPS_Curve[k] : Rg_PPS_Curve_BHome;
        const int32_t length = CurveLength(curve, kCurveCapacity);
        EXPECT_EQ(length, k == 5 ? 28 : 510) << "curve " << k + 1;
        // Equal neighbours are allowed, a falling value is not.
        for (int32_t i = 1; i < length; ++i)
            EXPECT_GE(curve[i], curve[i - 1]) << "curve " << k + 1 << " entry " << i;
        for (size_t e = 0; e < telling[k].size(); ++e)
            EXPECT_DOUBLE_EQ(curve[entries[e]], telling[k][e]) << "curve " << k + 1;
    }
    // Curve 6 is a straight line from 1.9 at entry 0 to 53.2 at entry 27. The products are not
    // exact in binary, hence the tolerance.
    for (int i = 0; i < 28; ++i)
        EXPECT_NEAR(Rg_PPS_Curve[5][i], 1.9 * (i + 1), 1e-9);
    // A length of 0 means that the first entry is already zero: this curve is empty.
    EXPECT_EQ(CurveLength(Rg_PPS_Curve_Scan_Dec, kCurveCapacity), 0);

    // The scan and short-move ramps of this model end between these entries.
    const double* c2 = Rg_PPS_Curve[1];
    // Entry 98 is the first of curve 2 to reach 2248.45. In curve 3 entry 63 is still just below
    // 1000 and entry 64 reaches it; 1000 is the PPS value of the short-move rows, which use curve
    // 3. A changed entry here would shift the end of a ramp.
    const double* c3 = Rg_PPS_Curve[2];
    EXPECT_LT(c2[97], 2248.45);
    EXPECT_GE(c2[98], 2248.45);
    EXPECT_GE(c3[63], 995.03);
    EXPECT_LE(c3[63], 996.51);
    EXPECT_GE(c3[64], 1000.0);
}

TEST(SettingTables, CurveLengthStopsAtTheFirstZeroOrTheCapacity) {
    // No zero anywhere, so only the capacity can end the count.
    std::vector<double> full(kCurveCapacity, 1.0);
    EXPECT_EQ(CurveLength(full.data(), kCurveCapacity), 520);
    full[0] = 0.0;
    EXPECT_EQ(CurveLength(full.data(), kCurveCapacity), 0);
}

TEST_F(SettingTablesTest, SensorSettingsCopyTheListsAndFourSpeedModes) {
    ASSERT_EQ(GetSensorSetting(), 1);
    EXPECT_EQ(api_iAcceleratedMode, 4);
    EXPECT_EQ(std::vector<int32_t>(api_iAcceleratedSpeed, api_iAcceleratedSpeed + 8),
              (std::vector<int32_t>{1, 2, 3, 4, 0, 0, 0, 0}));
    EXPECT_EQ(std::vector<int32_t>(api_iScanAcceleration, api_iScanAcceleration + 8),
              (std::vector<int32_t>{1, 1, 2, 4, 4, 4, 4, 0}));
    EXPECT_EQ(api_flb_exp_time[0], 28588);
    EXPECT_EQ(api_flb_exp_time[6], 14294);
    EXPECT_EQ(api_flb_exp_time[7], 0);
    // Four of the slots are filled; the others must have a count of 0 and no pointer.
    for (size_t slot = 0; slot < kSpeedModeSlots; ++slot) {
        const bool used = slot < 4;
        EXPECT_EQ(api_AFEConfig[slot][0].count, used ? 9 : 0) << slot;
        EXPECT_EQ(api_AFEConfig[slot][1].count, used ? 3 : 0) << slot;
        EXPECT_EQ(api_CCDConfig[slot][0].count, used ? 27 : 0) << slot;
        EXPECT_EQ(api_CCDConfig[slot][1].count, used ? 6 : 0) << slot;
        EXPECT_EQ(api_CCDConfig[slot][0].pairs != nullptr, used) << slot;
    }
    // All nine pairs are kept, the six zero pairs at the end included: a zero pair does not end
    // the list.
    EXPECT_EQ(Pairs(api_AFEConfig[2][0]),
              (std::vector<uint8_t>{0x01, 0x03, 0x02, 0x05, 0x03, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                    0, 0, 0}));
    EXPECT_EQ(Pairs(api_AFEConfig[0][1]),
              (std::vector<uint8_t>{0x01, 0x09, 0x02, 0x05, 0x03, 0x31}));
    // Of the 27 pairs only the first two and the last are compared, enough to show a copy that
    // starts or ends in the wrong place.
    const std::vector<uint8_t> mode4 = Pairs(api_CCDConfig[3][0]);
    EXPECT_EQ(std::vector<uint8_t>(mode4.begin(), mode4.begin() + 4),
              (std::vector<uint8_t>{0x16, 0x33, 0x18, 0x13}));
    EXPECT_EQ(std::vector<uint8_t>(mode4.end() - 2, mode4.end()),
              (std::vector<uint8_t>{0x5A, 0x40}));
    // The copies are the records' own.
    EXPECT_NE(api_CCDConfig[0][0].pairs, Rg_CCD_Color_Setting[0]);

    // After a clear the pointer tells whether there is data; the count alone does not.
    ClearSensorSetting();
    EXPECT_EQ(api_AFEConfig[0][0].pairs, nullptr);
    EXPECT_EQ(api_AFEConfig[0][0].count, 9); // the counts stay
}

TEST_F(SettingTablesTest, AFailedCopyLeavesNoCopies) {
    ASSERT_EQ(GetSensorSetting(), 1);
    // The first load has left copies, and the second fails on its first allocation. The null
    // pointers below therefore show that the older copies are gone as well.
    fv::memory::FailNextAllocationsForTesting(1);
    EXPECT_EQ(GetSensorSetting(), 0);
    // Ends the forced failures before anything else allocates.
    fv::memory::FailNextAllocationsForTesting(0);
    for (size_t slot = 0; slot < kSpeedModeSlots; ++slot) {
        for (int e = 0; e < 2; ++e) {
            EXPECT_EQ(api_AFEConfig[slot][e].pairs, nullptr);
            EXPECT_EQ(api_CCDConfig[slot][e].pairs, nullptr);
        }
    }
}

TEST_F(SettingTablesTest, LampTimingSectionsAndPeriodMultipliers) {
    ASSERT_EQ(GetFLEitem(), 1u);
    struct Case {
        int resolution;
        uint32_t tgw;
        uint32_t tgrDifference;
        uint8_t tp[4];
    };
    // TGw and TGr hold for all four timings of a resolution, while Tp has a value for each. Where
    // the text has no Tp, it becomes 1, not the 0 that a missing value gives in a plain row.
    const Case cases[] = {
        {0, 25493, 0, {8, 4, 2, 1}},    // 4800 dpi
        {1, 25493, 0, {8, 4, 2, 1}},    // 2400 dpi
        {2, 25493, 0, {1, 1, 1, 1}},    // 1200 dpi: no Tp key
        {5, 8480, 0, {1, 1, 1, 1}},     // 150 dpi
        {6, 14000, 5520, {1, 1, 1, 1}}, // 75 dpi
    };
    for (const Case& c : cases) {
        const FLEItem& item = api_FLE[c.resolution];
        EXPECT_EQ(item.count, 1) << c.resolution;
        // One section needs two boundaries, its start and its end: here 0.0 to 9.0.
        EXPECT_DOUBLE_EQ(item.boundary[0], 0.0);
        EXPECT_DOUBLE_EQ(item.boundary[1], 9.0);
        for (int t = 0; t < 4; ++t) {
            EXPECT_EQ(item.timing[0][t].TGw, c.tgw) << c.resolution;
            EXPECT_EQ(item.timing[0][t].TGr, c.tgrDifference) << c.resolution;
            EXPECT_EQ(item.timing[0][t].Tp, c.tp[t]) << c.resolution << " timing " << t;
        }
    }
    EXPECT_EQ(api_FLE[6].timing[0][0].SM, 1);
}

TEST_F(SettingTablesTest, SlopeSettingsParseNineRowsAndTheShortMoves) {
    ASSERT_EQ(GetSlopeSetting(nullptr, 8), 1);
    struct Row {
        int32_t curve, vref, unit, step;
    };
    const Row rows[] = {{5, 1, 4, 0}, {4, 1, 4, 0}, {3, 1, 4, 0},   {3, 1, 4, 0},  {2, 1, 2, 0},
                        {2, 1, 2, 0}, {1, 1, 2, 0}, {8, 1, 2, 510}, {7, 1, 2, 510}};
    for (size_t i = 0; i < std::size(rows); ++i) {
        EXPECT_EQ(api_slopeRec[i].curve, rows[i].curve) << i;
        EXPECT_EQ(api_slopeRec[i].vref, rows[i].vref) << i;
        EXPECT_EQ(api_slopeRec[i].unit, rows[i].unit) << i;
        EXPECT_EQ(api_slopeRec[i].stepLimit, rows[i].step) << i;
    }
    // Still zero from SetUp: the load writes nine rows and leaves the tenth alone.
    EXPECT_EQ(api_slopeRec[9].curve, 0);
    for (const SlopeRec* row : {&api_SD_F_Rec, &api_SD_B_Rec}) {
        EXPECT_EQ(row->curve, 3);
        EXPECT_EQ(row->unit, 4);
        EXPECT_EQ(row->stepLimit, 3000);
        EXPECT_DOUBLE_EQ(row->pps, 1000.0);
    }
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(api_SlopeCurve[i].count, i == 5 ? 28 : 510) << i;
        ASSERT_NE(api_SlopeCurve[i].curve, nullptr);
        // The record must own a copy, as ClearSlopeData releases it; the built-in table must not
        // be released.
        EXPECT_NE(api_SlopeCurve[i].curve, Rg_PPS_Curve[i]);
    }
    EXPECT_EQ(api_SlopeCurve[8].curve, nullptr);
    EXPECT_EQ(ScanObj.m_FastCurveCount, 510);
    // 222.82 is the first entry of the back-home curve, which tells that this one was copied and
    // not one of the eight others.
    EXPECT_DOUBLE_EQ(ScanObj.m_FastCurve[0], 222.82);
    EXPECT_EQ(ScanObj.m_ScanCurve, nullptr);
    EXPECT_DOUBLE_EQ(ScanObj.m_StartSpeed, 7.0);
    EXPECT_EQ(ScanObj.m_Divisor, 2);
    EXPECT_EQ(ScanObj.m_BackHomeOffset, 120);
    EXPECT_EQ(SS_Vref, 1);
    EXPECT_DOUBLE_EQ(StopTimems, 500.0);

    ClearSlopeData();
    EXPECT_EQ(api_SlopeCurve[0].curve, nullptr);
    EXPECT_EQ(ScanObj.m_FastCurve, nullptr);
}

TEST_F(SettingTablesTest, SlopeSettingsKeepNothingWhenMemoryRunsOut) {
    // The first curve copy fails; the back-home curve is still copied and then released.
    fv::memory::FailNextAllocationsForTesting(1);
    // A single failure is enough for the whole load to be given up, including the copies that
    // succeeded.
    EXPECT_EQ(GetSlopeSetting(nullptr, 8), 0);
    fv::memory::FailNextAllocationsForTesting(0);
    for (const SlopeCurveRec& c : api_SlopeCurve)
        EXPECT_EQ(c.curve, nullptr);
    EXPECT_EQ(ScanObj.m_FastCurve, nullptr);
    EXPECT_EQ(ScanObj.m_ScanCurve, nullptr);
    // A later attempt starts afresh.
    EXPECT_EQ(GetSlopeSetting(nullptr, 8), 1);
    EXPECT_NE(ScanObj.m_FastCurve, nullptr);
}

TEST(SettingParsers, IntegerListsOfDigitsCommasAndSpaces) {
    struct Case {
        const char* text;
        int bytes;
        std::vector<int> values;
    };
    // The byte count is the room in the output: 12 bytes hold three 4-byte integers, so
    // "1,2,3,4,5" ends after 3, and 0 bytes hold none. A foreign character such as the semicolon
    // empties the whole list, even after a good number.
    const Case cases[] = {
        {"12, 0, 7", 16, {12, 0, 7}},
        {"12; 7", 16, {}},
        {"1,2,3,4,5", 12, {1, 2, 3}},
        {"5, 6   ", 16, {5, 6}},
        {"", 16, {}},
        {"   ", 16, {}},
        {"x1, 2", 16, {}}, // a first token that is not a number ends the list at once
        {"7 8", 0, {}},
    };
    for (const Case& c : cases) {
        // A writable copy, because the parser changes the text it is given.
        std::string text = c.text;
        std::vector<int> values(8, -1);
        int n = GetIntegerList(text.data(), values.data(), c.bytes);
        // A negative result counts as an empty list here; unclamped it would turn into a huge
        // size.
        values.resize(size_t(std::max(n, 0)));
        EXPECT_EQ(values, c.values) << '"' << c.text << '"';
    }
    // Trailing blanks are cut off the caller's text.
    char text[] = "3, 4  ";
    int values[4] = {};
    EXPECT_EQ(GetIntegerList(text, values, 16), 2);
    EXPECT_STREQ(text, "3, 4");
}
