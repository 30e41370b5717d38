// fvscreens' pictures of the data source running on the emulated scanner, as the tool takes them:
// - after its one preview, the scanning window's advanced page shows in Input and Output the
//   size of the chart's paper lying on the glass (the emulator's own record of it), at the
//   print purpose's 300 dpi and scale 100, the status line and the information window say the
//   same, and the picture itself holds the Input field's text;
// - the scanner test's title names the scanner, and the about box gives the driver's version
//   under the name the information window's driver line has;
// - with the film adapter, the small film window a host scanning film without the scanning
//   window gets shows one thumbnail for each frame of the emulated negative strip, each drawn
//   in the picture.
#include "LivePictures.h"
#include "Layouts.h"
#include "LiveSource.h"

#include "core/InstalledSource.h"
#include "emulator/EmulatorBus.h"
#include "emulator/FilmScene.h"
#include "emulator/TestChart.h"
#include "toolbox/QuickDrawPorts.h"
#include "ui/framework/AboutDlg.h"
#include "ui/framework/CInfoWindow.h"
#include "ui/main/preview/CImageView.h"
#include "ui/main/thumbnails/CThumbnailListView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace {
namespace live_pictures_test {

namespace chart = fv::emulator::chart;

std::string Text(const LPane* pane) {
    Str255 text{};
    if (pane)
        pane->GetDescriptor(text);
    return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

// Centimetres of a length in the chart's units (1/2400 inch).
double Centimetres(int32_t units) {
    return units / double(chart::kUnitsPerInch) * 2.54;
}

// Where a pane lies in a picture of its window: the content one pixel in from the picture's
// frame, below the title bar.
Rect InPicture(LWindow* window, LPane* pane, const fv::screens::Image& image) {
    Rect port{}, frame{};
    GetPortBounds(GetWindowPort(window->GetMacWindow()), &port);
    pane->CalcPortFrameRect(frame);
    const short top = short(image.height - 1 - (port.bottom - port.top));
    return Rect{short(frame.top + top), short(frame.left + 1), short(frame.bottom + top),
                short(frame.right + 1)};
}

const fv::screens::Image* Shot(const fv::screens::Shots& shots, const std::string& name) {
    const auto shot =
        std::find_if(shots.begin(), shots.end(), [&](const auto& s) { return s.first == name; });
    return shot == shots.end() ? nullptr : &shot->second;
}

class LivePicturesTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        ASSERT_TRUE(session_.Open(&why)) << why;
        session_.RegisterIcons();
        live_ = std::make_unique<fv::screens::LiveSource>();
        ASSERT_TRUE(live_->Open(&why, window_)) << why;
    }
    void TearDown() override { live_.reset(); }

    fv::test::InstalledSource installed_;
    fv::test::ScopedEnv adapter_{"FV_EMULATOR_ADAPTER", std::nullopt};
    fv::screens::LayoutSession session_;
    fv::screens::LiveSource::Window window_ = fv::screens::LiveSource::Window::kScanning;
    std::unique_ptr<fv::screens::LiveSource> live_;
};

// The same with the film adapter attached and its negative strip in the holder, opened for
// the film's frames.
class LiveFilmPicturesTest : public LivePicturesTest {
protected:
    void SetUp() override {
        attached_.emplace("FV_EMULATOR_ADAPTER", "attached");
        fv::emulator::EmulatorBus::Instance().Plug();
        window_ = fv::screens::LiveSource::Window::kFilmFrames;
        LivePicturesTest::SetUp();
    }
    void TearDown() override {
        LivePicturesTest::TearDown();
        attached_.reset();
        fv::emulator::EmulatorBus::Instance().Plug();
    }

    std::optional<fv::test::ScopedEnv> attached_;
};

