/*
 * Tests the image corpus tools and runs the recognition on real material. Source images are loaded
 * once per process, expanded into named variants and analysed with the shipped parameter file, and
 * the resulting document type and tone curve are compared with what is expected. The PNG reader,
 * the noise generator and the threshold search are tested on small inputs made in place. The
 * real-image test needs the corpus files to be installed.
 */
#include "Corpus.h"
#include "CorpusImage.h"
#include "ThresholdSearch.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <map>

using namespace fv::autotone::corpus;

namespace {

// A PNG written by libpng itself, so that the reader is checked against an independent writer.
std::vector<uint8_t> EncodePng(uint32_t width, uint32_t height, bool colour,
                               const std::vector<uint8_t>& samples) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = colour ? PNG_FORMAT_RGB : PNG_FORMAT_GRAY;
    png_alloc_size_t size = 0;
    // With no buffer given, libpng only reports the size it needs; the second call then writes
    // into a buffer of that size.
    EXPECT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, samples.data(), 0, nullptr));
    std::vector<uint8_t> bytes(size);
    EXPECT_TRUE(
        png_image_write_to_memory(&image, bytes.data(), &size, 0, samples.data(), 0, nullptr));
    // The second call stores the number of bytes it really wrote in size, so the vector is cut to
    // it.
    bytes.resize(size);
    return bytes;
}

// Loads on first use and keeps the vector for the life of the process, so pointers into it stay
// valid. A missing file is reported as a failure of whichever test calls first, and the sources
// that were found are still returned.
const std::vector<CorpusSource>& Sources() {
    static const std::vector<CorpusSource> sources = [] {
        std::vector<std::string> missing;
        std::vector<CorpusSource> s =
            LoadSources({FV_CORPUS_IMAGE_DIR, FV_CORPUS_FONT_DIR}, missing);
        for (const std::string& m : missing)
            ADD_FAILURE() << "corpus file missing (python3-skimage, fonts-dejavu-core): " << m;
        return s;
    }();
    return sources;
}

// The result points into the caller's vector, so that vector must outlive it. An unknown variant
// name gives null, which the caller has to check.
const CorpusEntry* Find(const std::vector<CorpusEntry>& entries, const std::string& variant) {
    for (const CorpusEntry& e : entries)
        if (e.variant == variant)
            return &e;
    return nullptr;
}

} // namespace

TEST(AutoToneCorpus, PngReaderKeepsSamplesAndRefusesDamage) {
    const std::vector<uint8_t> grey = {0, 50, 100, 150, 200, 255};
    const std::vector<uint8_t> file = EncodePng(3, 2, false, grey);
    std::optional<CorpusImage> image = DecodePng(file.data(), file.size());
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 3u);
    EXPECT_EQ(image->height, 2u);
    EXPECT_EQ(image->colors, 1);
    // At takes x, y and channel: column 2 of row 1 is sample 1 * 3 + 2 = 5, the last one. An
    // exchange of x and y would show up here because the image is not square.
    EXPECT_EQ(image->At(2, 1, 0), 255.0f);
    EXPECT_EQ(image->At(1, 0, 0), 50.0f);

    const std::vector<uint8_t> rgb = {10, 20, 30, 40, 50, 60};
    const std::vector<uint8_t> colourFile = EncodePng(2, 1, true, rgb);
    image = DecodePng(colourFile.data(), colourFile.size());
    ASSERT_TRUE(image);
    EXPECT_EQ(image->colors, 3);
    // Pixel 1, channel 2 is sample 1 * 3 + 2 = 5, which proves that the channels are interleaved
    // and in RGB order.
    EXPECT_EQ(image->At(1, 0, 2), 60.0f);

    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        uint64_t maxPixels;
    };
    std::vector<uint8_t> badSignature = file;
    badSignature[1] ^= 0xFF;
    std::vector<uint8_t> badData = file;
    // The last 12 bytes are the closing IEND chunk. They and the header stay intact, so the
    // refusal must come from the damaged chunks between them.
    for (size_t i = 40; i < badData.size() - 12; ++i)
        badData[i] ^= 0x5A; // the image data, past the header chunk
    // The cut at 33 keeps the 8 signature bytes and the 25 bytes of the IHDR chunk, so the header
    // reads well and the data is absent. The last case is an undamaged file of 3 * 2 = 6 pixels
    // against a limit of 5.
    const Case cases[] = {
        {"empty", {}, 1000},
        {"signature", badSignature, 1000},
        {"cut after the header", std::vector<uint8_t>(file.begin(), file.begin() + 33), 1000},
        {"damaged data", badData, 1000},
        {"larger than allowed", file, 5},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(DecodePng(c.bytes.data(), c.bytes.size(), c.maxPixels)) << c.what;
}

TEST(AutoToneCorpus, NoiseHasTheAskedSpreadAndRepeats) {
    CorpusImage flat;
    flat.width = 200;
    flat.height = 100;
    flat.colors = 1;
    // The value 128 lies far from both ends of the 8-bit range, so noise of 3.6 is not cut off
    // there and the measured spread is not narrowed.
    flat.samples.assign(20000, 128.0f);
    const CorpusImage a = AddNoise(flat, 3.6, 7);
    double sum = 0, squares = 0;
    for (float s : a.samples) {
        sum += s - 128.0;
        squares += (s - 128.0) * (s - 128.0);
    }
    const double mean = sum / 20000, sigma = std::sqrt(squares / 20000 - mean * mean);
    // For independent samples the mean of 20000 draws strays by about 3.6 / 141 = 0.03, so 0.1
    // leaves room without hiding a real offset.
    EXPECT_NEAR(mean, 0.0, 0.1);
    EXPECT_NEAR(sigma, 3.6, 0.1);
    // The same seed must repeat the noise exactly and another seed must change it; otherwise
    // corpus results could not be reproduced.
    EXPECT_EQ(AddNoise(flat, 3.6, 7).samples, a.samples);
    EXPECT_NE(AddNoise(flat, 3.6, 8).samples, a.samples);
}

