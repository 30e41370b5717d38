// Scope guards over user-interface state: each changes one thing for the life of a local
// object and puts it back in its destructor, only as far as it changed it itself, so that
// guards nest.
#pragma once

#include "classlib/LAttachable.h"
#include "classlib/LBroadcaster.h"
#include "classlib/LListener.h"
#include "classlib/LView.h"
#include "toolbox/QuickDrawTypes.h"

// Stops a listener that listens; starts it again at the end only if it was listening.
class StStopListener {
public:
    explicit StStopListener(LListener* inListener);
    ~StStopListener();
    StStopListener(const StStopListener&) = delete;
    StStopListener& operator=(const StStopListener&) = delete;

private:
    LListener* mListener;
    bool mWasListening;
};

// Starts a listener that does not listen; stops it again at the end only if it was not.
class StStartListener {
public:
    explicit StStartListener(LListener* inListener);
    ~StStartListener();
    StStartListener(const StStartListener&) = delete;
    StStartListener& operator=(const StStartListener&) = delete;

private:
    LListener* mListener;
    bool mWasListening;
};

// Stops a broadcaster (may be null) that broadcasts; restarts it only if the guard stopped it.
class StStopBroadcaster {
public:
    explicit StStopBroadcaster(LBroadcaster* inBroadcaster);
    // The pane of the view with that id, when it is a broadcaster.
    StStopBroadcaster(LView* inView, PaneIDT inPaneID);
    ~StStopBroadcaster();
    StStopBroadcaster(const StStopBroadcaster&) = delete;
    StStopBroadcaster& operator=(const StStopBroadcaster&) = delete;

private:
    LBroadcaster* mBroadcaster;
    bool mStopped = false;
};

// Hides a pane that shows; shows it again at the end (a pop-up button has its frame, grown
// by one pixel, redrawn first).
class StHideItem {
public:
    explicit StHideItem(LPane* inPane);
    StHideItem(LView* inView, PaneIDT inPaneID);
    ~StHideItem();
    StHideItem(const StHideItem&) = delete;
    StHideItem& operator=(const StHideItem&) = delete;

private:
    LPane* mHidden = nullptr;
};

// Takes a showing pane's area out of the current port's clip; at the end the clip comes back
// and the pane is redrawn.
class StItemClipOut {
public:
    StItemClipOut(LView* inView, PaneIDT inPaneID);
    ~StItemClipOut();
    StItemClipOut(const StItemClipOut&) = delete;
    StItemClipOut& operator=(const StItemClipOut&) = delete;

private:
    LPane* mPane = nullptr;
    RgnHandle mSavedClip;
};

// Takes an attachment off its host; at the end it goes back in front of the host's first
// attachment, owned by the host.
class StStopAttachment {
public:
    StStopAttachment(LAttachable* inHost, LAttachment* inAttachment);
    ~StStopAttachment();
    StStopAttachment(const StStopAttachment&) = delete;
    StStopAttachment& operator=(const StStopAttachment&) = delete;

private:
    LAttachable* mHost;
    LAttachment* mAttachment;
    bool mRemoved = false;
};
