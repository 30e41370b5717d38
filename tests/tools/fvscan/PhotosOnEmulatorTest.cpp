// fvscan asking the installed data source for the photos on the glass of the emulated scanner,
// which carries three tilted prints: each arrives in its own file, straightened, without the lid
// around it.
#include "FvscanOnEmulator.h"
#include "PhotoChecks.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using fv::scan::ExitCode;

class FvscanPhotosOnEmulator : public fv::test::FvscanOnEmulator {
protected:
    FvscanPhotosOnEmulator() : FvscanOnEmulator("FV_EMULATOR_SCENE", "photographs") {}
};

TEST_F(FvscanPhotosOnEmulator, EachPhotoArrivesUprightAndWithoutTheLidAroundIt) {
    ASSERT_EQ(Run({"--photos", "--resolution", "100", "-o", out / "photo-%d.tiff"}),
              ExitCode::kSuccess)
        << messages;
    // Each picture is one print's own size at 100 dpi (its border at most 2 pixels a side, so
    // a few pixels either way).
    fv::test::photos::ExpectThePrints(
        {out / "photo-1.tiff", out / "photo-2.tiff", out / "photo-3.tiff"}, 100, messages);
    EXPECT_FALSE(fs::exists(out / "photo-4.tiff")) << messages;
    // The source's temporary files are gone with the run.
    for (const auto& entry : fs::recursive_directory_iterator(tmp.path()))
        EXPECT_EQ(entry.path().filename().string().find("~FVMulti"), std::string::npos)
            << entry.path();
}

TEST_F(FvscanPhotosOnEmulator, PhotosAreRefusedWithFilmOrAnAreaBeforeAnythingIsScanned) {
    EXPECT_EQ(Run({"--photos", "--source", "positive", "-o", out / "p-%d.tiff"}), ExitCode::kUsage);
    EXPECT_EQ(Run({"--photos", "-x", "2", "-o", out / "p-%d.tiff"}), ExitCode::kUsage);
    EXPECT_EQ(Run({"--photos", "-o", out / "p.tiff"}), ExitCode::kUsage);
    EXPECT_TRUE(fs::is_empty(out.path()));
}

// Nothing on the glass: a host without the window still gets one image, of the whole glass as
// it lies, 10208 x 14032 pixels at 1200 dpi (8.5067 x 11.6933 in): 425 x 585 at 50 dpi, give
// or take a pixel.
class FvscanPhotosOnAnEmptyGlass : public fv::test::FvscanOnEmulator {
protected:
    FvscanPhotosOnAnEmptyGlass() : FvscanOnEmulator("FV_EMULATOR_SCENE", "empty") {}
};

TEST_F(FvscanPhotosOnAnEmptyGlass, TheWholeGlassArrivesAsOneImageUpright) {
    ASSERT_EQ(Run({"--photos", "--resolution", "50", "-o", out / "photo-%d.tiff"}),
              ExitCode::kSuccess)
        << messages;
    const std::string path = out / "photo-1.tiff";
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    ASSERT_NE(tiff, nullptr) << messages;
    uint32_t width = 0, height = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    TIFFClose(tiff);
    EXPECT_NEAR(double(width), 10208 / 24.0, 1.5) << messages;
    EXPECT_NEAR(double(height), 14032 / 24.0, 1.5) << messages;
    EXPECT_FALSE(fs::exists(out / "photo-2.tiff")) << messages;
}

} // namespace
