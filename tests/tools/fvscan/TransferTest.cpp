// fvscan's three transfers against the data source itself on the emulated scanner: the same
// window scanned by memory, native and file transfer gives the same image file.
#include "Options.h"
#include "Scan.h"

#include "support/TestEnvironment.h"
#include "emulator/EmulatorBus.h"
#include "toolbox/Clock.h"

#include <gtest/gtest.h>
#include <lcms2.h>
#include <tiffio.h>

#include <algorithm>
#include <chrono>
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
        messages_ = fv::test::ReadAndClose(messages);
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
    size_t TempEntries() const { return fv::test::EntriesIn(tmp_.path()); }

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
    // The scanner's own speed is no part of what is compared: the carriage moves on simulated
    // time.
    const fv::clock::ScopedSimulatedTime time;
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

// Every resolution the source advertises scans, the ones above the optical 4800 dpi too (the
// image enlarged, sharpened as the default settings ask): 1 x 1.5 mm at 9600 dpi is 377.95 x
// 566.93 pixels, at 4801 dpi 189.02 x 283.52.
TEST_F(FvscanTransferTest, EveryAdvertisedResolutionScans) {
    const fv::clock::ScopedSimulatedTime time;
    const struct {
        const char* dpi;
        uint32_t width, length;
    } cases[] = {{"9600", 378, 567}, {"4801", 189, 284}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dpi);
        const std::string name = out_ / (std::string("at-") + c.dpi + ".tiff");
        ASSERT_EQ(Run({"--mode", "Gray", "--resolution", c.dpi, "-l", "30", "-t", "40", "-x", "1",
                       "-y", "1.5", "-o", name}),
                  ExitCode::kSuccess)
            << messages_;
        TIFF* tiff = TIFFOpen(name.c_str(), "r");
        ASSERT_NE(tiff, nullptr);
        uint32_t width = 0, length = 0;
        TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
        TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &length);
        TIFFClose(tiff);
        EXPECT_GE(width, c.width);
        EXPECT_LE(width, c.width + 1);
        EXPECT_EQ(length, c.length);
    }
}

