// fvscan end to end: our source manager, the fake scanner's source in a TWAIN folder of the
// test's own, and the files read back with libtiff and libpng.
#include "Scan.h"

#include "support/TestEnvironment.h"
#include "tools/fvscan/fakesource/FakeImage.h"

#include <gtest/gtest.h>
#include <png.h>
#include <tiffio.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <bit>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

using fv::scan::ExitCode;
using fv::scan::RunCommand;
using fv::scan::ScanEnvironment;
using fv::test::ScopedEnv;
using fv::test::TempDir;
namespace fake = fv::test::fakescan;

namespace {

struct Image {
    uint32_t width = 0, length = 0;
    uint16_t samples = 0, bits = 0;
    double xres = 0, yres = 0;              // dots per inch
    std::vector<std::vector<uint8_t>> rows; // 16-bit samples in this machine's order
};

Image ReadTiff(const std::string& path) {
    Image image;
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    if (!tiff) {
        ADD_FAILURE() << "libtiff cannot open " << path;
        return image;
    }
    float xres = 0, yres = 0;
    uint16_t unit = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &image.width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &image.length);
    TIFFGetField(tiff, TIFFTAG_SAMPLESPERPIXEL, &image.samples);
    TIFFGetField(tiff, TIFFTAG_BITSPERSAMPLE, &image.bits);
    TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &xres);
    TIFFGetField(tiff, TIFFTAG_YRESOLUTION, &yres);
    TIFFGetField(tiff, TIFFTAG_RESOLUTIONUNIT, &unit);
    EXPECT_EQ(unit, RESUNIT_INCH);
    image.xres = xres;
    image.yres = yres;
    const tmsize_t size = TIFFScanlineSize(tiff);
    for (uint32_t y = 0; y < image.length; ++y) {
        std::vector<uint8_t> row(static_cast<size_t>(size));
        EXPECT_EQ(TIFFReadScanline(tiff, row.data(), y, 0), 1);
        image.rows.push_back(std::move(row));
    }
    TIFFClose(tiff);
    return image;
}

// libpng reports a damaged file by a long jump: the reading keeps no C++ objects alive across
// it until the rows are copied out.
Image ReadPng(const std::string& path) {
    Image image;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        ADD_FAILURE() << "cannot open " << path;
        return image;
    }
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(f);
        ADD_FAILURE() << "libpng cannot read " << path;
        return Image{};
    }
    png_init_io(png, f);
    png_read_info(png, info);
    image.width = png_get_image_width(png, info);
    image.length = png_get_image_height(png, info);
    image.samples = png_get_channels(png, info);
    image.bits = png_get_bit_depth(png, info);
    png_uint_32 xppm = 0, yppm = 0;
    int unit = 0;
    if (png_get_pHYs(png, info, &xppm, &yppm, &unit)) {
        EXPECT_EQ(unit, PNG_RESOLUTION_METER);
        image.xres = xppm * 0.0254;
        image.yres = yppm * 0.0254;
    }
    if (image.bits == 16 && std::endian::native == std::endian::little)
        png_set_swap(png);
    png_read_update_info(png, info);
    const size_t rowBytes = png_get_rowbytes(png, info);
    image.rows.assign(image.length, std::vector<uint8_t>(rowBytes));
    for (auto& row : image.rows)
        png_read_row(png, row.data(), nullptr);
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return image;
}

// The fake scanner's row y, packed as a file holds it.
std::vector<uint8_t> ExpectedRow(uint32_t width, uint16_t samples, uint16_t bits, uint32_t y) {
    std::vector<uint8_t> row((width * samples * bits + 7) / 8);
    for (uint32_t x = 0; x < width; ++x) {
        for (uint16_t c = 0; c < samples; ++c) {
            const uint16_t v = fake::Sample(x, y, c, bits);
            const uint32_t i = x * samples + c;
            if (bits == 1)
                row[i / 8] |= v ? static_cast<uint8_t>(0x80 >> (i % 8)) : 0;
            else if (bits == 8)
                row[i] = static_cast<uint8_t>(v);
            else
                std::memcpy(&row[2 * i], &v, 2);
        }
    }
    return row;
}

class FvscanTest : public ::testing::Test {
protected:
    FvscanTest()
        : twainDir_("FV_TWAIN_DIR", twain_.path()), manager_("FV_TWAIN_DSM", FV_DSM_LIBRARY),
          mode_("FV_FAKE_SCANNER", std::nullopt), log_("FV_FAKE_SCANNER_LOG", out_ / "log.txt") {
        namespace fs = std::filesystem;
        fs::create_directories(twain_ / "Fake.ds/Contents/Linux");
        fs::copy_file(FV_FAKE_SCANNER, twain_ / "Fake.ds/Contents/Linux/Fake Scanner.ds");
        fs::create_directory(out_ / "images");
    }

