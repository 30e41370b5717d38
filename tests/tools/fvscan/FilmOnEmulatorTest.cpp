// fvscan asking for film of the installed data source on the emulated scanner.
#include "Scan.h"

#include "core/InstalledSource.h"
#include "emulator/EmulatorBus.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using fv::scan::ExitCode;
using fv::scan::RunCommand;
using fv::scan::ScanEnvironment;
using fv::test::ScopedEnv;
using fv::test::TempDir;

class FvscanFilmOnEmulator : public ::testing::Test {
protected:
    void SetUp() override { fv::emulator::EmulatorBus::Instance().Plug(); }
    void TearDown() override {
        adapter_.reset();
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
    // A scanner plugged in while this is set has its film adapter.
    std::optional<ScopedEnv> adapter_{std::in_place, "FV_EMULATOR_ADAPTER", "attached"};
    std::string messages_;
};

TEST_F(FvscanFilmOnEmulator, WithoutTheAdapterFilmIsRefusedClearly) {
    adapter_.reset();
    fv::emulator::EmulatorBus::Instance().Plug();
    EXPECT_EQ(Run({"--source", "positive", "--resolution", "75", "-o", out_ / "f.tiff"}),
              ExitCode::kSettingRefused)
        << messages_;
    EXPECT_NE(messages_.find("film adapter"), std::string::npos) << messages_;
    EXPECT_FALSE(fs::exists(out_ / "f.tiff"));
}

} // namespace
