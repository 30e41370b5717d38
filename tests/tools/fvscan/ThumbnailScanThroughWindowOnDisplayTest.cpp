// fvscan --ui on an X display (Xvfb) with the emulated film adapter and its negative strip: a
// user's clicks played through XTest choose colour negative film in the scanning window's simple
// page and preview it; a progress window shows how far the preview is while the strip is read,
// then the window shows one thumbnail per frame of the strip, the first one
// checked. Clicks on the check boxes take frame 1 out and put frames 2 and 4 in; a click in
// frame 4's picture focuses it and the mirror tool mirrors its thumbnail. Scan hands the host
// exactly those two frames: each image is the frame's size at the window's 300 dpi, turned and
// mirrored as its thumbnail shows it (frame 4 mirrored, frame 2 not), and shows the frame's own
// picture (its subject where the scene puts it, as a positive). The window with its checked
// frames goes to the build tree's screens/.
#include "UiFvscanProcess.h"

#include "core/InstalledSource.h"
#include "emulator/FilmScene.h"
#include "support/TestEnvironment.h"
#include "support/XServer.h"
#include "tools/fvscan/ScreenPicture.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace film = fv::emulator::film;
using fv::test::Clock;
using fv::test::Drawn;
using fv::test::FindViewable;
using fv::test::TempDir;
using fv::test::UiFvscan;
using fv::test::WaitFor;
using fv::test::XProbe;
using fv::test::XvfbServer;

constexpr const char* kThumbnailTitle = "Quelmora 7100K";
constexpr int kThumbnailExitSuccess = 0;

// Points in the scanning window's content (layout 128, simple page): the image-source pop-up
// (a point on it, and the rectangle of its title) and, in its open menu, "Color Negative Film"
// (the fifth item, four rows of 20 below the first); the page's Preview and Scan.
constexpr int kSourceH = 764, kSourceV = 85;
constexpr int kSourceTitleH = 625, kSourceTitleV = 78, kSourceTitleWidth = 270,
              kSourceTitleHeight = 14;
constexpr int kNegativeItemH = 696, kNegativeItemV = 165;
constexpr int kThumbnailPreviewH = 689, kThumbnailPreviewV = 527;
// The tool bar over the preview.
constexpr int kToolsWidth = 350, kToolsHeight = 40;
constexpr int kThumbnailScanH = 840, kThumbnailScanV = 527;
// The check boxes of the 2 x 2 page of thumbnails, frames 1 to 4.
constexpr std::array<std::array<int, 2>, 4> kBoxes{
    {{200, 305}, {392, 305}, {200, 547}, {392, 547}}};
// Frame 4's picture in its thumbnail (left, top, width, height), a point of its background
// beside the subject, and the simple tool bar's mirror tool.
constexpr int kFrame4PictureH = 314, kFrame4PictureV = 385, kFrame4PictureWidth = 160,
              kFrame4PictureHeight = 105;
constexpr int kFrame4BackgroundH = 450, kFrame4BackgroundV = 470;
constexpr int kMirrorToolH = 50, kMirrorToolV = 26;
// Inside the frame of the preview's area.
constexpr int kAreaH = 12, kAreaV = 45, kAreaWidth = 576, kAreaHeight = 555;
// The window's resolution for film in the simple page (the print purpose): 8 units of the
// scene (1/2400 inch) a pixel.
constexpr double kUnitsPerPixel = 2400.0 / 300;

// A check box shows its mark: dark pixels inside its border.
int MarkPixels(const std::vector<uint32_t>& inside) {
    return int(std::count_if(inside.begin(), inside.end(), [](uint32_t p) {
        return ((p >> 16) & 0xFF) < 0x60 && ((p >> 8) & 0xFF) < 0x60 && (p & 0xFF) < 0x60;
    }));
}

// An RGB image as libtiff's RGBA reader gives it, top row first, and the mean of each colour
// over a rectangle of it.
struct Rgba {
    uint32_t width = 0, height = 0;
    std::vector<uint32_t> pixels;
    std::array<double, 3> Mean(double x0, double y0, double x1, double y1) const {
        std::array<double, 3> sum{};
        double n = 0;
        for (uint32_t y = uint32_t(std::max(0.0, y0)); y < std::min<double>(height, y1); ++y)
            for (uint32_t x = uint32_t(std::max(0.0, x0)); x < std::min<double>(width, x1); ++x) {
                const uint32_t p = pixels[size_t(y) * width + x];
                sum[0] += TIFFGetR(p);
                sum[1] += TIFFGetG(p);
                sum[2] += TIFFGetB(p);
                ++n;
            }
        for (double& v : sum)
            v = n > 0 ? v / n : 0;
        return sum;
    }
};

