// The picture button (mask hit test, pressed and dimmed faces), the frame attachment and the
// group view, read back from the window's pixels.
#include "FrameworkFixture.h"

#include "support/FrameworkResources.h"
#include "toolbox/Appearance.h"
#include "ui/framework/CPictButton.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

using namespace fv::test;

// Pixels are compared as 0xRRGGBB, so a shift by 16 gives red and the low byte gives blue.
constexpr uint32_t kFaceLight = 0xBFD8F8; // the face's upper half ("l" of the picture)
constexpr uint32_t kShadow = 0xC8C8C8;    // the picture's shadow, outside the mask

// Weighted average of two 8-bit channels, where a weight of 0xFFFF gives toward alone. Mix(0xBF,
// 0, 0x6666) keeps 0.6 of 191 and truncates 114.6 to 114, which is why callers allow a difference
// of 1.
int Mix(int c, int toward, int weight) {
    return (toward * weight + c * (0xFFFF - weight)) / 0xFFFF;
}

class PictButtonTest : public FrameworkTest {
protected:
    // The resource file is opened before the button is made, because the button names its picture
    // and mask by ID. The button is placed in the window before the window's FinishCreate.
    void SetUp() override {
        FrameworkTest::SetUp();
        ASSERT_EQ(noErr, OpenFrameworkResources(&res_));
        window_.reset(NewWindow(240, 140));
        Str255 title{4, 'S', 'c', 'a', 'n'};
        button_ = new CPictButton(PaneIn(window_.get(), 'PBut', 20, 20, 80, 32), 'PBut', 17100,
                                  17101, 0, title);
        window_->FinishCreate();
        window_->Show();
        window_->Select();
        RGBColor back{};
        GetThemeBrushAsColor(kThemeBrushDialogBackgroundActive, 32, true, &back);
        // Reduces the 16-bit red channel to 8 bits. The tests compare it with a pixel's blue byte,
        // which works only while the background has equal red and blue.
        back_ = back.red >> 8;
    }
    // The window goes first, while its resources are open and before the base class terminates the
    // window framework and disposes of the class table.
    void TearDown() override {
        window_.reset();
        CloseResFile(res_);
        FrameworkTest::TearDown();
    }
    uint32_t Pixel(short h, short v) {
        // Draws what is pending, so that the pixel shows the current state without running the
        // event loop.
        window_->UpdatePort();
        return WindowPixel(window_->GetMacWindow(), h, v);
    }

    ResFileRefNum res_ = kResFileNotOpened;
    std::unique_ptr<CFVWindow> window_;
    CPictButton* button_ = nullptr;
    int back_ = 0;
};

TEST_F(PictButtonTest, OnlyTheMaskBoundsAreHit) {
    ASSERT_NE(button_->GetMaskRegion(), nullptr);
    Rect bounds;
    GetRegionBounds(button_->GetMaskRegion(), &bounds);
    EXPECT_EQ(bounds.right, 72);
    EXPECT_EQ(bounds.bottom, 26);
    // The button's frame starts at 20, 20, so each point is that origin plus an offset. The offset
    // 36, 13 is the middle of the 72 by 26 mask; 74 across and 28 down still lie within the 80 by
    // 32 frame.
    EXPECT_TRUE(button_->Contains(20 + 36, 20 + 13));
    EXPECT_FALSE(button_->Contains(20 + 74, 20 + 10)) << "inside the frame, beside the mask";
    EXPECT_FALSE(button_->Contains(20 + 30, 20 + 28)) << "below the mask";

    MessageLog log;
    button_->AddListener(&log);
    PostClick(window_->GetMacWindow(), 20 + 36, 20 + 13);
    PostClick(window_->GetMacWindow(), 20 + 74, 20 + 10);
    // Both clicks are only queued until here. The count of one shows that the click beside the
    // mask sent no message.
    RunEvents();
    EXPECT_EQ(log.Count('PBut'), 1);
}

