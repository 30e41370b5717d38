/*
 * Implements the guards by noting in the constructor whether anything was changed and undoing it
 * in the destructor only then. Guards that take a view and an id look the pane up first, and a
 * missing view or pane makes them do nothing. They keep plain pointers, so the guarded object must
 * outlive the guard.
 */
#include "ui/framework/UIGuards.h"

#include "classlib/LPopupButton.h"
#include "toolbox/QuickDrawGeometry.h"
#include "toolbox/QuickDrawPorts.h"
#include "toolbox/QuickDrawRegions.h"

namespace {

// The part of a shown pane that its window shows; false for a hidden or covered pane.
bool ExposedRect(const LPane* inPane, Rect& outRect) {
    return inPane && inPane->IsVisible() && inPane->CalcRevealedRect(outRect);
}

LPane* FindIn(LView* inView, PaneIDT inPaneID) {
    return inView ? inView->FindPaneByID(inPaneID) : nullptr;
}

} // namespace

// The listener is used at once and must not be null.
StStopListener::StStopListener(LListener* inListener)
    : mListener(inListener), mWasListening(inListener->IsListening()) {
    if (mWasListening)
        mListener->StopListening();
}

StStopListener::~StStopListener() {
    if (mWasListening)
        mListener->StartListening();
}

// When nested, an inner guard finds the listener already listening and changes nothing, so only
// the outer one stops it.
StStartListener::StStartListener(LListener* inListener)
    : mListener(inListener), mWasListening(inListener->IsListening()) {
    if (!mWasListening)
        mListener->StartListening();
}

StStartListener::~StStartListener() {
    if (!mWasListening)
        mListener->StopListening();
}

StStopBroadcaster::StStopBroadcaster(LBroadcaster* inBroadcaster) : mBroadcaster(inBroadcaster) {
    if (mBroadcaster && mBroadcaster->IsBroadcasting()) {
        mBroadcaster->StopBroadcasting();
        mStopped = true;
    }
}

// A pane that is no broadcaster casts to null, which the other constructor accepts.
StStopBroadcaster::StStopBroadcaster(LView* inView, PaneIDT inPaneID)
    : StStopBroadcaster(dynamic_cast<LBroadcaster*>(FindIn(inView, inPaneID))) {}

StStopBroadcaster::~StStopBroadcaster() {
    if (mStopped)
        mBroadcaster->StartBroadcasting();
}

StHideItem::StHideItem(LPane* inPane) {
    Rect exposed{};
    // A pane already hidden or fully covered is left alone, and the destructor will not show it.
    if (ExposedRect(inPane, exposed)) {
        inPane->Hide();
        mHidden = inPane;
    }
}

StHideItem::StHideItem(LView* inView, PaneIDT inPaneID) : StHideItem(FindIn(inView, inPaneID)) {}

StHideItem::~StHideItem() {
    if (!mHidden)
        return;
    if (dynamic_cast<LPopupButton*>(mHidden)) {
        Rect frame{};
        mHidden->CalcPortFrameRect(frame);
        InsetRect(&frame, -1, -1);
        if (WindowRef window = mHidden->GetMacWindow())
            InvalWindowRect(window, &frame);
    }
    mHidden->Show();
}

// Saves the whole clip, then subtracts the pane's revealed rectangle from a second copy. mPane is
// set last, so an early return leaves it null and the destructor then only frees the saved region.
StItemClipOut::StItemClipOut(LView* inView, PaneIDT inPaneID) : mSavedClip(NewRgn()) {
    GetClip(mSavedClip);
    LPane* pane = FindIn(inView, inPaneID);
    Rect exposed{};
    if (!ExposedRect(pane, exposed))
        return;
    RgnHandle clip = NewRgn();
    RgnHandle area = NewRgn();
    GetClip(clip);
    RectRgn(area, &exposed);
    DiffRgn(clip, area, clip);
    // SetClip copies the region into the port, so both working regions can be disposed.
    SetClip(clip);
    DisposeRgn(area);
    DisposeRgn(clip);
    mPane = pane;
}

StItemClipOut::~StItemClipOut() {
    if (mPane) {
        // Acts on whichever port is current, so the port from the constructor must be current
        // again here.
        SetClip(mSavedClip);
        mPane->Refresh();
    }
    DisposeRgn(mSavedClip);
}

StStopAttachment::StStopAttachment(LAttachable* inHost, LAttachment* inAttachment)
    : mHost(inHost), mAttachment(inAttachment) {
    if (mHost && mAttachment) {
        mHost->RemoveAttachment(mAttachment);
        mRemoved = true;
    }
}

StStopAttachment::~StStopAttachment() {
    if (!mRemoved)
        return;
    const auto& attachments = mHost->GetAttachments();
    // The list counts from 1. With no other attachment there is nothing to go in front of, and
    // null is passed.
    LAttachment* first = attachments.GetCount() > 0 ? attachments[1] : nullptr;
    mHost->AddAttachment(mAttachment, first, true);
}
