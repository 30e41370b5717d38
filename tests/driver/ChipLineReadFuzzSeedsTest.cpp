// The chip line-read fuzz target over inputs like its seeds: each run ends cleanly, whatever
// the device hands over.
#include "../fuzz/ChipLineReadFuzz.cpp"

#include "DriverTestSupport.h"

#include <gtest/gtest.h>

TEST(ChipLineReadFuzz, SeedLikeInputsEndCleanly) {
    fv::clock::ScopedSimulatedTime time(1'000'000);
    auto with = [](std::vector<uint8_t> head, size_t bytes, uint8_t fill) {
        head.resize(head.size() + bytes, fill);
        return head;
    };
    const std::vector<std::vector<uint8_t>> inputs = {
        with({2, 0, 100, 0, 3, 10, 20, 0}, 101 * 3 * 12, 0x40), // colour 300 dpi, enough data
        with({5, 7, 50, 0, 1, 0, 0, 8}, 10240, 0x11),           // 16-bit gray at 2400 dpi
        with({0, 0, 201, 0, 7, 1, 1, 4}, 202 * 3 * 10, 7),      // odd width at 75 dpi, short
        {1, 0, 10, 0, 0, 0, 0, 0},                              // no data, no counter
        with({6, 0, 10, 0, 0, 0, 0, 4}, 64, 0),                 // a resolution not offered
        {1, 2, 3},                                              // too short to mean a scan
    };
    for (const auto& input : inputs) {
        EXPECT_EQ(LLVMFuzzerTestOneInput(input.data(), input.size()), 0);
        EXPECT_EQ(Uapi_Ret, 0);
        EXPECT_EQ(inscan, 0);
    }
    fv::emulator::EmulatorBus::Instance().Plug();
}
