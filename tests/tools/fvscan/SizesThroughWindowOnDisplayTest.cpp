// fvscan --ui on an X display (Xvfb) with the emulated chart on the glass: the window scans
// what it shows. A user's clicks played through XTest preview the glass and then either pick
// the fixed output size "4 x 6 in" on the simple page and turn it with W/H, or keep the free
// crop on the advanced page. The frame the window drew is read back from its pixels; it must
// have the size's proportion in the way the user turned it, at the size's length on the view's
// scale, and the file that comes out must be that area (its pixel count from the frame and the
// resolution, and the chart's patches where the frame shows them). The advanced page's size
// fields are filled after the preview, and the simple page's size is the advanced page's; a size
// chosen on the advanced page, also after the free crop's multiple crop and its Reset, keeps
// its proportion and its fields follow the frame, while the controls that would reshape or
// rescale the frame are dimmed and do nothing. The colours the preferences choose reach the
// scan of the frame, at the levels the chart's own reflectances give.
#include "FvscanOnDisplay.h"

#include "emulator/TestChart.h"
#include "support/TestEnvironment.h"
#include "tools/fvscan/ScreenPicture.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using fv::test::Clock;
using fv::test::WaitFor;

// Points in the scanning window's content (layout 128).
using fv::test::kAdvancedTabH;
using fv::test::kAdvancedTabV;
using fv::test::kPageH;
using fv::test::kPageSize;
using fv::test::kPageV;
using fv::test::kSimpleTabH;
using fv::test::kSimpleTabV;
// The simple page: Preview, Scan, the output-size pop-up, its second entry ("4 x 6 in") once
// open, and W/H.
constexpr int kSimplePreviewH = 689, kSimplePreviewV = 528;
constexpr int kSizeMenuH = 737, kSizeMenuV = 201;
constexpr int kSize4x6H = 661, kSize4x6V = 221;
constexpr int kSwapH = 885, kSwapV = 201;
// The text of the output-size pop-ups: the simple page's, and the advanced page's.
constexpr int kSimpleSizeTextH = 627, kSimpleSizeTextV = 195;
constexpr int kAdvancedSizeTextH = 737, kAdvancedSizeTextV = 145;
constexpr int kSizeTextW = 50, kSizeTextHeight = 12;
// The advanced page's Preview and Scan, and the insides of its Input, Output and Scale fields
// (width, then height).
using fv::test::kPreviewH;
using fv::test::kPreviewV;
using fv::test::kScanH;
using fv::test::kScanV;
constexpr int kInputWH = 681, kInputHH = 759, kInputV = 194;
constexpr int kOutputWH = 681, kOutputHH = 759, kOutputV = 220;
constexpr int kScaleH = 681, kScaleV = 246;
constexpr int kFieldW = 56, kScaleW = 40, kScaleDigitsW = 22, kFieldHeight = 16;
// The advanced page's "Keep ratio" check box, with its title.
constexpr int kKeepH = 822, kKeepV = 194, kKeepW = 84, kKeepHeight = 16;
// Multiple Crop's Start and Reset buttons (their middles), and the scale's little arrows.
constexpr int kMultiCropH = 770, kMultiCropV = 279, kResetH = 846, kResetV = 279;
constexpr int kArrowsH = 728, kArrowsV = 243, kArrowsW = 13, kArrowsHeight = 22;
// Inside the preview view on either page (the image area and the frame lie within).
constexpr int kViewL = 14, kViewT = 53, kViewR = 586, kViewB = 598;
// The view's background around the image area, and the frame's dashes (black, as are the
// scroller's frame and the preview frame's ring around the image area); the ring's shadow.
constexpr uint32_t kViewBackground = 0xAAAAAA, kDash = 0x000000, kShadow = 0x888888;
// The preview shows the glass's 877 rows at 75 dpi from top to bottom.
constexpr double kAreaInches = 877.0 / 75.0;
using fv::test::kExitSuccess;

struct Box {
    int left = 0, top = 0, right = 0, bottom = 0; // inclusive
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
};

struct Picture {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    uint32_t At(int h, int v) const { return pixels[size_t(v) * size_t(width) + size_t(h)]; }
};

int Channel(uint32_t p, int c) {
    return int(p >> (16 - 8 * c) & 0xFF);
}

// The darkest channel of any pixel of a picture. A live control draws its frame, mark or text
// at 0x55 or darker; a dimmed one draws nothing darker than its grey text, 0x77.
int Darkest(const std::vector<uint32_t>& pixels) {
    int darkest = 255;
    for (uint32_t p : pixels)
        darkest = std::min({darkest, Channel(p, 0), Channel(p, 1), Channel(p, 2)});
    return darkest;
}
bool LooksLive(const std::vector<uint32_t>& pixels) {
    return Darkest(pixels) <= 0x55;
}
bool LooksDimmed(const std::vector<uint32_t>& pixels) {
    return Darkest(pixels) >= 0x70;
}

// The text in a white field, whatever its ink: how much of each pixel the ink covers, as
// measured against the darkest pixel (black text live, grey text dimmed). Two fields hold the
// same text when the cover of every pixel agrees to a few hundredths (the grey's fewer steps).
std::vector<double> Ink(const std::vector<uint32_t>& pixels) {
    const int ink = Darkest(pixels);
    std::vector<double> cover;
    for (uint32_t p : pixels)
        cover.push_back(ink < 255 ? double(255 - Channel(p, 1)) / (255 - ink) : 0.0);
    return cover;
}
bool SameText(const std::vector<double>& a, const std::vector<double>& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::abs(a[i] - b[i]) > 0.05)
            return false;
    return true;
}
bool Blank(const std::vector<double>& text) {
    return std::all_of(text.begin(), text.end(), [](double c) { return c == 0.0; });
}

