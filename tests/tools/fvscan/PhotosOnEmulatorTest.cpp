// fvscan asking the installed data source for the photos on the glass of the emulated scanner,
// which carries three slanted photographs: each arrives in its own file, straightened, without
// the lid around it.
#include "Scan.h"

#include "core/InstalledSource.h"
#include "emulator/EmulatorBus.h"
#include "emulator/PhotoScene.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cmath>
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

// An 8-bit RGB image as levels 0 to 1 of its green samples, read with libtiff.
struct Picture {
    uint32_t width = 0, height = 0;
    std::vector<double> green;
    double At(uint32_t x, uint32_t y) const { return green[size_t(y) * width + x]; }
};

bool ReadPicture(const std::string& path, Picture& picture) {
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    if (!tiff)
        return false;
    uint16_t samples = 0, bits = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &picture.width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &picture.height);
    TIFFGetField(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetField(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    bool ok = samples == 3 && bits == 8;
    std::vector<uint8_t> row(size_t(TIFFScanlineSize(tiff)));
    for (uint32_t y = 0; ok && y < picture.height; ++y) {
        ok = TIFFReadScanline(tiff, row.data(), y, 0) == 1;
        for (uint32_t x = 0; ok && x < picture.width; ++x)
            picture.green.push_back(row[size_t(x) * 3 + 1] / 255.0);
    }
    TIFFClose(tiff);
    return ok;
}

// The band's upper edge crosses each column where the level passes halfway from the print to
// the band: a straight line fitted through those crossings gives the turn left in the picture.
double BandTurnDegrees(const Picture& p) {
    const uint32_t x0 = p.width / 5, x1 = p.width - p.width / 5;
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    int n = 0;
    for (uint32_t x = x0; x < x1; ++x) {
        const double print = p.At(x, p.height / 4);
        const double band = p.At(x, p.height / 2);
        const double half = (print + band) / 2;
        for (uint32_t y = p.height / 4; y + 1 < p.height / 2; ++y) {
            const double a = p.At(x, y), b = p.At(x, y + 1);
            if (a < half && b >= half) {
                const double edge = y + (half - a) / (b - a);
                sx += x, sy += edge, sxx += double(x) * x, sxy += x * edge;
                ++n;
                break;
            }
        }
    }
    if (n < 2)
        return 90;
    const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
    return std::atan(slope) * 180 / M_PI;
}

// Rows (or columns) from one side that are mostly as bright as the lid.
uint32_t BorderLines(const Picture& p, bool rows, bool fromEnd) {
    const uint32_t lines = rows ? p.height : p.width;
    const uint32_t along = rows ? p.width : p.height;
    uint32_t count = 0;
    for (uint32_t i = 0; i < lines; ++i) {
        const uint32_t line = fromEnd ? lines - 1 - i : i;
        uint32_t bright = 0;
        for (uint32_t k = 0; k < along; ++k)
            bright += (rows ? p.At(k, line) : p.At(line, k)) > 0.85;
        if (bright * 2 < along)
            break;
        ++count;
    }
    return count;
}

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
    std::optional<ScopedEnv> scene_{std::in_place, "FV_EMULATOR_SCENE", "photos"};
    std::string messages_;
};

TEST_F(FvscanPhotosOnEmulator, EachPhotoArrivesUprightAndWithoutTheLidAroundIt) {
    ASSERT_EQ(Run({"--photos", "--resolution", "100", "-o", out_ / "photo-%d.tiff"}),
              ExitCode::kSuccess)
        << messages_;
    for (int i = 1; i <= 3; ++i) {
        SCOPED_TRACE(i);
        Picture p;
        ASSERT_TRUE(ReadPicture(out_ / ("photo-" + std::to_string(i) + ".tiff"), p))
            << messages_;
        // The photos are 2 to 3 inches wide, all wider than high; at 100 dpi.
        EXPECT_GT(p.width, p.height);
        EXPECT_GT(p.width, 200u);
        EXPECT_LT(p.width, 340u);
        EXPECT_LT(std::fabs(BandTurnDegrees(p)), 0.5);
        EXPECT_LE(BorderLines(p, true, false), 2u);
        EXPECT_LE(BorderLines(p, true, true), 2u);
        EXPECT_LE(BorderLines(p, false, false), 2u);
        EXPECT_LE(BorderLines(p, false, true), 2u);
    }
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
