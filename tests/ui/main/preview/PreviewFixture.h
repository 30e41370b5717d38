// An image view in a window without a display, its broadcasts logged, and drags played into
// it as a user's mouse gives them: a press, moves with the button held, a release.
#pragma once

#include "classlib/LListener.h"
#include "classlib/LWindow.h"
#include "platform/toolbox/UiTestSupport.h"
#include "support/FrameworkResources.h"
#include "toolbox/EventQueue.h"
#include "toolbox/Events.h"
#include "toolbox/Resources.h"
#include "toolbox/Timer.h"
#include "ui/main/preview/CImageScroller.h"
#include "ui/main/preview/CImageView.h"
#include "ui/main/preview/CRectTracker.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

// Found by argument lookup for the platform's rectangle.
inline bool operator==(const Rect& a, const Rect& b) {
    return a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right;
}
inline void PrintTo(const Rect& r, std::ostream* os) {
    *os << "(l " << r.left << ", t " << r.top << ", r " << r.right << ", b " << r.bottom << ")";
}

namespace fv::test {

inline std::string Code(MessageT m) {
    return {char(m >> 24), char(m >> 16), char(m >> 8), char(m)};
}

// What the view broadcast, in order, with the rectangles and points it carried.
class BroadcastLog : public LListener {
public:
    void ListenToMessage(MessageT message, void* param) override {
        codes.push_back(Code(message));
        TRect<double> rect;
        Point point{-1, -1};
        if (param && (message == CImageView::msg_CropChanged ||
                      message == CImageView::msg_CropChanging ||
                      message == CImageView::msg_PointSelected ||
                      message == CImageView::msg_DeleteCrops))
            rect = *static_cast<TRect<double>*>(param);
        if (param && (message == CImageView::msg_TrackImageView ||
                      message == CImageView::msg_PointColor || message == CImageView::msg_ShowPixel ||
                      message == CImageView::msg_DoubleClick))
            point = *static_cast<Point*>(param);
        if (param && message == CImageView::msg_Zoom)
            zoom.push_back(*static_cast<double*>(param));
        if (param && message == CImageView::msg_NoRectChange)
            hit.push_back(*static_cast<Boolean*>(param) != 0);
        rects.push_back(rect);
        points.push_back(point);
        nulls.push_back(param == nullptr);
    }
    void Clear() {
        codes.clear();
        rects.clear();
        points.clear();
        nulls.clear();
        zoom.clear();
        hit.clear();
    }
    // The last rectangle carried by the code.
    TRect<double> Last(const std::string& code) const {
        for (size_t i = codes.size(); i-- > 0;)
            if (codes[i] == code)
                return rects[i];
        return {};
    }
    size_t Count(const std::string& code) const {
        size_t n = 0;
        for (const auto& c : codes)
            n += c == code;
        return n;
    }
    std::vector<std::string> codes;
    std::vector<TRect<double>> rects;
    std::vector<Point> points;
    std::vector<bool> nulls;
    std::vector<double> zoom;
    std::vector<bool> hit;
};

class PreviewViewTest : public ::testing::Test {
protected:
    // The view: 300 x 200 pixels at (20, 30) of a 400 x 300 window; its frame covers 450 x 400
    // units from (10, 20), 1.5 units a pixel across and 2 down.
    static constexpr short kLeft = 20, kTop = 30, kWidth = 300, kHeight = 200;

    void SetUp() override {
        FlushEventQueue(GetMainEventQueue());
        ASSERT_EQ(OpenFrameworkResources(&file_), noErr);
        UseResFile(file_);
        SPaneInfo windowInfo;
        windowInfo.width = 400;
        windowInfo.height = 300;
        windowInfo.left = 50;
        windowInfo.top = 70;
        window_ = std::make_unique<LWindow>(windowInfo, SWindowInfo{}, nullptr);
        MakeView(scrolled_);
        window_->Show();
    }
    void TearDown() override {
        window_.reset();
        fv::events::SetInputState(Point{0, 0}, 0, false);
        FlushEventQueue(GetMainEventQueue());
        CloseResFile(file_);
    }

    // The view, alone or inside a scroller that fills the same place.
    void MakeView(bool scrolled) {
        LView* super = window_.get();
        short left = kLeft, top = kTop, width = kWidth, height = kHeight;
        if (scrolled) {
            scroller_ = new CImageScroller(
                PaneInfoIn(window_.get(), 'ImgS', kLeft - 1, kTop - 1, kWidth + 2, kHeight + 2));
            super = scroller_;
            left = 1;
            top = 1;
            // Made with the room of the bars; the view grows into it when they hide.
            width = kWidth - 15;
            height = kHeight - 15;
        }
        view_ = new CImageView(PaneInfoIn(super, 'ImgV', left, top, width, height));
        view_->FinishCreate();
        view_->SetImageFrame(TRect<double>(10, 20, 460, 420));
        view_->AddListener(&log_);
    }

    Point Global(Point port) const { return GlobalOf(window_->GetMacWindow(), port.h, port.v); }
    // A window-local point of view pixel (h, v), unscrolled.
    static Point Port(int h, int v) { return Point{short(kTop + v), short(kLeft + h)}; }

    // A press at `from`, the button held through `moves`, released at the last one; all in
    // window-local points. The pointer's shape is updated at the press first, as the pointer
    // resting there would have updated it.
    void Drag(Point from, std::initializer_list<Point> moves, UInt32 modifiers = 0) {
        fv::events::SetInputState(Global(from), modifiers, false);
        std::vector<Point> path(moves);
        for (size_t i = 0; i < path.size(); ++i)
            PostMouse(i + 1 == path.size() ? kEventMouseUp : kEventMouseDragged, Global(path[i]));
        if (path.empty())
            PostMouse(kEventMouseUp, Global(from));
        SMouseDownEvent down{};
        down.wherePort = from;
        down.macEvent.what = mouseDown;
        down.macEvent.when = TickCount();
        down.macEvent.where = Global(from);
        down.macEvent.modifiers = EventModifiers(modifiers);
        view_->Click(down);
    }
    void Click(Point at, UInt32 modifiers = 0) { Drag(at, {}, modifiers); }

    Rect Sel() const {
        Rect r{};
        view_->GetTracker()->GetSelRect(r);
        return r;
    }

    bool scrolled_ = false;
    ResFileRefNum file_ = kResFileNotOpened;
    std::unique_ptr<LWindow> window_;
    CImageScroller* scroller_ = nullptr; // owned by the window
    CImageView* view_ = nullptr;         // owned by its super view
    BroadcastLog log_;
};

} // namespace fv::test