bool ReadRgba(const std::string& path, Rgba& image) {
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    if (!tiff)
        return false;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &image.width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &image.height);
    image.pixels.resize(size_t(image.width) * image.height);
    const bool ok = TIFFReadRGBAImageOriented(tiff, image.width, image.height,
                                              image.pixels.data(), ORIENTATION_TOPLEFT, 0) == 1;
    TIFFClose(tiff);
    return ok;
}

// Where the middle of the picture's dark columns lies, in thousandths of its width from the
// left: a dark subject on a lighter background shows it.
int DarkColumnsMiddle(const std::vector<uint32_t>& pixels, int width, int height) {
    std::vector<long> sums(size_t(width), 0);
    for (int x = 0; x < width; ++x)
        for (int y = 0; y < height; ++y) {
            const uint32_t p = pixels[size_t(y) * size_t(width) + size_t(x)];
            sums[size_t(x)] += long((p >> 16) & 0xFF) + long((p >> 8) & 0xFF) + long(p & 0xFF);
        }
    const auto [least, most] = std::minmax_element(sums.begin(), sums.end());
    const long half = (*least + *most) / 2;
    long total = 0, count = 0;
    for (int x = 0; x < width; ++x)
        if (sums[size_t(x)] < half) {
            total += x;
            ++count;
        }
    return count ? int(total * 1000 / (count * width)) : -1;
}

// The image of strip frame `index` (0-based): the frame's size, and per colour the denser of
// its subject and background comes out the lighter (a negative made positive; the exposure
// keeps the film's own contrast, so a small difference of density stays a small one). A
// mirrored frame has its subject's columns the other way round.
void ExpectTheFrame(const std::string& path, size_t index, bool mirrored) {
    SCOPED_TRACE(testing::Message() << path << " as frame " << index + 1);
    Rgba image;
    ASSERT_TRUE(ReadRgba(path, image));
    const film::Frame& frame = film::kStrips[0].frames[index];
    // The frame stands in the holder (24 mm across, 36 along the strip) and is delivered as its
    // thumbnail shows it, turned a quarter: 36 x 24 mm, the frame's top edge the picture's left
    // and the frame's right edge its top.
    EXPECT_NEAR(image.width, frame.image.height / kUnitsPerPixel, 3.0);
    EXPECT_NEAR(image.height, frame.image.width / kUnitsPerPixel, 3.0);
    if (image.width < 40 || image.height < 40)
        return;
    // The subject in the image's own pixels, and the background beside it, towards the
    // picture's wider side.
    const double unmirroredLeft = (frame.subject.y - frame.image.y) / kUnitsPerPixel;
    const double subjectWidth = frame.subject.height / kUnitsPerPixel;
    const double left =
        mirrored ? double(image.width) - unmirroredLeft - subjectWidth : unmirroredLeft;
    const double top =
        ((frame.image.x + frame.image.width) - (frame.subject.x + frame.subject.width)) /
        kUnitsPerPixel;
    const double right = left + subjectWidth;
    const double bottom = top + frame.subject.width / kUnitsPerPixel;
    const auto subject = image.Mean(left + 4, top + 4, right - 4, bottom - 4);
    const bool roomRight = image.width - right > left;
    const auto background = roomRight ? image.Mean(right + 4, top + 4, image.width - 4, bottom - 4)
                                      : image.Mean(4, top + 4, left - 4, bottom - 4);
    for (size_t c = 0; c < 3; ++c) {
        const double dSubject = frame.subjectDensity[c], dBackground = frame.background[c];
        if (std::abs(dSubject - dBackground) < 0.05)
            continue;
        const bool subjectDenser = dSubject > dBackground;
        const double denser = subjectDenser ? subject[c] : background[c];
        const double thinner = subjectDenser ? background[c] : subject[c];
        EXPECT_GT(denser - thinner, 5) << "colour " << c;
    }
}

} // namespace