// Real photographs, a smooth gradient under scan noise and text pages keep their kinds with the
// shipped parameters, and their curves stay tone curves rather than steps.
TEST(AutoToneCorpus, RealImagesKeepTheirKinds) {
    struct Case {
        const char* source;
        const char* variant;
        Expected expected;
    };
    const Case cases[] = {
        {"astronaut.png", "noise 6.0", Expected::Photograph},
        {"camera.png", "noise 3.6", Expected::Photograph},
        {"moon.png", "contrast 0.6, noise 2", Expected::Photograph},
        {"coins.png", "150 dpi, noise 2", Expected::Photograph},
        {"sky-3", "noise 3.6", Expected::Photograph},
        {"sky-3", "noise 6.0", Expected::Photograph},
        {"sky-1", "16 bits, noise 3", Expected::Photograph},
        {"page.png", "clean", Expected::Text},
        {"page.png", "noise 3.6", Expected::Text},
        {"DejaVuSerif.ttf@14", "noise 6.0", Expected::Text},
        {"DejaVuSans-Bold.ttf@16", "150 dpi, noise 6", Expected::Text},
        // Two lines of text on a page of bare paper, with a scanner's noise.
        {"DejaVuSans.ttf@12 sparse", "noise 6.0", Expected::Text},
        {"DejaVuSansMono.ttf@13 sparse", "noise 3.6", Expected::Text},
        {"DejaVuSans-Bold.ttf@16 sparse", "16 bits, noise 3", Expected::Text},
    };
    // The pointers refer to the static vector behind Sources(), which outlives the map.
    std::map<std::string, const CorpusSource*> byName;
    for (const CorpusSource& s : Sources())
        byName[s.name] = &s;
    const std::vector<uint8_t> file = ShippedParameterFile();
    for (const Case& c : cases) {
        ASSERT_TRUE(byName.count(c.source)) << c.source;
        // The entries must stay in a named local, because the pointer from Find refers into them
        // until the end of the loop body.
        const std::vector<CorpusEntry> entries = Variants(*byName[c.source]);
        const CorpusEntry* entry = Find(entries, c.variant);
        ASSERT_NE(entry, nullptr) << c.source << " " << c.variant;
        // The qualified name is needed: inside a test body a plain Run would find the member
        // function of testing::Test first.
        const Outcome o = fv::autotone::corpus::Run(*entry, file);
        ASSERT_EQ(o.code, 0) << c.source;
        EXPECT_TRUE(IsRight(c.expected, o.type))
            << c.source << ", " << c.variant << ": " << TypeName(o.type);
        EXPECT_EQ(o.curve[0], 0) << c.source;
        // The last curve point must come out close to white, while the first must be exactly
        // black.
        EXPECT_GE(o.curve[4], 230) << c.source;
        if (c.expected == Expected::Photograph) {
            // Midtones stay midtones: no jump from near black to near white.
            EXPECT_LT(o.curve[1], o.curve[2]) << c.source << ", " << c.variant;
            EXPECT_LT(o.curve[2], o.curve[3]) << c.source << ", " << c.variant;
            EXPECT_LT(o.curve[2], 200) << c.source << ", " << c.variant;
        }
    }
}

TEST(AutoToneCorpus, SearchKeepsPhotographsOffText) {
    // One colour figure set per entry: photographs near 0 would be text under loose thresholds.
    auto figures = [](double k) {
        // The four figures get the same value k, so one number decides on which side of a
        // threshold an entry falls. The label is Photograph by default and the text loop below
        // overwrites it.
        RecordedFigures r{Expected::Photograph, 1, {}};
        r.figures.KxM = r.figures.KyM = r.figures.Kx = r.figures.Ky = k;
        return r;
    };
    std::vector<RecordedFigures> entries;
    for (double k : {-0.9, -1.5, -3.0}) // photographs
        entries.push_back(figures(k));
    for (double k : {-0.1, -0.3, -0.5}) { // text
        entries.push_back(figures(k));
        entries.back().expected = Expected::Text;
    }
    const Thresholds loose = {-500, -10000, -20000, -30000, -50000};
    // Thresholds are in units of 1/10000, so -10000 stands for -1.0. The photograph at -0.9 lies
    // above it and counts as text; those at -1.5 and -3.0 do not.
    EXPECT_EQ(Judge(entries, loose).photographsAsText, 1);
    const Thresholds t = SearchThresholds(entries, loose);
    const Tally tally = Judge(entries, t);
    EXPECT_EQ(tally.photographsAsText, 0);
    EXPECT_EQ(tally.textMissed, 0);
    // The middle of the run between the lowest text (-0.5) and the highest photograph (-0.9).
    EXPECT_GT(t[1], -9000);
    EXPECT_LT(t[1], -5000);
    // The middle of -5000 and -9000 is -7000; the tolerance of 400 leaves room for the step of the
    // search.
    EXPECT_NEAR(t[1], -7000, 400);
}
