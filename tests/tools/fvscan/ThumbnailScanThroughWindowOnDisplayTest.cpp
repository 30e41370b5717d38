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
#include "tools/fvscan/FvscanOnDisplay.h"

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
using fv::test::WaitFor;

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

// fvscan --ui writing frame-N.tif, with the film adapter and its negative strip, played by a
// user up to the strip's frames shown as thumbnails in the scanning window's simple page: colour
// negative film chosen in the image-source pop-up, then Preview.
class FvscanFilmThumbnails : public fv::test::FvscanOnDisplay {
protected:
    // What the user saw of the preview: when it was clicked, when its progress window first
    // showed, when the thumbnails came and the progress window's pictures, each differing
    // from the one before.
    struct PreviewSeen {
        Clock::time_point clicked{}, firstProgress = Clock::time_point::max(), thumbnailsCame{};
        size_t progressPictures = 0;
        size_t whiteBeforePreview = 0, areaPixels = 0;
    };

    std::vector<uint32_t> Pixels(int h, int v, int w, int ht) {
        return probe->Pixels(window, h, v, w, ht);
    }
    // An area is settled once drawn, unchanged for `still` and taken by `also`.
    bool SettleArea(int h, int v, int w, int ht, std::vector<uint32_t>& seen,
                    std::chrono::seconds still, const std::function<bool()>& also) {
        return Settle([&] { return Pixels(h, v, w, ht); }, seen, std::chrono::seconds(180), still,
                      [&](const std::vector<uint32_t>& now) { return Drawn(now) && also(); });
    }
    int Mark(size_t frame) {
        return MarkPixels(Pixels(kBoxes[frame][0] - 3, kBoxes[frame][1] - 3, 7, 7));
    }
    bool FirstFrameOnlyChecked() { return Mark(0) > 4 && Mark(3) == 0; }
    // A viewable window of the source's own beside the scanning window and its menus.
    uint32_t OtherWindow() {
        for (uint32_t w : probe->Stacking())
            if (w != window && probe->Viewable(w) && !probe->OverrideRedirect(w))
                return w;
        return 0;
    }

    void ReachThumbnails(PreviewSeen& seen) {
        ASSERT_TRUE(Start({"--ui", "-o", out / "frame-%d.tif"}));
        window = WaitForWindow(kThumbnailTitle, std::chrono::seconds(120));
        ASSERT_NE(window, 0u) << "no scanning window; fvscan ended with " << fvscan->Poll();
        ASSERT_TRUE(probe->Geometry(window, &x, &y, &width, &height));
        auto always = [] { return true; };

        std::vector<uint32_t> flatbed, flatbedTools;
        ASSERT_TRUE(SettleArea(kSourceTitleH, kSourceTitleV, kSourceTitleWidth,
                               kSourceTitleHeight, flatbed, std::chrono::seconds(1), always));
        ASSERT_TRUE(SettleArea(0, 0, kToolsWidth, kToolsHeight, flatbedTools,
                               std::chrono::seconds(1), always));
        ASSERT_EQ(fvscan->Poll(), -1) << "fvscan ended before the window was drawn";

        // Colour negative film from the image-source pop-up: its menu opens on a click and the
        // item is chosen with a second; the pop-up then shows the film's name.
        probe->Click(x + kSourceH, y + kSourceV);
        ASSERT_TRUE(WaitFor(
            [&] {
                for (uint32_t w : probe->Stacking())
                    if (w != window && probe->Viewable(w) && probe->OverrideRedirect(w))
                        return true;
                return Ended();
            },
            std::chrono::seconds(30)))
            << "the image-source menu never opened";
        probe->Click(x + kNegativeItemH, y + kNegativeItemV);
        ASSERT_TRUE(WaitFor(
            [&] {
                return Ended() || Pixels(kSourceTitleH, kSourceTitleV, kSourceTitleWidth,
                                         kSourceTitleHeight) != flatbed;
            },
            std::chrono::seconds(60)))
            << "the pop-up never showed the film";
        // The film's own tools replace the glass's once the lamp is the adapter's.
        ASSERT_TRUE(WaitFor(
            [&] { return Ended() || Pixels(0, 0, kToolsWidth, kToolsHeight) != flatbedTools; },
            std::chrono::seconds(90)))
            << "the window never turned to film";
        std::vector<uint32_t> filmChosen;
        ASSERT_TRUE(SettleArea(0, 0, width, height, filmChosen, std::chrono::seconds(2), always));
        {
            const std::vector<uint32_t> area = Pixels(kAreaH, kAreaV, kAreaWidth, kAreaHeight);
            seen.whiteBeforePreview = size_t(std::count(area.begin(), area.end(), 0xFFFFFFu));
            seen.areaPixels = area.size();
        }

        // Preview: a click that lands while the window still puts away the clicks made during
        // the film's set-up is lost; a user who sees nothing happen clicks again, once no
        // sooner than the window could have answered.
        seen.clicked = Clock::now() - std::chrono::hours(1);
        ASSERT_TRUE(WaitFor(
            [&] {
                if (OtherWindow()) {
                    seen.firstProgress = Clock::now();
                    return true;
                }
                if (Ended() || FirstFrameOnlyChecked())
                    return true;
                if (Clock::now() - seen.clicked > std::chrono::seconds(15)) {
                    probe->Click(x + kThumbnailPreviewH, y + kThumbnailPreviewV);
                    seen.clicked = Clock::now();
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
                    seen.firstProgress = std::min(seen.firstProgress, Clock::now());
                    std::vector<uint32_t> shown = probe->Pixels(w, 0, 0, dw, dh);
                    if (Drawn(shown) && (bars.empty() || bars.back() != shown))
                        bars.push_back(std::move(shown));
                }
                return Ended() || FirstFrameOnlyChecked();
            },
            std::chrono::seconds(180)))
            << "the thumbnails never came";
        seen.thumbnailsCame = Clock::now();
        seen.progressPictures = bars.size();
        std::vector<uint32_t> thumbnails;
        ASSERT_TRUE(SettleArea(0, 0, width, height, thumbnails, std::chrono::seconds(3),
                               [&] { return FirstFrameOnlyChecked(); }))
            << "the thumbnails never came";
        ASSERT_EQ(fvscan->Poll(), -1) << "fvscan ended before the thumbnails";
    }