// The image area of the preview: what is neither the view's background, nor a dash or the
// rings around the area, nor their shadow.
Box ImageArea(const Picture& w) {
    Box b{kViewR, kViewB, kViewL, kViewT};
    for (int v = kViewT; v <= kViewB; ++v)
        for (int h = kViewL; h <= kViewR; ++h) {
            const uint32_t p = w.At(h, v);
            if (p == kViewBackground || p == kDash || p == kShadow)
                continue;
            b.left = std::min(b.left, h), b.right = std::max(b.right, h);
            b.top = std::min(b.top, v), b.bottom = std::max(b.bottom, v);
        }
    return b;
}

// The frame: the rows and columns of the image area that carry many of its black dashes (the
// chart has no pure black; the rings around the area lie outside it).
Box Frame(const Picture& w) {
    const Box in = ImageArea(w);
    Box b{in.right, in.bottom, in.left, in.top};
    for (int v = in.top; v <= in.bottom; ++v) {
        int n = 0;
        for (int h = in.left; h <= in.right; ++h)
            n += w.At(h, v) == kDash;
        if (n >= 20)
            b.top = std::min(b.top, v), b.bottom = std::max(b.bottom, v);
    }
    for (int h = in.left; h <= in.right; ++h) {
        int n = 0;
        for (int v = in.top; v <= in.bottom; ++v)
            n += w.At(h, v) == kDash;
        if (n >= 20)
            b.left = std::min(b.left, h), b.right = std::max(b.right, h);
    }
    return b;
}

bool ReadTiffPicture(const std::string& path, Picture& p) {
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    if (!tiff)
        return false;
    uint32_t width = 0, length = 0;
    uint16_t samples = 0, bits = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &length);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    bool ok = samples == 3 && bits == 8;
    p.width = int(width), p.height = int(length);
    std::vector<uint8_t> row(size_t(TIFFScanlineSize(tiff)));
    for (uint32_t y = 0; ok && y < length; ++y) {
        ok = TIFFReadScanline(tiff, row.data(), y, 0) == 1;
        for (uint32_t x = 0; ok && x < width; ++x)
            p.pixels.push_back(uint32_t(row[x * 3]) << 16 | uint32_t(row[x * 3 + 1]) << 8 |
                               row[x * 3 + 2]);
    }
    TIFFClose(tiff);
    return ok;
}

// The file holds what the frame shows: at points of a grid inside the frame where the window
// shows a colour patch of the chart, evenly, the file's colour at the same place of its own
// area is that colour. `compared` counts those points.
void ExpectSameContent(const Picture& window, const Box& frame, const Picture& file,
                       int& compared) {
    compared = 0;
    const int cols = 48, rows = 32;
    for (int j = 0; j < rows; ++j)
        for (int i = 0; i < cols; ++i) {
            const double fx = (i + 0.5) / cols, fy = (j + 0.5) / rows;
            const int h = frame.left + 1 + int(fx * (frame.Width() - 2));
            const int v = frame.top + 1 + int(fy * (frame.Height() - 2));
            int lo[3] = {255, 255, 255}, hi[3] = {0, 0, 0};
            // Even over five screen pixels each way: the frame is read to a screen pixel,
                // and the preview's own rows are placed to about one.
            for (int dv = -5; dv <= 5; ++dv)
                for (int dh = -5; dh <= 5; ++dh)
                    for (int c = 0; c < 3; ++c) {
                        const int k = Channel(window.At(h + dh, v + dv), c);
                        lo[c] = std::min(lo[c], k), hi[c] = std::max(hi[c], k);
                    }
            if (hi[0] - lo[0] > 8 || hi[1] - lo[1] > 8 || hi[2] - lo[2] > 8)
                continue;
            const uint32_t seen = window.At(h, v);
            // The colour patches: the chart's bars and boxes below them differ between the
            // preview's resolution and the scan's by design (their aliases), the patches not.
            const int spread = std::max({Channel(seen, 0), Channel(seen, 1), Channel(seen, 2)}) -
                               std::min({Channel(seen, 0), Channel(seen, 1), Channel(seen, 2)});
            if (spread <= 25)
                continue;
            const int x = int(fx * file.width), y = int(fy * file.height);
            // The chart's resolution bars are finer than the preview's pixels: where the file
            // is not even either, the preview shows an alias of them, not their colour.
            double mean[3] = {};
            int n = 0, fileLo = 255, fileHi = 0;
            for (int dy = -2; dy <= 2; ++dy)
                for (int dx = -2; dx <= 2; ++dx, ++n)
                    for (int c = 0; c < 3; ++c) {
                        const int k = Channel(file.At(x + dx, y + dy), c);
                        mean[c] += k;
                        fileLo = std::min(fileLo, k), fileHi = std::max(fileHi, k);
                    }
            if (fileHi - fileLo > 60)
                continue;
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(mean[c] / n, Channel(seen, c), 40)
                    << "channel " << c << " at " << fx << ", " << fy << " of the frame";
            ++compared;
        }
}

