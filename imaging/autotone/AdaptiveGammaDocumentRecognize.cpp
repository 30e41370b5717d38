/*
 * Turns the histograms left in the working state into a document type. Each channel yields a
 * horizontal and a vertical figure, formed from the slope of its difference histogram and the
 * width of its level range, and Conclude runs these through an ordered list of rules in which the
 * first match wins. Figures and characterisation records pass through the one static record behind
 * RecognizeFigures, so the ConclusionOfCriteria functions are meaningful only after a recognition
 * function has filled it.
 */
#include "imaging/autotone/AdaptiveGammaDocumentRecognize.h"

#include "imaging/autotone/AutoToneWorkspace.h"

#include <optional>

namespace {

// The five thresholds widened from single precision.
struct Thresholds {
    double pureText, text, photo, photoOne, purePhoto;
};

Thresholds ReadThresholds() {
    const float* c = AutoTone().IPPforSTAD.Criteria;
    return {c[0], c[1], c[2], c[3], c[4]};
}

// Characterises the three histograms of one channel and returns the range of its level
// histogram, or nothing when one of them could not be characterised.
std::optional<double> MeasureChannel(const uint32_t* level, uint32_t levelTotal,
                                     const uint32_t* edgeX, uint32_t edgeXTotal,
                                     const uint32_t* edgeY, uint32_t edgeYTotal,
                                     tagHEAP_LOG_INFO& levelInfo, tagHEAP_LOG_INFO& xInfo,
                                     tagHEAP_LOG_INFO& yInfo) {
    // All three run before the codes are tested, so a failure in one histogram does not skip the
    // others.
    int a = CharacterizeHeapOnLog(level, levelTotal, &levelInfo);
    int b = CharacterizeHeapOnLog(edgeX, edgeXTotal, &xInfo);
    int c = CharacterizeHeapOnLog(edgeY, edgeYTotal, &yInfo);
    if (a != 0 || b != 0 || c != 0)
        return std::nullopt;
    // Mean of the two edge log means weighted by sample count: 1.0 over 300 samples and 2.0 over
    // 100 give 1.25. It is capped at the level histogram's own log mean before the range search
    // gets it.
    double level10 = (xInfo.LogMean * edgeXTotal + yInfo.LogMean * edgeYTotal) /
                     (double(edgeXTotal) + double(edgeYTotal));
    if (level10 > levelInfo.LogMean)
        level10 = levelInfo.LogMean;
    SeekRangeOverHeap(level, level10, &levelInfo);
    // Both ends count, so a range from 20 to 219 is 200 levels wide.
    return static_cast<float>(levelInfo.SeekLast - levelInfo.SeekFirst + 1);
}

double Figure(const tagHEAP_LOG_INFO& info, double range) {
    // The constants reduce to a quarter: slope 0.5 over a range of 200 gives 64 * 0.5 * 200 / 256
    // = 25.
    return 64 * EstimeteLine_K(&info, 3) * range / 256;
}

bool AllAbove(const double* v, int n, double t) {
    // The comparison is strict here and in AllBelow, so a figure equal to the threshold fails
    // both, and !AllBelow does not mean AllAbove.
    for (int i = 0; i < n; ++i)
        if (!(v[i] > t))
            return false;
    return true;
}

bool AllBelow(const double* v, int n, double t) {
    for (int i = 0; i < n; ++i)
        if (!(v[i] < t))
            return false;
    return true;
}

bool AnyBelow(const double* v, int n, double t) {
    for (int i = 0; i < n; ++i)
        if (v[i] < t)
            return true;
    return false;
}

// The decision list over `channels` channels with horizontal figures kx and vertical ky.
unsigned short Conclude(const double* kx, const double* ky, int channels, double meanX,
                        double meanY) {
    const Thresholds t = ReadThresholds();
    // Room for three channels in two directions, horizontal figures first.
    double all[6];
    for (int c = 0; c < channels; ++c) {
        all[c] = kx[c];
        all[channels + c] = ky[c];
    }
    const int n = 2 * channels;
    if (AllAbove(all, n, t.pureText))
        return kDocTypePureText;
    if (AllAbove(all, n, t.text))
        return kDocTypeText;
    bool everyChannelOne = true;
    bool someChannelBoth = false;
    for (int c = 0; c < channels; ++c) {
        everyChannelOne = everyChannelOne && (kx[c] > t.text || ky[c] > t.text);
        someChannelBoth = someChannelBoth || (kx[c] > t.text && ky[c] > t.text);
    }
    const double twiceText = static_cast<float>(2 * static_cast<float>(t.text));
    // A strong direction may make up for a weak one: if text were 10 and photo 5, figures 14 and 8
    // on one channel would sum to 22, above 20, and pass although 8 is below the text threshold.
    if (meanX + meanY > twiceText && everyChannelOne && AllAbove(all, n, t.photo))
        return kDocTypeText;
    // With one channel the means are the figures themselves, so the plain text rule has already
    // taken this case; it matters for three channels, where one may lag behind.
    if (meanX > t.text && meanY > t.text && someChannelBoth && AllAbove(all, n, t.photo))
        return kDocTypeText;
    if (AllBelow(all, n, t.purePhoto))
        return kDocTypePurePhoto;
    // Must precede the photo rule, which would also match figures lying between the photo and text
    // thresholds.
    if (!AllBelow(kx, channels, t.photo) && !AllBelow(ky, channels, t.photo) &&
        !AnyBelow(all, n, t.photoOne))
        return kDocTypeIllustration;
    if (AllBelow(all, n, t.text))
        return kDocTypePhoto;
    return kDocTypeIllustration;
}

} // namespace