TEST_F(LivePicturesTest, AfterThePreviewTheFieldsAndThePictureHoldTheChartsSize) {
    fv::screens::Shots shots;
    std::string why;
    ASSERT_TRUE(fv::screens::AddPreviewPictures(*live_, shots, &why)) << why;
    LWindow* window = live_->MainWindow();
    ASSERT_NE(window, nullptr);
    auto field = [&](PaneIDT id) { return Text(window->FindPaneByID(id)); };

    // The preview's automatic frame lies on the chart's paper: 4.4 x 4.6 inches, within a
    // pixel or two of the 75 dpi preview.
    const std::string width = field('aWid'), height = field('aHei');
    ASSERT_FALSE(width.empty()) << "Input holds no width";
    ASSERT_FALSE(height.empty()) << "Input holds no height";
    EXPECT_NEAR(std::strtod(width.c_str(), nullptr), Centimetres(chart::kPaper.width), 0.1);
    EXPECT_NEAR(std::strtod(height.c_str(), nullptr), Centimetres(chart::kPaper.height), 0.1);
    // At 100 % the output is the input.
    EXPECT_EQ(field('aSca'), "100");
    EXPECT_EQ(field('aWiS'), width);
    EXPECT_EQ(field('aHeS'), height);
    EXPECT_EQ(field('aCRs'), "300");
    // The status line below the preview.
    EXPECT_EQ(field('stHz'), width + " cm");
    EXPECT_EQ(field('stVt'), height + " cm");
    EXPECT_EQ(field('stRs'), "300 dpi");

    // The information window's input lines.
    auto* info = CInfoWindow::GetInfoWindow();
    ASSERT_NE(info, nullptr);
    Str255 label{}, value{};
    long hide = 0, dim = 0, truncate = 0;
    ASSERT_TRUE(info->GetInformation('iWid', label, value, &hide, &dim, &truncate));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(value + 1), value[0]), width + " cm");

    // The picture of the advanced page: ink inside the Input width field, where the empty
    // field of a window without a preview has none.
    const auto shot = std::find_if(shots.begin(), shots.end(), [](const auto& s) {
        return s.first == fv::screens::kAdvancedAfterPreview;
    });
    ASSERT_NE(shot, shots.end());
    const fv::screens::Image& image = shot->second;
    Rect port{}, fieldFrame{};
    GetPortBounds(GetWindowPort(window->GetMacWindow()), &port);
    window->FindPaneByID('aWid')->CalcPortFrameRect(fieldFrame);
    // The content lies one pixel in from the picture's frame, below the title bar.
    const int left = 1, top = image.height - 1 - (port.bottom - port.top);
    int ink = 0;
    for (int v = fieldFrame.top + 2; v < fieldFrame.bottom - 2; ++v)
        for (int h = fieldFrame.left + 2; h < fieldFrame.right - 2; ++h) {
            const uint32_t p =
                image.pixels[size_t(top + v) * size_t(image.width) + size_t(left + h)];
            ink += ((p >> 16 & 0xFF) + (p >> 8 & 0xFF) + (p & 0xFF)) < 3 * 0x60;
        }
    EXPECT_GT(ink, 20) << "the picture shows the Input field empty";
}

TEST_F(LivePicturesTest, TheScannerTestNamesTheScannerAndTheAboutBoxGivesTheDriversVersion) {
    std::unique_ptr<LWindow> test(LWindow::CreateWindow(205, session_.Top()));
    ASSERT_NE(test, nullptr);
    fv::screens::FillAsTheSourceDoes(test.get(), 205, session_.Top());
    EXPECT_EQ(Text(test->FindPaneByID('TsTl')), "Test of the Quelmora 7100K");
    test.reset();

    std::string version;
    {
        AboutDlg about;
        about.CreateAboutDialog();
        LWindow* box = LWindow::FindWindowByID(AboutDlg::kWindowID);
        ASSERT_NE(box, nullptr);
        const LPane* pane = box->FindPaneByID(AboutDlg::kDriverVersion);
        ASSERT_NE(pane, nullptr);
        EXPECT_TRUE(pane->IsVisible());
        version = Text(pane);
        about.DeleteAboutDialog();
    }
    LCommander::SetTopCommander(session_.Top());
    const std::string label = "Driver version ";
    ASSERT_EQ(version.compare(0, label.size(), label), 0) << version;
    ASSERT_GT(version.size(), label.size()) << "no version after the label";
    EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(version[label.size()]))) << version;
}

