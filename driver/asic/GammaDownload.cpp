/*
 * Inverts a gamma curve of 8-bit outputs into a table that gives, for an output, the input where
 * the curve reaches it, and loads it into the chip. SetGammaCurve checks its arguments, has
 * MakeInverseGamma build the table, then hands direction and clip flags to ScanObj before writing
 * the table. A rejected argument or failed step returns 0.
 */
#include "driver/asic/GammaDownload.h"

#include "driver/asic/ChipRegisterAccess.h"
#include "driver/asic/DriverMemory.h"
#include "driver/asic/ScanCtrl.h"

#include <cstring>

using namespace fv::driver;

namespace {

constexpr uint16_t kNoInput = 0xFFFF;

// The gamma memory address of a channel, or -1.
int32_t GammaAddress(unsigned char channel) {
    switch (channel) {
    case 1:
        return 0x000;
    case 2:
    case 4:
        return 0x100;
    case 3:
        return 0x200;
    default:
        return -1;
    }
}

// Gives 1 for a rising curve, -1 for a falling one and 0 for a flat one. The first change sets the
// direction and equal neighbours are skipped, so 5, 5, 7, 6 gives 1 with monotonic false.
int Direction(const uint8_t* curve, bool& monotonic) {
    int direction = 0;
    monotonic = true;
    for (int32_t i = 1; i < kGammaCurveEntries; ++i) {
        int step = curve[i] > curve[i - 1] ? 1 : curve[i] < curve[i - 1] ? -1 : 0;
        if (step == 0)
            continue;
        if (direction == 0)
            direction = step;
        else if (step != direction)
            monotonic = false;
    }
    return direction;
}

} // namespace

bool fv::driver::MakeInverseGamma(const uint8_t* curve, InverseGamma& out) {
    bool monotonic = true;
    out = {};
    out.direction = Direction(curve, monotonic);
    if (!monotonic)
        return false;

    // A flat curve has direction 0 and takes the falling path, with lo equal to hi.
    const bool rising = out.direction == 1;
    const uint8_t lo = rising ? curve[0] : curve[kGammaCurveEntries - 1];
    const uint8_t hi = rising ? curve[kGammaCurveEntries - 1] : curve[0];
    // Outputs beyond the curve's ends: below its low end the chip must never select them from
    // the wrong side, above its high end never reach them. Entry 255 follows the entries
    // below it.
    if (lo != 0) {
        out.lowClip = true;
        out.entries[0] = lo;
        for (int v = 1; v < lo; ++v)
            out.entries[v] = rising ? 0 : kNoInput;
    }
    if (hi != 255) {
        out.highClip = true;
        for (int v = hi + 1; v <= 255; ++v)
            out.entries[v] = rising ? kNoInput : 0;
    }

    // Starting at the low-output end makes outputs climb for falling curves too. An entry thus
    // holds the smallest input of a run when rising, the largest when falling.
    const int32_t first = rising ? 0 : kGammaCurveEntries - 1;
    const int32_t step = rising ? 1 : -1;
    int runValue = curve[first];
    int32_t runStart = first;
    out.entries[runValue] = uint16_t(first);
    for (int32_t input = first + step; input >= 0 && input < kGammaCurveEntries; input += step) {
        const int o = curve[input];
        if (o == runValue)
            continue;
        // Rising outputs 0, 0, 1, 3 put inputs 0, 2 and 3 in entries 0, 1 and 3; skipped output 2
        // gets input 2, where the run of 1 began.
        out.entries[o] = uint16_t(input);
        // Outputs the curve jumps over map to the input at which the run before the jump began.
        const int from = o > runValue ? runValue + 1 : o + 1;
        const int to = o > runValue ? o : runValue;
        for (int v = from; v < to; ++v)
            out.entries[v] = uint16_t(runStart);
        runValue = o;
        runStart = input;
    }
    return true;
}

int SetGammaCurve(unsigned char channel, int entries, int width, void* curve) {
    KBlock<uint8_t> work(kGammaCurveEntries);
    if (!work)
        return 0;
    const int32_t address = GammaAddress(channel);
    if (entries != kGammaCurveEntries || width != 1 || !curve || address < 0)
        return 0;
    std::memcpy(work.get(), curve, kGammaCurveEntries);

    InverseGamma inverse;
    if (!MakeInverseGamma(work.get(), inverse))
        return 0;
    if (!ScanObj.SetGammaReg(inverse.direction, channel, inverse.highClip, inverse.lowClip))
        return 0;

    uint8_t bytes[256 * 2];
    // Low byte first: 0x0123 goes out as 0x23, 0x01.
    for (size_t v = 0; v < inverse.entries.size(); ++v) {
        bytes[2 * v] = uint8_t(inverse.entries[v]);
        bytes[2 * v + 1] = uint8_t(inverse.entries[v] >> 8);
    }
    // The table is written only after the busy bit clears; a failed wait leaves it unsent.
    if (!WaitForRegisterBitsClear(ScanObj, kRegStatus, kStatusBusy))
        return 0;
    return ScanObj.WriteSRAM(uint16_t(address), bytes, sizeof bytes) ? 1 : 0;
}