class FvscanSizesThroughWindowOnDisplay : public fv::test::FvscanOnDisplay {
protected:
    void Open() { ASSERT_NO_FATAL_FAILURE(OpenScanningWindow(out / "scan.tif")); }
    std::vector<uint32_t> Area(int h, int v, int w, int ht) {
        return probe->Pixels(window, h, v, w, ht);
    }
    // The whole window once it has held still.
    Picture Still(const std::string& name, const PictureCheck& ok = Drawn) {
        Picture p{width, height, {}};
        EXPECT_TRUE(Settle([&] { return Area(0, 0, width, height); }, p.pixels,
                           std::chrono::seconds(120), std::chrono::seconds(1), ok));
        fv::test::WritePicture(std::string(FV_SCREENS_DIR) + "/sizes-" + name + ".png", p.pixels,
                               width, height);
        return p;
    }
    bool ClickTill(int h, int v, const std::function<bool()>& done) {
        return ClickUntil(x + h, y + v, done, std::chrono::seconds(180), std::chrono::seconds(20));
    }
    // A preview: the view shows the chart's colours, and the button is as it was before (the
    // window's controls are dimmed while the source works).
    void Preview(int h, int v) {
        const std::vector<uint32_t> button = Area(h - 30, v - 8, 60, 16);
        auto inked = [&] {
            const std::vector<uint32_t> view = Area(kViewL, kViewT, 200, 200);
            return std::count_if(view.begin(), view.end(), [](uint32_t p) {
                       return std::max({Channel(p, 0), Channel(p, 1), Channel(p, 2)}) -
                                  std::min({Channel(p, 0), Channel(p, 1), Channel(p, 2)}) >
                              60;
                   }) > 2000;
        };
        ASSERT_TRUE(ClickTill(h, v, inked)) << "no preview";
        ASSERT_TRUE(WaitFor([&] { return Ended() || Area(h - 30, v - 8, 60, 16) == button; },
                            std::chrono::seconds(180)))
            << "the preview never ended";
        ASSERT_EQ(fvscan->Poll(), -1);
    }
        // After a preview of the chart the automatic crop follows on its own: on a busy machine
    // the window can hold the whole-glass frame for more than a second before it comes.
    PictureCheck Cropped() {
        return [this](const std::vector<uint32_t>& pixels) {
            const Picture w{width, height, pixels};
            const Box area = ImageArea(w);
            const Box frame = Frame(w);
            return Drawn(pixels) && frame.Width() > 50 &&
                   frame.Width() * 10 < area.Width() * 9;
        };
    }
    // The frame of 4 x 6 in standing: after the size is chosen a busy machine can hold the
    // old frame and scale for more than a second before the window redraws them.
    PictureCheck Upright4x6() {
        return [this](const std::vector<uint32_t>& pixels) {
            const Box frame = Frame(Picture{width, height, pixels});
            return Drawn(pixels) && frame.Width() > 50 &&
                   std::abs(frame.Height() * 2 - frame.Width() * 3) <= 8;
        };
    }
    // Scan: the file comes and fvscan ends as a successful scan. The click is repeated only
    // while nothing has begun, and seldom: a scan's progress window (a window of its own, taller
    // than a help tag) may take many seconds to come on a busy machine, and a second click
    // landing on its Cancel button would end the scan.
    void Scan(int h, int v, Picture& file) {
        const std::vector<uint32_t> before = Area(0, 0, width, height);
        const std::vector<uint32_t> shown = probe->Stacking();
        auto progressWindow = [&] { return NewTallWindow(shown) != 0; };
        ASSERT_TRUE(ClickUntil(
            x + h, y + v,
            [&] {
                return fs::exists(out / "scan.tif") || progressWindow() ||
                       Area(0, 0, width, height) != before;
            },
            std::chrono::seconds(180), std::chrono::seconds(60)));
        ASSERT_TRUE(WaitFor([&] { return Ended(); }, std::chrono::seconds(240)));
        ASSERT_EQ(fvscan->Poll(), kExitSuccess);
        ASSERT_TRUE(ReadTiffPicture(out / "scan.tif", file));
    }

