/*
 * Pins single entries of the shadow-to-highlight tables, straight and power-shaped, in 16-bit and
 * byte form. SetGeometry tells the builders the entry size and count, so it runs before each
 * change of output buffer type. Type 1 maps the table index itself, while type 2 maps the value
 * that a base table holds for that entry.
 */
#include "AutoToneTestSupport.h"

#include "imaging/autotone/AdaptiveGammaCalulate.h"

#include <gtest/gtest.h>

using namespace fv::autotone::test;

TEST(AdaptiveGammaCalulate, Type1OnSixteenBitTables) {
    WorkingBuffers buffers;
    buffers.SetGeometry(2, 65536, 1);
    std::vector<uint16_t> line(65536), power(65536);
    AdaptiveGammaThruCalulateType1(255, 0, line.data());
    AdaptiveGammaPhotoCalulateType1(0.5, 255, 0, power.data());
    EXPECT_EQ(line[0], 0);
    // Level 255 stands for index 255 * 256 = 65280, so 32640 is halfway: 0.5 * 65535 = 32767.5,
    // cut to 32767.
    EXPECT_EQ(line[32640], 32767);
    EXPECT_EQ(power[32640], 46340);
    EXPECT_EQ(line[65279], 65533);
    EXPECT_EQ(line[65280], 65535);
    EXPECT_EQ(power[65535], 65535);

    std::vector<uint16_t> step(65536);
    AdaptiveGammaThruCalulateType1(100, 100, step.data());
    EXPECT_EQ(step[25600], 0);
    EXPECT_EQ(step[25601], 65535);
}

TEST(AdaptiveGammaCalulate, Type1OnByteTablesUsesTheLevelsUnscaled) {
    WorkingBuffers buffers;
    buffers.SetGeometry(1, 256, 1);
    std::vector<uint8_t> t(256);
    AdaptiveGammaThruCalulateType1(200, 50, t.data());
    EXPECT_EQ(t[50], 0);
    EXPECT_EQ(t[125], 127);
    // 149 / 150 * 255 = 253.3, cut rather than rounded.
    EXPECT_EQ(t[199], 253);
    EXPECT_EQ(t[200], 255);
}

TEST(AdaptiveGammaCalulate, Type2ReadsTheBaseTable) {
    WorkingBuffers buffers;
    std::vector<uint16_t> base(65536);
    for (uint32_t j = 0; j < 65536; ++j)
        base[j] = uint16_t(j % 257 == 0 ? 40000 : 0);
    buffers.SetGeometry(1, 256, 1);
    std::vector<uint8_t> bytes(256, 7);
    // Multiples of 257 hold the highlight value 40000; any other index would read 0 and give 0.
    AdaptiveGammaThruCalulateType2(40000, 0, 40001, base.data(), bytes.data());
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(bytes[i], 255) << "byte entry i reads the base table at 257 i";

    buffers.SetGeometry(2, 65536, 1);
    for (uint32_t j = 0; j < 65536; ++j)
        base[j] = uint16_t(j);
    std::vector<uint16_t> step(65536), wide(65536), narrow(65536);
    AdaptiveGammaThruCalulateType2(30000, 30000, 1, base.data(), step.data());
    EXPECT_EQ(step[30000], 0);
    EXPECT_EQ(step[30001], 65535);
    AdaptiveGammaPhotoCalulateType2(2.0, 50000, 10000, 40001, base.data(), wide.data());
    AdaptiveGammaPhotoCalulateType2(2.0, 50000, 10000, 3, base.data(), narrow.data());
    EXPECT_EQ(wide, narrow) << "the range argument does not enter";
    // ((30000 - 10000) / 40000)^2 * 65535 = 16383.75, cut to 16383.
    EXPECT_EQ(wide[30000], 16383);
    EXPECT_EQ(wide[9000], 0);
    EXPECT_EQ(wide[60000], 65535);
}
