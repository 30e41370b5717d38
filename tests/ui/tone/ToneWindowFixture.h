// The tone windows built from their layouts in the framework's resources, around a real tone
// settings owner, a real message bus and a stand-in main window whose tone values are the
// windows' own; with helpers that type into fields, drag panes and run the posted messages.
#pragma once

#include "classlib/LEventDispatcher.h"
#include "classlib/UControlRegistry.h"
#include "classlib/UReanimator.h"
#include "classlib/URegistrar.h"
#include "core/controller/CIop.h"
#include "core/runtime/CMessageSender.h"
#include "core/twain/CCapMgr.h"
#include "core/twain/CapDescTable.h"
#include "pipeline/image/ImageTestSupport.h"
#include "platform/toolbox/UiTestSupport.h"
#include "support/FrameworkResources.h"
#include "support/ToneHostFake.h"
#include "toolbox/Clock.h"
#include "toolbox/EventQueue.h"
#include "ui/framework/CFVEditConfirmAttachment.h"
#include "ui/framework/CFVEditText.h"
#include "ui/framework/CFVWindow.h"
#include "ui/framework/CIconDB.h"
#include "ui/framework/FrameworkClasses.h"
#include "ui/tone/owner/CAdvTone.h"
#include "ui/tone/owner/CToneWindowLink.h"
#include "ui/tone/windows/CToneWindow.h"
#include "ui/tone/windows/ToneWindowClasses.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

namespace fv::test {

// An image view with a crop and a remembered mouse tool.
class CropToneView : public FakeToneView {
public:
    TRect<double> GetCropRect() const override { return cropRect; }
    uint32_t GetBeforeState() const override { return before; }
    TRect<double> cropRect;
    uint32_t before = kViewStateCrop;
};

// The main window as the windows see it: its tone values are those of the tone windows, and
// its one image view is also the one under the mouse.
class WindowToneHost : public FakeToneHost {
public:
    CImage* GetCurrentImage() override { return cropView.image; }
    CToneTargetView* GetCurrentImageView() override { return &cropView; }
    const CToneWindowValues& GetToneWindows() override { return set; }
    CToneTargetView* GetPointedImageView() override { return &cropView; }
    void SetFetchPixelMode(bool on) override { fetchPixels = on; }
    void RefreshImage(CToneTargetView* view) override {
        FakeToneHost::RefreshImage(view);
        if (onRefresh)
            onRefresh();
    }
    CToneWindowSet set;
    std::function<void()> onRefresh;
    CropToneView cropView;
    bool fetchPixels = false;
};

class ToneWindowTest : public ImageCacheTest {
protected:
    class Top : public LCommander, public LEventDispatcher {};

    void SetUp() override {
        ImageCacheTest::SetUp();
        ASSERT_EQ(noErr, OpenFrameworkResources(&res_));
        UseResFile(res_);
        FlushEventQueue(GetMainEventQueue());
        fv::events::SetInputState(Point{0, 0}, 0, false);
        UControlRegistry::RegisterClasses();
        URegistrar::RegisterClass<CFVWindow>();
        URegistrar::RegisterClass<CFVEditText>();
        fv::ui::RegisterFrameworkClasses();
        fv::ui::RegisterToneWindowClasses();
        CFVWindow::Initialize();
        LCommander::SetTopCommander(&top_);
        confirm_ = new CFVEditConfirmAttachment(msg_Event, true);
        top_.AddAttachment(confirm_, nullptr, true);
        icons_ = std::make_unique<CIconDB>('UIof', res_);
        icons_->RegisterIcons(SInt32(std::size(CIop::kIconIDs)), CIop::kIconIDs);
        store_.MakeCapability(sCapDesc, sNumOfCapDesc);
        CCapMgr::SetCapValue(kCapColorMode, kColor8Mode, -1);
        owner_ = std::make_unique<CAdvTone>(&host_);
    }
    void TearDown() override {
        windows_.clear();
        host_.set.Clear();
        owner_.reset();
        image_.reset();
        icons_.reset();
        FlushEventQueue(GetMainEventQueue());
        LCommander::SetTopCommander(nullptr);
        CFVWindow::Terminate();
        URegistrar::DisposeClassTable();
        if (res_ != kResFileNotOpened)
            CloseResFile(res_);
        ImageCacheTest::TearDown();
    }