    // The simple page's output-size pop-up opens (its menu, a window of its own, reads black
    // through the scanning window) and its second entry, "4 x 6 in", is chosen.
    void ChooseSimple4x6() {
        const std::vector<uint32_t> free =
            Area(kSimpleSizeTextH, kSimpleSizeTextV, kSizeTextW, kSizeTextHeight);
        auto menuOpen = [&] {
            const std::vector<uint32_t> entry = Area(kSize4x6H - 20, kSize4x6V - 4, 40, 8);
            return std::all_of(entry.begin(), entry.end(), [](uint32_t p) { return p == kDash; });
        };
        auto chosen = [&] {
            return !menuOpen() &&
                   Area(kSimpleSizeTextH, kSimpleSizeTextV, kSizeTextW, kSizeTextHeight) != free;
        };
        ASSERT_TRUE(WaitFor(
            [&] {
                if (Ended() || chosen())
                    return true;
                if (!menuOpen()) {
                    probe->Click(x + kSizeMenuH, y + kSizeMenuV);
                    WaitFor(menuOpen, std::chrono::seconds(10));
                } else {
                    probe->Click(x + kSize4x6H, y + kSize4x6V);
                    WaitFor([&] { return !menuOpen(); }, std::chrono::seconds(10));
                }
                return false;
            },
            std::chrono::seconds(180)))
            << "the output size was never chosen";
    }
    // An entry of the advanced page's output-size pop-up, its menu played from the keyboard as
    // a user may: the keys and Return once the menu shows (a window of its own, taller than a
    // help tag). Keys typed before it shows would go to the page, and Return would choose from
    // wherever the menu opened. From the free crop, two Downs take "4 x 6 in"; Up, pressed
    // more often than the menu has entries, ends on the first, "Free crop", wherever the menu
    // opened. `chosen` tells the entry wanted from the text the pop-up shows.
    void ChooseAdvancedSize(const std::vector<std::string>& keys,
                            const std::function<bool(const std::vector<uint32_t>&)>& chosen) {
        auto text = [&] {
            return Area(kAdvancedSizeTextH, kAdvancedSizeTextV, kSizeTextW, kSizeTextHeight);
        };
        auto lastTry = Clock::now() - std::chrono::seconds(60);
        ASSERT_TRUE(WaitFor(
            [&] {
                if (Ended() || chosen(text()))
                    return true;
                if (Clock::now() - lastTry > std::chrono::seconds(20)) {
                    lastTry = Clock::now();
                    const std::vector<uint32_t> shown = probe->Stacking();
                    probe->Click(x + kAdvancedSizeTextH, y + kAdvancedSizeTextV + 5);
                    uint32_t menu = 0;
                    // A click kept out opens nothing: it is tried again.
                    if (!WaitFor(
                            [&] {
                                menu = NewTallWindow(shown);
                                return Ended() || menu != 0;
                            },
                            std::chrono::seconds(10)) ||
                        menu == 0)
                        return false;
                    for (const std::string& key : keys)
                        probe->Type(key);
                    probe->Type("Return");
                    WaitFor([&] { return Ended() || !probe->Viewable(menu); },
                            std::chrono::seconds(10));
                }
                return false;
            },
            std::chrono::seconds(180)))
            << "the output size was never chosen";
    }
    // A viewable top-level window not among `before` and as tall as a menu of several entries
    // (or the progress window): a help tag is lower.
    uint32_t NewTallWindow(const std::vector<uint32_t>& before) {
        for (uint32_t w : probe->Stacking()) {
            if (std::find(before.begin(), before.end(), w) != before.end())
                continue;
            int mx = 0, my = 0, mw = 0, mh = 0;
            if (probe->Geometry(w, &mx, &my, &mw, &mh) && mh >= 60)
                return w;
        }
        return 0;
    }
    // The output-size pop-up's text while it shows the free crop, kept where the advanced page
    // first shows (a new session starts with the free crop).
    void KeepFreeCropText() {
        freeCropText_ = Area(kAdvancedSizeTextH, kAdvancedSizeTextV, kSizeTextW, kSizeTextHeight);
    }
    std::vector<uint32_t> freeCropText_;
    std::vector<double> ScaleDigits() {
        return Ink(Area(kScaleH, kScaleV, kScaleDigitsW, kFieldHeight));
    }
    // The inside of Keep ratio's box holds its tick, or is one colour.
    bool KeepRatioTicked() {
        const std::vector<uint32_t> inside = Area(kKeepH + 4, kKeepV + 5, 8, 8);
        return std::any_of(inside.begin(), inside.end(),
                           [&](uint32_t p) { return p != inside.front(); });
    }
    // Both from and to the free crop: its text kept first (KeepFreeCropText).
    void ChooseAdvanced4x6() {
        ASSERT_FALSE(freeCropText_.empty());
        ChooseAdvancedSize({"Down", "Down"}, [&](const std::vector<uint32_t>& text) {
            return text != freeCropText_;
        });
    }
    void ChooseAdvancedFreeCrop() {
        ASSERT_FALSE(freeCropText_.empty());
        ChooseAdvancedSize(
            std::vector<std::string>(40, "Up"),
            [&](const std::vector<uint32_t>& text) { return text == freeCropText_; });
    }
    // The text of a size field, as its shape: a dimmed field draws it grey.
    std::vector<double> FieldText(int h, int v) { return Ink(Area(h, v, kFieldW, kFieldHeight)); }
    // Multiple Crop and then its Reset: the Reset button comes alive, and goes dim again.
    void MultipleCropAndReset() {
        std::vector<uint32_t> seen;
        ASSERT_TRUE(Settle([&] { return Area(0, 0, width, height); }, seen,
                           std::chrono::seconds(120)));
        const std::vector<uint32_t> resetOff = Area(kResetH - 28, kResetV - 8, 56, 16);
        auto resetOn = [&] { return Area(kResetH - 28, kResetV - 8, 56, 16) != resetOff; };
        const bool started = ClickTill(kMultiCropH, kMultiCropV, resetOn);
        if (!started)
            Still("multiple-crop-never-started", [](const std::vector<uint32_t>&) { return true; });
        ASSERT_TRUE(started) << "no multiple crop";
        ASSERT_TRUE(ClickTill(kResetH, kResetV, [&] { return !resetOn(); }))
            << "Reset never ended multiple crop";
    }

};

} // namespace

