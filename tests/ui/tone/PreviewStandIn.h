// A preview window of the scanning window's kind, showing one image, for the tone windows'
// display tests and benchmark while the scanning window itself is not there. Kept apart from
// the tone windows' headers: the preview view has a mouse-tool type of its own.
#pragma once

#include "classlib/LCommander.h"
#include "classlib/LWindow.h"

#include <memory>

class CImage;

namespace fv::test {

class PreviewStandIn {
public:
    // A window at (left, top) whose view shows the whole image at `viewWidth` x `viewHeight`.
    PreviewStandIn(LCommander* super, CImage* image, short viewWidth, short viewHeight, short left,
                   short top);
    ~PreviewStandIn();
    PreviewStandIn(const PreviewStandIn&) = delete;
    PreviewStandIn& operator=(const PreviewStandIn&) = delete;

    LWindow* Window() const { return mWindow.get(); }
    LPane* View() const { return mView; }
    // Shows the image again, drawn now.
    void Redraw();

private:
    std::unique_ptr<LWindow> mWindow;
    LPane* mView = nullptr;
};

} // namespace fv::test
