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
#include "support/XServer.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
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

extern char** environ;

namespace {

namespace fs = std::filesystem;
namespace chart = fv::emulator::chart;
namespace cc = fv::test::chartcheck;
using Clock = std::chrono::steady_clock;
using fv::test::TempDir;
using fv::test::XProbe;
using fv::test::XvfbServer;

// Points of layout 128 in the window's content.
constexpr int kAdvancedTabH = 707, kAdvancedTabV = 18;
constexpr int kPreviewH = 638, kPreviewV = 600;
constexpr int kZoomH = 720, kZoomV = 600;
constexpr int kScanH = 892, kScanV = 600;
constexpr int kRotateRightH = 489, kRotateRightV = 23;
// The advanced page's automatic-tone section, and its check box once the section is open.
constexpr int kAutoToneSectionH = 624, kAutoToneSectionV = 320;
constexpr int kAutoToneH = 632, kAutoToneV = 347;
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

class UiFvscan {
public:
    UiFvscan(const std::vector<std::string>& args, const std::string& display) {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
            if (!std::string(*e).starts_with("DISPLAY="))
                env.emplace_back(*e);
        env.push_back("DISPLAY=" + display);
        std::vector<char*> envp;
        for (std::string& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        std::vector<std::string> all{FV_FVSCAN};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, FV_FVSCAN, nullptr, nullptr, argv.data(), envp.data()) != 0)
            pid_ = -1;
    }
    ~UiFvscan() {
        if (pid_ > 0 && !done_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    bool Started() const { return pid_ > 0; }
    int Poll() {
        if (done_)
            return code_;
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) != pid_)
            return -1;
        done_ = true;
        code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return code_;
    }

private:
    pid_t pid_ = -1;
    bool done_ = false;
    int code_ = -1;
};

