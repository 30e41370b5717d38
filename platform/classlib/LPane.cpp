/*
 * Supplies the behaviour shared by panes: frame, state flags, place in the view tree, drawing and
 * clicks. Both constructors end in Init, which turns a location relative to the superview into
 * window coordinates and links the pane in. Visible, enabled and active are answered from the
 * pane's own flag and those of the views above it, so a view's change need not be copied down. The
 * window and port are looked up by climbing the tree, so a pane outside a window draws and
 * invalidates nothing.
 */
#include "classlib/LPane.h"
#include "classlib/LCommander.h"

#include "classlib/LStream.h"
#include "classlib/LView.h"
#include "classlib/LWindow.h"
#include "classlib/StClipRgnState.h"
#include "classlib/UCursor.h"
#include "toolbox/QuickDrawGeometry.h"
#include "toolbox/QuickDrawPorts.h"

#include <algorithm>
#include <optional>

LView* LPane::sDefaultView = nullptr;

LPane::LPane(const SPaneInfo& inPaneInfo) {
    Init(inPaneInfo);
}

LPane::LPane(LStream* inStream) {
    SPaneInfo info;
    SInt32 id = 0;
    UInt8 visible = 0;
    UInt8 enabled = 0;
    *inStream >> id >> info.width >> info.height >> visible >> enabled >> info.left >> info.top >>
        info.userCon;
    // Checked before Init, so a pane with a bad size never joins a view.
    if (info.width < 0 || info.height < 0)
        Throw_(err_AssertFailed);
    info.paneID = id;
    info.visible = visible != 0;
    info.enabled = enabled != 0;
    // The default view must be set before the stream is read. When it is null the pane joins no
    // view and its location counts as window coordinates.
    info.superView = sDefaultView;
    Init(info);
}

void LPane::Init(const SPaneInfo& inPaneInfo) {
    mPaneID = inPaneInfo.paneID;
    mUserCon = inPaneInfo.userCon;
    mVisible = inPaneInfo.visible;
    mEnabled = inPaneInfo.enabled;
    // Summed as long and clamped only when stored. In a superview whose frame starts at 100, a
    // pane at left 20 with width 50 runs from 120 to 170.
    long left = inPaneInfo.left;
    long top = inPaneInfo.top;
    if (inPaneInfo.superView) {
        Rect superFrame{};
        inPaneInfo.superView->CalcPortFrameRect(superFrame);
        left += superFrame.left;
        top += superFrame.top;
    }
    mFrame.left = fv::qd::ClampCoord(left);
    mFrame.top = fv::qd::ClampCoord(top);
    mFrame.right = fv::qd::ClampCoord(left + inPaneInfo.width);
    mFrame.bottom = fv::qd::ClampCoord(top + inPaneInfo.height);
    // Comes last so that the superview receives a pane whose frame and flags are set. During
    // construction this call runs LPane's own PutInside, not an override.
    PutInside(inPaneInfo.superView);
}

LPane::~LPane() {
    // The superview must forget the pane here, or it would keep a pointer to a deleted object.
    if (mSuperView)
        mSuperView->RemoveSubPane(this);
}

void LPane::PutInside(LView* inSuperView) {
    // Also keeps the pane from being added twice to the same view.
    if (mSuperView == inSuperView)
        return;
    if (mSuperView)
        mSuperView->RemoveSubPane(this);
    mSuperView = inSuperView;
    if (mSuperView)
        mSuperView->AddSubPane(this);
}

LPane* LPane::FindPaneByID(PaneIDT inPaneID) {
    return mPaneID == inPaneID ? this : nullptr;
}

Boolean LPane::CalcPortFrameRect(Rect& outRect) const {
    outRect = mFrame;
    return !EmptyRect(&mFrame);
}

Boolean LPane::CalcRevealedRect(Rect& outRect) const {
    outRect = mFrame;
    // Narrows the frame by each enclosing view in turn: a pane from 0 to 100 in a view from 50 to
    // 200 leaves 50 to 100. Visibility flags play no part.
    for (const LView* view = mSuperView; view; view = view->GetSuperView()) {
        Rect superFrame{};
        view->CalcPortFrameRect(superFrame);
        if (!SectRect(&outRect, &superFrame, &outRect))
            return false;
    }
    return !EmptyRect(&outRect);
}

void LPane::GetFrameSize(SDimension16& outSize) const {
    outSize.width = static_cast<SInt16>(mFrame.right - mFrame.left);
    outSize.height = static_cast<SInt16>(mFrame.bottom - mFrame.top);
}

void LPane::ResizeFrameTo(SInt16 inWidth, SInt16 inHeight, Boolean inRefresh) {
    // Refreshing before and after the change marks both the old and the new area for redrawing.
    if (inRefresh)
        Refresh();
    // A negative size counts as 0, so right and bottom never come before left and top.
    mFrame.right = fv::qd::ClampCoord(long(mFrame.left) + std::max<SInt16>(inWidth, 0));
    mFrame.bottom = fv::qd::ClampCoord(long(mFrame.top) + std::max<SInt16>(inHeight, 0));
    FrameChanged();
    if (inRefresh)
        Refresh();
}

void LPane::MoveBy(SInt32 inHorizDelta, SInt32 inVertDelta, Boolean inRefresh) {
    if (inRefresh)
        Refresh();
    mFrame.left = fv::qd::ClampCoord(long(mFrame.left) + inHorizDelta);
    mFrame.right = fv::qd::ClampCoord(long(mFrame.right) + inHorizDelta);
    mFrame.top = fv::qd::ClampCoord(long(mFrame.top) + inVertDelta);
    mFrame.bottom = fv::qd::ClampCoord(long(mFrame.bottom) + inVertDelta);
    FrameChanged();
    if (inRefresh)
        Refresh();
}