    // One click on a frame's check box; true once the box shows `on`.
    bool SetBox(size_t frame, bool on) {
        probe->Click(x + kBoxes[frame][0], y + kBoxes[frame][1]);
        return WaitFor([&] { return Ended() || (Mark(frame) > 4) == on; },
                       std::chrono::seconds(30));
    }

    // The film adapter with the negative strip in its holder.
    fv::test::ScopedEnv adapter{"FV_EMULATOR_ADAPTER", "attached"};
};

} // namespace

TEST_F(FvscanFilmThumbnails, TwoFramesCheckedByClicksAreExactlyTheImagesAsShown) {
    PreviewSeen seen;
    ReachThumbnails(seen);
    if (HasFatalFailure())
        return;
    auto always = [] { return true; };
    // Nothing of the strip had been read before the preview: the preview's area was the
    // window's grey, with no white rectangle in it (the glass's, which has nothing to do with
    // the strip).
    EXPECT_LT(seen.whiteBeforePreview * 20, seen.areaPixels)
        << seen.whiteBeforePreview << " of " << seen.areaPixels
        << " pixels of the area white before the preview";
    // While the strip was read (the thumbnails come only at its end), a progress window showed
    // in front from early on and its bar moved.
    ASSERT_NE(seen.firstProgress, Clock::time_point::max()) << "no progress window during the preview";
    EXPECT_LT(seen.firstProgress - seen.clicked, (seen.thumbnailsCame - seen.clicked) / 2)
        << "the progress window came only at the end of the preview";
    EXPECT_GE(seen.progressPictures, 3u) << "the progress window did not move on";
    for (size_t frame = 1; frame < 4; ++frame)
        EXPECT_EQ(Mark(frame), 0) << "frame " << frame + 1 << " checked before any click";

    // Frame 1 out, frames 2 and 4 in: one click each, on the box.
    const struct {
        size_t frame;
        bool checked;
    } clicks[] = {{0, false}, {1, true}, {3, true}};
    for (const auto& click : clicks)
        EXPECT_TRUE(SetBox(click.frame, click.checked))
            << "frame " << click.frame + 1 << "'s box did not follow the click";
    std::vector<uint32_t> checked;
    ASSERT_TRUE(SettleArea(0, 0, width, height, checked, std::chrono::seconds(1), always));
    fv::test::WritePicture(std::string(FV_SCREENS_DIR) + "/main-window-film-frames-checked.png",
                           checked, width, height);
    EXPECT_EQ(Mark(0), 0);
    EXPECT_GT(Mark(1), 4);
    EXPECT_EQ(Mark(2), 0);
    EXPECT_GT(Mark(3), 4);

    // Frame 4 focused by a click in its picture, then mirrored with the tool: its thumbnail's
    // dark subject, left of the middle, moves right of it.
    auto frame4 = [&] {
        return DarkColumnsMiddle(Pixels(kFrame4PictureH, kFrame4PictureV, kFrame4PictureWidth,
                                        kFrame4PictureHeight),
                                 kFrame4PictureWidth, kFrame4PictureHeight);
    };
    const int before = frame4();
    ASSERT_GE(before, 0);
    ASSERT_LT(before, 500) << "frame 4's subject is not where the scene puts it";
    probe->Click(x + kFrame4BackgroundH, y + kFrame4BackgroundV);
    std::vector<uint32_t> focused;
    ASSERT_TRUE(SettleArea(0, 0, width, height, focused, std::chrono::seconds(1), always));
    probe->Click(x + kMirrorToolH, y + kMirrorToolV);
    EXPECT_TRUE(WaitFor([&] { return Ended() || frame4() > 500; }, std::chrono::seconds(30)))
        << "frame 4's thumbnail was not mirrored";
    std::vector<uint32_t> mirrored;
    ASSERT_TRUE(SettleArea(0, 0, width, height, mirrored, std::chrono::seconds(1), always));
    fv::test::WritePicture(std::string(FV_SCREENS_DIR) + "/main-window-film-frame-mirrored.png",
                           mirrored, width, height);
    EXPECT_GT(Mark(1), 4) << "the click or the tool changed the frames checked";
    EXPECT_GT(Mark(3), 4) << "the click or the tool changed the frames checked";

    // Scan: the two checked frames, one image each, and fvscan ends well.
    probe->Click(x + kThumbnailScanH, y + kThumbnailScanV);
    ASSERT_TRUE(WaitFor([&] { return Ended(); }, std::chrono::seconds(240)))
        << "the frames never all arrived";
    EXPECT_EQ(fvscan->Poll(), kThumbnailExitSuccess);
    ExpectTheFrame(out / "frame-1.tif", 1, false);
    ExpectTheFrame(out / "frame-2.tif", 3, true);
    EXPECT_FALSE(fs::exists(out / "frame-3.tif"));
}