    // Runs fvscan with these arguments; what it prints on standard error lands in Messages().
    ExitCode Run(std::vector<std::string> args, uint64_t writeLimit = UINT64_MAX) {
        return Run(std::move(args), ScanEnvironment{nullptr, nullptr, writeLimit});
    }

    // The same in an environment of the test's own (its messages and listing are replaced).
    ExitCode Run(std::vector<std::string> args, ScanEnvironment environment) {
        std::FILE* messages = std::tmpfile();
        std::FILE* listing = std::tmpfile();
        environment.messages = messages;
        environment.listing = listing;
        const ExitCode code = RunCommand(args, environment);
        messages_ = fv::test::ReadAndClose(messages);
        listing_ = fv::test::ReadAndClose(listing);
        return code;
    }

    std::string Image(const char* name) const { return out_ / (std::string("images/") + name); }
    size_t ImagesLeft() const { return fv::test::EntriesIn(out_ / "images"); }
    std::string Log() const { return fv::test::ReadFile(out_ / "log.txt"); }

    TempDir twain_;
    TempDir out_;
    ScopedEnv twainDir_, manager_, mode_, log_;
    std::string messages_, listing_;
};

void ExpectFakeImage(const Image& image, uint32_t width, uint32_t length, uint16_t samples,
                     uint16_t bits, double dpi) {
    ASSERT_EQ(image.width, width);
    ASSERT_EQ(image.length, length);
    ASSERT_EQ(image.samples, samples);
    ASSERT_EQ(image.bits, bits);
    EXPECT_NEAR(image.xres, dpi, 0.05);
    EXPECT_NEAR(image.yres, dpi, 0.05);
    ASSERT_EQ(image.rows.size(), length);
    for (uint32_t y = 0; y < length; ++y)
        ASSERT_EQ(image.rows[y], ExpectedRow(width, samples, bits, y)) << "row " << y;
}

TEST_F(FvscanTest, EveryModeAndDepthInBothFormats) {
    struct Case {
        const char* mode;
        const char* depth; // null: not given
        uint16_t samples, bits;
    } cases[] = {
        {"Color", "8", 3, 8},  {"Color", "16", 3, 16},     {"Gray", "8", 1, 8},
        {"Gray", "16", 1, 16}, {"Lineart", nullptr, 1, 1},
    };
    // A 20 x 10 mm window at 100 dpi: 78.74 x 39.37 pixels, rounded to 79 x 39.
    for (const Case& c : cases) {
        for (const char* name : {"scan.tiff", "scan.png"}) {
            SCOPED_TRACE(std::string(c.mode) + " " + (c.depth ? c.depth : "1") + " " + name);
            std::vector<std::string> args = {"--mode", c.mode, "--resolution", "100",      "-l",
                                             "5",      "-t",   "7.5",          "-x",       "20",
                                             "-y",     "10",   "-o",           Image(name)};
            if (c.depth) {
                args.push_back("--depth");
                args.push_back(c.depth);
            }
            ASSERT_EQ(Run(args), ExitCode::kSuccess) << messages_;
            const auto image =
                std::string(name).ends_with(".png") ? ReadPng(Image(name)) : ReadTiff(Image(name));
            ExpectFakeImage(image, 79, 39, c.samples, c.bits, 100);
            std::filesystem::remove(Image(name));
        }
    }
}

TEST_F(FvscanTest, WholeGlassAndAreaToTheFarEdges) {
    // 8.5 x 11.5 inches at 50 dpi.
    ASSERT_EQ(Run({"--resolution", "50", "-o", Image("glass.tif")}), ExitCode::kSuccess)
        << messages_;
    ExpectFakeImage(ReadTiff(Image("glass.tif")), 425, 575, 3, 8, 50);
    // From one inch in and down to the glass's far edges: 7.5 x 10.5 inches.
    ASSERT_EQ(Run({"--resolution", "50", "-l", "25.4", "-t", "25.4", "--mode", "Gray", "-o",
                   Image("corner.png")}),
              ExitCode::kSuccess)
        << messages_;
    ExpectFakeImage(ReadPng(Image("corner.png")), 375, 525, 1, 8, 50);
}

