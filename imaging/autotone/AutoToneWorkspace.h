// The working state of the automatic-tone library: the parameter record, the table geometry,
// the working buffers with their histograms and totals, and the second base gamma of the call
// in progress. Every entry call rewrites it before reading it; calls must not overlap.
#pragma once

#include "imaging/autotone/ParameterOfSTAD.h"

#include <cstdint>

struct AutoToneWorkspace {
    // Parameter block of the call (loaded by LoadParameterOfSTAD).
    tagSTAD_PARAMS IPPforSTAD{};
    uint8_t GammaAlgorithmPhoto = 0;
    uint8_t GammaAlgorithmText = 0;
    uint8_t GammaAlgorithmOther = 0;
    uint8_t GammaAlgorithmThru = 0;
    uint8_t GammaAlgorithmCMM = 0;
    uint8_t SecondBaseGammaSelected = 0;

    // Table geometry of the table step.
    uint16_t RequestedGammaInputBits = 0;
    uint16_t RequestedGammaOutputBits = 0;
    uint16_t RequestedGammaColors = 0;
    int GenerateGammaUnitSize = 0;
    int GenerateGammaUnitRange = 0;
    uint32_t GenerateGammaTableSize = 0;
    uint32_t GenerateNumberOfGammaTable = 0;
    void* pvAdaptiveGammaR = nullptr;
    void* pvAdaptiveGammaG = nullptr;
    void* pvAdaptiveGammaB = nullptr;

    // Second base gamma: up to three tables of 65536 entries in BaseGamma.
    uint16_t* BaseGamma = nullptr;
    uint32_t BaseGammaSize = 0;
    uint16_t* pBaseGammaR = nullptr;
    uint16_t* pBaseGammaG = nullptr;
    uint16_t* pBaseGammaB = nullptr;
    uint16_t* pBaseGammaM = nullptr;

    // Level histograms over 8-bit (256 bins) and 16-bit (65536 bins) levels, and the working
    // density histograms the builders read.
    uint32_t* HeapDensityR = nullptr;
    uint32_t* HeapDensityG = nullptr;
    uint32_t* HeapDensityB = nullptr;
    uint32_t* HeapDensityM = nullptr;
    uint32_t* HeapDensityW = nullptr;
    uint32_t* HeapDensityR2 = nullptr;
    uint32_t* HeapDensityG2 = nullptr;
    uint32_t* HeapDensityB2 = nullptr;
    uint32_t* HeapDensityM2 = nullptr;
    uint32_t* HeapDensityW2 = nullptr;
    double* LogHeap = nullptr;

    // Histograms of horizontal (x) and vertical (y) neighbour differences.
    uint32_t* HeapEdgeRx = nullptr;
    uint32_t* HeapEdgeGx = nullptr;
    uint32_t* HeapEdgeBx = nullptr;
    uint32_t* HeapEdgeRy = nullptr;
    uint32_t* HeapEdgeGy = nullptr;
    uint32_t* HeapEdgeBy = nullptr;
    uint32_t* HeapEdgeMx = nullptr;
    uint32_t* HeapEdgeMy = nullptr;

    // Totals.
    uint32_t SampleOfDensityMONO = 0;
    uint32_t SampleOfDensityRGB = 0;
    uint32_t SampleOfDensityW = 0;
    uint32_t SampleOfDensityW2 = 0;
    uint32_t SampleOfEdgeMx = 0;
    uint32_t SampleOfEdgeRx = 0;
    uint32_t SampleOfEdgeGx = 0;
    uint32_t SampleOfEdgeBx = 0;
    uint32_t SampleOfEdgeMy = 0;
    uint32_t SampleOfEdgeRy = 0;
    uint32_t SampleOfEdgeGy = 0;
    uint32_t SampleOfEdgeBy = 0;
};

// The library's one working state.
AutoToneWorkspace& AutoTone();

inline constexpr int kAutoToneNoMemory = 224;

// Obtains the working buffers (zero-filled) in groups: second base gamma; the 256-bin
// histograms and LogHeap; the 65536-bin histograms; the difference histograms. On failure
// every buffer obtained here is released and the result is 224.
int allocate_ImageProcessingBufferStrage(const tagSTAD_IMAGE_INFO* image, AutoToneWorkspace& w);
// Frees every working buffer that is there and forgets it.
int release_ImageProcessingBufferStrage(AutoToneWorkspace& w);

// Holds the working buffers for one entry call.
class StImageProcessingBuffers {
public:
    explicit StImageProcessingBuffers(const tagSTAD_IMAGE_INFO* image)
        : code_(allocate_ImageProcessingBufferStrage(image, AutoTone())) {}
    ~StImageProcessingBuffers() { release_ImageProcessingBufferStrage(AutoTone()); }
    StImageProcessingBuffers(const StImageProcessingBuffers&) = delete;
    StImageProcessingBuffers& operator=(const StImageProcessingBuffers&) = delete;
    int code() const { return code_; }

private:
    int code_;
};