// A user on a slow machine who sees nothing happen after Scan clicks it again, before the
// scan's first window shows and while its progress is up: the frames' run already handed to
// the host goes on, and each checked frame arrives once, as itself.
TEST_F(FvscanFilmThumbnails, ScanClickedAgainWhileTheFramesAreScannedScansEachFrameOnce) {
    PreviewSeen seen;
    ReachThumbnails(seen);
    if (HasFatalFailure())
        return;
    // Frames 1 and 2.
    ASSERT_TRUE(SetBox(1, true)) << "frame 2's box did not follow the click";
    ASSERT_GT(Mark(0), 4);

    const int scanH = x + kThumbnailScanH, scanV = y + kThumbnailScanV;
    auto covers = [&](uint32_t w) {
        int wx = 0, wy = 0, ww = 0, wh = 0;
        return probe->Geometry(w, &wx, &wy, &ww, &wh) && scanH >= wx && scanH < wx + ww &&
               scanV >= wy && scanV < wy + wh;
    };
    probe->Click(scanH, scanV);
    // Again every few seconds until the scan's first window shows, then once more while it
    // is up (where it leaves the button in sight).
    auto last = Clock::now();
    uint32_t progress = 0;
    ASSERT_TRUE(WaitFor(
        [&] {
            if (Ended())
                return true;
            progress = OtherWindow();
            if (progress)
                return true;
            if (Clock::now() - last > std::chrono::seconds(3)) {
                probe->Click(scanH, scanV);
                last = Clock::now();
            }
            return false;
        },
        std::chrono::seconds(240)))
        << "the scan never showed a window";
    if (progress && !covers(progress) && !Ended())
        probe->Click(scanH, scanV);
    ASSERT_TRUE(WaitFor([&] { return Ended(); }, std::chrono::seconds(400)))
        << "the scan never ended";
    EXPECT_EQ(fvscan->Poll(), kThumbnailExitSuccess);
    ExpectTheFrame(out / "frame-1.tif", 0, false);
    ExpectTheFrame(out / "frame-2.tif", 1, false);
    EXPECT_FALSE(fs::exists(out / "frame-3.tif")) << "a frame was scanned twice";
}