// An older source, one whose zero is white, and one that asks to be closed as soon as it has
// announced its image (a source enabled without its window does): each image arrives whole.
TEST_F(FvscanTest, OlderSourceAndSourceWhoseZeroIsWhite) {
    for (const char* mode : {"twain1", "vanilla", "closereq"}) {
        SCOPED_TRACE(mode);
        const ScopedEnv env("FV_FAKE_SCANNER", mode);
        ASSERT_EQ(Run({"--mode", "Gray", "--resolution", "100", "-x", "10", "-y", "5", "-o",
                       Image("old.tif")}),
                  ExitCode::kSuccess)
            << messages_;
        ExpectFakeImage(ReadTiff(Image("old.tif")), 39, 20, 1, 8, 100);
    }
}

// The source reports half the rows it has sent: a bar that follows it never shows more than
// 50% before the end; a bar drawn from the strips does.
TEST_F(FvscanTest, ProgressFollowsTheSourceElseTheStrips) {
    auto highest = [](const std::string& text) {
        int most = -1;
        for (size_t at = text.find('%'); at != std::string::npos; at = text.find('%', at + 1)) {
            const int value = std::atoi(text.substr(at - 3, 3).c_str());
            if (value < 100 && value > most)
                most = value;
        }
        return most;
    };
    const std::vector<std::string> args = {"--progress", "--resolution", "100", "-x",          "10",
                                           "-y",         "50",           "-o",  Image("p.png")};
    ASSERT_EQ(Run(args), ExitCode::kSuccess) << messages_;
    EXPECT_NE(messages_.find("100%"), std::string::npos);
    EXPECT_GT(highest(messages_), 50);
    {
        const ScopedEnv env("FV_FAKE_SCANNER", "progress");
        ASSERT_EQ(Run(args), ExitCode::kSuccess) << messages_;
    }
    EXPECT_NE(messages_.find("100%"), std::string::npos);
    EXPECT_LE(highest(messages_), 50);
    EXPECT_GE(highest(messages_), 40);
    // No --progress: nothing on standard error.
    ASSERT_EQ(Run({"--resolution", "100", "-x", "10", "-y", "50", "-o", Image("p.png")}),
              ExitCode::kSuccess);
    EXPECT_EQ(messages_, "");
}

// A source that reads the whole image before it hands out rows sends empty strips for as long
// as its scanner takes, however quickly each comes back; one that sends neither new rows nor
// progress reports for a minute is stuck. The time is simulated: every reading of the clock
// is one strip later. No --progress: the source's reports are followed all the same.
TEST_F(FvscanTest, EmptyStripsAreWaitedOutUntilAMinuteWithoutProgress) {
    using namespace std::chrono_literals;
    struct Case {
        const char* mode;
        std::chrono::steady_clock::duration stripTime;
        ExitCode expected;
    } cases[] = {
        {"pause=5000", 10ms, ExitCode::kSuccess},                 // 50 s without rows
        {"pause=20000,progress", 10ms, ExitCode::kSuccess},       // 200 s, a report a second
        {"pause=forever", 100ms, ExitCode::kTransferError},       // stuck after the first strip
        {"pause=forever,progress", 1s, ExitCode::kTransferError}, // too slow: 100 s a report
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        const ScopedEnv env("FV_FAKE_SCANNER", c.mode);
        unsigned readings = 0;
        ScanEnvironment environment;
        environment.now = [&readings, &c] {
            return std::chrono::steady_clock::time_point(c.stripTime * readings++);
        };
        ASSERT_EQ(Run({"--resolution", "50", "-o", Image("slow.tif")}, environment), c.expected)
            << messages_;
        if (c.expected == ExitCode::kSuccess) {
            ExpectFakeImage(ReadTiff(Image("slow.tif")), 425, 575, 3, 8, 50);
            std::filesystem::remove(Image("slow.tif"));
            continue;
        }
        EXPECT_NE(messages_.find("no new rows nor progress for 60 s (after 7 of 575 rows)"),
                  std::string::npos)
            << messages_;
        // Given up a minute after the last sign of life, not before: one reading as the
        // transfer starts, one after each strip.
        EXPECT_EQ(readings * c.stripTime, 2 * c.stripTime + 60s);
        EXPECT_EQ(ImagesLeft(), 0u);
    }
}

