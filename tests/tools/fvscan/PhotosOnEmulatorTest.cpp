// fvscan asking the installed data source for the photos on the glass of the emulated scanner,
// which carries three tilted prints: each arrives in its own file, straightened, without the lid
// around it.
#include "PhotoChecks.h"
#include "Scan.h"

#include "core/InstalledSource.h"
#include "emulator/EmulatorBus.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using fv::scan::ExitCode;
using fv::scan::RunCommand;
using fv::scan::ScanEnvironment;
using fv::test::ScopedEnv;
using fv::test::TempDir;

class FvscanPhotosOnEmulator : public ::testing::Test {
protected:
    void SetUp() override { fv::emulator::EmulatorBus::Instance().Plug(); }
    void TearDown() override {
        scene_.reset();
        fv::emulator::EmulatorBus::Instance().Plug();
    }

    ExitCode Run(std::vector<std::string> args) {
        std::FILE* messages = std::tmpfile();
        const ExitCode code = RunCommand(args, ScanEnvironment{messages, stdout});
        std::rewind(messages);
        messages_.clear();
        char chunk[512];
        size_t n = 0;
        while ((n = std::fread(chunk, 1, sizeof chunk, messages)) > 0)
            messages_.append(chunk, n);
        std::fclose(messages);
        return code;
    }

    fv::test::InstalledSource installed_;
    TempDir out_;
    TempDir tmp_;
    ScopedEnv tmpEnv_{"TMPDIR", tmp_.path()};
    ScopedEnv twain_{"FV_TWAIN_DIR", FV_BUILD_TWAIN_DIR};
    ScopedEnv manager_{"FV_TWAIN_DSM", FV_DSM_LIBRARY};
    std::optional<ScopedEnv> scene_{std::in_place, "FV_EMULATOR_SCENE", "photographs"};
    std::string messages_;
};

TEST_F(FvscanPhotosOnEmulator, EachPhotoArrivesUprightAndWithoutTheLidAroundIt) {
    ASSERT_EQ(Run({"--photos", "--resolution", "100", "-o", out_ / "photo-%d.tiff"}),
              ExitCode::kSuccess)
        << messages_;
    // Each picture is one print's own size at 100 dpi (its border at most 2 pixels a side, so
    // a few pixels either way).
    fv::test::photos::ExpectThePrints({out_ / "photo-1.tiff", out_ / "photo-2.tiff",
                                       out_ / "photo-3.tiff"},
                                      100, messages_);
    EXPECT_FALSE(fs::exists(out_ / "photo-4.tiff")) << messages_;
    // The source's temporary files are gone with the run.
    for (const auto& entry : fs::recursive_directory_iterator(tmp_.path()))
        EXPECT_EQ(entry.path().filename().string().find("~FVMulti"), std::string::npos)
            << entry.path();
}

TEST_F(FvscanPhotosOnEmulator, PhotosAreRefusedWithFilmOrAnAreaBeforeAnythingIsScanned) {
    EXPECT_EQ(Run({"--photos", "--source", "positive", "-o", out_ / "p-%d.tiff"}),
              ExitCode::kUsage);
    EXPECT_EQ(Run({"--photos", "-x", "2", "-o", out_ / "p-%d.tiff"}), ExitCode::kUsage);
    EXPECT_EQ(Run({"--photos", "-o", out_ / "p.tiff"}), ExitCode::kUsage);
    EXPECT_TRUE(fs::is_empty(out_.path()));
}

} // namespace