// 4 x 6 in on the simple page, turned with W/H: a landscape frame of 6 by 4 inches at the
// glass's corner (where the default crop of a fixed size starts), the same size shown on the
// advanced page, and a scan of exactly that area at 300 dpi: 1800 x 1200 pixels. The advanced
// page's fields say so: Input is the frame (6 x 4 in, as Output), the scale is output over
// input (by hand 6 in / 6 in: 100 %, as the field showed before any preview), and "Keep ratio"
// shows off, as before (the size keeps the proportion, not the user's ratio).
TEST_F(FvscanSizesThroughWindowOnDisplay, AFixedSizeTurnedOnTheSimplePageIsTheAreaScanned) {
    ASSERT_NO_FATAL_FAILURE(Open());
    // The advanced page before any preview: the scale at 100 % and "Keep ratio" off.
    const std::vector<uint32_t> simpleFirst = Area(kPageH, kPageV, kPageSize, kPageSize);
    ASSERT_TRUE(ClickTill(kAdvancedTabH, kAdvancedTabV,
                          [&] { return Area(kPageH, kPageV, kPageSize, kPageSize) != simpleFirst; }));
    Still("advanced-start");
    // The scale's digits only: the field may hold the text cursor after them.
    const std::vector<double> scaleAt100 = ScaleDigits();
    ASSERT_FALSE(KeepRatioTicked());
    ASSERT_TRUE(ClickTill(kSimpleTabH, kSimpleTabV,
                          [&] { return Area(kPageH, kPageV, kPageSize, kPageSize) == simpleFirst; }));
    ASSERT_NO_FATAL_FAILURE(Preview(kSimplePreviewH, kSimplePreviewV));
    Still("simple-preview");

    ASSERT_NO_FATAL_FAILURE(ChooseSimple4x6());
    const Picture upright = Still("simple-4x6");
    const Box area = ImageArea(upright);
    const double perInch = (area.Height() + 1) / kAreaInches;
    Box frame = Frame(upright);
    // Upright first: 4 inches across, 6 down.
    EXPECT_NEAR(frame.Width(), 4 * perInch, 2);
    EXPECT_NEAR(frame.Height(), 6 * perInch, 2);

    ASSERT_TRUE(ClickTill(kSwapH, kSwapV, [&] {
        return Frame(Picture{width, height, Area(0, 0, width, height)}).Width() >
               frame.Width() + 20;
    }));
    const Picture turned = Still("simple-6x4");
    frame = Frame(turned);
    EXPECT_NEAR(frame.Width(), 6 * perInch, 2);
    EXPECT_NEAR(frame.Height(), 4 * perInch, 2);
    EXPECT_NEAR(frame.left, area.left, 2);
    EXPECT_NEAR(frame.top, area.top, 2);
    const std::vector<uint32_t> sizeText =
        Area(kSimpleSizeTextH, kSimpleSizeTextV, kSizeTextW, kSizeTextHeight);

    // The advanced page shows the same size, and the same frame.
    const std::vector<uint32_t> simplePage = Area(kPageH, kPageV, kPageSize, kPageSize);
    ASSERT_TRUE(ClickTill(kAdvancedTabH, kAdvancedTabV,
                          [&] { return Area(kPageH, kPageV, kPageSize, kPageSize) != simplePage; }));
    const Picture advanced = Still("advanced-6x4");
    EXPECT_EQ(Area(kAdvancedSizeTextH, kAdvancedSizeTextV, kSizeTextW, kSizeTextHeight), sizeText)
        << "the advanced page shows another output size";
    const Box shown = Frame(advanced);
    EXPECT_NEAR(shown.Width(), 6 * perInch, 2);
    EXPECT_NEAR(shown.Height(), 4 * perInch, 2);
    auto field = [&](int h, int v) { return FieldText(h, v); };
    EXPECT_FALSE(Blank(field(kInputWH, kInputV))) << "Input width is empty";
    EXPECT_TRUE(SameText(field(kInputWH, kInputV), field(kOutputWH, kOutputV)))
        << "Input width is not 6 in";
    EXPECT_TRUE(SameText(field(kInputHH, kInputV), field(kOutputHH, kOutputV)))
        << "Input height is not 4 in";
    EXPECT_FALSE(SameText(field(kInputWH, kInputV), field(kInputHH, kInputV)));
    EXPECT_TRUE(SameText(ScaleDigits(), scaleAt100)) << "Scale is not 100";
    EXPECT_FALSE(KeepRatioTicked()) << "Keep ratio shows on";

    Picture file;
    ASSERT_NO_FATAL_FAILURE(Scan(kScanH, kScanV, file));
    EXPECT_EQ(file.width, 1800);
    EXPECT_EQ(file.height, 1200);
    int compared = 0;
    ExpectSameContent(advanced, shown, file, compared);
    EXPECT_GT(compared, 30);
}

// The free crop on the advanced page: after the preview (and its automatic crop) the Input,
// Output and Scale fields are filled, Output equals Input at 100 %, width and height differ as
// the crop's sides do, and the scan is the frame's area at 300 dpi.
TEST_F(FvscanSizesThroughWindowOnDisplay, TheAdvancedPageFieldsShowTheCropAfterAPreview) {
    ASSERT_NO_FATAL_FAILURE(Open());
    const std::vector<uint32_t> simplePage = Area(kPageH, kPageV, kPageSize, kPageSize);
    ASSERT_TRUE(ClickTill(kAdvancedTabH, kAdvancedTabV,
                          [&] { return Area(kPageH, kPageV, kPageSize, kPageSize) != simplePage; }));
    const std::vector<uint32_t> blank(size_t(kFieldW) * kFieldHeight, 0xFFFFFF);
    ASSERT_NO_FATAL_FAILURE(Preview(kPreviewH, kPreviewV));
    const Picture shown = Still("advanced-preview", Cropped());
    auto field = [&](int h, int v) { return Area(h, v, kFieldW, kFieldHeight); };
    EXPECT_NE(field(kInputWH, kInputV), blank) << "Input width is empty";
    EXPECT_NE(field(kInputHH, kInputV), blank) << "Input height is empty";
    EXPECT_NE(Area(kScaleH, kScaleV, kScaleW, kFieldHeight),
              std::vector<uint32_t>(size_t(kScaleW) * kFieldHeight, 0xFFFFFF))
        << "Scale is empty";
    EXPECT_EQ(field(kOutputWH, kOutputV), field(kInputWH, kInputV)) << "Output width is not Input's";
    EXPECT_EQ(field(kOutputHH, kOutputV), field(kInputHH, kInputV)) << "Output height is not Input's";
    EXPECT_NE(field(kInputWH, kInputV), field(kInputHH, kInputV));

    const Box area = ImageArea(shown);
    const double perInch = (area.Height() + 1) / kAreaInches;
    const Box frame = Frame(shown);
    ASSERT_GT(frame.Width(), 50);
    ASSERT_GT(frame.Height(), 50);
    Picture file;
    ASSERT_NO_FATAL_FAILURE(Scan(kScanH, kScanV, file));
    // One screen pixel is 300 / perInch pixels of the scan.
    const double screenPixel = 300 / perInch;
    EXPECT_NEAR(file.width, frame.Width() * screenPixel, 2 * screenPixel);
    EXPECT_NEAR(file.height, frame.Height() * screenPixel, 2 * screenPixel);
    int compared = 0;
    ExpectSameContent(shown, frame, file, compared);
    EXPECT_GT(compared, 30);
}

