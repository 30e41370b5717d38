// The film exposure rules of the image panel: the manual ratio's range and the locked
// exposure record handed to every frame.
#include "ui/advanced/image/CFilmExposure.h"

#include "film/CFImage.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

TEST(FilmExposure, TheManualRatioTakesWholeNumbersFrom50To200) {
    struct Case {
        const char* text;
        bool accepted;
    } cases[] = {{"49", false},
                 {"50", true},
                 {"100", true},
                 {"200", true},
                 {"201", false},
                 {"", false},
                 {"abc", false},
                 {"120x", false},
                 {" 75 ", true},
                 {"-60", false},
                 {"99999999999999999999", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        long ratio = -1;
        EXPECT_EQ(CFilmExposure::ParseRatio(c.text, ratio), c.accepted);
        if (!c.accepted) {
            EXPECT_EQ(ratio, -1); // a refused text leaves the ratio alone
        }
    }
    long ratio = 0;
    ASSERT_TRUE(CFilmExposure::ParseRatio(" 75 ", ratio));
    EXPECT_EQ(ratio, 75);
    EXPECT_FALSE(CFilmExposure::ParseRatio(nullptr, ratio));
}

TEST(FilmExposure, LockingOnFrameThreeGivesEveryFrameFrameThreesRecord) {
    std::vector<std::unique_ptr<CFImage>> frames;
    std::vector<CImage*> images;
    for (int i = 0; i < 4; ++i) {
        frames.push_back(std::make_unique<CFImage>(true, Rect{0, 0, 30, 20}, 75, 16, 3, 0,
                                                   kImageClassFilm, 0, 0, 0, 0));
        CFImage::AgData own{};
        own.fill(uint8_t(0x10 * (i + 1))); // each frame its own record
        frames.back()->SetAGData(own.data());
        images.push_back(frames.back().get());
    }
    CFImage::AgData third{};
    frames[2]->GetAGData(third.data());

    // Not locked and no live preview: nobody's record changes.
    EXPECT_EQ(CFilmExposure::SetAGToAllImage(third.data(), images, false, false, false, false), 0);
    CFImage::AgData got{};
    frames[0]->GetAGData(got.data());
    EXPECT_EQ(got[0], 0x10);

    EXPECT_EQ(CFilmExposure::SetAGToAllImage(third.data(), images, true, false, false, false), 0);
    for (const auto& frame : frames) {
        frame->GetAGData(got.data());
        EXPECT_EQ(got, third);
    }
}

} // namespace