// The bar names what the scanner does before the first lines: a first scan on a cold scanner
// warms the lamp up and calibrates, then scans; without --progress nothing is said.
TEST_F(FvscanTransferTest, TheProgressBarSaysWhileTheLampWarmsUpAndTheScannerCalibrates) {
    const fv::clock::ScopedSimulatedTime time;
    fv::emulator::EmulatorBus::Instance().Plug(); // a scanner just switched on: the lamp is cold
    std::vector<std::string> args = Args("Gray", nullptr, "memory", "shown.tiff");
    args.insert(args.begin(), "--progress");
    ASSERT_EQ(Run(args), ExitCode::kSuccess) << messages_;
    const size_t warming = messages_.find("\rWarming up the lamp... [");
    const size_t calibrating = messages_.find("\rCalibrating...");
    const size_t scanning = messages_.find("\rScanning", calibrating);
    ASSERT_NE(warming, std::string::npos) << messages_;
    ASSERT_NE(calibrating, std::string::npos) << messages_;
    ASSERT_NE(scanning, std::string::npos) << messages_;
    EXPECT_LT(warming, calibrating);
    EXPECT_LT(calibrating, scanning);
    // The label is gone by the end: the last line is the scan's, at 100%.
    const size_t last = messages_.rfind('\r');
    EXPECT_EQ(messages_.compare(last, 9, "\rScanning"), 0) << messages_;
    EXPECT_NE(messages_.find("100%", last), std::string::npos) << messages_;

    fv::emulator::EmulatorBus::Instance().Plug();
    ASSERT_EQ(Run(Args("Gray", nullptr, "memory", "quiet.tiff")), ExitCode::kSuccess) << messages_;
    EXPECT_EQ(messages_.find("Warming up"), std::string::npos) << messages_;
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

namespace {

// The ICC profile a TIFF carries; empty without one.
std::string TiffProfile(const std::string& path) {
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    if (!tiff)
        return "(no TIFF)";
    uint32_t size = 0;
    void* data = nullptr;
    std::string profile;
    if (TIFFGetField(tiff, TIFFTAG_ICCPROFILE, &size, &data) && data)
        profile.assign(static_cast<const char*>(data), size);
    TIFFClose(tiff);
    return profile;
}

// The description an ICC profile names itself by, read by Little CMS.
std::string Description(const std::string& profile) {
    cmsHPROFILE handle = cmsOpenProfileFromMem(profile.data(), cmsUInt32Number(profile.size()));
    if (!handle)
        return "(not a profile)";
    char text[256] = {};
    cmsGetProfileInfoASCII(handle, cmsInfoDescription, "en", "US", text, sizeof text);
    cmsCloseProfile(handle);
    return text;
}

} // namespace

// The glass is 10208 x 14032 pixels at 1200 dpi: 425 x 584 pixels at 50 dpi, 215.9 x 296.7 mm.
// An area past it is cut to it and said so; one wholly off it, or a resolution beyond the
// scanner's range, ends the command at once with the setting named and nothing written.
TEST_F(FvscanTransferTest, AnAreaPastTheGlassIsCutAndOneOffItOrAResolutionBeyondIsRefused) {
    const std::string cut = out_ / "cut.tiff";
    ASSERT_EQ(Run({"--mode", "Gray", "--resolution", "50", "-x", "300", "-y", "400", "-o", cut}),
              ExitCode::kSuccess)
        << messages_;
    EXPECT_NE(messages_.find("scan area reduced to 215.9 x 296.7 mm"), std::string::npos)
        << messages_;
    TIFF* tiff = TIFFOpen(cut.c_str(), "r");
    ASSERT_NE(tiff, nullptr);
    uint32_t width = 0, length = 0;
    float xres = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &length);
    TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &xres);
    TIFFClose(tiff);
    EXPECT_EQ(width, 425u);
    EXPECT_EQ(length, 584u);
    EXPECT_FLOAT_EQ(xres, 50.0f);

    const std::string refused = out_ / "refused.tiff";
    EXPECT_EQ(Run({"--resolution", "50", "-l", "300", "-x", "10", "-y", "10", "-o", refused}),
              ExitCode::kSettingRefused);
    EXPECT_NE(messages_.find("outside the glass (the glass is 215.9 x 296.7 mm)"),
              std::string::npos)
        << messages_;
    // On the glass but narrower than a pixel: too small, not outside.
    EXPECT_EQ(Run({"-l", "200", "-x", "0.001", "-y", "5", "-o", refused}),
              ExitCode::kSettingRefused);
    EXPECT_NE(messages_.find("the scan area of 0.001 x 5 mm is too small: at 300 dpi it is less "
                             "than a pixel wide (-x takes at least 0.0847 mm)"),
              std::string::npos)
        << messages_;
    EXPECT_EQ(messages_.find("outside"), std::string::npos) << messages_;
    EXPECT_EQ(Run({"--resolution", "20000", "-x", "10", "-y", "10", "-o", refused}),
              ExitCode::kSettingRefused);
    EXPECT_NE(messages_.find("--resolution 20000: it takes 25 to 9600 dpi"), std::string::npos)
        << messages_;
    EXPECT_FALSE(std::filesystem::exists(refused));
    EXPECT_EQ(TempEntries(), 0u);
}

// A colour image carries the profile of its pixels: sRGB when matched (the default), the
// scanner's own profile when not; a gray one none.
TEST_F(FvscanTransferTest, TheImageCarriesTheProfileOfItsPixels) {
    const std::string scannerProfile =
        ReadFile(std::string(FV_PROFILES_BUILD_DIR) + "/Quelmora 7100K Reflective.icc");
    ASSERT_FALSE(scannerProfile.empty());
    struct Case {
        std::vector<std::string> options;
        std::string description; // empty: no profile
    };
    const Case cases[] = {
        {{}, "sRGB IEC61966-2.1"},
        {{"--color-matching"}, "sRGB IEC61966-2.1"},
        {{"--no-color-matching"}, Description(scannerProfile)},
        {{"--mode", "Gray"}, ""},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.options;
        const std::string file = out_ / "profiled.tiff";
        for (const char* a : {"--resolution", "50", "-x", "10", "-y", "10", "-o"})
            args.push_back(a);
        args.push_back(file);
        SCOPED_TRACE(args.front());
        ASSERT_EQ(Run(args), ExitCode::kSuccess) << messages_;
        const std::string profile = TiffProfile(file);
        if (c.description.empty()) {
            EXPECT_EQ(profile, "");
        } else {
            EXPECT_EQ(Description(profile), c.description);
        }
        if (c.options == std::vector<std::string>{"--no-color-matching"}) {
            EXPECT_TRUE(profile == scannerProfile);
        }
    }
    // PNG carries it too.
    const std::string png = out_ / "profiled.png";
    ASSERT_EQ(Run({"--resolution", "50", "-x", "10", "-y", "10", "-o", png}), ExitCode::kSuccess)
        << messages_;
    EXPECT_NE(ReadFile(png).find("iCCP"), std::string::npos);
}

