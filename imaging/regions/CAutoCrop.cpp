/*
 * Supplies the colour arithmetic for the crop templates: comparing two colours sample by sample,
 * summing samples, and packing the averages back into a colour word.
 */
#include "imaging/regions/CAutoCrop.h"

namespace {

constexpr int kShifts[3] = {8, 16, 24};
constexpr int kNearTolerance = 95;

int Sample(unsigned long word, int shift) {
    return int((word >> shift) & 0xff);
}

} // namespace

bool IsNearColor(unsigned long a, unsigned long b) {
    for (int shift : kShifts) {
        const int d = Sample(a, shift) - Sample(b, shift);
        if (d < -kNearTolerance || d > kNearTolerance)
            return false;
    }
    return true;
}

void CAutoCrop::AddSamples(unsigned long word, uint64_t sums[3]) {
    for (int i = 0; i < 3; ++i)
        sums[i] += uint64_t(Sample(word, kShifts[i]));
}

// divisor must not be zero; quotients are cut to whole numbers and bits 0-7 stay 0.
unsigned long CAutoCrop::PackSamples(const uint64_t sums[3], uint64_t divisor) {
    unsigned long word = 0;
    for (int i = 0; i < 3; ++i)
        word |= (unsigned long)((sums[i] / divisor) & 0xff) << kShifts[i];
    return word;
}