TEST(FvscanThumbnailScanThroughWindowOnDisplay, TwoFramesCheckedByClicksAreExactlyTheImagesAsShown) {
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
    // The film adapter with the negative strip in its holder.
    fv::test::ScopedEnv adapter{"FV_EMULATOR_ADAPTER", "attached"};
    UiFvscan fvscan({"--ui", "-o", out / "frame-%d.tif"}, server->DisplayName());
    ASSERT_TRUE(fvscan.Started());

    uint32_t window = 0;
    ASSERT_TRUE(WaitFor(
        [&] {
            window = FindViewable(*probe, kThumbnailTitle);
            return fvscan.Poll() >= 0 || window != 0;
        },
        std::chrono::seconds(120)));
    ASSERT_NE(window, 0u) << "no scanning window; fvscan ended with " << fvscan.Poll();
    int x = 0, y = 0, width = 0, height = 0;
    ASSERT_TRUE(probe->Geometry(window, &x, &y, &width, &height));
    auto pixels = [&](int h, int v, int w, int ht) { return probe->Pixels(window, h, v, w, ht); };
    // An area is settled once drawn and unchanged for `still`.
    auto settle = [&](int h, int v, int w, int ht, std::vector<uint32_t>& seen,
                      std::chrono::seconds still, const std::function<bool()>& also) {
        auto since = Clock::now();
        return WaitFor(
            [&] {
                if (fvscan.Poll() >= 0)
                    return true;
                std::vector<uint32_t> now = pixels(h, v, w, ht);
                if (!Drawn(now) || now != seen || !also()) {
                    seen = std::move(now);
                    since = Clock::now();
                    return false;
                }
                return Clock::now() - since > still;
            },
            std::chrono::seconds(180));
    };
    auto always = [] { return true; };
    auto mark = [&](size_t frame) {
        return MarkPixels(pixels(kBoxes[frame][0] - 3, kBoxes[frame][1] - 3, 7, 7));
    };

    std::vector<uint32_t> flatbed, flatbedTools;
    ASSERT_TRUE(settle(kSourceTitleH, kSourceTitleV, kSourceTitleWidth, kSourceTitleHeight, flatbed,
                       std::chrono::seconds(1), always));
    ASSERT_TRUE(settle(0, 0, kToolsWidth, kToolsHeight, flatbedTools, std::chrono::seconds(1),
                       always));
    ASSERT_EQ(fvscan.Poll(), -1) << "fvscan ended before the window was drawn";

    // Colour negative film from the image-source pop-up: its menu opens on a click and the
    // item is chosen with a second; the pop-up then shows the film's name.
    probe->Click(x + kSourceH, y + kSourceV);
    ASSERT_TRUE(WaitFor(
        [&] {
            for (uint32_t w : probe->Stacking())
                if (w != window && probe->Viewable(w) && probe->OverrideRedirect(w))
                    return true;
            return fvscan.Poll() >= 0;
        },
        std::chrono::seconds(30)))
        << "the image-source menu never opened";
    probe->Click(x + kNegativeItemH, y + kNegativeItemV);
    ASSERT_TRUE(WaitFor(
        [&] {
            return fvscan.Poll() >= 0 || pixels(kSourceTitleH, kSourceTitleV, kSourceTitleWidth,
                                                 kSourceTitleHeight) != flatbed;
        },
        std::chrono::seconds(60)))
        << "the pop-up never showed the film";
    // The film's own tools replace the glass's once the lamp is the adapter's.
    ASSERT_TRUE(WaitFor(
        [&] { return fvscan.Poll() >= 0 || pixels(0, 0, kToolsWidth, kToolsHeight) != flatbedTools; },
        std::chrono::seconds(90)))
        << "the window never turned to film";
    std::vector<uint32_t> filmChosen;
    ASSERT_TRUE(settle(0, 0, width, height, filmChosen, std::chrono::seconds(2), always));
    // Nothing of the strip has been read yet: the preview's area is the window's grey, with no
    // white rectangle in it (the glass's, which has nothing to do with the strip).
    {
        const std::vector<uint32_t> area = pixels(kAreaH, kAreaV, kAreaWidth, kAreaHeight);
        const size_t white = size_t(std::count(area.begin(), area.end(), 0xFFFFFFu));
        EXPECT_LT(white * 20, area.size())
            << white << " of " << area.size() << " pixels of the area white before the preview";
    }

    // Preview: while the strip is read (the thumbnails come only at its end), a progress
    // window shows in front from early on and its bar moves; then the strip's frames come as
    // thumbnails, the first checked.
    // A click that lands while the window still puts away the clicks made during the film's
    // set-up is lost; a user who sees nothing happen clicks again, once no sooner than the
    // window could have answered.
    auto progressShown = [&] {
        for (uint32_t w : probe->Stacking())
            if (w != window && probe->Viewable(w) && !probe->OverrideRedirect(w))
                return true;
        return false;
    };
    auto clicked = Clock::now() - std::chrono::hours(1);
    auto firstSeen = Clock::time_point::max();
    ASSERT_TRUE(WaitFor(
        [&] {
            if (progressShown()) {
                firstSeen = Clock::now();
                return true;
            }
            if (fvscan.Poll() >= 0 || (mark(0) > 4 && mark(3) == 0))
                return true;
            if (Clock::now() - clicked > std::chrono::seconds(15)) {
                probe->Click(x + kThumbnailPreviewH, y + kThumbnailPreviewV);
                clicked = Clock::now();
            }
            return false;
        },
        std::chrono::seconds(120)))
        << "the preview never started";
    std::vector<std::vector<uint32_t>> bars;
    ASSERT_TRUE(WaitFor(
        [&] {
            for (uint32_t w : probe->Stacking()) {
                if (w == window || !probe->Viewable(w) || probe->OverrideRedirect(w))
                    continue;
                int dw = 0, dh = 0, dx = 0, dy = 0;
                if (!probe->Geometry(w, &dx, &dy, &dw, &dh))
                    continue;
                firstSeen = std::min(firstSeen, Clock::now());
                std::vector<uint32_t> shown = probe->Pixels(w, 0, 0, dw, dh);
                if (Drawn(shown) && (bars.empty() || bars.back() != shown))
                    bars.push_back(std::move(shown));
            }
            return fvscan.Poll() >= 0 || (mark(0) > 4 && mark(3) == 0);
        },
        std::chrono::seconds(180)))
        << "the thumbnails never came";
    const auto thumbnailsCame = Clock::now();
    ASSERT_NE(firstSeen, Clock::time_point::max()) << "no progress window during the preview";
    EXPECT_LT(firstSeen - clicked, (thumbnailsCame - clicked) / 2)
        << "the progress window came only at the end of the preview";
    EXPECT_GE(bars.size(), 3u) << "the progress window did not move on";
    std::vector<uint32_t> thumbnails;
    ASSERT_TRUE(settle(0, 0, width, height, thumbnails, std::chrono::seconds(3),
                       [&] { return mark(0) > 4 && mark(3) == 0; }))
        << "the thumbnails never came";
    ASSERT_EQ(fvscan.Poll(), -1) << "fvscan ended before the thumbnails";
    for (size_t frame = 1; frame < 4; ++frame)
        EXPECT_EQ(mark(frame), 0) << "frame " << frame + 1 << " checked before any click";

    // Frame 1 out, frames 2 and 4 in: one click each, on the box.
    const struct {
        size_t frame;
        bool checked;
    } clicks[] = {{0, false}, {1, true}, {3, true}};
    for (const auto& click : clicks) {
        const size_t frame = click.frame;
        const bool on = click.checked;
        probe->Click(x + kBoxes[frame][0], y + kBoxes[frame][1]);
        EXPECT_TRUE(WaitFor([&] { return fvscan.Poll() >= 0 || (mark(frame) > 4) == on; },
                            std::chrono::seconds(30)))
            << "frame " << frame + 1 << "'s box did not follow the click";
    }
    std::vector<uint32_t> checked;
    ASSERT_TRUE(settle(0, 0, width, height, checked, std::chrono::seconds(1), always));
    fv::test::WritePicture(std::string(FV_SCREENS_DIR) + "/main-window-film-frames-checked.png",
                           checked, width, height);
    EXPECT_EQ(mark(0), 0);
    EXPECT_GT(mark(1), 4);
    EXPECT_EQ(mark(2), 0);
    EXPECT_GT(mark(3), 4);

    // Frame 4 focused by a click in its picture, then mirrored with the tool: its thumbnail's
    // dark subject, left of the middle, moves right of it.
    auto frame4 = [&] {
        return DarkColumnsMiddle(pixels(kFrame4PictureH, kFrame4PictureV, kFrame4PictureWidth,
                                    kFrame4PictureHeight),
                             kFrame4PictureWidth, kFrame4PictureHeight);
    };
    const int before = frame4();
    ASSERT_GE(before, 0);
    ASSERT_LT(before, 500) << "frame 4's subject is not where the scene puts it";
    probe->Click(x + kFrame4BackgroundH, y + kFrame4BackgroundV);
    std::vector<uint32_t> focused;
    ASSERT_TRUE(settle(0, 0, width, height, focused, std::chrono::seconds(1), always));
    probe->Click(x + kMirrorToolH, y + kMirrorToolV);
    EXPECT_TRUE(WaitFor([&] { return fvscan.Poll() >= 0 || frame4() > 500; },
                        std::chrono::seconds(30)))
        << "frame 4's thumbnail was not mirrored";
    std::vector<uint32_t> mirrored;
    ASSERT_TRUE(settle(0, 0, width, height, mirrored, std::chrono::seconds(1), always));
    fv::test::WritePicture(std::string(FV_SCREENS_DIR) + "/main-window-film-frame-mirrored.png",
                           mirrored, width, height);
    EXPECT_GT(mark(1), 4) << "the click or the tool changed the frames checked";
    EXPECT_GT(mark(3), 4) << "the click or the tool changed the frames checked";

    // Scan: the two checked frames, one image each, and fvscan ends well.
    probe->Click(x + kThumbnailScanH, y + kThumbnailScanV);
    ASSERT_TRUE(WaitFor([&] { return fvscan.Poll() >= 0; }, std::chrono::seconds(240)))
        << "the frames never all arrived";
    EXPECT_EQ(fvscan.Poll(), kThumbnailExitSuccess);
    ExpectTheFrame(out / "frame-1.tif", 1, false);
    ExpectTheFrame(out / "frame-2.tif", 3, true);
    EXPECT_FALSE(fs::exists(out / "frame-3.tif"));
}
