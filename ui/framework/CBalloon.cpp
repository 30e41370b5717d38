/*
 * Decides at each event whether a help tag is shown, replaced or hidden. ExecuteSelf first rules
 * out the cases in which no tag may show, then finds the pane under the mouse, looks up its row
 * with FindTip, and calls Show once the delay has run. The mShown fields record the tag on screen,
 * the mDelay fields the wait for the next one, and mClickedPane the control that has to stay
 * quiet. sTargetWindows is shared by all attachments, so that one does not hide a tag that belongs
 * to another's window.
 */
#include "ui/framework/CBalloon.h"

#include "classlib/LCommander.h"
#include "classlib/LView.h"
#include "toolbox/Events.h"
#include "toolbox/MacWindows.h"
#include "toolbox/QuickDrawGeometry.h"
#include "toolbox/Processes.h"
#include "toolbox/Timer.h"
#include "toolbox/WindowClasses.h"
#include "ui/framework/UHelpTags.h"

#include <algorithm>

namespace {

bool IsFrontProcess() {
    ProcessSerialNumber current{}, front{};
    // When the processes cannot be read the application counts as being in front, so that tags
    // keep working.
    if (GetCurrentProcess(&current) != noErr || GetFrontProcess(&front) != noErr)
        return true;
    Boolean same = false;
    return SameProcess(&current, &front, &same) == noErr && same;
}

// A modal window in front of this one (a dialog, an alert) holds the user's input: the window
// behind answers nothing until it goes, its tags included, though it may still count itself
// active.
bool BehindAModalWindow(WindowRef mine) {
    // The window list runs from front to back, so the walk meets just the windows in front of this
    // one and stops there.
    for (WindowRef w = GetWindowList(); w && w != mine; w = GetNextWindow(w)) {
        WindowClass kind = 0;
        if (IsWindowVisible(w) && GetWindowClass(w, &kind) == noErr && IsModalWindowClass(kind))
            return true;
    }
    return false;
}

// The deepest pane of the window at a window-local point.
LPane* DeepestPaneAt(LWindow* window, Point local) {
    // Goes down one level per turn until a pane has no subpanes or none of them is hit. The test
    // against the pane itself keeps the loop from running forever.
    LPane* pane = window;
    for (;;) {
        auto* view = dynamic_cast<LView*>(pane);
        if (!view)
            return pane;
        LPane* sub = view->FindSubPaneHitBy(local.h, local.v);
        if (!sub || sub == pane)
            return pane;
        pane = sub;
    }
}

// With the content at top 100 and left 200, the global point v 150, h 220 becomes v 50, h 20.
// Point takes v first.
Point GlobalToPort(LWindow* window, Point global) {
    Rect content{};
    GetWindowBounds(window->GetMacWindow(), kWindowContentRgn, &content);
    return Point{short(global.v - content.top), short(global.h - content.left)};
}

Rect PortToGlobal(LWindow* window, Rect r) {
    Rect content{};
    GetWindowBounds(window->GetMacWindow(), kWindowContentRgn, &content);
    OffsetRect(&r, content.left, content.top);
    return r;
}

} // namespace

std::vector<LWindow*> CBalloon::sTargetWindows;

// The defaults make a handler that overrides nothing act like no handler: the table's text is used
// and a shown tag stays.
bool CBalloonHandler::GetBalloonStrByPaneID(SBalloonTip*, LPane*) {
    return true;
}
bool CBalloonHandler::GetBalloonConfirmStrByPaneID(SBalloonTip*) {
    return true;
}
bool CBalloonHandler::GetIgnoreBalloonByPaneID(long) {
    return true;
}

// The table is copied, so the caller's array may go afterwards. The window and the handler are
// kept as pointers and are used at later events.
CBalloon::CBalloon(LWindow* inWindow, const SBalloonTip* inTips, short inCount,
                   CBalloonHandler* inHandler)
    : LAttachment(msg_AnyMessage, true), mWindow(inWindow), mHandler(inHandler) {
    if (inTips && inCount > 0)
        mTips.assign(inTips, inTips + inCount);
}

CBalloon::~CBalloon() {
    if (mShownPane != -1)
        fv::help::HideTag();
    auto it = std::find(sTargetWindows.begin(), sTargetWindows.end(), mWindow);
    // One entry is removed, matching the one that SetBalloonHelp adds for each attachment.
    if (it != sTargetWindows.end())
        sTargetWindows.erase(it);
}

// Climbs from the pane through its superviews, so the nearest one with a row wins. ioPane is moved
// to that pane, because the tag is placed by its frame; without a match it stays as it was.
const SBalloonTip* CBalloon::FindTip(LPane*& ioPane) const {
    for (LPane* pane = ioPane; pane; pane = pane->GetSuperView()) {
        for (const SBalloonTip& tip : mTips)
            if (tip.paneID == uint32_t(pane->GetPaneID())) {
                ioPane = pane;
                return &tip;
            }
    }
    return nullptr;
}

void CBalloon::Forget() {
    mShownPane = -1;
    mShownList = 0;
    mShownIndex = 0;
}

void CBalloon::Show(LPane* inPane, const SBalloonTip& inTip) {
    SBalloonTip text{inTip.paneID, 0, 0};
    if (!mHandler || mHandler->GetBalloonStrByPaneID(&text, inPane)) {
        text.listID = inTip.listID;
        text.index = inTip.index;
    }
    Rect frame{};
    inPane->CalcPortFrameRect(frame);
    fv::help::HideTag();
    // Recorded only when the tag is really up. If it fails for a newly pointed control, that
    // control still counts as not shown and later events try again.
    if (fv::help::DisplayTag(PortToGlobal(mWindow, frame), text.listID, text.index) == noErr) {
        mShownPane = long(inTip.paneID);
        mShownList = text.listID;
        mShownIndex = text.index;
    }
}

