// A scan through the data source's own window, as a person makes it: fvscan --ui opens the
// scanning window on the emulated scanner on an X display (Xvfb), and XTest plays the user:
// the advanced page, Preview, a crop dragged around the chart's colour patches, Zoom,
// automatic tone, a quarter turn to the right, Scan. The host's TIFF must hold the patches,
// turned, with the chart's edges where the chart puts them (within a pixel, once the crop's
// own place, known only to a screen pixel, is measured), and their colours near the chart's.
// A picture of the window after each step goes to the build tree's screens/.
#include "ImageWriter.h"
#include "OutputFile.h"
#include "core/InstalledSource.h"
#include "emulator/TestChart.h"
#include "support/ChartCheck.h"
#include "support/ColorDifference.h"
#include "support/TestEnvironment.h"
#include "tools/fvscan/ScreenPicture.h"
#include "tools/fvscan/FvscanOnDisplay.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>


namespace {

namespace fs = std::filesystem;
namespace chart = fv::emulator::chart;
namespace cc = fv::test::chartcheck;
using Clock = std::chrono::steady_clock;
using fv::test::Drawn;
using fv::test::FindViewable;
using fv::test::WaitFor;
using fv::test::WritePicture;

// Points of layout 128 in the window's content.
constexpr int kAdvancedTabH = 707, kAdvancedTabV = 18;
constexpr int kPreviewH = 638, kPreviewV = 600;
constexpr int kZoomH = 720, kZoomV = 600;
constexpr int kScanH = 892, kScanV = 600;
// The advanced tool bar's 't 90' (at 212, 3 of the bar at 10, 8), and the advanced page's
// automatic-tone check box.
constexpr int kRotateRightH = 234, kRotateRightV = 23;
constexpr int kAutoToneH = 624, kAutoToneV = 320;
// The page view and the row of the window's buttons under it.
constexpr int kPageH = 610, kPageV = 60, kPageSize = 300;
constexpr int kButtonsH = 600, kButtonsV = 585, kButtonsW = 330, kButtonsHeight = 30;
// The Preview button alone (dimmed while the source works), and a point of the window's
// margin where the pointer rests between presses.
constexpr int kPreviewButtonL = 600, kPreviewButtonT = 588, kPreviewButtonW = 76,
              kPreviewButtonH = 24;
constexpr int kRestH = 4, kRestV = 320;
// Without colour matching the advanced page shows its tone section first: its check box, and
// its Brightness... button once open; the brightness field of that window (collapsed).
constexpr int kToneSectionH = 624, kToneSectionV = 320;
constexpr int kBrightnessH = 693, kBrightnessV = 343;
constexpr int kBrightnessFieldH = 240, kBrightnessFieldV = 47;
// The preview frame 'PFrm' under the advanced tool bar: 580 x 560 at (10, 43).
constexpr int kFrameL = 10, kFrameT = 43, kFrameW = 580, kFrameH = 560;
// The preview area is 877 preview pixels high at 75 dpi (the glass's and the A4 paper's
// length); the image area shows it with the same scale both ways.
constexpr double kAreaHeight75 = 877;

// Where the image area lies in the window, and chart units to window pixels and back.
struct ViewMap {
    int left = 0, top = 0, width = 0, height = 0;
    double Scale() const { return double(height) / kAreaHeight75 * 75 / 2400; }
    double X(double units) const { return left + units * Scale(); }
    double Y(double units) const { return top + units * Scale(); }
    double UnitsX(double h) const { return (h - left) / Scale(); }
    double UnitsY(double v) const { return (v - top) / Scale(); }
};

// How many pixels of an area are clearly coloured (the chart's colour patches; no frame, line
// or gray).
size_t InkPixels(const std::vector<uint32_t>& pixels) {
    size_t n = 0;
    for (uint32_t p : pixels) {
        const int r = int(p >> 16 & 0xFF), g = int(p >> 8 & 0xFF), b = int(p & 0xFF);
        n += std::max({r, g, b}) - std::min({r, g, b}) > 60;
    }
    return n;
}

// The mean sRGB value (0 to 1) of a square of pixels of an 8-bit RGB TIFF, each square given by
// its centre and half its side; false when libtiff cannot read the file or a square leaves it.
struct Square {
    double x = 0, y = 0;
    int half = 0;
    double rgb[3] = {};
};
bool MeanColours(const std::string& path, std::vector<Square>& squares, std::string& error) {
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    if (!tiff) {
        error = "libtiff cannot open " + path;
        return false;
    }
    uint32_t width = 0, length = 0;
    uint16_t samples = 0, bits = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &length);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    std::vector<double> counts(squares.size(), 0.0);
    std::vector<uint8_t> row(size_t(TIFFScanlineSize(tiff)));
    bool ok = samples == 3 && bits == 8;
    if (!ok)
        error = "the scan is not 8-bit RGB";
    for (uint32_t y = 0; ok && y < length; ++y) {
        if (TIFFReadScanline(tiff, row.data(), y, 0) != 1) {
            error = "libtiff cannot read row " + std::to_string(y);
            ok = false;
            break;
        }
        for (size_t i = 0; i < squares.size(); ++i) {
            Square& q = squares[i];
            if (std::abs(double(y) - q.y) > q.half)
                continue;
            for (long x = long(q.x) - q.half; x <= long(q.x) + q.half; ++x) {
                if (x < 0 || x >= long(width))
                    continue;
                for (int c = 0; c < 3; ++c)
                    q.rgb[c] += row[size_t(x) * 3 + size_t(c)] / 255.0;
                counts[i] += 1;
            }
        }
    }
    TIFFClose(tiff);
    for (size_t i = 0; ok && i < squares.size(); ++i) {
        if (counts[i] == 0) {
            error = "square " + std::to_string(i) + " lies outside the image";
            return false;
        }
        for (double& c : squares[i].rgb)
            c /= counts[i];
    }
    return ok;
}