// While the source scans, its temporary files (the spool, the rotation band) lie in a folder
// of the process's own below $TMPDIR, readable by its owner only, and none in the settings
// folder; when the source closes the folder is gone.
TEST_F(FvscanTransferTest, TemporaryFilesLiveInAPrivateFolderThatGoesWithTheSource) {
    namespace fs = std::filesystem;
    const fs::path settings = fs::path(home_.path()) / ".config/Quelmora 7100K";
    std::vector<std::string> folders;
    std::vector<fs::perms> modes;
    size_t filesInside = 0;
    std::vector<std::string> inSettings;
    ScanEnvironment environment{stdout, stdout, UINT64_MAX};
    environment.messages = std::tmpfile();
    environment.now = [&] {
        // Between two strips, while the scan is under way.
        folders.clear();
        modes.clear();
        for (const auto& entry : fs::directory_iterator(tmp_.path())) {
            folders.push_back(entry.path().filename().string());
            modes.push_back(entry.status().permissions());
            size_t files = 0;
            if (entry.is_directory()) {
                for (const auto& file : fs::directory_iterator(entry.path())) {
                    (void)file;
                    ++files;
                }
            }
            filesInside = std::max(filesInside, files);
        }
        if (fs::is_directory(settings)) {
            for (const auto& entry : fs::directory_iterator(settings)) {
                if (entry.path().extension() == ".tmp")
                    inSettings.push_back(entry.path().filename().string());
            }
        }
        return std::chrono::steady_clock::now();
    };
    const ExitCode code =
        RunCommand({"--resolution", "50", "-x", "20", "-y", "15", "--rotation", "90", "-o",
                    out_ / "private.tiff"},
                   environment);
    std::fclose(environment.messages);
    ASSERT_EQ(code, ExitCode::kSuccess);
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_EQ(folders[0].rfind("Quelmora 7100K.", 0), 0u) << folders[0];
    EXPECT_EQ(modes[0], fs::perms::owner_all);
    EXPECT_GE(filesInside, 1u);
    EXPECT_TRUE(inSettings.empty()) << inSettings.front();
    EXPECT_EQ(TempEntries(), 0u);
}

// -A lists the source's capabilities with their values and what they take, as scanimage -A
// lists its options; the resolution's range is the one a refusal names.
TEST_F(FvscanTransferTest, AllOptionsListsTheCapabilitiesWithTheirRanges) {
    std::FILE* listing = std::tmpfile();
    ScanEnvironment environment{stderr, listing, UINT64_MAX};
    ASSERT_EQ(RunCommand({"-A"}, environment), ExitCode::kSuccess);
    std::rewind(listing);
    std::string text;
    char chunk[1024];
    size_t n = 0;
    while ((n = std::fread(chunk, 1, sizeof chunk, listing)) > 0)
        text.append(chunk, n);
    std::fclose(listing);
    EXPECT_EQ(text.rfind("Options of Quelmora 7100K:\n", 0), 0u) << text;
    EXPECT_NE(text.find("\n  ICAP_XRESOLUTION 25..9600 (in steps of 1) ["), std::string::npos)
        << text;
    EXPECT_NE(text.find("\n  ICAP_PIXELTYPE 0|1|2 ["), std::string::npos) << text;
    EXPECT_NE(text.find("\n  ICAP_PHYSICALWIDTH ["), std::string::npos) << text;
    EXPECT_EQ(TempEntries(), 0u);
}

// A scan that plays no sound and shows no file chooser loads neither the sound system nor the
// desktop bus, nor the libraries below them.
TEST_F(FvscanTransferTest, AScanLoadsNeitherTheSoundSystemNorTheDesktopBus) {
    const auto mapped = [](const char* library) {
        return ReadFile("/proc/self/maps").find(library) != std::string::npos;
    };
    if (mapped("libgstreamer-1.0") || mapped("libdbus-1"))
        GTEST_SKIP() << "this process loaded them before the scan";
    ASSERT_EQ(Run(Args("Color", nullptr, "memory", "lazy.tiff")), ExitCode::kSuccess)
        << messages_;
    EXPECT_FALSE(mapped("libgstreamer-1.0"));
    EXPECT_FALSE(mapped("libdbus-1"));
}
