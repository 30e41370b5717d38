// fvscan asking the installed data source for the photos on the glass of the emulated scanner,
// which carries three tilted prints: each arrives in its own file, straightened, without the lid
// around it.
#include "FvscanOnEmulator.h"
#include "PhotoChecks.h"

#include "emulator/Scene.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <span>
#include <string>
#include <utility>
#include <vector>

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
    const std::vector<std::string> files{out / "photo-1.tiff", out / "photo-2.tiff",
                                         out / "photo-3.tiff"};
    fv::test::photos::ExpectThePrints(files, 100, messages);
    // And measured on the prints' own pictures: each cut inside its print on every side.
    fv::test::photos::ExpectEachPrintCutInside(files, fv::emulator::photos::kPrints, 100, messages);
    EXPECT_FALSE(fs::exists(out / "photo-4.tiff")) << messages;
    // The source's temporary files are gone with the run.
    for (const auto& entry : fs::recursive_directory_iterator(tmp.path()))
        EXPECT_EQ(entry.path().filename().string().find("~FVMulti"), std::string::npos)
            << entry.path();
}

TEST_F(FvscanPhotosOnEmulator, PhotosArriveAt600DpiThoughTheScannerSpoolsTheGlassFirst) {
    // Above 300 dpi the scanner reads the prints' area at 600 dpi into its spool before it
    // gives a row, which takes longer than a stopped scan may.
    ASSERT_EQ(Run({"--photos", "--resolution", "600", "-o", out / "photo-%d.tiff"}),
              ExitCode::kSuccess)
        << messages;
    // The prints are 3.5 x 2.5, 3 x 4 and 5 x 3.5 inches: 2100 x 1500, 1800 x 2400 and
    // 3000 x 2100 pixels at 600 dpi. The trimming cuts 1/75 inch (8 pixels) off each side so
    // that no lid shows: 16 pixels fewer each way.
    const std::pair<int64_t, int64_t> sizes[] = {{2084, 1484}, {1784, 2384}, {2984, 2084}};
    std::vector<bool> seen(std::size(sizes), false);
    for (const char* name : {"photo-1.tiff", "photo-2.tiff", "photo-3.tiff"}) {
        SCOPED_TRACE(name);
        namespace photos = fv::test::photos;
        photos::Picture p;
        ASSERT_TRUE(photos::ReadPicture(out / name, p)) << messages;
        bool found = false;
        for (size_t k = 0; k < std::size(sizes) && !found; ++k)
            if (!seen[k] && std::abs(int64_t(p.width) - sizes[k].first) <= 3 &&
                std::abs(int64_t(p.height) - sizes[k].second) <= 3)
                seen[k] = found = true;
        EXPECT_TRUE(found) << p.width << " x " << p.height;
        EXPECT_LT(std::fabs(photos::BandTurnDegrees(p)), 0.5);
        EXPECT_LE(photos::BorderLines(p, true, false), 2u);
        EXPECT_LE(photos::BorderLines(p, true, true), 2u);
        EXPECT_LE(photos::BorderLines(p, false, false), 2u);
        EXPECT_LE(photos::BorderLines(p, false, true), 2u);
    }
    fv::test::photos::ExpectEachPrintCutInside(
        {out / "photo-1.tiff", out / "photo-2.tiff", out / "photo-3.tiff"},
        fv::emulator::photos::kPrints, 600, messages);
    EXPECT_FALSE(fs::exists(out / "photo-4.tiff")) << messages;
}