// 4 x 6 in chosen on the advanced page itself after a preview, and again after the free crop's
// Multiple Crop and its Reset: the frame is upright, 4 inches across and 6 down on the view's
// scale, the Input fields are Output's (4 x 6 in), Scale is output over input (by hand 4 in /
// 4 in: 100 %, as before any preview) and the scan is that area at 300 dpi: 1200 x 1800 pixels.
TEST_F(FvscanSizesThroughWindowOnDisplay, AFixedSizeChosenOnTheAdvancedPageKeepsItsProportion) {
    ASSERT_NO_FATAL_FAILURE(Open());
    const std::vector<uint32_t> simplePage = Area(kPageH, kPageV, kPageSize, kPageSize);
    ASSERT_TRUE(ClickTill(kAdvancedTabH, kAdvancedTabV,
                          [&] { return Area(kPageH, kPageV, kPageSize, kPageSize) != simplePage; }));
    Still("advanced-start");
    KeepFreeCropText();
    const std::vector<double> scaleAt100 = ScaleDigits();
    ASSERT_NO_FATAL_FAILURE(Preview(kPreviewH, kPreviewV));
    Still("advanced-preview-first", Cropped());

    ASSERT_NO_FATAL_FAILURE(ChooseAdvanced4x6());
    Picture shown;
    Box frame;
    for (const std::string stage : {"advanced-4x6", "advanced-4x6-again"}) {
        SCOPED_TRACE(stage);
        shown = Still(stage, Upright4x6());
        const Box area = ImageArea(shown);
        const double perInch = (area.Height() + 1) / kAreaInches;
        frame = Frame(shown);
        EXPECT_NEAR(frame.Width(), 4 * perInch, 2);
        EXPECT_NEAR(frame.Height(), 6 * perInch, 2);
        auto field = [&](int h, int v) { return FieldText(h, v); };
        EXPECT_FALSE(Blank(field(kInputWH, kInputV))) << "Input width is empty";
        EXPECT_TRUE(SameText(field(kInputWH, kInputV), field(kOutputWH, kOutputV)))
            << "Input width is not 4 in";
        EXPECT_TRUE(SameText(field(kInputHH, kInputV), field(kOutputHH, kOutputV)))
            << "Input height is not 6 in";
        EXPECT_FALSE(SameText(field(kInputWH, kInputV), field(kInputHH, kInputV)));
        EXPECT_TRUE(SameText(ScaleDigits(), scaleAt100)) << "Scale is not 100";
        if (stage == "advanced-4x6") {
            // Multiple crop is the free crop's: back to it, several frames and Reset, and the
            // size once more.
            ASSERT_NO_FATAL_FAILURE(ChooseAdvancedFreeCrop());
            ASSERT_NO_FATAL_FAILURE(MultipleCropAndReset());
            ASSERT_NO_FATAL_FAILURE(ChooseAdvanced4x6());
        }
    }

    Picture file;
    ASSERT_NO_FATAL_FAILURE(Scan(kScanH, kScanV, file));
    EXPECT_EQ(file.width, 1200);
    EXPECT_EQ(file.height, 1800);
    int compared = 0;
    ExpectSameContent(shown, frame, file, compared);
    EXPECT_GT(compared, 30);
}

// 4 x 6 in chosen on the simple page and turned with W/H, then on the advanced page the free
// crop's Multiple Crop and its Reset, and 4 x 6 in again: the page is back to the size's own
// default frame, upright (4 inches across, 6 down) at the glass's corner, and its fields follow
// that frame: Input is Output (4 x 6 in) and the scale is 100 % (by hand 4 in / 4 in), not the
// turned frame's; the scan is that frame at 300 dpi: 1200 x 1800 pixels.
TEST_F(FvscanSizesThroughWindowOnDisplay, ResetAfterMultipleCropGivesTheSizesFrameAndItsFields) {
    ASSERT_NO_FATAL_FAILURE(Open());
    const std::vector<uint32_t> simpleFirst = Area(kPageH, kPageV, kPageSize, kPageSize);
    ASSERT_TRUE(ClickTill(kAdvancedTabH, kAdvancedTabV,
                          [&] { return Area(kPageH, kPageV, kPageSize, kPageSize) != simpleFirst; }));
    Still("reset-advanced-start");
    KeepFreeCropText();
    const std::vector<double> scaleAt100 = ScaleDigits();
    ASSERT_TRUE(ClickTill(kSimpleTabH, kSimpleTabV,
                          [&] { return Area(kPageH, kPageV, kPageSize, kPageSize) == simpleFirst; }));
    ASSERT_NO_FATAL_FAILURE(Preview(kSimplePreviewH, kSimplePreviewV));
    ASSERT_NO_FATAL_FAILURE(ChooseSimple4x6());
    const Box upright = Frame(Still("reset-simple-4x6"));
    ASSERT_TRUE(ClickTill(kSwapH, kSwapV, [&] {
        return Frame(Picture{width, height, Area(0, 0, width, height)}).Width() >
               upright.Width() + 20;
    }));
    const std::vector<uint32_t> simplePage = Area(kPageH, kPageV, kPageSize, kPageSize);
    ASSERT_TRUE(ClickTill(kAdvancedTabH, kAdvancedTabV,
                          [&] { return Area(kPageH, kPageV, kPageSize, kPageSize) != simplePage; }));
    Still("reset-advanced-6x4");
    ASSERT_NO_FATAL_FAILURE(ChooseAdvancedFreeCrop());
    ASSERT_NO_FATAL_FAILURE(MultipleCropAndReset());
    ASSERT_NO_FATAL_FAILURE(ChooseAdvanced4x6());

    const Picture shown = Still("reset-done", Upright4x6());
    const Box area = ImageArea(shown);
    const double perInch = (area.Height() + 1) / kAreaInches;
    const Box frame = Frame(shown);
    EXPECT_NEAR(frame.Width(), 4 * perInch, 2);
    EXPECT_NEAR(frame.Height(), 6 * perInch, 2);
    EXPECT_NEAR(frame.left, area.left, 2);
    EXPECT_NEAR(frame.top, area.top, 2);
    auto field = [&](int h, int v) { return FieldText(h, v); };
    EXPECT_TRUE(SameText(field(kInputWH, kInputV), field(kOutputWH, kOutputV)))
        << "Input width is not 4 in";
    EXPECT_TRUE(SameText(field(kInputHH, kInputV), field(kOutputHH, kOutputV)))
        << "Input height is not 6 in";
    EXPECT_FALSE(SameText(field(kInputWH, kInputV), field(kInputHH, kInputV)));
    EXPECT_TRUE(SameText(ScaleDigits(), scaleAt100)) << "Scale is not 100";

    Picture file;
    ASSERT_NO_FATAL_FAILURE(Scan(kScanH, kScanV, file));
    EXPECT_EQ(file.width, 1200);
    EXPECT_EQ(file.height, 1800);
    int compared = 0;
    ExpectSameContent(shown, frame, file, compared);
    EXPECT_GT(compared, 30);
}