TEST_F(FvscanTest, StripsThatDoNotFitLeaveNoFile) {
    for (const char* mode : {"order=reverse", "oversize"}) {
        SCOPED_TRACE(mode);
        const ScopedEnv env("FV_FAKE_SCANNER", mode);
        EXPECT_EQ(Run({"--resolution", "100", "-x", "10", "-y", "10", "-o", Image("bad.tif")}),
                  ExitCode::kTransferError);
        EXPECT_NE(messages_.find("fvscan: "), std::string::npos);
        EXPECT_EQ(ImagesLeft(), 0u);
        // The transfer was cancelled and the source closed.
        const std::string log = Log();
        EXPECT_NE(log.find("reset\ndisable\nclose\n"), std::string::npos) << log;
    }
}

TEST_F(FvscanTest, WriteFailuresLeaveNoFile) {
    for (const char* name : {"full.tif", "full.png"}) {
        EXPECT_EQ(Run({"--resolution", "100", "-x", "20", "-y", "20", "-o", Image(name)}, 60),
                  ExitCode::kWriteError);
        EXPECT_NE(messages_.find("disk full"), std::string::npos) << messages_;
        EXPECT_EQ(ImagesLeft(), 0u);
    }
    fv::test::WriteFile(Image("plain"), "");
    EXPECT_EQ(
        Run({"--resolution", "100", "-x", "10", "-y", "10", "-o", Image("plain") + "/scan.tif"}),
        ExitCode::kWriteError);
    EXPECT_EQ(ImagesLeft(), 1u);
    EXPECT_NE(Log().rfind("close\n"), std::string::npos);
}