// The information window's first two lines are two versions: the data source's own and the
// driver's (the emulated driver's ability record says "1.0.5.0"). The about box gives the
// driver's as a number with two decimals, under the same name as the information window's
// driver line; the data source's line does not call itself the driver's.
TEST_F(LivePicturesTest, TheAboutBoxAndTheInformationWindowNameTheDriversVersionAlike) {
    auto* info = CInfoWindow::GetInfoWindow();
    ASSERT_NE(info, nullptr);
    auto line = [&](EInfoTag tag, std::string& label, std::string& value) {
        Str255 l{}, v{};
        long hide = 0, dim = 0, truncate = 0;
        if (!info->GetInformation(tag, l, v, &hide, &dim, &truncate))
            return false;
        label.assign(reinterpret_cast<const char*>(l + 1), l[0]);
        value.assign(reinterpret_cast<const char*>(v + 1), v[0]);
        return true;
    };
    std::string sourceLabel, sourceVersion, driverLabel, driverVersion;
    ASSERT_TRUE(line('dVer', sourceLabel, sourceVersion));
    ASSERT_TRUE(line('lVer', driverLabel, driverVersion));
    EXPECT_EQ(sourceVersion, "10.1.7");
    EXPECT_EQ(driverVersion, "1.0.5.0");

    std::string about;
    {
        AboutDlg box;
        box.CreateAboutDialog();
        LWindow* window = LWindow::FindWindowByID(AboutDlg::kWindowID);
        ASSERT_NE(window, nullptr);
        about = Text(window->FindPaneByID(AboutDlg::kDriverVersion));
        box.DeleteAboutDialog();
    }
    LCommander::SetTopCommander(session_.Top());
    // A label without its colon or trailing space.
    auto name = [](std::string label) {
        while (!label.empty() && (label.back() == ':' || label.back() == ' '))
            label.pop_back();
        return label;
    };
    EXPECT_EQ(about, "Driver version 1.00");
    EXPECT_EQ(name(driverLabel), "Driver version") << "the about box's name for it";
    EXPECT_EQ(name(sourceLabel).find("Driver"), std::string::npos)
        << "\"" << sourceLabel << "\" labels the data source's version as the driver's";
}

TEST_F(LiveFilmPicturesTest, TheFilmWindowShowsOneThumbnailForEachFrameOfTheStrip) {
    fv::screens::Shots shots;
    std::string why;
    ASSERT_TRUE(fv::screens::AddFilmFramesPictures(*live_, shots, &why)) << why;
    const fv::screens::Image* image = Shot(shots, fv::screens::kFilmFrames);
    ASSERT_NE(image, nullptr);
    LWindow* window = LWindow::FindWindowByID(600);
    ASSERT_NE(window, nullptr);
    for (size_t frame = 1; frame <= fv::emulator::film::kFramesPerStrip; ++frame) {
        SThumbnail thumbnail;
        ASSERT_TRUE(CThumbnailListView::GetIndThumbnail(long(frame), thumbnail))
            << "no thumbnail for frame " << frame;
        ASSERT_NE(thumbnail.view, nullptr);
        // The frame's picture, not an empty cell: a frame of the strip is its subject on a
        // background of another colour.
        const Rect r = InPicture(window, thumbnail.view, *image);
        std::set<uint32_t> colours;
        for (int v = std::max<int>(r.top, 0); v < std::min<int>(r.bottom, image->height); ++v)
            for (int h = std::max<int>(r.left, 0); h < std::min<int>(r.right, image->width); ++h)
                colours.insert(image->pixels[size_t(v) * size_t(image->width) + size_t(h)]);
        EXPECT_GE(colours.size(), 2u) << "frame " << frame << " is drawn empty";
    }
    SThumbnail beyond;
    EXPECT_FALSE(
        CThumbnailListView::GetIndThumbnail(long(fv::emulator::film::kFramesPerStrip + 1), beyond))
        << "more thumbnails than frames on the strip";
}

} // namespace live_pictures_test
} // namespace
