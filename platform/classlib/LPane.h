// A pane: a rectangle of a window that draws itself and answers clicks. Panes sit inside
// views; the view owns them. A pane's frame is kept in its window's local coordinates.
//
// Panes made from a layout stream read their common description (SPaneInfo) and put
// themselves into the reanimator's default view.
#pragma once

#include "classlib/LAttachable.h"
#include "classlib/PP_Types.h"
#include "toolbox/Events.h"
#include "toolbox/MacWindows.h"

class LCommander;
class LStream;
class LView;
class LWindow;

struct SDimension16 {
    SInt16 width;
    SInt16 height;
};

// The common description of a pane; the location is relative to the enclosing view's frame.
struct SPaneInfo {
    PaneIDT paneID = 0;
    SInt16 width = 0;
    SInt16 height = 0;
    Boolean visible = true;
    Boolean enabled = true;
    SInt32 left = 0;
    SInt32 top = 0;
    SInt32 userCon = 0;
    LView* superView = nullptr;
};

// The description of a pane made in code inside a view (location relative to the view).
inline SPaneInfo PaneInfoIn(LView* inSuperView, PaneIDT inPaneID, SInt32 inLeft, SInt32 inTop,
                            SInt16 inWidth, SInt16 inHeight) {
    SPaneInfo info;
    info.paneID = inPaneID;
    info.left = inLeft;
    info.top = inTop;
    info.width = inWidth;
    info.height = inHeight;
    info.superView = inSuperView;
    return info;
}

struct SMouseDownEvent {
    Point wherePort; // in the window's local coordinates
    EventRecord macEvent;
};

class LPane : public virtual LAttachable {
public:
    static constexpr ClassIDT class_ID = 'pane';

    explicit LPane(const SPaneInfo& inPaneInfo);
    // Reads the SPaneInfo fields: id (32 bits), width, height (16 bits each), visible, enabled
    // (one byte each), left, top and user constant (32 bits each).
    explicit LPane(LStream* inStream);
    ~LPane() override;

    static void SetDefaultView(LView* inView) { sDefaultView = inView; }
    static LView* GetDefaultView() { return sDefaultView; }

    PaneIDT GetPaneID() const { return mPaneID; }
    void SetPaneID(PaneIDT inPaneID) { mPaneID = inPaneID; }
    SInt32 GetUserCon() const { return mUserCon; }
    void SetUserCon(SInt32 inUserCon) { mUserCon = inUserCon; }
    LView* GetSuperView() const { return mSuperView; }
    // Moves the pane into another view (null: out of any view).
    virtual void PutInside(LView* inSuperView);
    // This pane when its id matches; views search their subpanes.
    virtual LPane* FindPaneByID(PaneIDT inPaneID);

    // The frame in the window's local coordinates.
    Boolean CalcPortFrameRect(Rect& outRect) const;
    Boolean CalcLocalFrameRect(Rect& outRect) const { return CalcPortFrameRect(outRect); }
    // The part of the frame that the views around the pane leave showing (window local);
    // false when nothing shows.
    Boolean CalcRevealedRect(Rect& outRect) const;
    void GetFrameSize(SDimension16& outSize) const;
    virtual void ResizeFrameTo(SInt16 inWidth, SInt16 inHeight, Boolean inRefresh);
    virtual void MoveBy(SInt32 inHorizDelta, SInt32 inVertDelta, Boolean inRefresh);
    // True when the point (window local) is inside the frame.
    virtual Boolean Contains(SInt32 inHorizPort, SInt32 inVertPort) const;

    // Shown when the pane and every view around it are shown.
    Boolean IsVisible() const;
    Boolean IsVisibleSelf() const { return mVisible; }
    virtual void Show();
    virtual void Hide();
    Boolean IsEnabled() const;
    virtual void Enable();
    virtual void Disable();
    Boolean IsActive() const;
    virtual void Activate();
    virtual void Deactivate();

    // Texts and values; a plain pane has none.
    virtual void SetDescriptor(ConstStringPtr inDescriptor);
    virtual StringPtr GetDescriptor(Str255 outDescriptor) const;
    virtual void SetValue(SInt32 inValue);
    virtual SInt32 GetValue() const;

    // Draws the pane (and, for views, its subpanes) into its window's port when visible.
    virtual void Draw(RgnHandle inSuperDrawRgn);
    // Marks the frame for redrawing.
    virtual void Refresh();
    // Draws the whole window at once.
    void UpdatePort();

    // A click inside the frame: attachments see msg_Click first; then ClickSelf.
    virtual void Click(SMouseDownEvent& inMouseDown);
    // The mouse is over the pane (a window-local point): attachments see msg_AdjustCursor
    // (with the event) first; then AdjustMouseSelf sets the cursor.
    virtual void AdjustMouse(Point inPortPt, const EventRecord& inMacEvent, RgnHandle outMouseRgn);
    // The pane that a click at a window-local point goes to: itself when it is inside.
    virtual LPane* FindSubPaneHitBy(SInt32 inHorizPort, SInt32 inVertPort) const;

    WindowRef GetMacWindow() const;
    CGrafPtr GetMacPort() const;
    LWindow* GetWindow() const;
    // The nearest view around the pane that is also a commander (a tab group, else the
    // window): the super commander of a field or list made inside it.
    LCommander* GetContainingCommander() const;

    // A view around the pane was shown, hidden, enabled, disabled, activated or deactivated.
    virtual void SuperStateChanged() {}

    // Called once the pane and its subpanes exist (after a layout was read).
    void FinishCreate();

protected:
    virtual void FinishCreateSelf() {}
    virtual void DrawSelf() {}
    virtual void ClickSelf(const SMouseDownEvent&) {}
    // The arrow, unless a pane shows another cursor over itself.
    virtual void AdjustMouseSelf(Point inPortPt, const EventRecord& inMacEvent,
                                 RgnHandle outMouseRgn);
    virtual void ShowSelf() {}
    virtual void HideSelf() {}
    virtual void EnableSelf() {}
    virtual void DisableSelf() {}
    virtual void ActivateSelf() {}
    virtual void DeactivateSelf() {}
    // The frame moved or changed size.
    virtual void FrameChanged() {}

    PaneIDT mPaneID = 0;
    SInt32 mUserCon = 0;
    Rect mFrame{}; // window local
    Boolean mVisible = true;
    Boolean mEnabled = true;
    Boolean mActive = true;
    LView* mSuperView = nullptr;

private:
    void Init(const SPaneInfo& inPaneInfo);

    static LView* sDefaultView;
};