bool WaitFor(const std::function<bool()>& done, std::chrono::seconds bound) {
    const auto until = Clock::now() + bound;
    while (!done()) {
        if (Clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

void WritePicture(const std::string& path, const std::vector<uint32_t>& pixels, int width,
                  int height) {
    if (pixels.size() != size_t(width) * size_t(height))
        return;
    fv::scan::ImageShape shape;
    shape.width = uint32_t(width);
    shape.length = uint32_t(height);
    shape.samplesPerPixel = 3;
    shape.bitsPerSample = 8;
    shape.xResolution = shape.yResolution = 72;
    shape.rowBytes = uint64_t(width) * 3;
    fv::scan::OutputFile file(path);
    auto writer = fv::scan::MakeImageWriter(fv::scan::FileFormat::kPng, file, shape);
    std::vector<uint8_t> row(shape.rowBytes);
    for (int v = 0; v < height; ++v) {
        for (int h = 0; h < width; ++h) {
            const uint32_t p = pixels[size_t(v) * size_t(width) + size_t(h)];
            row[size_t(h) * 3] = uint8_t(p >> 16);
            row[size_t(h) * 3 + 1] = uint8_t(p >> 8);
            row[size_t(h) * 3 + 2] = uint8_t(p);
        }
        writer->WriteRow(row.data());
    }
    writer->Finish();
    file.Commit();
}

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

} // namespace

TEST(UiScanAcceptance, PreviewCropZoomAutoToneTurnAndScanDeliverTheTurnedPatches) {
    // Minutes of scanning on the emulated scanner: tools/ui-acceptance asks for it.
    if (!std::getenv("FV_UI_ACCEPTANCE"))
        GTEST_SKIP() << "FV_UI_ACCEPTANCE is not set: tools/ui-acceptance runs this scan";
    if (!XvfbServer::Installed())
        GTEST_SKIP() << "Xvfb is not installed: the window is not tried on a display";
    std::string why;
    auto server = XvfbServer::Start(&why);
    ASSERT_NE(server, nullptr) << why;
    auto probe = XProbe::Open(server->DisplayName());
    ASSERT_NE(probe, nullptr);

    fv::test::InstalledSource installed;
    TempDir out, tmp;
    fv::test::ScopedEnv tmpEnv{"TMPDIR", tmp.path()};
    fv::test::ScopedEnv twain{"FV_TWAIN_DIR", FV_BUILD_TWAIN_DIR};
    fv::test::ScopedEnv manager{"FV_TWAIN_DSM", FV_DSM_LIBRARY};
    const std::string image = out / "scan.tif";
    UiFvscan fvscan({"--ui", "-o", image}, server->DisplayName());
    ASSERT_TRUE(fvscan.Started());

    uint32_t window = 0;
    ASSERT_TRUE(WaitFor(
        [&] {
            if (fvscan.Poll() >= 0)
                return true;
            for (uint32_t w : probe->Stacking())
                if (probe->Title(w) == "Quelmora 7100K" && probe->Viewable(w))
                    window = w;
            return window != 0;
        },
        std::chrono::seconds(120)));
    ASSERT_NE(window, 0u) << "no scanning window; fvscan ended with " << fvscan.Poll();
    int x = 0, y = 0, width = 0, height = 0;
    ASSERT_TRUE(probe->Geometry(window, &x, &y, &width, &height));
    // A user's hand on the mouse: while the test waits, the pointer moves a pixel back and
    // forth over the frame's margin (the source's event loop sees the events a person makes).
    bool side = false;
    auto wait = [&](const std::function<bool()>& done, std::chrono::seconds bound) {
        return WaitFor(
            [&] {
                side = !side;
                probe->MovePointer(x + 14 + (side ? 1 : 0), y + 600);
                return done();
            },
            bound);
    };
    auto picture = [&](const std::string& step) {
        WritePicture(std::string(FV_SCREENS_DIR) + "/ui-scan-" + step + ".png",
                     probe->Pixels(window, 0, 0, width, height), width, height);
    };
    ViewMap map{kFrameL, kFrameT, kFrameW, kFrameH};
    auto view = [&] { return probe->Pixels(window, map.left, map.top, map.width, map.height); };
    // While the source has queued work it keeps clicks out; a user clicks again.
    auto clickUntil = [&](int h, int v, const std::function<bool()>& done, int seconds) {
        auto last = Clock::now() - std::chrono::seconds(10);
        return wait(
            [&] {
                if (fvscan.Poll() >= 0 || done())
                    return true;
                if (Clock::now() - last > std::chrono::seconds(3)) {
                    probe->Click(x + h, y + v);
                    last = Clock::now();
                }
                return false;
            },
            std::chrono::seconds(seconds));
    };
    // Settled: the same pixels twice, a second apart.
    auto settled = [&](const std::function<bool(const std::vector<uint32_t>&)>& ok) {
        std::vector<uint32_t> before;
        return wait(
            [&] {
                std::vector<uint32_t> now = view();
                const bool same = now == before && ok(now);
                before = std::move(now);
                if (!same)
                    std::this_thread::sleep_for(std::chrono::milliseconds(950));
                return same || fvscan.Poll() >= 0;
            },
            std::chrono::seconds(180));
    };

    const auto page = [&] { return probe->Pixels(window, 610, 60, 300, 300); };
    const std::vector<uint32_t> simple = page();
    ASSERT_TRUE(clickUntil(kAdvancedTabH, kAdvancedTabV, [&] { return page() != simple; }, 60));
    picture("1-advanced");

    // Preview: the chart shows.
    // A press is clicked again only while nothing answers it (a second click while a preview
    // runs could land on its progress window's Cancel): `started` tells that the window took
    // it, `done` that its work is in.
    auto pressAndWait = [&](int h, int v, const std::function<bool()>& started,
                            const std::function<bool()>& done, int seconds) {
        const bool answered = wait(
            [&] {
                if (fvscan.Poll() >= 0)
                    return true;
                probe->Click(x + h, y + v);
                return wait([&] { return started() || done(); }, std::chrono::seconds(15));
            },
            std::chrono::seconds(120));
        std::printf("[ %s press %s ]\n", h == kPreviewH ? "Preview" : "Zoom",
                    answered ? "answered" : "never answered");
        return answered && wait(done, std::chrono::seconds(seconds));
    };
    // The window opens with a preview of its own (the start-up preview): it comes in first.
    const bool startUp = wait([&] { return InkPixels(view()) > 4000; }, std::chrono::seconds(20));
    std::printf("[ start-up preview: %s ]\n", startUp ? "yes" : "none");
    picture("2-start-up-preview");
    // Preview: the glass is cleared, then the chart comes in again.
    const bool previewed = pressAndWait(
        kPreviewH, kPreviewV, [&] { return InkPixels(view()) < 100; },
        [&] { return InkPixels(view()) > 4000; }, 300);
    picture("2-preview");
    ASSERT_TRUE(previewed) << "no preview";
    ASSERT_TRUE(settled([](const std::vector<uint32_t>& p) { return InkPixels(p) > 4000; }));
    picture("2-preview");
    {
        // The image area: what differs from the frame's own background.
        const std::vector<uint32_t> frame = probe->Pixels(window, kFrameL, kFrameT, kFrameW, kFrameH);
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
        std::printf("[ image area %d x %d at (%d, %d) ]\n", map.width, map.height, map.left, map.top);
    }

    // A crop dragged around the colour patches, a little outside them.
    const chart::Rect first = chart::PatchRect(0), last = chart::PatchRect(chart::kPatchCount - 1);
    const double margin = 200;
    const int fromH = int(std::floor(map.X(first.x - chart::kGlass.x - margin)));
    const int fromV = int(std::floor(map.Y(first.y - chart::kGlass.y - margin)));
    const int toH = int(std::ceil(map.X(last.Right() - chart::kGlass.x + margin)));
    const int toV = int(std::ceil(map.Y(last.Bottom() - chart::kGlass.y + margin)));
    // The crop frame is drawn in black dashes: its bounds in the window, when there is one.
    auto cropFrame = [&](int& l, int& t, int& r, int& b) {
        const std::vector<uint32_t> p = view();
        l = map.width;
        t = map.height;
        r = b = -1;
        for (int v = 0; v < map.height; ++v)
            for (int h = 0; h < map.width; ++h)
                if (p[size_t(v) * size_t(map.width) + size_t(h)] == 0) {
                    l = std::min(l, h);
                    t = std::min(t, v);
                    r = std::max(r, h);
                    b = std::max(b, v);
                }
        l += map.left;
        r += map.left;
        t += map.top;
        b += map.top;
        return r - l > 10 && b - t > 10;
    };
    auto drag = [&](int h0, int v0, int h1, int v1) {
        probe->MovePointer(x + h0, y + v0);
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        probe->Button(1, true);
        for (int i = 1; i <= 10; ++i) {
            probe->MovePointer(x + h0 + (h1 - h0) * i / 10, y + v0 + (v1 - v0) * i / 10);
            std::this_thread::sleep_for(std::chrono::milliseconds(60));
        }
        probe->Button(1, false);
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
    };
    // The frame's four dashed sides near where they were dragged: on each, a line of the
    // window within 3 pixels whose pixels are black for at least a third of the side.
    auto cropInPlace = [&] {
        const std::vector<uint32_t> p = view();
        auto black = [&](int h, int v) {
            h -= map.left;
            v -= map.top;
            return h >= 0 && v >= 0 && h < map.width && v < map.height &&
                   p[size_t(v) * size_t(map.width) + size_t(h)] == 0;
        };
        auto side = [&](bool horizontal, int at, int from, int to) {
            for (int d = -3; d <= 3; ++d) {
                int n = 0;
                for (int i = from + 4; i < to - 4; ++i)
                    n += horizontal ? black(i, at + d) : black(at + d, i);
                if (3 * n >= to - from - 8)
                    return true;
            }
            return false;
        };
        return side(true, fromV, fromH, toH) && side(true, toV, fromH, toH) &&
               side(false, fromH, fromV, toV) && side(false, toH, fromV, toV);
    };
    // The preview came with a crop of its own: its corners are dragged to the patches'. While
    // work is queued the source keeps the press out; the user drags again.
    const bool placed = wait(
        [&] {
            if (fvscan.Poll() >= 0 || cropInPlace())
                return true;
            int l, t, r, b;
            if (cropFrame(l, t, r, b)) {
                drag(l + 1, t + 1, fromH, fromV);
                if (cropFrame(l, t, r, b))
                    drag(r - 1, b - 1, toH, toV);
            } else {
                drag(fromH, fromV, toH, toV);
            }
            return cropInPlace();
        },
        std::chrono::seconds(90));
    picture("3-crop");
    int cl = 0, ct = 0, cr = 0, cb = 0;
    const bool framed = cropFrame(cl, ct, cr, cb);
    ASSERT_TRUE(placed) << "the crop is not around the patches: frame " << framed << " at (" << cl
                        << ", " << ct << ") - (" << cr << ", " << cb << "), wanted (" << fromH
                        << ", " << fromV << ") - (" << toH << ", " << toV << ")";

    // Zoom: the crop's neighbourhood fills the view; the patches grow.
    const size_t inkWhole = InkPixels(view());
    ASSERT_TRUE(pressAndWait(
        kZoomH, kZoomV, [&] { return InkPixels(view()) < inkWhole / 4; },
        [&] { return InkPixels(view()) > inkWhole * 2; }, 300))
        << "no zoom preview";
    ASSERT_TRUE(settled([&](const std::vector<uint32_t>& p) { return InkPixels(p) > inkWhole * 2; }));
    picture("4-zoom");

    // Automatic tone: its section opens, and its check box goes on.
    const auto panel = [&] { return probe->Pixels(window, 610, 300, 300, 120); };
    const std::vector<uint32_t> closed = panel();
    ASSERT_TRUE(clickUntil(kAutoToneSectionH, kAutoToneSectionV, [&] { return panel() != closed; }, 60));
    const std::vector<uint32_t> open = panel();
    ASSERT_TRUE(clickUntil(kAutoToneH, kAutoToneV, [&] { return panel() != open; }, 60));
    ASSERT_TRUE(settled([](const std::vector<uint32_t>&) { return true; }));
    picture("5-auto-tone");
    const std::vector<uint32_t> upright = view();
    ASSERT_TRUE(clickUntil(kRotateRightH, kRotateRightV, [&] { return view() != upright; }, 60));
    ASSERT_TRUE(settled([](const std::vector<uint32_t>&) { return true; }));
    picture("6-turned");

    // Scan: the host writes its file and ends.
    ASSERT_TRUE(clickUntil(kScanH, kScanV, [&] { return fvscan.Poll() >= 0; }, 300))
        << "the scan did not end";
    ASSERT_EQ(fvscan.Poll(), 0);
    ASSERT_TRUE(fs::exists(image));

    cc::ScannedImage scanned;
    std::string error;
    ASSERT_TRUE(cc::ReadTiff(image, scanned, error)) << error;
    ASSERT_GT(scanned.xResolution, 0);
    const double res = scanned.xResolution;
    // Turned: the patches' block is taller than wide now (9840 x 6480 units upright).
    const double cropW = map.UnitsX(toH) - map.UnitsX(fromH), cropH = map.UnitsY(toV) - map.UnitsY(fromV);
    // Known to a screen pixel each side.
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

    // The patches' colours: the mean of each patch's middle against the chart's.
    double sum = 0;
    size_t counted = 0;
    for (size_t i = 0; i < chart::kPatchCount; ++i) {
        const chart::Rect r = chart::PatchRect(i);
        // Middle third of the patch, in the turned image: chart x -> image y, chart y -> image
        // x from the right.
        const double cx = (r.x + r.width / 2.0 - chart::kGlass.x - place.left) * res / 2400;
        const double cy = (r.y + r.height / 2.0 - chart::kGlass.y - place.top) * res / 2400;
        const double ix = double(scanned.width) - cy, iy = cx;
        const int half = int(r.width * res / 2400 / 6);
        double level = 0;
        size_t n = 0;
        for (int dy = -half; dy <= half; ++dy)
            for (int dx = -half; dx <= half; ++dx) {
                const long px = long(ix) + dx, py = long(iy) + dy;
                if (px < 0 || py < 0 || !scanned.Holds(uint32_t(px), uint32_t(py)))
                    continue;
                level += scanned.Level(uint32_t(px), uint32_t(py));
                ++n;
            }
        if (n == 0)
            continue;
        level /= double(n);
        const auto& c = chart::kPatches[i].srgb;
        const double chartLevel = (c.r + c.g + c.b) / (3 * 255.0);
        const fv::test::Lab a = fv::test::SrgbToLab(level, level, level);
        const fv::test::Lab b = fv::test::SrgbToLab(chartLevel, chartLevel, chartLevel);
        sum += fv::test::DeltaE2000(a, b);
        ++counted;
    }
    ASSERT_EQ(counted, chart::kPatchCount) << "every patch lies in the image";
    std::printf("[ mean lightness difference of the patches: %.2f ]\n", sum / double(counted));
    EXPECT_LT(sum / double(counted), 10.0);
}
