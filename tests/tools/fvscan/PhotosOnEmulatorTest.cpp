// fvscan asking the installed data source for the photos on the glass of the emulated scanner,
// which carries three tilted prints: each arrives in its own file, straightened, without the lid
// around it.
#include "FvscanOnEmulator.h"
#include "PhotoChecks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iterator>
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
    fv::test::photos::ExpectThePrints(
        {out / "photo-1.tiff", out / "photo-2.tiff", out / "photo-3.tiff"}, 100, messages);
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
    // The prints are 3.5 x 2.5, 3 x 4 and 5 x 3.5 inches: at 600 dpi 2100 x 1500, 1800 x 2400
    // and 3000 x 2100 pixels.
    const std::pair<uint32_t, uint32_t> sizes[] = {{2100, 1500}, {1800, 2400}, {3000, 2100}};
    std::vector<bool> seen(std::size(sizes), false);
    for (const char* name : {"photo-1.tiff", "photo-2.tiff", "photo-3.tiff"}) {
        SCOPED_TRACE(name);
        fv::test::photos::Picture p;
        ASSERT_TRUE(fv::test::photos::ReadPicture(out / name, p)) << messages;
        bool found = false;
        for (size_t k = 0; k < std::size(sizes); ++k)
            if (!seen[k] && std::abs(int64_t(p.width) - sizes[k].first) <= 6 &&
                std::abs(int64_t(p.height) - sizes[k].second) <= 6)
                seen[k] = found = true;
        EXPECT_TRUE(found) << p.width << " x " << p.height;
    }
    fv::test::photos::ExpectThePrints(
        {out / "photo-1.tiff", out / "photo-2.tiff", out / "photo-3.tiff"}, 600, messages);
    EXPECT_FALSE(fs::exists(out / "photo-4.tiff")) << messages;
}

TEST_F(FvscanPhotosOnEmulator, PhotosAreRefusedWithFilmOrAnAreaBeforeAnythingIsScanned) {
    EXPECT_EQ(Run({"--photos", "--source", "positive", "-o", out / "p-%d.tiff"}), ExitCode::kUsage);
    EXPECT_EQ(Run({"--photos", "-x", "2", "-o", out / "p-%d.tiff"}), ExitCode::kUsage);
    EXPECT_EQ(Run({"--photos", "-o", out / "p.tiff"}), ExitCode::kUsage);
    EXPECT_TRUE(fs::is_empty(out.path()));
}

} // namespace
