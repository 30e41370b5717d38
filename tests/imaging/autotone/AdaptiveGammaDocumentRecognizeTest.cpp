/*
 * Tests how edge figures are turned into a document type word. The first two tests bypass the
 * histograms: they put thresholds into the workspace and figures into the shared record, then call
 * the conclusion step, which reads both. The last test takes the full path from pixels through
 * counting to recognition, with images whose histograms yield no usable figures.
 */
#include "AutoToneTestSupport.h"

#include "imaging/autotone/AdaptiveGammaCountHeap.h"
#include "imaging/autotone/AdaptiveGammaDocumentRecognize.h"

#include <gtest/gtest.h>

using namespace fv::autotone;
using namespace fv::autotone::test;

namespace {

// The text threshold as the comparisons see it: widened from single precision.
const double kT = double(-1.6f);

// PT, T, P, P1, PP.
void SetThresholds() {
    // The values fall from entry to entry, and the decision list relies on that order. They are
    // single precision, so the double -1.6 is not equal to the stored T; kT is.
    const float t[5] = {-0.6f, -1.6f, -2.4f, -3.0f, -5.0f};
    for (int k = 0; k < 5; ++k)
        AutoTone().IPPforSTAD.Criteria[k] = t[k];
}

// Fills the record by hand, with Kx and Ky as the channel means, so that means and single channels
// can be set against each other. SetThresholds has to come first.
unsigned short ConcludeRGB(std::array<double, 3> kx, std::array<double, 3> ky) {
    DocumentRecognizeFigures& f = RecognizeFigures();
    f.KxR = kx[0];
    f.KxG = kx[1];
    f.KxB = kx[2];
    f.KyR = ky[0];
    f.KyG = ky[1];
    f.KyB = ky[2];
    f.Kx = (kx[0] + kx[1] + kx[2]) / 3;
    f.Ky = (ky[0] + ky[1] + ky[2]) / 3;
    return ConclusionOfCriteria_RGB();
}

unsigned short ConcludeMono(double kx, double ky) {
    DocumentRecognizeFigures& f = RecognizeFigures();
    f.KxM = f.Kx = kx;
    f.KyM = f.Ky = ky;
    return ConclusionOfCriteria_MONO();
}

} // namespace

TEST(DocumentRecognize, DecisionListForColour) {
    SetThresholds();
    struct Case {
        const char* rule;
        std::array<double, 3> kx, ky;
        unsigned short type;
    };
    // Rule 4 in numbers: the means -1.43 and -1.57 lie above T although green's -2.3 does not, and
    // -2.3 is still above P (-2.4). In the next case -2.5 falls below P and the result turns to
    // 0x2000.
    const Case cases[] = {
        {"1 all above pure text", {-0.5, -0.5, -0.5}, {-0.5, -0.5, -0.5}, 0x1001},
        {"2 all above text", {-1.0, -0.5, -1.0}, {-1.0, -1.0, -1.0}, 0x1000},
        {"3 sum and every channel", {-1.0, -2.0, -1.0}, {-2.0, -1.0, -2.0}, 0x1000},
        {"4 means and one channel", {-1.0, -2.3, -1.0}, {-1.0, -2.3, -1.4}, 0x1000},
        {"4 fails below photo", {-1.0, -2.5, -0.5}, {-1.0, -2.3, -1.0}, 0x2000},
        {"5 all below pure photo", {-6, -6, -6}, {-6, -6, -5.5}, 0x3001},
        {"6 mixed, none below P1", {-2.0, -2.9, -2.9}, {-2.9, -2.0, -2.9}, 0x2000},
        {"7 all below text", {-3.5, -3.5, -2.0}, {-3.5, -3.5, -3.5}, 0x3000},
        {"8 otherwise", {-1.0, -4.0, -4.0}, {-4.0, -4.0, -4.0}, 0x2000},
        {"equal to T is neither", {kT, kT, kT}, {kT, kT, kT}, 0x2000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ConcludeRGB(c.kx, c.ky), c.type) << c.rule;
}

TEST(DocumentRecognize, DecisionListForOneColour) {
    SetThresholds();
    struct Case {
        double kx, ky;
        unsigned short type;
    };
    // With one colour, -2.9 beside -2.0 already gives 0x3000 although it is above P1, whereas the
    // colour list keeps such figures at 0x2000.
    for (Case c : {Case{-0.5, -0.1, 0x1001}, Case{-1.0, -0.5, 0x1000}, Case{-1.0, -2.0, 0x1000},
                   Case{-1.5, -2.5, 0x2000}, Case{-5.5, -6.0, 0x3001}, Case{-2.0, -2.2, 0x2000},
                   Case{-2.0, -2.9, 0x3000}, Case{-2.0, -3.5, 0x3000}, Case{kT, kT, 0x2000}})
        EXPECT_EQ(ConcludeMono(c.kx, c.ky), c.type) << c.kx << " " << c.ky;
}

TEST(DocumentRecognize, HistogramsThatCannotBeCharacterisedAreNotRecognised) {
    WorkingBuffers buffers;
    SetThresholds();
    AutoTone().IPPforSTAD.ClipDepth = 4.0f;
    TestImage blank = MakeImage(60, 60, 1, 8);
    std::fill(blank.pixels.begin(), blank.pixels.end(), 240);
    // Starts at 0 so that 0xF000 proves the call wrote the type.
    unsigned short type = 0;
    AdaptiveGammaCountHeap_MONO_8bit(&blank.info, blank.pixels.data());
    EXPECT_EQ(AdaptiveGammaDocumentRecognize_MONO(&blank.info, &type), 0);
    EXPECT_EQ(type, 0xF000);

    TestImage page = TextPage(120, 80, 3);
    for (uint32_t y = 0; y < 80; ++y)
        for (uint32_t x = 0; x < 120; ++x)
            SetSample(page, x, y, 2, 200); // a blue channel without any structure
    // Red and green carry text structure, yet one flat channel is enough to refuse the whole
    // image.
    AdaptiveGammaCountHeap_RGB_24bit(&page.info, page.pixels.data());
    type = 0;
    EXPECT_EQ(AdaptiveGammaDocumentRecognize_RGB(&page.info, &type), 0);
    EXPECT_EQ(type, 0xF000);
}