void CBalloon::ExecuteSelf(MessageT inMessage, void* ioParam) {
    const bool front = IsFrontProcess();
    // The host goes on with its own work for every message; this attachment only watches.
    SetExecuteHost(true);
    const bool tagsOn = fv::help::AreTagsDisplayed();
    // Stands before the test of the message, so a tag goes on whatever message comes first after
    // the last window with tags has become inactive.
    if (tagsOn && std::none_of(sTargetWindows.begin(), sTargetWindows.end(),
                               [](LWindow* w) { return w->IsActive(); }))
        fv::help::HideTag();
    const bool blocked =
        tagsOn && inMessage == msg_Event && BehindAModalWindow(mWindow->GetMacWindow());
    if (blocked && mShownPane != -1) {
        fv::help::HideTag();
        Forget();
    }
    if (blocked)
        mDelayRunning = false;
    if (!tagsOn || inMessage != msg_Event || !front || !mWindow->IsActive() || blocked ||
        !ioParam)
        return;

    const auto& event = *static_cast<const EventRecord*>(ioParam);
    mTagShown = false;
    // A click and an activation hide the tag instead of looking for a new one.
    const bool looksUp = event.what != mouseDown && event.what != activateEvt;
    LPane* pane = looksUp ? DeepestPaneAt(mWindow, GlobalToPort(mWindow, event.where)) : nullptr;

    WindowRef under = nullptr;
    FindWindow(event.where, &under);
    if (under != mWindow->GetMacWindow() || !looksUp) {
        LWindow* other = LWindow::FetchWindowObject(under);
        const bool aTarget = other && std::find(sTargetWindows.begin(), sTargetWindows.end(),
                                                other) != sTargetWindows.end();
        if (event.what == mouseDown && under == mWindow->GetMacWindow()) {
            LPane* clicked = DeepestPaneAt(mWindow, GlobalToPort(mWindow, event.where));
            const SBalloonTip* quiet = clicked ? FindTip(clicked) : nullptr;
            // A click on a pane without a row clears the mark, as there is no tag to keep away.
            mClickedPane = quiet ? long(quiet->paneID) : -1;
        } else if (under != mWindow->GetMacWindow()) {
            mClickedPane = -1;
        }
        // Off every window with tags (the desktop, another window, its frame), or a click:
        // the tag goes. Over another window with tags, that window's own attachment decides.
        if (!aTarget || !looksUp) {
            fv::help::HideTag();
            // Reading the pause as stopped at every event would restart it forever, and no
            // tag would ever show: it stops where a tag is hidden.
            mDelayRunning = false;
        }
        Forget();
        return;
    }

    bool disabled = false;
    const SBalloonTip* tip = nullptr;
    if (pane) {
        if (!pane->IsEnabled()) {
            fv::help::HideTag();
            disabled = true;
        } else {
            tip = FindTip(pane);
        }
    }
    if (pane && mClickedPane != -1) {
        // Still on the control just clicked (also while it is dimmed, as during the work the
        // click started): no tag until the mouse has left it.
        const SBalloonTip* pointed = FindTip(pane);
        if (pointed && long(pointed->paneID) == mClickedPane)
            tip = nullptr;
        else
            mClickedPane = -1;
    } else {
        mClickedPane = -1;
    }
    if (tip) {
        mTagShown = true;
        bool change = long(tip->paneID) != mShownPane;
        // Only a tag whose text came from a list is checked again. If the handler no longer
        // confirms it, the same pane goes through the delay and Show anew.
        if (!change && mShownList != 0 && mHandler) {
            SBalloonTip shown{tip->paneID, mShownList, mShownIndex};
            change = !mHandler->GetBalloonConfirmStrByPaneID(&shown);
        }
        if (change) {
            const UInt32 now = TickCount();
            if (!mDelayRunning) {
                mDelayRunning = true;
                mDelayPane = long(tip->paneID);
                mDelayStart = now;
            }
            // With a start at tick 1000, an event at 1059 still waits and one at 1060 shows the
            // tag. The unsigned difference stays right when the tick counter wraps.
            if (now - mDelayStart < kDelayTicks) {
                // Moving to another control during the wait starts the wait over for that control.
                if (mDelayPane != long(tip->paneID)) {
                    mDelayPane = long(tip->paneID);
                    mDelayStart = now;
                }
            } else {
                mDelayRunning = false;
                Show(pane, *tip);
            }
        }
    }
    if (!tip || disabled) {
        fv::help::HideTag();
        if (looksUp)
            Forget();
        mDelayRunning = false;
    }
}

CBalloon* SetBalloonHelp(LWindow* inWindow, SBalloonTip* inTips, short inCount,
                         CBalloonHandler* inHandler) {
    auto* balloon = new CBalloon(inWindow, inTips, inCount, inHandler);
    CBalloon::AddTargetWindow(inWindow);
    // Without a top commander the attachment has no host and sees no events, but it is still
    // returned and CloseBalloonHelp can delete it.
    if (LCommander* top = LCommander::GetTopCommander())
        top->AddAttachment(balloon);
    return balloon;
}

void CloseBalloonHelp(CBalloon* inBalloon) {
    if (!inBalloon)
        return;
    // Taken off the host before the delete, so that the host is not left with a pointer to a
    // deleted attachment.
    if (LAttachable* host = inBalloon->GetOwnerHost())
        host->RemoveAttachment(inBalloon);
    delete inBalloon;
}
