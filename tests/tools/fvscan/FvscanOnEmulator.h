// fvscan run inside the test against the installed data source on a freshly plugged emulated
// scanner, with what it prints kept for the test's messages.
#pragma once

#include "InstalledFvscan.h"
#include "Scan.h"

#include "emulator/EmulatorBus.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace fv::test {

// fvscan in this process on a freshly plugged emulated scanner. What the scanner carries is
// told by one environment setting, in force while the test runs; a test may take it away
// (and plug the scanner again) to see the scanner without it.
class FvscanOnEmulator : public ::testing::Test, protected InstalledFvscan {
protected:
    FvscanOnEmulator(const char* name, const char* value) : carried(std::in_place, name, value) {}

    void SetUp() override { fv::emulator::EmulatorBus::Instance().Plug(); }
    void TearDown() override {
        carried.reset();
        fv::emulator::EmulatorBus::Instance().Plug();
    }

    // Runs fvscan; what it prints on standard error lands in messages.
    fv::scan::ExitCode Run(const std::vector<std::string>& args) {
        std::FILE* file = std::tmpfile();
        const fv::scan::ExitCode code =
            fv::scan::RunCommand(args, fv::scan::ScanEnvironment{file, stdout});
        messages = ReadAndClose(file);
        return code;
    }

    std::optional<ScopedEnv> carried;
    std::string messages;
};

} // namespace fv::test