// fvscan --ui on a display of the test's own, only when tools/ui-acceptance asks for it (a
// minute and more of scanning on the emulated scanner).
class UiScanAcceptance : public fv::test::FvscanOnDisplay {
protected:
    void SetUp() override {
        if (!std::getenv("FV_UI_ACCEPTANCE"))
            GTEST_SKIP() << "FV_UI_ACCEPTANCE is not set: tools/ui-acceptance runs this scan";
        FvscanOnDisplay::SetUp();
    }

    // Held still: an area shows the same pixels for a second, and `ok` holds of them.
    bool Still(const std::function<std::vector<uint32_t>()>& of, const PictureCheck& ok,
               int seconds) {
        std::vector<uint32_t> seen = of();
        return Settle(of, seen, std::chrono::seconds(seconds), std::chrono::seconds(1), ok);
    }
    // A user's press at a point of the window whose content lies at (x, y): clicked again only
    // while nothing answers it (a second click while the source works could land on its
    // progress window). `answered` tells that the window took it, `done` that its work is in;
    // the work is waited for without more clicks.
    bool Press(int x, int y, int h, int v, const std::function<bool()>& answered,
               const std::function<bool()>& done, int seconds) {
        const bool took = WaitFor(
            [&] {
                if (Ended() || done())
                    return true;
                probe->Click(x + h, y + v);
                // The hand leaves the control, so that no help tag covers the window.
                probe->MovePointer(x + kRestH, y + kRestV);
                return WaitFor([&] { return Ended() || answered() || done(); },
                               std::chrono::seconds(10));
            },
            std::chrono::seconds(90));
        return took && WaitFor([&] { return Ended() || done(); }, std::chrono::seconds(seconds));
    }
    bool ScanThroughWindow(const std::string& image,
                           const std::function<bool(int x, int y)>& beforeScan, std::string& why);
};

} // namespace