// A fixed output size on the advanced page leaves the frame's proportion and scale to the
// size: Keep ratio, Multiple Crop, and the scale field with its arrows are drawn dimmed (grey,
// nothing as dark as a live control's frame or text), clicks and typing on them change
// nothing (no tick, no second frame, no Reset to press, the same scale), and the free crop
// gives all of them back: then a click on Keep ratio ticks it.
TEST_F(FvscanSizesThroughWindowOnDisplay, AFixedSizeDimsKeepRatioMultipleCropAndTheScale) {
    struct Control {
        const char* name;
        int h, v, w, ht;
    };
    const Control controls[] = {
        {"Keep ratio", kKeepH, kKeepV, kKeepW, kKeepHeight},
        {"Multiple Crop", kMultiCropH - 40, kMultiCropV - 10, 80, 20},
        {"the scale field", kScaleH - 3, kScaleV - 1, 46, 18},
        {"the scale's arrows", kArrowsH, kArrowsV, kArrowsW, kArrowsHeight},
    };
    auto look = [&](const Control& c) { return Area(c.h, c.v, c.w, c.ht); };
    ASSERT_NO_FATAL_FAILURE(Open());
    const std::vector<uint32_t> simplePage = Area(kPageH, kPageV, kPageSize, kPageSize);
    ASSERT_TRUE(ClickTill(kAdvancedTabH, kAdvancedTabV, [&] {
        return Area(kPageH, kPageV, kPageSize, kPageSize) != simplePage;
    }));
    ASSERT_NO_FATAL_FAILURE(Preview(kPreviewH, kPreviewV));
    Still("dims-free", Cropped());
    KeepFreeCropText();
    for (const Control& c : controls)
        EXPECT_TRUE(LooksLive(look(c))) << c.name << " is dimmed under the free crop";

    ASSERT_NO_FATAL_FAILURE(ChooseAdvanced4x6());
    const Picture fixed = Still("dims-4x6", Upright4x6());
    for (const Control& c : controls)
        EXPECT_TRUE(LooksDimmed(look(c))) << c.name << " is live under 4 x 6 in";
    std::vector<std::vector<uint32_t>> before;
    for (const Control& c : controls)
        before.push_back(look(c));
    const std::vector<uint32_t> reset = Area(kResetH - 30, kResetV - 10, 60, 20);
    const std::vector<double> scale = ScaleDigits();
    const Box frame = Frame(fixed);

    probe->Click(x + kKeepH + 30, y + kKeepV + 8);
    probe->Click(x + kMultiCropH, y + kMultiCropV);
    probe->Click(x + kArrowsH + 6, y + kArrowsV + 5);
    probe->Click(x + kArrowsH + 6, y + kArrowsV + 5);
    probe->Click(x + kScaleH + 30, y + kScaleV + 8);
    probe->Type("2");
    const Picture clicked = Still("dims-4x6-clicked");
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(look(controls[i]), before[i]) << controls[i].name << " changed on a click";
    EXPECT_FALSE(KeepRatioTicked());
    EXPECT_EQ(Area(kResetH - 30, kResetV - 10, 60, 20), reset) << "multiple crop started";
    EXPECT_TRUE(SameText(ScaleDigits(), scale)) << "the scale changed";
    const Box after = Frame(clicked);
    EXPECT_EQ(after.left, frame.left);
    EXPECT_EQ(after.top, frame.top);
    EXPECT_EQ(after.Width(), frame.Width());
    EXPECT_EQ(after.Height(), frame.Height());

    ASSERT_NO_FATAL_FAILURE(ChooseAdvancedFreeCrop());
    Still("dims-free-again");
    for (const Control& c : controls)
        EXPECT_TRUE(LooksLive(look(c))) << c.name << " stays dimmed under the free crop";
    ASSERT_TRUE(ClickTill(kKeepH + 30, kKeepV + 8, [&] { return KeepRatioTicked(); }))
        << "Keep ratio does not answer under the free crop";
}

