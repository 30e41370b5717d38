// The shipped tuning on photographs: film frames cut from real pictures at 1200, 2400 and
// 4800 dpi, with dust, hairs and a scratch of their physical sizes and the infrared twin the
// data source hands over. The dirt goes, and nothing away from it changes: not a pixel further
// than 8 pixels from any dirt (the picture's own edges once showed through the infrared as
// dust at 2400 and 4800 dpi).
#include "IrFixture.h"

#include "CorpusImage.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace fv::irtest {
namespace {

uint8_t Quiet(uint8_t) {
    return 0;
}

struct Outcome {
    uint8_t code = 0;
    double errorBefore = 0; // mean of the largest channel error over the dirty pixels
    double errorAfter = 0;
    uint64_t dirty = 0;    // pixels the dirt changed by more than 10 levels
    uint64_t restored = 0; // of those, back within 10 levels of the picture
    uint64_t far = 0;      // pixels more than 8 pixels from any dirt
    uint64_t farChanged = 0;
};

Outcome Clean(const SyntheticFrame& f, const std::vector<uint8_t>& params) {
    test::TempDir dir;
    const FSSpec vis = WriteSpec(dir / "~VisFile.tmp", f.dirty);
    const FSSpec ir = WriteSpec(dir / "~IrFile.tmp", f.infrared);
    // The budget the data source gives at the resolution.
    const uint32_t budget = f.vis.dwResX >= 2400 ? 0x1400000 : 0xA00000;
    Outcome o;
    o.code = Dera1Execute(&vis, &f.vis, &ir, &f.ir, budget, params.data(), uint32_t(params.size()),
                          kProduct, 1, 10, &Quiet);
    const std::vector<uint8_t> out = ReadBytes(dir / "~VisFile.tmp");
    if (out.size() != f.dirty.size())
        return o;
    const uint32_t W = f.vis.dwWidth, H = f.vis.dwHeight;
    const std::vector<uint32_t> dist = DefectDistance(f, 9);
    for (uint32_t y = 0; y < H; ++y)
        for (uint32_t x = 0; x < W; ++x) {
            int dirt = 0, left = 0;
            bool changed = false;
            for (uint32_t k = 0; k < 3; ++k) {
                const int c = int(Sample(f.vis, f.clean, x, y, k));
                const int d = int(Sample(f.vis, f.dirty, x, y, k));
                const int r = int(Sample(f.vis, out, x, y, k));
                dirt = std::max(dirt, std::abs(d - c));
                left = std::max(left, std::abs(r - c));
                changed = changed || r != d;
            }
            if (f.defect[size_t(y) * W + x] && dirt > 10) {
                ++o.dirty;
                o.restored += left <= 10;
                o.errorBefore += dirt;
                o.errorAfter += left;
            }
            if (dist[size_t(y) * W + x] > 8) {
                ++o.far;
                o.farChanged += changed;
            }
        }
    if (o.dirty) {
        o.errorBefore /= double(o.dirty);
        o.errorAfter /= double(o.dirty);
    }
    return o;
}

// Pictures the tuning was not chosen on (astronaut and motorcycle_left chose it): one on
// positive film, one on negative film, each at the three resolutions.
TEST(IrCleanOnPhotographs, RemovesTheDirtAndChangesNothingFarFromItAtEachResolution) {
    const std::vector<uint8_t> params = ShippedParamFile();
    struct Film {
        const char* photo;
        bool negative;
    };
    for (const Film film : {Film{"coffee.png", false}, Film{"chelsea.png", true}}) {
        const auto photo =
            autotone::corpus::ReadPngFile(std::string(FV_CORPUS_IMAGE_DIR) + "/" + film.photo);
        ASSERT_TRUE(photo && photo->colors == 3) << film.photo;
        for (uint32_t dpi : {1200u, 2400u, 4800u}) {
            SCOPED_TRACE(testing::Message() << film.photo << " " << dpi << " dpi "
                                            << (film.negative ? "negative" : "positive"));
            PhotoFrameSpec spec;
            spec.dpi = dpi;
            spec.negative = film.negative;
            spec.seed = dpi / 1200 + (film.negative ? 7 : 0);
            const SyntheticFrame f =
                MakePhotoFrame(photo->samples, photo->width, photo->height, spec);
            const Outcome o = Clean(f, params);
            ASSERT_EQ(o.code, kDera1Ok);
            ASSERT_GT(o.dirty, 400u);
            ASSERT_GT(o.far, uint64_t(f.vis.dwWidth) * f.vis.dwHeight / 3);
            EXPECT_EQ(o.farChanged, 0u) << "of " << o.far;
            // The dirt is painted over from its surroundings: the error left is a fraction of
            // the dirt's, and most pixels are back within 10 levels of the picture.
            EXPECT_LT(o.errorAfter, 0.25 * o.errorBefore)
                << o.errorAfter << " against " << o.errorBefore;
            EXPECT_GE(double(o.restored), 0.5 * double(o.dirty)) << o.restored << " of " << o.dirty;
            std::printf("%s %u dpi %s: %.1f %% of %llu dirty pixels within 10 levels, mean error "
                        "%.1f -> %.1f\n",
                        film.photo, dpi, film.negative ? "negative" : "positive",
                        100.0 * double(o.restored) / double(o.dirty),
                        static_cast<unsigned long long>(o.dirty), o.errorBefore, o.errorAfter);
        }
    }
}

} // namespace
} // namespace fv::irtest