TEST_F(UiScanAcceptance, PreviewCropZoomAutoToneTurnAndScanDeliverTheTurnedPatches) {
    const std::string image = out / "scan.tif";
    const auto began = Clock::now();
    auto step = [&](const char* what) {
        std::fprintf(stderr, "[ %5.1f s  %s ]\n",
                     std::chrono::duration<double>(Clock::now() - began).count(), what);
    };
    ASSERT_TRUE(Start({"--ui", "-o", image}));

    const uint32_t window = WaitForWindow("Quelmora 7100K", std::chrono::seconds(120));
    ASSERT_NE(window, 0u) << "no scanning window; fvscan ended with " << fvscan->Poll();
    int x = 0, y = 0, width = 0, height = 0;
    ASSERT_TRUE(probe->Geometry(window, &x, &y, &width, &height));
    step("window shown");

    auto area = [&](int h, int v, int w, int ht) { return probe->Pixels(window, h, v, w, ht); };
    auto picture = [&](const std::string& name) {
        WritePicture(std::string(FV_SCREENS_DIR) + "/ui-scan-" + name + ".png",
                     area(0, 0, width, height), width, height);
    };
    ViewMap map{kFrameL, kFrameT, kFrameW, kFrameH};
    auto view = [&] { return area(map.left, map.top, map.width, map.height); };
    auto page = [&] { return area(kPageH, kPageV, kPageSize, kPageSize); };
    auto buttons = [&] { return area(kButtonsH, kButtonsV, kButtonsW, kButtonsHeight); };
    auto ended = [&] { return Ended(); };
    auto still = [&](const std::function<std::vector<uint32_t>()>& of, const PictureCheck& ok,
                     int seconds) { return Still(of, ok, seconds); };
    auto press = [&](int h, int v, const std::function<bool()>& answered,
                     const std::function<bool()>& done,
                     int seconds) { return Press(x, y, h, v, answered, done, seconds); };

    // The window is drawn before the user acts: the page shows its controls, held still.
    ASSERT_TRUE(still(page, Drawn, 60));
    ASSERT_FALSE(ended()) << "fvscan ended before the window was drawn";
    const std::vector<uint32_t> simple = page();

    // The advanced page.
    ASSERT_TRUE(press(kAdvancedTabH, kAdvancedTabV, [&] { return page() != simple; },
                      [&] { return page() != simple; }, 30));
    ASSERT_TRUE(still(page, [&](const std::vector<uint32_t>& p) { return p != simple; }, 30));
    ASSERT_FALSE(ended());
    picture("1-advanced");
    step("advanced page");

    // Preview: the buttons dim while it runs; the chart comes in and the window settles with
    // the automatic crop on it.
    const std::vector<uint32_t> idle = buttons();
    auto previewButton = [&] {
        return area(kPreviewButtonL, kPreviewButtonT, kPreviewButtonW, kPreviewButtonH);
    };
    const std::vector<uint32_t> enabled = previewButton();
    const bool previewed =
        press(kPreviewH, kPreviewV, [&] { return buttons() != idle; },
              [&] { return InkPixels(view()) > 4000; }, 120);
    ASSERT_FALSE(ended()) << "fvscan ended with " << fvscan->Poll();
    ASSERT_TRUE(previewed) << "no preview";
    ASSERT_TRUE(still(view, [](const std::vector<uint32_t>& p) { return InkPixels(p) > 4000; }, 60));
    ASSERT_TRUE(still(previewButton, [&](const std::vector<uint32_t>& p) { return p == enabled; }, 60));
    picture("2-preview");
    step("preview");
    {
        // The image area: what differs from the frame's own background.
        const std::vector<uint32_t> frame = area(kFrameL, kFrameT, kFrameW, kFrameH);
        ASSERT_EQ(frame.size(), size_t(kFrameW) * kFrameH);
        const uint32_t background = frame[size_t(2) * kFrameW + 2];
        int l = kFrameW, t = kFrameH, r = -1, b = -1;
        for (int v = 4; v < kFrameH - 4; ++v)
            for (int h = 4; h < kFrameW - 4; ++h)
                if (frame[size_t(v) * kFrameW + size_t(h)] != background) {
                    l = std::min(l, h);
                    t = std::min(t, v);
                    r = std::max(r, h);
                    b = std::max(b, v);
                }
        ASSERT_GT(r, l);
        map = ViewMap{kFrameL + l, kFrameT + t, r - l + 1, b - t + 1};
    }

    // A crop dragged around the colour patches, a little outside them.
    const chart::Rect first = chart::PatchRect(0), last = chart::PatchRect(chart::kPatchCount - 1);
    const double margin = 200;
    const int fromH = int(std::floor(map.X(first.x - chart::kGlass.x - margin)));
    const int fromV = int(std::floor(map.Y(first.y - chart::kGlass.y - margin)));
    const int toH = int(std::ceil(map.X(last.Right() - chart::kGlass.x + margin)));
    const int toV = int(std::ceil(map.Y(last.Bottom() - chart::kGlass.y + margin)));
    // The crop frame is drawn in black dashes: the bounds of the rows and columns of the view
    // that hold a run of at least 12 dashes' worth of black pixels (the chart's black inks
    // are dark gray, never 0, and no ink is that long and thin).
    auto cropFrame = [&](int& l, int& t, int& r, int& b) {
        const std::vector<uint32_t> p = view();
        auto black = [&](int h, int v) { return p[size_t(v) * size_t(map.width) + size_t(h)] == 0; };
        l = map.width;
        t = map.height;
        r = b = -1;
        for (int v = 0; v < map.height; ++v) {
            int n = 0;
            for (int h = 0; h < map.width; ++h)
                n += black(h, v);
            if (n >= 24) {
                t = std::min(t, v);
                b = std::max(b, v);
            }
        }
        for (int h = 0; h < map.width; ++h) {
            int n = 0;
            for (int v = 0; v < map.height; ++v)
                n += black(h, v);
            if (n >= 24) {
                l = std::min(l, h);
                r = std::max(r, h);
            }
        }
        l += map.left;
        r += map.left;
        t += map.top;
        b += map.top;
        return r - l > 10 && b - t > 10;
    };
    auto drag = [&](int h0, int v0, int h1, int v1) {
        probe->MovePointer(x + h0, y + v0);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        probe->Button(1, true);
        for (int i = 1; i <= 10; ++i) {
            probe->MovePointer(x + h0 + (h1 - h0) * i / 10, y + v0 + (v1 - v0) * i / 10);
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
        }
        probe->Button(1, false);
    };
    // In place: the frame's bounds within 2 pixels of where it was dragged.
    auto cropInPlace = [&] {
        int l, t, r, b;
        return cropFrame(l, t, r, b) && std::abs(l - fromH) <= 2 && std::abs(t - fromV) <= 2 &&
               std::abs(r - toH) <= 2 && std::abs(b - toV) <= 2;
    };
    // The preview came with a crop of its own: its corners are dragged to the patches'.
    const bool placed = WaitFor(
        [&] {
            if (ended() || cropInPlace())
                return true;
            int l, t, r, b;
            if (cropFrame(l, t, r, b)) {
                drag(l, t, fromH, fromV);
                WaitFor([&] { return cropFrame(l, t, r, b) && std::abs(l - fromH) <= 2; },
                        std::chrono::seconds(5));
                if (cropFrame(l, t, r, b))
                    drag(r, b, toH, toV);
            } else {
                drag(fromH, fromV, toH, toV);
            }
            return WaitFor(cropInPlace, std::chrono::seconds(5));
        },
        std::chrono::seconds(60));
    picture("3-crop");
    int cl = 0, ct = 0, cr = 0, cb = 0;
    const bool framed = cropFrame(cl, ct, cr, cb);
    ASSERT_TRUE(placed) << "the crop is not around the patches: frame " << framed << " at (" << cl
                        << ", " << ct << ") - (" << cr << ", " << cb << "), wanted (" << fromH
                        << ", " << fromV << ") - (" << toH << ", " << toV << ")";
    step("crop");

    // Zoom: the view is emptied, then the crop's neighbourhood fills it; the patches grow.
    const size_t inkWhole = InkPixels(view());
    ASSERT_TRUE(press(kZoomH, kZoomV, [&] { return InkPixels(view()) < inkWhole / 4; },
                      [&] { return InkPixels(view()) > inkWhole * 2; }, 120))
        << "no zoom preview";
    ASSERT_TRUE(still(view, [&](const std::vector<uint32_t>& p) { return InkPixels(p) > inkWhole * 2; },
                      60));
    // The window is given back: the Preview button looks as it did before.
    ASSERT_TRUE(still(previewButton, [&](const std::vector<uint32_t>& p) { return p == enabled; }, 60));
    picture("4-zoom");
    step("zoom");

    // Automatic tone: its check box goes on.
    const auto box = [&] { return area(kAutoToneH - 10, kAutoToneV - 10, 20, 20); };
    const std::vector<uint32_t> off = box();
    ASSERT_TRUE(press(kAutoToneH, kAutoToneV, [&] { return box() != off; },
                      [&] { return box() != off; }, 10));
    ASSERT_TRUE(still(view, [](const std::vector<uint32_t>&) { return true; }, 30));
    picture("5-auto-tone");
    step("automatic tone");

    // A quarter turn to the right: the patches' block stands taller than wide.
    const std::vector<uint32_t> upright = view();
    ASSERT_TRUE(press(kRotateRightH, kRotateRightV, [&] { return view() != upright; },
                      [&] { return view() != upright; }, 10));
    ASSERT_TRUE(still(view, [](const std::vector<uint32_t>&) { return true; }, 30));
    picture("6-turned");
    step("turned");

    // Scan: the host writes its file and ends.
    const std::vector<uint32_t> ready = buttons();
    ASSERT_TRUE(press(kScanH, kScanV, [&] { return buttons() != ready; }, ended, 180))
        << "the scan did not end";
    step("scanned");
    ASSERT_EQ(fvscan->Poll(), 0);
    ASSERT_TRUE(fs::exists(image));

    cc::ScannedImage scanned;
    std::string error;
    ASSERT_TRUE(cc::ReadTiff(image, scanned, error)) << error;
    ASSERT_GT(scanned.xResolution, 0);
    const double res = scanned.xResolution;
    // Turned: the image's width is the crop's height (known to a screen pixel each side).
    const double cropW = map.UnitsX(toH) - map.UnitsX(fromH), cropH = map.UnitsY(toV) - map.UnitsY(fromV);
    const double tolerance = 2 / map.Scale() * res / 2400;
    EXPECT_NEAR(double(scanned.width), cropH * res / 2400, tolerance)
        << "the image's width is the crop's height";
    EXPECT_NEAR(double(scanned.length), cropW * res / 2400, tolerance);

    // The chart's edges: the crop's corner is known to a screen pixel, so the constant offset
    // is measured first and then every edge must lie within a pixel.
    cc::Placement place;
    place.resolution = uint32_t(res);
    place.rotation = 90;
    place.left = map.UnitsX(fromH);
    place.top = map.UnitsY(fromV);
    cc::EdgeReport edges;
    for (int round = 0; round < 4; ++round) {
        edges = cc::CheckChartEdges(scanned, place);
        if (edges.measured == 0)
            break;
        place.left -= edges.meanErrorX * 2400 / res;
        place.top -= edges.meanErrorY * 2400 / res;
    }
    EXPECT_GE(edges.measured, 20u);
    EXPECT_LE(edges.maxError, 1.0);
    EXPECT_LE(std::fabs(place.left - map.UnitsX(fromH)), 2 / map.Scale())
        << "the crop lies where it was dragged";

    // The patches' colours: the mean of each patch's middle third against the chart's sRGB
    // value, by CIEDE2000. Turned a quarter to the right, the chart's x runs down the image
    // and its y from the right edge leftwards.
    std::vector<Square> squares;
    for (size_t i = 0; i < chart::kPatchCount; ++i) {
        const chart::Rect r = chart::PatchRect(i);
        const double cx = (r.x + r.width / 2.0 - chart::kGlass.x - place.left) * res / 2400;
        const double cy = (r.y + r.height / 2.0 - chart::kGlass.y - place.top) * res / 2400;
        Square q;
        q.x = double(scanned.width) - cy;
        q.y = cx;
        q.half = int(r.width * res / 2400 / 6);
        squares.push_back(q);
    }
    ASSERT_TRUE(MeanColours(image, squares, error)) << error;
    double sum = 0;
    for (size_t i = 0; i < chart::kPatchCount; ++i) {
        const auto& c = chart::kPatches[i].srgb;
        const Square& q = squares[i];
        const double dE = fv::test::DeltaE2000(fv::test::SrgbToLab(q.rgb[0], q.rgb[1], q.rgb[2]),
                                               fv::test::SrgbToLab(c.r / 255.0, c.g / 255.0, c.b / 255.0));
        std::fprintf(stderr, "  %-14.*s %3.0f %3.0f %3.0f  chart %3d %3d %3d  dE %.2f\n",
                     int(chart::kPatches[i].name.size()), chart::kPatches[i].name.data(),
                     q.rgb[0] * 255, q.rgb[1] * 255, q.rgb[2] * 255, c.r, c.g, c.b, dE);
        sum += dE;
    }
    const double mean = sum / double(chart::kPatchCount);
    std::fprintf(stderr, "[ mean dE2000 of the patches: %.2f ]\n", mean);
    EXPECT_LT(mean, 2.0);
}

