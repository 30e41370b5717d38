// fvscan asking the installed data source for the photos on the glass of the emulated scanner,
// which carries three tilted prints: each arrives in its own file, straightened, without the lid
// around it.
#include "Scan.h"

#include "core/InstalledSource.h"
#include "emulator/EmulatorBus.h"
#include "emulator/PhotoScene.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace photos = fv::emulator::photos;
using fv::scan::ExitCode;
using fv::scan::RunCommand;
using fv::scan::ScanEnvironment;
using fv::test::ScopedEnv;
using fv::test::TempDir;

// An 8-bit RGB image, read with libtiff, as levels 0 to 1: the mean of its three samples, and
// the least of them (the lid is white, so only the lid has all three bright).
struct Picture {
    uint32_t width = 0, height = 0;
    std::vector<double> level;
    std::vector<double> least;
    double At(uint32_t x, uint32_t y) const { return level[size_t(y) * width + x]; }
    double Least(uint32_t x, uint32_t y) const { return least[size_t(y) * width + x]; }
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
        for (uint32_t x = 0; ok && x < picture.width; ++x) {
            const uint8_t* s = &row[size_t(x) * 3];
            picture.level.push_back((s[0] + s[1] + s[2]) / (3 * 255.0));
            picture.least.push_back(std::min({s[0], s[1], s[2]}) / 255.0);
        }
    }
    TIFFClose(tiff);
    return ok;
}

// Each print is crossed by a darker band upright along its own height, a little left of its
// middle. Its left edge crosses each row where the level passes halfway from the print to the
// band: a straight line fitted through those crossings, x against y, gives the turn left in the
// picture (0 when the band stands upright).
double BandTurnDegrees(const Picture& p) {
    const uint32_t y0 = p.height / 5, y1 = p.height - p.height / 5;
    const uint32_t xPrint = p.width * 15 / 100, xBand = p.width * 375 / 1000;
    double sy = 0, sx = 0, syy = 0, sxy = 0;
    int n = 0;
    for (uint32_t y = y0; y < y1; ++y) {
        const double print = p.At(xPrint, y);
        const double band = p.At(xBand, y);
        const double half = (print + band) / 2;
        if (print - band < 0.05)
            continue;
        for (uint32_t x = xPrint; x < xBand; ++x) {
            const double a = p.At(x, y), b = p.At(x + 1, y);
            if (a > half && b <= half) {
                const double edge = x + (a - half) / (a - b);
                sy += y, sx += edge, syy += double(y) * y, sxy += y * edge;
                ++n;
                break;
            }
        }
    }
    if (n < int(y1 - y0) / 2)
        return 90;
    const double slope = (n * sxy - sy * sx) / (n * syy - sy * sy);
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
            bright += (rows ? p.Least(k, line) : p.Least(line, k)) > 0.85;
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
    std::optional<ScopedEnv> scene_{std::in_place, "FV_EMULATOR_SCENE", "photographs"};
    std::string messages_;
};

TEST_F(FvscanPhotosOnEmulator, EachPhotoArrivesUprightAndWithoutTheLidAroundIt) {
    ASSERT_EQ(Run({"--photos", "--resolution", "100", "-o", out_ / "photo-%d.tiff"}),
              ExitCode::kSuccess)
        << messages_;
    // Each picture is one print's own size at 100 dpi (its border at most 2 pixels a side, so
    // a few pixels either way); which file holds which print is the source's choice.
    constexpr double kDpi = 100;
    std::vector<bool> matched(photos::kPrints.size(), false);
    for (int i = 1; i <= 3; ++i) {
        SCOPED_TRACE(i);
        Picture p;
        ASSERT_TRUE(ReadPicture(out_ / ("photo-" + std::to_string(i) + ".tiff"), p))
            << messages_;
        size_t print = photos::kPrints.size();
        for (size_t k = 0; k < photos::kPrints.size(); ++k) {
            const double w = photos::kPrints[k].width * kDpi / photos::kInch;
            const double h = photos::kPrints[k].height * kDpi / photos::kInch;
            if (!matched[k] && std::fabs(p.width - w) <= 6 && std::fabs(p.height - h) <= 6)
                print = k;
        }
        ASSERT_LT(print, photos::kPrints.size()) << p.width << " x " << p.height;
        matched[print] = true;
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
