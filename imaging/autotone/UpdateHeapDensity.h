// The working level histograms the tone-table builders analyse: the counted histograms, or
// with switch 0x11 the counted histograms resampled onto the output scale of the second base
// gamma.
#pragma once

#include <cstdint>

// Rewrite HeapDensityW, HeapDensityW2 and their totals from the counted histograms.
void UpdateHeapDensity_With2ndBase_MONO(unsigned char switchValue);
void UpdateHeapDensity_With2ndBase_RGB(unsigned char switchValue);
