// fvscan asking the installed data source for the photos on the glass of the emulated scanner,
// which carries three tilted prints: each arrives in its own file, straightened, without the lid
// around it.
#include "FvscanOnEmulator.h"
#include "PhotoChecks.h"

#include <gtest/gtest.h>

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

} // namespace
