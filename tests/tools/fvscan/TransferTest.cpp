// fvscan's three transfers against the data source itself on the emulated scanner: the same
// window scanned by memory, native and file transfer gives the same image file.
#include "Options.h"
#include "Scan.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

using fv::scan::ExitCode;
using fv::scan::RunCommand;
using fv::scan::ScanEnvironment;
using fv::test::ReadFile;
using fv::test::ScopedEnv;
using fv::test::TempDir;

namespace {

class FvscanTransferTest : public ::testing::Test {
protected:
    // Runs fvscan; what it prints on standard error lands in messages_.
    ExitCode Run(const std::vector<std::string>& args) {
        std::FILE* messages = std::tmpfile();
        ScanEnvironment environment{messages, stdout, UINT64_MAX};
        const ExitCode code = RunCommand(args, environment);
        messages_.clear();
        std::rewind(messages);
        char chunk[1024];
        size_t n = 0;
        while ((n = std::fread(chunk, 1, sizeof chunk, messages)) > 0)
            messages_.append(chunk, n);
        std::fclose(messages);
        return code;
    }
    // A 20 x 15 mm window at 50 dpi in the mode, by the transfer, into `name`.
    std::vector<std::string> Args(const char* mode, const char* depth, const char* transfer,
                                  const std::string& name) const {
        std::vector<std::string> args = {"--mode", mode,   "--resolution", "50", "-l",
                                         "10",     "-t",   "10",           "-x", "20",
                                         "-y",     "15",   "--transfer",   transfer};
        if (depth) {
            args.push_back("--depth");
            args.push_back(depth);
        }
        args.push_back("-o");
        args.push_back(out_ / name);
        return args;
    }
    size_t TempEntries() const {
        size_t n = 0;
        for (const auto& entry : std::filesystem::directory_iterator(tmp_.path())) {
            (void)entry;
            ++n;
        }
        return n;
    }

    TempDir home_, out_, tmp_;
    ScopedEnv twainDir_{"FV_TWAIN_DIR", FV_BUILD_TWAIN_DIR};
    ScopedEnv manager_{"FV_TWAIN_DSM", FV_DSM_LIBRARY};
    ScopedEnv backend_{"FV_USB_BACKEND", "emulator"};
    ScopedEnv prefs_{"FV_LOCAL_PREFERENCES_DIR", FV_DRIVER_DATA_DIR};
    ScopedEnv profiles_{"FV_LOCAL_PROFILES_DIR", FV_PROFILES_BUILD_DIR};
    ScopedEnv homeEnv_{"HOME", home_.path()};
    ScopedEnv config_{"XDG_CONFIG_HOME", std::nullopt};
    ScopedEnv tmpdir_{"TMPDIR", tmp_.path()};
    std::string messages_;
};

} // namespace

TEST_F(FvscanTransferTest, EveryTransferGivesTheSameImage) {
    struct Case {
        const char* mode;
        const char* depth;
        const char* file; // the output's name: the format follows it
    } cases[] = {
        {"Color", nullptr, "color.tiff"}, {"Gray", nullptr, "gray.png"},
        {"Lineart", nullptr, "lineart.tiff"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " " + (c.depth ? c.depth : "") + " " + c.file);
        const std::string memory = std::string("memory-") + c.file;
        ASSERT_EQ(Run(Args(c.mode, c.depth, "memory", memory)), ExitCode::kSuccess) << messages_;
        const std::string expected = ReadFile(out_ / memory);
        ASSERT_FALSE(expected.empty());
        for (const char* transfer : {"native", "file"}) {
            SCOPED_TRACE(transfer);
            const std::string name = std::string(transfer) + "-" + c.file;
            ASSERT_EQ(Run(Args(c.mode, c.depth, transfer, name)), ExitCode::kSuccess)
                << messages_;
            EXPECT_TRUE(ReadFile(out_ / name) == expected) << name << " differs from " << memory;
        }
        // Nothing of the transfers is left in the temporary folder.
        EXPECT_EQ(TempEntries(), 0u);
    }
    // A picture holds at most 8 bits a sample: refused before the scan, no file written.
    EXPECT_EQ(Run(Args("Gray", "16", "file", "gray16.tiff")), ExitCode::kSettingRefused)
        << messages_;
    EXPECT_FALSE(std::filesystem::exists(out_ / "gray16.tiff"));
    EXPECT_EQ(TempEntries(), 0u);

    // The image is the window's: 20 x 15 mm at 50 dpi, 39.4 x 29.5 pixels (the source may
    // widen a row to a whole number of words).
    TIFF* tiff = TIFFOpen((out_ / "native-color.tiff").c_str(), "r");
    ASSERT_NE(tiff, nullptr);
    uint32_t width = 0, length = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &length);
    TIFFClose(tiff);
    EXPECT_GE(width, 39u);
    EXPECT_LE(width, 40u);
    EXPECT_EQ(length, 30u);
}

TEST(FvscanTransferOption, ParsedInAnyCaseDefaultMemoryAndCheckedAtTheCommandLine) {
    using fv::scan::TransferMode;
    const struct {
        std::vector<std::string> args;
        TransferMode transfer;
    } good[] = {
        {{"-o", "a.tiff"}, TransferMode::kMemory},
        {{"--transfer", "Native", "-o", "a.tiff"}, TransferMode::kNative},
        {{"--transfer=file", "-o", "a.png"}, TransferMode::kFile},
        {{"--transfer", "MEMORY", "-o", "a.png"}, TransferMode::kMemory},
    };
    for (const auto& c : good) {
        const fv::scan::ParseResult parsed = fv::scan::ParseOptions(c.args);
        EXPECT_EQ(parsed.error, "");
        EXPECT_EQ(parsed.options.transfer, c.transfer);
    }
    for (const std::vector<std::string>& bad :
         {std::vector<std::string>{"--transfer", "pigeon", "-o", "a.tiff"},
          std::vector<std::string>{"-o", "a.tiff", "--transfer"}}) {
        const fv::scan::ParseResult parsed = fv::scan::ParseOptions(bad);
        EXPECT_NE(parsed.error, "");
    }
    EXPECT_NE(fv::scan::ParseOptions({"--transfer", "pigeon", "-o", "a.tiff"})
                  .error.find("memory, native or file"),
              std::string::npos);
    EXPECT_NE(fv::scan::HelpText().find("--transfer memory|native|file"), std::string::npos);
}