DocumentRecognizeFigures& RecognizeFigures() {
    // Created on first use and kept between calls; a failed recognition leaves the K figures of
    // the previous one in place.
    static DocumentRecognizeFigures figures;
    return figures;
}

int AdaptiveGammaDocumentRecognize_MONO(const tagSTAD_IMAGE_INFO*, unsigned short* type) {
    AutoToneWorkspace& w = AutoTone();
    DocumentRecognizeFigures& f = RecognizeFigures();
    std::optional<double> range = MeasureChannel(
        w.HeapDensityM, w.SampleOfDensityMONO, w.HeapEdgeMx, w.SampleOfEdgeMx, w.HeapEdgeMy,
        w.SampleOfEdgeMy, f.HeapInfoDensityM, f.HeapInfoEdgeMx, f.HeapInfoEdgeMy);
    if (!range) {
        *type = kDocTypeUnknown;
        return 0;
    }
    f.KxM = Figure(f.HeapInfoEdgeMx, *range);
    f.KyM = Figure(f.HeapInfoEdgeMy, *range);
    // A single channel is its own mean; Conclude takes Kx and Ky for both layouts.
    f.Kx = f.KxM;
    f.Ky = f.KyM;
    *type = ConclusionOfCriteria_MONO();
    return 0;
}

int AdaptiveGammaDocumentRecognize_RGB(const tagSTAD_IMAGE_INFO*, unsigned short* type) {
    AutoToneWorkspace& w = AutoTone();
    DocumentRecognizeFigures& f = RecognizeFigures();
    // The three level histograms share one sample total, while each difference histogram has its
    // own.
    std::optional<double> rangeR = MeasureChannel(
        w.HeapDensityR, w.SampleOfDensityRGB, w.HeapEdgeRx, w.SampleOfEdgeRx, w.HeapEdgeRy,
        w.SampleOfEdgeRy, f.HeapInfoDensityR, f.HeapInfoEdgeRx, f.HeapInfoEdgeRy);
    std::optional<double> rangeG = MeasureChannel(
        w.HeapDensityG, w.SampleOfDensityRGB, w.HeapEdgeGx, w.SampleOfEdgeGx, w.HeapEdgeGy,
        w.SampleOfEdgeGy, f.HeapInfoDensityG, f.HeapInfoEdgeGx, f.HeapInfoEdgeGy);
    std::optional<double> rangeB = MeasureChannel(
        w.HeapDensityB, w.SampleOfDensityRGB, w.HeapEdgeBx, w.SampleOfEdgeBx, w.HeapEdgeBy,
        w.SampleOfEdgeBy, f.HeapInfoDensityB, f.HeapInfoEdgeBx, f.HeapInfoEdgeBy);
    // One failed channel is enough to give up, since the means and the rules need all three.
    if (!rangeR || !rangeG || !rangeB) {
        *type = kDocTypeUnknown;
        return 0;
    }
    f.KxR = Figure(f.HeapInfoEdgeRx, *rangeR);
    f.KxG = Figure(f.HeapInfoEdgeGx, *rangeG);
    f.KxB = Figure(f.HeapInfoEdgeBx, *rangeB);
    f.Kx = (f.KxR + f.KxG + f.KxB) / 3;
    f.KyR = Figure(f.HeapInfoEdgeRy, *rangeR);
    f.KyG = Figure(f.HeapInfoEdgeGy, *rangeG);
    f.KyB = Figure(f.HeapInfoEdgeBy, *rangeB);
    f.Ky = (f.KyR + f.KyG + f.KyB) / 3;
    *type = ConclusionOfCriteria_RGB();
    return 0;
}

unsigned short ConclusionOfCriteria_MONO() {
    const DocumentRecognizeFigures& f = RecognizeFigures();
    return Conclude(&f.KxM, &f.KyM, 1, f.Kx, f.Ky);
}

unsigned short ConclusionOfCriteria_RGB() {
    const DocumentRecognizeFigures& f = RecognizeFigures();
    // Both arrays keep the same channel order, because Conclude pairs kx and ky by index.
    const double kx[3] = {f.KxR, f.KxG, f.KxB};
    const double ky[3] = {f.KyR, f.KyG, f.KyB};
    return Conclude(kx, ky, 3, f.Kx, f.Ky);
}
