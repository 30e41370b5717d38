// A window of the class library: the top view of its panes and a commander, over a window of
// the Window Manager. Windows are made from layouts (CreateWindow) or directly.
//
// A window's layout description, after the pane description, holds the window class (16
// bits), the window's attributes (32 bits, windAttr_), the window kind (16 bits, 0 for the
// application kind) and the title (a Pascal string). The pane's width and height are the
// content's size; a location of (0, 0) centres the window on the main screen (modal windows
// at the alert position), any other is the content's global top-left corner.
#pragma once

#include "classlib/LCommander.h"
#include "classlib/LView.h"

enum : UInt32 {
    windAttr_Modal = 0x80000000,
    windAttr_Floating = 0x40000000,
    windAttr_Regular = 0x20000000,
    windAttr_Targetable = 0x10000000,
    windAttr_Enabled = 0x08000000,
    windAttr_CloseBox = 0x00800000,
    windAttr_Resizable = 0x00400000,
    windAttr_Collapse = 0x00200000,
    windAttr_HideOnSuspend = 0x00100000,
    windAttr_DelaySelect = 0x00080000,
    windAttr_Zoomable = 0x00040000, // a zoom box (CalcStandardBounds)
};

struct SWindowInfo {
    WindowClass windowClass = kDocumentWindowClass;
    UInt32 attributes = windAttr_Regular | windAttr_Targetable | windAttr_Enabled;
    SInt16 windowKind = 0;
    Str255 title{};
};

class LWindow : public LView, public LCommander {
public:
    static constexpr ClassIDT class_ID = 'wind';

    LWindow(const SPaneInfo& inPaneInfo, const SWindowInfo& inWindowInfo, LCommander* inSuper);
    // The super commander is the reanimator's default commander.
    explicit LWindow(LStream* inStream);
    ~LWindow() override;

    // Makes the window of a layout ('PPob' resource) for a super commander; its pane id
    // becomes the layout id. Throws when the layout is missing, damaged or not a window.
    static LWindow* CreateWindow(ResIDT inWindowID, LCommander* inSuperCommander);
    // The class library's window of a Window Manager window (null for other windows).
    static LWindow* FetchWindowObject(WindowRef inWindow);
    // The front-most window of the class library with this pane id.
    static LWindow* FindWindowByID(PaneIDT inWindowID);

    WindowRef GetMacWindow() const { return mMacWindowP; }

    Boolean HasAttribute(UInt32 inAttribute) const { return (mAttributes & inAttribute) != 0; }
    void SetAttribute(UInt32 inAttribute);
    void ClearAttribute(UInt32 inAttribute);

    // A window shown in front is activated.
    void Show() override;
    void Hide() override;
    // Brings the window to the front and activates it.
    virtual void Select();
    // An active targetable window holds the target (or its latent sub-commander does).
    void Activate() override;
    void Deactivate() override;
    // Closes (deletes) the window when its attachments let it.
    virtual void AttemptClose();
    // A click in the close box: the window is asked to close.
    virtual void ClickInGoAway(const EventRecord& inMacEvent);
    virtual void DoClose();
    // A click in the zoom box: to the standard bounds, or back to where the user had it when
    // the window already has them.
    virtual void ClickInZoom(const EventRecord& inMacEvent, WindowPartCode inPart);
    void DoSetZoom(Boolean inZoomToStdState);
    // The content bounds (global) the zoom box gives: the main screen's room for windows, a
    // margin inside it. Answers whether the window has them now.
    virtual Boolean CalcStandardBounds(Rect& outStdBounds) const;

    void SetDescriptor(ConstStringPtr inDescriptor) override;
    StringPtr GetDescriptor(Str255 outDescriptor) const override;

    // Redraws the whole window at once and hands it to the window server.
    void UpdatePort();
    // Draws what the update region asks for.
    virtual void HandleUpdate();
    void Refresh() override;
    // A click in the content (global point in the event).
    virtual void ClickInContent(const EventRecord& inMacEvent);
    // The mouse at a global point over the window: the pane under it in the content sets the
    // cursor (AdjustContentMouse); elsewhere the arrow.
    virtual void AdjustCursor(Point inGlobalPt, const EventRecord& inMacEvent);
    // The mouse at a window-local point in the content.
    virtual void AdjustContentMouse(Point inPortPt, const EventRecord& inMacEvent,
                                    RgnHandle outMouseRgn);

    Boolean ObeyCommand(CommandT inCommand, void* ioParam = nullptr) override;

protected:
    void DrawSelf() override;
    void FinishCreateSelf() override;
    Boolean AllowBeTarget(LCommander* inOldTarget) override;

private:
    void MakeMacWindow(const SWindowInfo& inWindowInfo, SInt32 inLeft, SInt32 inTop);

    WindowRef mMacWindowP = nullptr;
    UInt32 mAttributes = 0;
};
