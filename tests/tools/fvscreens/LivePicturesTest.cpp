// fvscreens' pictures of the data source running on the emulated scanner, as the tool takes them:
// - after its one preview, the scanning window's advanced page shows in Input and Output the
//   size of the chart's paper lying on the glass (the emulator's own record of it), at the
//   print purpose's 300 dpi and scale 100, the status line and the information window say the
//   same, and the picture itself holds the Input field's text;
// - the scanner test's title names the scanner, and the about box gives a driver version.
#include "LivePictures.h"
#include "Layouts.h"
#include "LiveSource.h"

#include "core/InstalledSource.h"
#include "emulator/TestChart.h"
#include "toolbox/QuickDrawPorts.h"
#include "ui/framework/AboutDlg.h"
#include "ui/framework/CInfoWindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <memory>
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

class LivePicturesTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        ASSERT_TRUE(session_.Open(&why)) << why;
        session_.RegisterIcons();
        live_ = std::make_unique<fv::screens::LiveSource>();
        ASSERT_TRUE(live_->Open(&why)) << why;
    }
    void TearDown() override { live_.reset(); }

    fv::test::InstalledSource installed_;
    fv::test::ScopedEnv adapter_{"FV_EMULATOR_ADAPTER", std::nullopt};
    fv::screens::LayoutSession session_;
    std::unique_ptr<fv::screens::LiveSource> live_;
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

} // namespace live_pictures_test
} // namespace