    // A tone window made from its layout and initialised, as the advanced page does.
    template <class W>
    W* Open(ResIDT layout) {
        LPane* root = UReanimator::ReadObjects('PPob', layout, &top_);
        auto* window = dynamic_cast<W*>(root);
        EXPECT_NE(window, nullptr) << "layout " << layout;
        if (!window) {
            delete root;
            return nullptr;
        }
        windows_.emplace_back(window);
        host_.set.Add(window);
        window->Initialize(owner_.get(), &host_);
        return window;
    }

    // A 200 x 120 colour image (unequal sides): its left half one colour, its right half
    // another (the same unless given), shown by the host's view.
    CImage* MakeImage(uint8_t r, uint8_t g, uint8_t b, int rightR = -1, int rightG = -1,
                      int rightB = -1) {
        const Rect bounds{0, 0, 120, 200};
        image_ = std::make_unique<CImage>(bounds, 75, 8, 3, 0, kImageClassFlatbed, 0);
        std::vector<unsigned char> rows(200 * 120 * 3);
        for (size_t i = 0; i < rows.size(); i += 3) {
            const bool right = (i / 3) % 200 >= 100 && rightR >= 0;
            rows[i] = right ? uint8_t(rightR) : r;
            rows[i + 1] = right ? uint8_t(rightG) : g;
            rows[i + 2] = right ? uint8_t(rightB) : b;
        }
        EXPECT_EQ(noErr, image_->SetRawData(0, 120, rows.data()));
        host_.cropView.image = image_.get();
        return image_.get();
    }

    // Types a text into a field and confirms it as the Return key does.
    bool Type(LWindow* window, PaneIDT id, const std::string& text, bool interactive = true) {
        auto* field = dynamic_cast<CFVEditText*>(window->FindPaneByID(id));
        EXPECT_NE(field, nullptr);
        if (!field)
            return false;
        Str255 p;
        p[0] = uint8_t(text.size());
        std::memcpy(p + 1, text.data(), text.size());
        field->SetDescriptor(p);
        return field->Confirm(interactive);
    }
    static std::string Text(LWindow* window, PaneIDT id) {
        Str255 text;
        window->FindPaneByID(id)->GetDescriptor(text);
        return std::string(reinterpret_cast<char*>(text + 1), text[0]);
    }
    // A press at `from` (window-local), the button held through `moves`, released at the last.
    static void Drag(LWindow* window, LPane* pane, Point from, std::initializer_list<Point> moves,
                     UInt32 modifiers = 0) {
        const WindowRef w = window->GetMacWindow();
        fv::events::SetInputState(GlobalOf(w, from.h, from.v), modifiers, false);
        std::vector<Point> path(moves);
        for (size_t i = 0; i < path.size(); ++i)
            PostMouse(i + 1 == path.size() ? kEventMouseUp : kEventMouseDragged,
                      GlobalOf(w, path[i].h, path[i].v));
        if (path.empty())
            PostMouse(kEventMouseUp, GlobalOf(w, from.h, from.v));
        SMouseDownEvent down{};
        down.wherePort = from;
        down.macEvent.what = mouseDown;
        down.macEvent.where = GlobalOf(w, from.h, from.v);
        down.macEvent.modifiers = EventModifiers(modifiers);
        pane->Click(down);
    }
    static bool Queued(long code) {
        return CMessageSender::GetCurrentSender()->ContainsMessage(code, nullptr, nullptr);
    }
    // Delivers the queued messages, the delayed ones too.
    void RunMessages() {
        for (int i = 0; i < 100000 && bus_.GetMsgQCount() > 0; ++i)
            bus_.DispatchMessage();
    }

    fv::clock::ScopedSimulatedTime time_;
    ResFileRefNum res_ = kResFileNotOpened;
    Top top_;
    CFVEditConfirmAttachment* confirm_ = nullptr;
    std::unique_ptr<CIconDB> icons_;
    CCapMgr store_;
    CMessageSender bus_;
    WindowToneHost host_;
    std::unique_ptr<CAdvTone> owner_;
    std::unique_ptr<CImage> image_;
    std::vector<std::unique_ptr<LWindow>> windows_;
};

} // namespace fv::test