// The colour page's choice reaches the scan, and "Recommended settings" is not pale: chosen in
// the preferences (Threshold and calibration, Preferences..., Color) before the preview, the
// scan of the frame the window drew holds the chart's neutral patches at the tone settings'
// gamma, 255 x reflectance^(1 / 1.8) (by hand, the black patch, sRGB 52, reflectance 0.034:
// 39; the white one, sRGB 243: 240), grey staying grey. The recommended settings once gave the
// tone gamma twice and the black patch near 95.
TEST_F(FvscanSizesThroughWindowOnDisplay, TheRecommendedColoursChosenInThePreferencesAreScanned) {
    namespace chart = fv::emulator::chart;
    constexpr int kThresholdSectionH = 624, kThresholdSectionV = 426;
    constexpr int kPrefsH = 693, kPrefsV = 501;
    // In the preferences window: the Color tab, "Recommended settings" and OK.
    constexpr int kColorTabH = 190, kColorTabV = 22;
    constexpr int kRecommendedH = 52, kRecommendedV = 83;
    constexpr int kOkH = 466, kOkV = 395;
    ASSERT_NO_FATAL_FAILURE(Open());
    const std::vector<uint32_t> simplePage = Area(kPageH, kPageV, kPageSize, kPageSize);
    ASSERT_TRUE(ClickTill(kAdvancedTabH, kAdvancedTabV,
                          [&] { return Area(kPageH, kPageV, kPageSize, kPageSize) != simplePage; }));
    auto sections = [&] { return Area(610, 400, 300, 150); };
    std::vector<uint32_t> seen;
    ASSERT_TRUE(Settle(sections, seen, std::chrono::seconds(60)));
    const std::vector<uint32_t> closed = sections();
    ASSERT_TRUE(ClickTill(kThresholdSectionH, kThresholdSectionV,
                          [&] { return sections() != closed; }));
    ASSERT_TRUE(Settle(sections, seen, std::chrono::seconds(60)));
    uint32_t prefs = 0;
    ASSERT_TRUE(ClickTill(kPrefsH, kPrefsV, [&] {
        for (uint32_t w : probe->Stacking())
            if (w != window && probe->Viewable(w) && !probe->Title(w).empty())
                prefs = w;
        return prefs != 0;
    }));
    ASSERT_NE(prefs, 0u) << "no preferences window";
    int px = 0, py = 0, pw = 0, ph = 0;
    ASSERT_TRUE(probe->Geometry(prefs, &px, &py, &pw, &ph));
    auto panel = [&] { return probe->Pixels(prefs, 20, 44, pw - 40, ph - 100); };
    ASSERT_TRUE(Settle(panel, seen, std::chrono::seconds(60)));
    const std::vector<uint32_t> general = panel();
    ASSERT_TRUE(ClickUntil(px + kColorTabH, py + kColorTabV, [&] { return panel() != general; },
                           std::chrono::seconds(60), std::chrono::seconds(20)));
    ASSERT_TRUE(Settle(panel, seen, std::chrono::seconds(60)));
    const std::vector<uint32_t> before = panel();
    probe->Click(px + kRecommendedH, py + kRecommendedV);
    WaitFor([&] { return panel() != before; }, std::chrono::seconds(20));
    ASSERT_TRUE(Settle(panel, seen, std::chrono::seconds(60)));
    fv::test::WritePicture(std::string(FV_SCREENS_DIR) + "/sizes-prefs-colour.png",
                           probe->Pixels(prefs, 0, 0, pw, ph), pw, ph);
    ASSERT_TRUE(ClickUntil(px + kOkH, py + kOkV, [&] { return !probe->Viewable(prefs); },
                           std::chrono::seconds(60), std::chrono::seconds(20)))
        << "the preferences never closed";

    ASSERT_NO_FATAL_FAILURE(Preview(kPreviewH, kPreviewV));
    const Picture shown = Still("recommended-preview", Cropped());
    const Box area = ImageArea(shown);
    const double perInch = (area.Height() + 1) / kAreaInches;
    const Box frame = Frame(shown);
    ASSERT_GT(frame.Width(), 50);
    Picture file;
    ASSERT_NO_FATAL_FAILURE(Scan(kScanH, kScanV, file));
    // The frame's corner on the glass, in chart units (a screen pixel either way at most).
    const double unitsPerScreenPixel = chart::kUnitsPerInch / perInch;
    const double left = chart::kGlass.x + (frame.left - area.left) * unitsPerScreenPixel;
    const double top = chart::kGlass.y + (frame.top - area.top) * unitsPerScreenPixel;
    constexpr double kUnitsPerScanPixel = chart::kUnitsPerInch / 300.0;
    int checked = 0;
    for (size_t k = 18; k < chart::kPatchCount; ++k) {
        const chart::Rect patch = chart::PatchRect(k);
        const int x = int((patch.x + patch.width / 2.0 - left) / kUnitsPerScanPixel);
        const int y = int((patch.y + patch.height / 2.0 - top) / kUnitsPerScanPixel);
        constexpr int kHalf = 30; // of the patch's 180 pixels
        if (x < kHalf || y < kHalf || x + kHalf >= file.width || y + kHalf >= file.height)
            continue;
        double sum[3] = {};
        int n = 0;
        for (int dy = -kHalf; dy <= kHalf; ++dy)
            for (int dx = -kHalf; dx <= kHalf; ++dx, ++n)
                for (int c = 0; c < 3; ++c)
                    sum[c] += Channel(file.At(x + dx, y + dy), c);
        const chart::Srgb srgb = chart::kPatches[k].srgb;
        const double expected = 255 * std::pow(chart::SrgbToLinear(srgb.g), 1 / 1.8);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(sum[c] / n, expected, 8)
                << chart::kPatches[k].name << " (sRGB " << int(srgb.g) << "), channel " << c;
        ++checked;
    }
    EXPECT_EQ(checked, 6) << "the frame does not hold the neutral patches";
}
