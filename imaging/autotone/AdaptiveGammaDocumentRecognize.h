// Document type recognition: slope figures of the neighbour-difference histograms, scaled by
// the width of the level histogram's well-filled range, judged by a fixed decision list
// against the five criteria thresholds of the parameter record.
#pragma once

#include "imaging/autotone/AdaptiveGammaGenerate.h"
#include "imaging/autotone/CharacterizeHeapOnLog.h"

// The figures and characterisation records of the last recognition.
struct DocumentRecognizeFigures {
    tagHEAP_LOG_INFO HeapInfoDensityM, HeapInfoEdgeMx, HeapInfoEdgeMy;
    tagHEAP_LOG_INFO HeapInfoDensityR, HeapInfoDensityG, HeapInfoDensityB;
    tagHEAP_LOG_INFO HeapInfoEdgeRx, HeapInfoEdgeGx, HeapInfoEdgeBx;
    tagHEAP_LOG_INFO HeapInfoEdgeRy, HeapInfoEdgeGy, HeapInfoEdgeBy;
    double KxM, KyM;
    double KxR, KxG, KxB, KyR, KyG, KyB;
    double Kx, Ky;
};

DocumentRecognizeFigures& RecognizeFigures();

// Both read the histograms just counted for the preview and always return 0; the type is
// 0xF000 when a histogram cannot be characterised.
int AdaptiveGammaDocumentRecognize_MONO(const tagSTAD_IMAGE_INFO* image, unsigned short* type);
int AdaptiveGammaDocumentRecognize_RGB(const tagSTAD_IMAGE_INFO* image, unsigned short* type);

// The decision lists over the current figures and thresholds.
unsigned short ConclusionOfCriteria_MONO();
unsigned short ConclusionOfCriteria_RGB();
