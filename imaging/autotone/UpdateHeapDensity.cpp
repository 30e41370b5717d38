#include "imaging/autotone/UpdateHeapDensity.h"

#include "core/types/GammaTable.h"
#include "imaging/autotone/AutoToneCommon.h"
#include "imaging/autotone/AutoToneWorkspace.h"

#include <cmath>

namespace {

constexpr unsigned char kSwitchRemap = 0x11;

// A channel's counted histograms and its second base gamma.
struct Channel {
    const uint32_t* heap256;
    const uint32_t* heap65536;
    const uint16_t* gamma;
};

// Finds, for ascending targets, the position of each target in a gamma table exactly as a walk
// from entry 0 would: the walk stops at the first entry above the target (j4) and remembers
// the last entry below it (j1) and the first and last entries equal to it (j2, j3). One sweep
// serves all targets because j4 only moves forward as the target grows; every entry before j4
// is at most the target, so the equal entries are those equal to the running maximum.
class InversePositionSweep {
public:
    explicit InversePositionSweep(const uint16_t* g) : g_(g) {}

    // The position of `t`, or false when the target has none. Targets must not decrease.
    bool Position(uint32_t t, double& position) {
        while (j4_ < kGammaEntries && g_[j4_] <= t) {
            uint32_t v = g_[j4_];
            if (j4_ == 0 || v > max_) {
                max_ = v;
                firstMax_ = lastMax_ = j4_;
            } else if (v == max_) {
                lastMax_ = j4_;
            }
            ++j4_;
        }
        if (j4_ == 0)
            return false; // the first entry is already above the target
        if (max_ == t) {
            position = firstMax_ == lastMax_ ? double(firstMax_) : (firstMax_ + lastMax_) / 2.0;
            return true;
        }
        if (j4_ == kGammaEntries)
            return false; // the target lies above every entry
        // Every entry before j4 lies below the target, so the last of them is j1.
        uint32_t j1 = j4_ - 1;
        position = j1 + double(j4_ - j1) * (double(t) - g_[j1]) / (double(g_[j4_]) - g_[j1]);
        return true;
    }

private:
    const uint16_t* g_;
    uint32_t j4_ = 0;
    uint32_t max_ = 0;
    uint32_t firstMax_ = 0;
    uint32_t lastMax_ = 0;
};

// The counted histogram H (last bin `last`) read at the fractional bin p.
uint32_t Contribution(const uint32_t* h, uint32_t last, double p) {
    double k = std::floor(p);
    double q = p - k;
    if (k >= last)
        return h[last];
    uint32_t i = static_cast<uint32_t>(k);
    if (q > 0)
        return fv::autotone::TruncUInt32(q * h[i + 1] + (1 - q) * h[i]);
    return h[i];
}

uint32_t SaturatingTotal(const uint32_t* heap, uint32_t bins) {
    uint64_t total = 0;
    for (uint32_t i = 0; i < bins; ++i)
        total += heap[i];
    return total > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(total);
}

uint32_t SaturatingAdd(uint32_t a, uint32_t b) {
    return b > UINT32_MAX - a ? UINT32_MAX : a + b;
}

void Update(const Channel* channels, int count, unsigned char switchValue) {
    AutoToneWorkspace& w = AutoTone();
    bool remap = switchValue == kSwitchRemap;
    for (int c = 0; c < count; ++c)
        remap = remap && channels[c].gamma != nullptr;
    if (!remap) {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t sum = 0;
            for (int c = 0; c < count; ++c)
                sum = SaturatingAdd(sum, channels[c].heap256[i]);
            w.HeapDensityW[i] = sum;
        }
        for (uint32_t i = 0; i < 65536; ++i) {
            uint32_t sum = 0;
            for (int c = 0; c < count; ++c)
                sum = SaturatingAdd(sum, channels[c].heap65536[i]);
            w.HeapDensityW2[i] = sum;
        }
    } else {
        for (uint32_t i = 0; i < 256; ++i)
            w.HeapDensityW[i] = 0;
        for (int c = 0; c < count; ++c) {
            InversePositionSweep sweep(channels[c].gamma);
            for (uint32_t i = 0; i < 256; ++i) {
                double f;
                if (sweep.Position(257 * i, f))
                    w.HeapDensityW[i] =
                        SaturatingAdd(w.HeapDensityW[i],
                                      Contribution(channels[c].heap256, 255, (f + 128.5) / 257));
            }
        }
        for (uint32_t i = 0; i < 65536; ++i)
            w.HeapDensityW2[i] = 0;
        for (int c = 0; c < count; ++c) {
            InversePositionSweep sweep(channels[c].gamma);
            for (uint32_t i = 0; i < 65536; ++i) {
                double f;
                if (sweep.Position(i, f))
                    w.HeapDensityW2[i] = SaturatingAdd(
                        w.HeapDensityW2[i], Contribution(channels[c].heap65536, 65535, f + 0.499));
            }
        }
    }
    w.SampleOfDensityW = SaturatingTotal(w.HeapDensityW, 256);
    w.SampleOfDensityW2 = SaturatingTotal(w.HeapDensityW2, 65536);
}

} // namespace

void UpdateHeapDensity_With2ndBase_MONO(unsigned char switchValue) {
    AutoToneWorkspace& w = AutoTone();
    const Channel channel{w.HeapDensityM, w.HeapDensityM2, w.pBaseGammaM};
    Update(&channel, 1, switchValue);
}

void UpdateHeapDensity_With2ndBase_RGB(unsigned char switchValue) {
    AutoToneWorkspace& w = AutoTone();
    const Channel channels[3] = {{w.HeapDensityR, w.HeapDensityR2, w.pBaseGammaR},
                                 {w.HeapDensityG, w.HeapDensityG2, w.pBaseGammaG},
                                 {w.HeapDensityB, w.HeapDensityB2, w.pBaseGammaB}};
    Update(channels, 3, switchValue);
}
