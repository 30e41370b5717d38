// Characterisation of a 256-bin histogram on a logarithmic count scale (percentile segments of
// the clipped log-count mass), and the two least-squares fits of automatic tone.
#pragma once

#include <cstdint>

struct tagHEAP_LOG_RANGE {
    double Start;
    double End;
    double Width;
    double Height;
};

struct tagHEAP_LOG_INFO {
    tagHEAP_LOG_RANGE Range000_009;
    tagHEAP_LOG_RANGE Range010_019;
    tagHEAP_LOG_RANGE Range020_039;
    tagHEAP_LOG_RANGE Range040_059;
    double Median;
    double MedianStep;
    tagHEAP_LOG_RANGE Range060_079;
    tagHEAP_LOG_RANGE Range080_089;
    tagHEAP_LOG_RANGE Range090_100;
    uint32_t NonZeroBins;
    double LogMean;
    uint32_t SeekThreshold;
    int32_t SeekLast;
    int32_t SeekFirst;
};

// Returns 0, 1 (fewer than two distinct occupied bins) or 129 (a percentile border was not
// found). The clip depth is that of the working parameter record.
int CharacterizeHeapOnLog(const uint32_t* heap, uint32_t total, tagHEAP_LOG_INFO* info);
// Finds the first and last bins whose count reaches 10 to the power `level`.
void SeekRangeOverHeap(const uint32_t* heap, double level, tagHEAP_LOG_INFO* info);
// Least-squares slope through 3, 4 or 5 segment mid-points (height over position).
double EstimeteLine_K(const tagHEAP_LOG_INFO* info, int points);
// Least-squares line through n points; returns 1, or 0 without writing when no single line is
// determined (n below 1, or all x equal).
int LinearMatching(const double* x, const double* y, int n, double* slope, double* intercept);
