// The shipped tuning on photographs: film frames cut from real pictures at 1200, 2400 and
// 4800 dpi, with dust, hairs and a scratch of their physical sizes and the infrared twin the
// data source hands over. The dirt goes, and nothing away from it changes: not a pixel further
// than 8 pixels from any dirt (the picture's own edges once showed through the infrared as
// dust at 2400 and 4800 dpi).
#include "IrFixture.h"

#include "CorpusImage.h"
#include "InfraredRuns.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace fv::irtest {
namespace {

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
            const auto figures = filters::corpus::EvaluateInfrared(f, params, 1);
            ASSERT_TRUE(figures.has_value());
            const filters::corpus::InfraredFigures& o = *figures;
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