namespace {

// One session of fvscan --ui played to its Scan: the window found and drawn, the advanced
// page, a preview (its automatic crop kept), then `beforeScan`, then Scan. The host's file is
// `image`; false with the reason when a step does not come.
bool UiScanAcceptance::ScanThroughWindow(const std::string& image,
                                         const std::function<bool(int x, int y)>& beforeScan,
                                         std::string& why) {
    if (!Start({"--ui", "--no-color-matching", "-o", image})) {
        why = "fvscan did not start";
        return false;
    }
    auto ended = [&] { return Ended(); };
    const uint32_t window = WaitForWindow("Quelmora 7100K", std::chrono::seconds(120));
    int x = 0, y = 0, width = 0, height = 0;
    if (window == 0 || !probe->Geometry(window, &x, &y, &width, &height)) {
        why = "no scanning window";
        return false;
    }
    auto area = [&](int h, int v, int w, int ht) { return probe->Pixels(window, h, v, w, ht); };
    auto page = [&] { return area(kPageH, kPageV, kPageSize, kPageSize); };
    auto view = [&] { return area(kFrameL, kFrameT, kFrameW, kFrameH); };
    auto button = [&] {
        return area(kPreviewButtonL, kPreviewButtonT, kPreviewButtonW, kPreviewButtonH);
    };
    // Held still for a second, and `ok` of it.
    auto still = [&](const std::function<std::vector<uint32_t>()>& of, const PictureCheck& ok) {
        return Still(of, ok, 90);
    };
    // Pressed again only while nothing answers.
    auto press = [&](int h, int v, const std::function<bool()>& answered) {
        return Press(x, y, h, v, answered, answered, 90);
    };
    if (!still(page, Drawn) || ended()) {
        why = "the window was not drawn";
        return false;
    }
    const std::vector<uint32_t> simple = page();
    press(kAdvancedTabH, kAdvancedTabV, [&] { return page() != simple; });
    const std::vector<uint32_t> enabled = button();
    if (!press(kPreviewH, kPreviewV, [&] { return InkPixels(view()) > 4000; }) ||
        !still(view, [](const std::vector<uint32_t>& p) { return InkPixels(p) > 4000; }) ||
        !still(button, [&](const std::vector<uint32_t>& p) { return p == enabled; }) || ended()) {
        why = "no preview";
        return false;
    }
    if (!beforeScan(x, y)) {
        why = "the step before the scan failed";
        return false;
    }
    const std::vector<uint32_t> ready = button();
    press(kScanH, kScanV, [&] { return ended() || button() != ready; });
    WaitFor(ended, std::chrono::seconds(120));
    if (fvscan->Poll() != 0 || !fs::exists(image)) {
        why = "the scan ended with " + std::to_string(fvscan->Poll());
        return false;
    }
    return true;
}

// The brightness curve of the tone windows on 256 levels (contrast 128, gamma 1): below the
// middle distance from white it adds (b - 128); the top of the range bends to meet white.
double BrightnessCurve(double x, int b) {
    const double n = 256, t = 255, h = 128;
    auto g = [&](double q, double v) { return q * q * n * v / (16384 * n - 256 * (128 - q) * v); };
    if (b < 128)
        return x < h ? g(b, x) : x + (b - 128) * n / 256;
    const double q = 256 - b, w = t - x;
    return w < h ? t - g(q, w) : x + (b - 128) * n / 256;
}

} // namespace