Boolean LPane::Contains(SInt32 inHorizPort, SInt32 inVertPort) const {
    // The right and bottom edges lie outside, so two panes that share an edge never both claim a
    // point on it.
    return inHorizPort >= mFrame.left && inHorizPort < mFrame.right && inVertPort >= mFrame.top &&
           inVertPort < mFrame.bottom;
}

Boolean LPane::IsVisible() const {
    return mVisible && (!mSuperView || mSuperView->IsVisible());
}

void LPane::Show() {
    if (mVisible)
        return;
    // Set before Refresh, which skips a pane that is not visible.
    mVisible = true;
    ShowSelf();
    Refresh();
}

void LPane::Hide() {
    if (!mVisible)
        return;
    // Must run while the pane still counts as visible, or the area it leaves would not be redrawn.
    Refresh();
    mVisible = false;
    HideSelf();
}

Boolean LPane::IsEnabled() const {
    return mEnabled && (!mSuperView || mSuperView->IsEnabled());
}

void LPane::Enable() {
    if (mEnabled)
        return;
    mEnabled = true;
    EnableSelf();
}

void LPane::Disable() {
    if (!mEnabled)
        return;
    mEnabled = false;
    DisableSelf();
}

Boolean LPane::IsActive() const {
    return mActive && (!mSuperView || mSuperView->IsActive());
}

void LPane::Activate() {
    if (mActive)
        return;
    mActive = true;
    ActivateSelf();
}

void LPane::Deactivate() {
    if (!mActive)
        return;
    mActive = false;
    DeactivateSelf();
}

void LPane::SetDescriptor(ConstStringPtr) {}

StringPtr LPane::GetDescriptor(Str255 outDescriptor) const {
    outDescriptor[0] = 0;
    return outDescriptor;
}

void LPane::SetValue(SInt32) {}

SInt32 LPane::GetValue() const {
    return 0;
}

void LPane::Draw(RgnHandle) {
    if (!IsVisible() || !GetMacWindow())
        return;
    // A scroll area clips what lies inside it: a pane scrolled out of it (or partly so) draws
    // only the part the area shows.
    Rect shown{};
    bool clipped = false;
    for (const LView* view = mSuperView; view; view = view->GetSuperView()) {
        if (!view->ClipsSubPanes())
            continue;
        Rect frame{};
        view->CalcPortFrameRect(frame);
        // The first clipping view supplies the starting rectangle and later ones narrow it: 50 to
        // 150 inside 0 to 100 leaves 50 to 100. If no view clips, the rectangle stays unused.
        if (!clipped) {
            shown = frame;
            clipped = true;
        } else if (!SectRect(&shown, &frame, &shown)) {
            return;
        }
    }
    // With a single clipping view SectRect was never called, so an empty frame is caught here.
    if (clipped && EmptyRect(&shown))
        return;
    GrafPtr saved = nullptr;
    GetPort(&saved);
    SetPort(GetMacPort());
    {
        // Optional, so that an unclipped pane leaves the clip region alone. The inner block ends
        // its life before the saved port comes back, while the pane's own port is still current.
        std::optional<StClipRgnState> clip;
        if (clipped)
            clip.emplace(shown);
        // An attachment that makes this answer false replaces the pane's own drawing.
        if (ExecuteAttachments(msg_DrawOrPrint, &mFrame))
            DrawSelf();
    }
    SetPort(saved);
}

void LPane::Refresh() {
    if (WindowRef window = GetMacWindow(); window && IsVisible())
        InvalWindowRect(window, &mFrame);
}

void LPane::UpdatePort() {
    if (LWindow* window = GetWindow())
        window->UpdatePort();
}

void LPane::Click(SMouseDownEvent& inMouseDown) {
    if (!IsEnabled())
        return;
    if (ExecuteAttachments(msg_Click, &inMouseDown))
        ClickSelf(inMouseDown);
}

void LPane::AdjustMouse(Point inPortPt, const EventRecord& inMacEvent, RgnHandle outMouseRgn) {
    // Attachments get a copy, so whatever they change in it does not reach AdjustMouseSelf.
    EventRecord event = inMacEvent;
    if (ExecuteAttachments(msg_AdjustCursor, &event))
        AdjustMouseSelf(inPortPt, inMacEvent, outMouseRgn);
}

void LPane::AdjustMouseSelf(Point, const EventRecord&, RgnHandle) {
    UCursor::SetArrow();
}

LPane* LPane::FindSubPaneHitBy(SInt32 inHorizPort, SInt32 inVertPort) const {
    return IsVisible() && Contains(inHorizPort, inVertPort) ? const_cast<LPane*>(this) : nullptr;
}

LWindow* LPane::GetWindow() const {
    const LPane* top = this;
    while (top->mSuperView)
        top = top->mSuperView;
    // Null when the topmost pane is not a window, as for a pane not yet placed in one.
    return dynamic_cast<LWindow*>(const_cast<LPane*>(top));
}

LCommander* LPane::GetContainingCommander() const {
    // Starts at the superview, so a pane that is itself a commander is not its own answer.
    for (LView* view = mSuperView; view; view = view->GetSuperView()) {
        if (auto* commander = dynamic_cast<LCommander*>(view))
            return commander;
    }
    return nullptr;
}

WindowRef LPane::GetMacWindow() const {
    LWindow* window = GetWindow();
    return window ? window->GetMacWindow() : nullptr;
}

CGrafPtr LPane::GetMacPort() const {
    WindowRef window = GetMacWindow();
    return window ? GetWindowPort(window) : nullptr;
}

void LPane::FinishCreate() {
    FinishCreateSelf();
}
