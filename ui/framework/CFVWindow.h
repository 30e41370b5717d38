// The base of every window of the data source. It lives inside a host application's process
// without an event loop of its own:
//
// - its windows go into two window groups of their own inside the system's movable-modal
//   layer, the floating ones in front of the regular ones;
// - handlers on each window refuse close and zoom clicks while a modal window is in front,
//   and let the top commander's attachments see every mouse-down and mouse-up first (so that
//   an edit field with unconfirmed text is confirmed before anything else happens);
// - a handler on every toolbox control of the window has the control drawn through the class
//   library, clipped to what its views reveal and with the pop-up menu its pane holds;
// - ProcessEvent pumps one event for long operations that keep the windows alive.
//
// Drawing, activation and event handling run with the framework's resource file current.
#pragma once

#include "classlib/LControlPane.h"
#include "classlib/LWindow.h"
#include "classlib/TEventHandler.h"
#include "toolbox/CarbonEvents.h"

#include <memory>
#include <vector>

// The draw handler of one toolbox control of a window.
class CFVControlHandler {
public:
    CFVControlHandler(LControlPane* inPane, ControlRef inControl);
    CFVControlHandler(const CFVControlHandler&) = delete;
    CFVControlHandler& operator=(const CFVControlHandler&) = delete;

    LControlPane* GetPane() const { return mPane; }
    OSStatus ControlDraw(EventHandlerCallRef inCallRef, EventRef inEvent);
    OSStatus HandleTrackTabs(EventHandlerCallRef inCallRef, EventRef inEvent);

private:
    LControlPane* mPane;
    bool mDrawing = false;
    bool mTrackingTabs = false;
    TEventHandler<CFVControlHandler> mDrawHandler;
    TEventHandler<CFVControlHandler> mTrackHandler;
};

class CFVWindow : public LWindow {
public:
    static constexpr ClassIDT class_ID = 'FVwd';
    // The window kind of every window of the data source.
    static constexpr SInt16 kFVWindowKind = 19999;

    explicit CFVWindow(LStream* inStream);
    CFVWindow(const SPaneInfo& inPaneInfo, const SWindowInfo& inWindowInfo, LCommander* inSuper);
    ~CFVWindow() override;

    // Makes the two window groups; run when the source is enabled, before any window.
    static void Initialize();
    // Forgets a click in progress and lets the groups go; run when the source is disabled.
    static void Terminate();
    // Takes at most one pending event, waiting at most a millisecond, and dispatches it.
    static void ProcessEvent();
    // The same, waiting up to `wait` for an event to come: for a loop that has nothing else to
    // do between its looks at a worker.
    static void ProcessEvent(EventTimeout wait);
    // True while a click is passed to a window's content; the idle step waits meanwhile.
    static bool IsClickContent() { return sClickInContent; }
    static void SetClickContent(bool inPassing) { sClickInContent = inPassing; }
    static WindowGroupRef GetMainWindowGroup() { return sMainWindowGroup; }
    static WindowGroupRef GetFloatingWindowGroup() { return sFloatingWindowGroup; }

    // True when an alert or a modal window (the data source's or the host's) is in front of
    // this window.
    bool IsFrontModalWindow() const;
    // Gives every toolbox control of the pane (and of the panes inside it) a draw handler.
    void SetControlHandleres(LPane* inPane);
    const std::vector<std::unique_ptr<CFVControlHandler>>& GetControlHandlers() const {
        return mControlHandlers;
    }

    void Show() override;
    void Hide() override;
    void Activate() override;
    void Deactivate() override;
    void Draw(RgnHandle inSuperDrawRgn) override;
    void ClickInContent(const EventRecord& inMacEvent) override;
    // Only an active, enabled window adjusts the cursor over its content.
    void AdjustContentMouse(Point inPortPt, const EventRecord& inMacEvent,
                            RgnHandle outMouseRgn) override;

    OSStatus ClickCloseRgn(EventHandlerCallRef inCallRef, EventRef inEvent);
    OSStatus ClickZoomRgn(EventHandlerCallRef inCallRef, EventRef inEvent);
    OSStatus ClickDragRgn(EventHandlerCallRef inCallRef, EventRef inEvent);
    OSStatus HandleMouseDown(EventHandlerCallRef inCallRef, EventRef inEvent);
    OSStatus HandleMouseUp(EventHandlerCallRef inCallRef, EventRef inEvent);

protected:
    void FinishCreateSelf() override;

private:
    void InitFVWindow();
    // The top commander's attachments see the event as the class library's event message;
    // false when one of them refused it.
    static bool RunTopCommanderAttachments(EventRef inEvent);

    TEventHandler<CFVWindow> mCloseHandler;
    TEventHandler<CFVWindow> mZoomHandler;
    TEventHandler<CFVWindow> mDragHandler;
    TEventHandler<CFVWindow> mMouseDownHandler;
    TEventHandler<CFVWindow> mMouseUpHandler;
    std::vector<std::unique_ptr<CFVControlHandler>> mControlHandlers;

    static WindowGroupRef sMainWindowGroup;
    static WindowGroupRef sFloatingWindowGroup;
    static bool sClickInContent;
};