// Only a regular file takes the image: a named pipe or a socket under the output name is
// refused before the source is opened, and stays what it was.
TEST_F(FvscanTest, ADeviceAPipeOrASocketIsNeverReplaced) {
    const std::string fifo = Image("pipe.tif");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string socketName = Image("socket.tif");
    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(socketName.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, socketName.c_str(), socketName.size() + 1);
    ASSERT_EQ(bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    struct Case {
        std::string target;
        const char* kind;
        bool (*still)(mode_t);
    } cases[] = {
        {fifo, "a named pipe", [](mode_t m) { return S_ISFIFO(m); }},
        {socketName, "a socket", [](mode_t m) { return S_ISSOCK(m); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        EXPECT_EQ(Run({"--resolution", "100", "-x", "10", "-y", "10", "-o", c.target}),
                  ExitCode::kWriteError);
        EXPECT_NE(messages_.find(c.target + " is " + c.kind), std::string::npos) << messages_;
        EXPECT_NE(messages_.find("regular file"), std::string::npos) << messages_;
        struct stat info {};
        ASSERT_EQ(lstat(c.target.c_str(), &info), 0);
        EXPECT_TRUE(c.still(info.st_mode));
    }
    close(listener);
    EXPECT_EQ(ImagesLeft(), 2u);
    EXPECT_EQ(Log().find("open"), std::string::npos) << "the source was opened: " << Log();
}

// "-o -" writes the image, whole, to standard output; nothing is left in the temporary folder.
TEST_F(FvscanTest, StandardOutputTakesTheWholeImage) {
    TempDir temporary;
    const ScopedEnv tmpdir("TMPDIR", temporary.path());
    const std::string copy = Image("stdout.tif");
    const int file = open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(file, 0);
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    ASSERT_GE(saved, 0);
    ASSERT_EQ(dup2(file, STDOUT_FILENO), STDOUT_FILENO);
    close(file);
    const ExitCode code = Run({"--resolution", "100", "-l", "5", "-t", "7.5", "-x", "20", "-y",
                               "10", "--format", "tiff", "-o", "-"});
    dup2(saved, STDOUT_FILENO);
    close(saved);
    ASSERT_EQ(code, ExitCode::kSuccess) << messages_;
    ExpectFakeImage(ReadTiff(copy), 79, 39, 3, 8, 100);
    EXPECT_EQ(fv::test::EntriesIn(temporary.path()), 0u);
    EXPECT_EQ(Run({"--resolution", "100", "-o", "-"}), ExitCode::kUsage); // no format given
}

TEST_F(FvscanTest, InterruptCancelsTheTransferAndTheSourceScansAgain) {
    {
        const ScopedEnv env("FV_FAKE_SCANNER", "sigint=2");
        EXPECT_EQ(Run({"--resolution", "100", "-x", "10", "-y", "20", "-o", Image("c.tif")}),
                  ExitCode::kCancelled);
    }
    EXPECT_EQ(ImagesLeft(), 0u);
    std::string log = Log();
    // Two strips, then the reset instead of a third, and the source closed.
    EXPECT_NE(log.find("strip 0 7\nstrip 7 7\nreset\ndisable\nclose\n"), std::string::npos) << log;
    // Before the image is ready: the source is disabled and closed.
    {
        const ScopedEnv env("FV_FAKE_SCANNER", "sigint=0");
        EXPECT_EQ(Run({"--resolution", "100", "-x", "10", "-y", "20", "-o", Image("c.tif")}),
                  ExitCode::kCancelled);
    }
    log = Log();
    EXPECT_TRUE(log.ends_with("open\nenable\ndisable\nclose\n")) << log;
    ASSERT_EQ(Run({"--resolution", "100", "-x", "10", "-y", "20", "-o", Image("c.tif")}),
              ExitCode::kSuccess);
    ExpectFakeImage(ReadTiff(Image("c.tif")), 39, 79, 3, 8, 100);
}

// A source that cancels its enable may stay enabled: fvscan disables it before closing it.
TEST_F(FvscanTest, ASourceThatCancelsItsEnableIsStillDisabledAndClosed) {
    const ScopedEnv env("FV_FAKE_SCANNER", "enable=cancel");
    EXPECT_EQ(Run({"--resolution", "100", "-x", "10", "-y", "20", "-o", Image("c.tif")}),
              ExitCode::kCancelled);
    EXPECT_EQ(ImagesLeft(), 0u);
    const std::string log = Log();
    EXPECT_TRUE(log.ends_with("open\nenable\ndisable\nclose\n")) << log;
}

TEST_F(FvscanTest, SourceMissingBusyOrRefusing) {
    const std::vector<std::string> args = {"-x", "10", "-y", "10", "-o", Image("x.tif")};
    std::vector<std::string> named = args;
    named.insert(named.begin(), {"--data-source", "Other Scanner"});
    EXPECT_EQ(Run(named), ExitCode::kNoScanner);
    EXPECT_NE(messages_.find("Other Scanner"), std::string::npos);
    {
        const ScopedEnv env("FV_FAKE_SCANNER", "open=busy");
        EXPECT_EQ(Run(args), ExitCode::kBusy);
    }
    {
        const ScopedEnv env("FV_FAKE_SCANNER", "open=offline");
        EXPECT_EQ(Run(args), ExitCode::kNoScanner);
    }
    std::vector<std::string> fine = args;
    fine.insert(fine.begin(), {"--resolution", "4800"});
    EXPECT_EQ(Run(fine), ExitCode::kSettingRefused);
    EXPECT_NE(messages_.find("--resolution 4800"), std::string::npos) << messages_;
    std::vector<std::string> outside = {"-l", "300", "-o", Image("x.tif")};
    EXPECT_EQ(Run(outside), ExitCode::kSettingRefused);
    EXPECT_EQ(ImagesLeft(), 0u);
    {
        TempDir empty;
        const ScopedEnv env("FV_TWAIN_DIR", empty.path());
        EXPECT_EQ(Run(args), ExitCode::kNoScanner);
        EXPECT_EQ(Run({"--list-devices"}), ExitCode::kNoScanner);
    }
    {
        const ScopedEnv env("FV_TWAIN_DSM", out_ / "no-such-manager.so");
        EXPECT_EQ(Run(args), ExitCode::kNoSourceManager);
    }
    EXPECT_EQ(Run({"--mode", "Sepia", "-o", Image("x.tif")}), ExitCode::kUsage);
    EXPECT_EQ(ImagesLeft(), 0u);
}

TEST_F(FvscanTest, ListsTheSources) {
    ASSERT_EQ(Run({"--list-devices"}), ExitCode::kSuccess) << messages_;
    EXPECT_EQ(listing_, "Fake Scanner (Orvik, Quelmora)\n");
}

// A source that turns nothing (the fake scanner offers neither ICAP_ROTATION nor
// ICAP_ORIENTATION) refuses a turn clearly and leaves no file; no turn at all it serves.
TEST_F(FvscanTest, ATurnTheSourceCannotMakeIsRefused) {
    EXPECT_EQ(Run({"--rotation", "90", "-x", "10", "-y", "10", "-o", Image("r.tif")}),
              ExitCode::kSettingRefused);
    EXPECT_NE(messages_.find("--rotation 90"), std::string::npos) << messages_;
    EXPECT_EQ(ImagesLeft(), 0u);
    EXPECT_EQ(Run({"--rotation", "0", "-x", "10", "-y", "10", "-o", Image("r.tif")}),
              ExitCode::kSuccess)
        << messages_;
}

} // namespace