TEST_F(UiScanAcceptance, ABrightnessTypedInItsWindowShowsInTheScannedGrayRamp) {
    std::string why;
    // The same preview and automatic crop scanned as it is, then with brightness +64 typed
    // into the brightness window opened from the advanced page's tone section.
    const std::string plain = out / "plain.tif", brighter = out / "brighter.tif";
    ASSERT_TRUE(ScanThroughWindow(plain, [](int, int) { return true; }, why)) << why;
    const bool scanned = ScanThroughWindow(
        brighter,
        [&](int x, int y) {
            // The tone section opens; its Brightness... button opens the window.
            probe->Click(x + kToneSectionH, y + kToneSectionV);
            std::this_thread::sleep_for(std::chrono::seconds(2));
            uint32_t tone = 0;
            WaitFor(
                [&] {
                    tone = FindViewable(*probe, "Brightness & Contrast");
                    if (tone == 0)
                        probe->Click(x + kBrightnessH, y + kBrightnessV);
                    return tone != 0;
                },
                std::chrono::seconds(30));
            int tx = 0, ty = 0, tw = 0, th = 0;
            if (tone == 0 || !probe->Geometry(tone, &tx, &ty, &tw, &th))
                return false;
            const std::vector<uint32_t> field = probe->Pixels(tone, 0, 0, tw, th);
            probe->Click(tx + kBrightnessFieldH, ty + kBrightnessFieldV);
            for (int i = 0; i < 4; ++i) {
                probe->Type("BackSpace");
                probe->Type("Delete");
            }
            probe->Type("6");
            probe->Type("4");
            probe->Type("Return");
            // The hand leaves the window, so that no help tag covers it.
            probe->MovePointer(x + kRestH, y + kRestV);
            // The slider follows the value; the window's picture once it holds still.
            if (!WaitFor([&] { return probe->Pixels(tone, 0, 0, tw, th) != field; },
                         std::chrono::seconds(10)))
                return false;
            std::vector<uint32_t> shown = probe->Pixels(tone, 0, 0, tw, th);
            WaitFor(
                [&] {
                    std::this_thread::sleep_for(std::chrono::seconds(1));
                    std::vector<uint32_t> now = probe->Pixels(tone, 0, 0, tw, th);
                    const bool same = now == shown;
                    shown = std::move(now);
                    return same;
                },
                std::chrono::seconds(20));
            WritePicture(std::string(FV_SCREENS_DIR) + "/ui-scan-brightness-window.png", shown,
                         tw, th);
            return true;
        },
        why);
    ASSERT_TRUE(scanned) << why;

    // The gray ramp's steps, each step's middle, in both files: the chart's paper lies at the
    // automatic crop's corner (a few pixels of margin), the ramp 6960 units down it.
    cc::ScannedImage a, b;
    std::string error;
    ASSERT_TRUE(cc::ReadTiff(plain, a, error)) << error;
    ASSERT_TRUE(cc::ReadTiff(brighter, b, error)) << error;
    ASSERT_EQ(a.width, b.width);
    ASSERT_EQ(a.length, b.length);
    const double res = a.xResolution;
    ASSERT_GT(res, 0);
    std::vector<Square> plainSteps, brighterSteps;
    for (size_t i = 0; i < chart::kGrayStepCount; ++i) {
        const chart::Rect r = chart::GrayStepRect(i);
        Square q;
        q.x = (r.x + r.width / 2.0 - chart::kPaper.x) * res / 2400;
        q.y = (r.y + r.height / 2.0 - chart::kPaper.y) * res / 2400;
        q.half = int(r.width * res / 2400 / 5);
        plainSteps.push_back(q);
    }
    brighterSteps = plainSteps;
    ASSERT_TRUE(MeanColours(plain, plainSteps, error)) << error;
    ASSERT_TRUE(MeanColours(brighter, brighterSteps, error)) << error;
    int changed = 0;
    for (size_t i = 0; i < chart::kGrayStepCount; ++i) {
        const double before = plainSteps[i].rgb[1] * 255, after = brighterSteps[i].rgb[1] * 255;
        const double expected = BrightnessCurve(before, 128 + 64);
        std::fprintf(stderr, "  step %2zu: %5.1f -> %5.1f, the curve gives %5.1f\n", i, before,
                     after, expected);
        EXPECT_NEAR(after, expected, 1.0) << "step " << i;
        changed += std::fabs(after - before) > 8;
    }
    EXPECT_GE(changed, 15) << "the brightness reached the scan";
}