TEST_F(PictButtonTest, PressedDarkensTheMaskedPartOnly) {
    EXPECT_EQ(Pixel(20 + 36, 20 + 5), kFaceLight);
    EXPECT_EQ(Pixel(20 + 73, 20 + 20), kShadow);
    // The last two arguments say whether the mouse is inside now and whether it was before: true,
    // false is entering, and false, true is leaving.
    button_->HotSpotAction(0, true, false);
    const uint32_t pressed = Pixel(20 + 36, 20 + 5);
    EXPECT_NEAR(int(pressed >> 16), Mix(0xBF, 0, 0x6666), 1);
    EXPECT_NEAR(int(pressed & 0xFF), Mix(0xF8, 0, 0x6666), 1);
    EXPECT_EQ(Pixel(20 + 73, 20 + 20), kShadow) << "outside the mask: as drawn";
    button_->HotSpotAction(0, false, true);
    EXPECT_EQ(Pixel(20 + 36, 20 + 5), kFaceLight) << "the mouse left: normal again";
}

TEST_F(PictButtonTest, AnInactiveWindowShowsOnlyTheMaskLightened) {
    window_->Deactivate();
    const uint32_t dim = Pixel(20 + 36, 20 + 5);
    EXPECT_EQ(button_->GetDrawState(), CPictButton::kStateDimmed);
    // Red moves from 191 toward 238 by about 0.533, which gives 216.
    EXPECT_NEAR(int(dim >> 16), Mix(0xBF, 0xEE, 0x8888), 1);
    EXPECT_EQ(Pixel(20 + 73, 20 + 20) & 0xFF, uint32_t(back_)) << "the shadow is not drawn";
    window_->Activate();
    EXPECT_EQ(Pixel(20 + 36, 20 + 5), kFaceLight);
}

TEST_F(PictButtonTest, AFrameAttachmentDrawsInPlaceOfItsCaption) {
    Str255 text;
    const char* words = "Framed\rcaption";
    // A Pascal string keeps its length in byte 0, here 14 with the return that splits the caption
    // into two lines.
    text[0] = static_cast<unsigned char>(std::strlen(words));
    std::memcpy(text + 1, words, text[0]);
    auto* framed = new LCaption(PaneIn(window_.get(), 'Capt', 20, 70, 120, 44), text, 0);
    // The constructor itself ties the attachment to the pane it is given; no AddAttachment call
    // follows.
    new CFrameAttachment(framed, CFrameAttachment::kEditTextFrame, true);
    auto* bare = new LCaption(PaneIn(window_.get(), 'Bare', 150, 70, 80, 44), text, 0);
    new CFrameAttachment(bare, 7, true);
    window_->UpdatePort();
    // Kind 1: white inside, 2 pixels in; the text's second line inside it.
    EXPECT_EQ(Pixel(20 + 110, 70 + 38), 0xFFFFFFu);
    // Where the glyphs fall depends on the font, so a whole row, 22 pixels below the caption's
    // top, is searched for one dark pixel.
    bool secondLine = false;
    for (short h = 24; h < 130 && !secondLine; ++h)
        secondLine = (Pixel(h, 70 + 2 + 20) & 0xFF) < 0x80;
    EXPECT_TRUE(secondLine);
    // Kind 7: the text only, on the window's background.
    EXPECT_EQ(Pixel(150 + 78, 70 + 40) & 0xFF, uint32_t(back_));
}

TEST_F(PictButtonTest, TheGroupViewDrawsItsTabInItsColour) {
    Str255 title{6, 'O', 'u', 't', 'p', 'u', 't'};
    const RGBColor colour{0x3333, 0x6666, 0x9999};
    auto* group = new CSimpleView(PaneIn(window_.get(), 'Grup', 120, 10, 110, 60), colour, title);
    window_->UpdatePort();
    // Each 16-bit channel shows as its high byte, so 0x3333, 0x6666, 0x9999 becomes 0x336699.
    EXPECT_EQ(Pixel(120 + 50, 10 + 20), 0x336699u) << "the band under the title";
    EXPECT_EQ(Pixel(120 + 50, 10 + 40), 0xFFFFFFu) << "the content";
    EXPECT_EQ(Pixel(120, 10) & 0xFF, uint32_t(back_)) << "the rounded corner";
    Str255 read;
    group->GetDescriptor(read);
    EXPECT_EQ(read[0], 6);
}

} // namespace