TEST_F(FvscanPhotosOnEmulator, APhotoNearTheGlasssCornerIsCutWithoutTheBackgroundBesideIt) {
    // One upright print of 3 x 2 inches, 5 or 10 pixels at 150 dpi from the glass's top and
    // left edges: 450 x 300 pixels, less the trimming's 1/75 inch (2 pixels) a side.
    for (const char* scene : {"photo-in-corner-5", "photo-in-corner-10"}) {
        SCOPED_TRACE(scene);
        carried.reset();
        carried.emplace("FV_EMULATOR_SCENE", scene);
        fv::emulator::EmulatorBus::Instance().Plug();
        fs::remove_all(out / "photo-1.tiff");
        ASSERT_EQ(Run({"--photos", "--resolution", "150", "-o", out / "photo-%d.tiff"}),
                  ExitCode::kSuccess)
            << messages;
        EXPECT_FALSE(fs::exists(out / "photo-2.tiff")) << messages;
        namespace photos = fv::test::photos;
        photos::Picture p;
        ASSERT_TRUE(photos::ReadPicture(out / "photo-1.tiff", p)) << messages;
        EXPECT_NEAR(p.width, 446, 2);
        EXPECT_NEAR(p.height, 296, 2);
        if (p.width < 20 || p.height < 20)
            continue;
        // The edge lines are the print's own: as dark as the lines a few pixels inside (the
        // print brightens by only 0.2 % a row), neither the white lid nor the dark frame.
        auto columnMean = [&](uint32_t x) {
            double sum = 0;
            for (uint32_t y = 0; y < p.height; ++y)
                sum += p.At(x, y);
            return sum / p.height;
        };
        auto rowMean = [&](uint32_t y) {
            double sum = 0;
            for (uint32_t x = 0; x < p.width; ++x)
                sum += p.At(x, y);
            return sum / p.width;
        };
        EXPECT_NEAR(columnMean(0), columnMean(6), 0.03);
        EXPECT_NEAR(columnMean(p.width - 1), columnMean(p.width - 7), 0.03);
        EXPECT_NEAR(rowMean(0), rowMean(6), 0.03);
        EXPECT_NEAR(rowMean(p.height - 1), rowMean(p.height - 7), 0.03);
        const fv::emulator::photos::Print print[] = {
            fv::emulator::photos::CornerPrint(fv::emulator::SceneFromEnvironment().cornerGap)};
        fv::test::photos::ExpectEachPrintCutInside({out / "photo-1.tiff"}, print, 150, messages);
    }
}

// One print alone on the glass, turned by 5 degrees: one photo, the print's, straightened and
// cut inside it, and nothing more.
TEST_F(FvscanPhotosOnEmulator, APhotoAloneOnTheGlassIsTheOnlyImage) {
    carried.reset();
    carried.emplace("FV_EMULATOR_SCENE", "one-photo");
    fv::emulator::EmulatorBus::Instance().Plug();
    ASSERT_EQ(Run({"--photos", "--resolution", "150", "-o", out / "photo-%d.tiff"}),
              ExitCode::kSuccess)
        << messages;
    fv::test::photos::ExpectEachPrintCutInside(
        {out / "photo-1.tiff"}, std::span(fv::emulator::photos::kPrints).first(1), 150, messages);
    EXPECT_FALSE(fs::exists(out / "photo-2.tiff")) << messages;
}

TEST_F(FvscanPhotosOnEmulator, PhotosAreRefusedWithFilmOrAnAreaBeforeAnythingIsScanned) {
    EXPECT_EQ(Run({"--photos", "--source", "positive", "-o", out / "p-%d.tiff"}), ExitCode::kUsage);
    EXPECT_EQ(Run({"--photos", "-x", "2", "-o", out / "p-%d.tiff"}), ExitCode::kUsage);
    EXPECT_EQ(Run({"--photos", "-o", out / "p.tiff"}), ExitCode::kUsage);
    EXPECT_TRUE(fs::is_empty(out.path()));
}

// Nothing on the glass: a host without the window still gets one image, of the whole glass as
// it lies, 10208 x 14032 pixels at 1200 dpi (8.5067 x 11.6933 in): 425 x 585 at 50 dpi and
// 1276 x 1754 at 150, give or take a pixel. At 50 dpi the scanner scans at its least, 75 dpi,
// and the image is made smaller; at 150 it scans at the resolution asked for.
class FvscanPhotosOnAnEmptyGlass : public fv::test::FvscanOnEmulator {
protected:
    FvscanPhotosOnAnEmptyGlass() : FvscanOnEmulator("FV_EMULATOR_SCENE", "empty") {}
};

TEST_F(FvscanPhotosOnAnEmptyGlass, TheWholeGlassArrivesAsOneImageUpright) {
    for (const int dpi : {50, 150}) {
        SCOPED_TRACE(dpi);
        fv::emulator::EmulatorBus::Instance().Plug();
        fs::remove(out / "photo-1.tiff");
        ASSERT_EQ(
            Run({"--photos", "--resolution", std::to_string(dpi), "-o", out / "photo-%d.tiff"}),
            ExitCode::kSuccess)
            << messages;
        const std::string path = out / "photo-1.tiff";
        TIFF* tiff = TIFFOpen(path.c_str(), "r");
        ASSERT_NE(tiff, nullptr) << messages;
        uint32_t width = 0, height = 0;
        TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
        TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
        TIFFClose(tiff);
        EXPECT_NEAR(double(width), 10208.0 * dpi / 1200, 1.5) << messages;
        EXPECT_NEAR(double(height), 14032.0 * dpi / 1200, 1.5) << messages;
        EXPECT_FALSE(fs::exists(out / "photo-2.tiff")) << messages;
    }
}

} // namespace
