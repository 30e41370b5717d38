// The information window: a small floating window that lists the current scan settings as
// label and value lines in five groups, with a separator before every group but the first.
// It knows no setting itself: providers (the advanced page's panels) answer each line's tag
// when asked, and ask the window to refresh a line when the setting behind it changes.
// Updates can be held back and applied in one go, by a nesting guard (StDisableDrawInfo) and
// by a display switch the main window turns off while a preview runs.
#pragma once

#include "classlib/UTextTraits.h"
#include "ui/framework/CFVWindow.h"
#include "ui/framework/WindowPlacement.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// A four-character code naming one line; '_All' means every line.
using EInfoTag = uint32_t;
constexpr EInfoTag kInfoTagAll = '_All';

// Flag words of a line: hide it, show it disabled, shorten its value to its column.
constexpr long kInfoHide = 1;
constexpr long kInfoDim = 2;
constexpr long kInfoTruncate = 4;

class CInfoProvider {
public:
    virtual ~CInfoProvider() = default;
    // True when the provider knows the tag and has filled the label, the value (length-prefixed,
    // up to 255 characters) and the three flag words.
    virtual bool GetInfo(EInfoTag inTag, StringPtr outLabel, StringPtr outValue, long* outHide,
                         long* outDim, long* outTruncate) = 0;
};

// One held-back update.
struct SInfoCache {
    EInfoTag tag;
    Str255 label;
    Str255 value;
    int32_t hide;
    int32_t dim;
    int32_t truncate;
};

// The lines, group by group, top to bottom.
struct SInfoTagGroup {
    short count;
    const EInfoTag* tags;
};
extern const SInfoTagGroup sInfoTags[5];

class CInfoWindow : public CFVWindow {
public:
    static constexpr ClassIDT class_ID = 'IfoW';
    static constexpr PaneIDT kContentView = 'infV';
    static constexpr PaneIDT kLabelText = 'titl';
    static constexpr PaneIDT kValueText = 'text';
    static constexpr PaneIDT kEndLine = 'dumy';

    // Layout: the window's, then the label column's width and the text traits' id (16 bits
    // each).
    explicit CInfoWindow(LStream* inStream);
    ~CInfoWindow() override;

    static CInfoWindow* GetInfoWindow() { return sInfoWindow; }

    void AddInfoProvider(CInfoProvider* inProvider);
    // Builds every line once.
    void SetupInfo();
    // Asks the providers and shows the answer, or holds it back while drawing is disabled.
    void UpdateInfo(EInfoTag inTag);
    void SetInformation(EInfoTag inTag, ConstStringPtr inLabel, ConstStringPtr inValue,
                        long inHide, long inDim, long inTruncate);
    bool GetInformation(EInfoTag inTag, StringPtr outLabel, StringPtr outValue, long* outHide,
                        long* outDim, long* outTruncate);
    // Applies the held-back updates in order, when the display is on.
    void FlushInfo();
    void StartDisplay();
    void FinishDisplay();
    short DisableDraw() { return ++mDrawDisable; }
    short EnableDraw() { return mDrawDisable > 0 ? --mDrawDisable : 0; }
    bool IsDisplayOn() const { return mDisplayOn; }
    size_t PendingUpdates() const { return mPending.size(); }

    void SetAlwaysOnTop(bool inOn);
    bool GetAlwaysOnTop() const { return mAlwaysOnTop; }

    void AttemptClose() override;
    // The first time, the window fits its lines, and a window never placed is centred on the
    // main screen.
    void Show() override;
    // A control-click offers the menu that switches floating on and off.
    void ClickInContent(const EventRecord& inMacEvent) override;
    // Zooming fits the window to its lines, keeping its top, left and width.
    Boolean CalcStandardBounds(Rect& outStdBounds) const override;

    SInt16 GetLineHeight() const { return mLineHeight; }
    SInt16 GetLabelWidth() const { return mLabelWidth; }
    const TextTraitsRecord& GetTextTraits() const { return mTraits; }
    // The number of lines the text takes at the width, in the window's text traits.
    short GetLineCount(ConstStringPtr inText, SInt16 inWidth) const;

    // The pop-up menu of a control-click; its first item switches floating.
    static constexpr ResIDT kContextMenuID = 20000;

private:
    void PlaceOnMainScreen();
    LView* MakeView(LView* inParent, PaneIDT inID, SInt16 inTop, SInt16 inHeight,
                    SInt32 inUserCon);
    // Fits the line's two texts to their contents; answers nothing, resizes the line.
    void AdjustTextFrame(LView* inLine);
    SInt16 AdjustTextFrame(LPane* inText);
    // Places the lines top to bottom, hidden ones taking no room; the content's height.
    SInt16 AdjustSubViews();
    LView* SeparatorOf(LView* inLine) const;

    static CInfoWindow* sInfoWindow;

    SInt16 mContentWidth = 0;
    SInt16 mSeparatorHeight = 3;
    SInt16 mLabelWidth = 0;
    SInt16 mLineHeight = 0;
    SInt16 mValueWidth = 0;
    SInt16 mValueLineHeight = 0;
    SInt32 mRunning = 0;
    SInt16 mTextTraits = 0;
    TextTraitsRecord mTraits;
    bool mShownOnce = false;
    LView* mContent = nullptr;
    std::vector<CInfoProvider*> mProviders;
    std::vector<LView*> mLines;
    std::map<LView*, LView*> mSeparators; // line view -> its group's separator
    std::vector<SInfoCache> mPending;
    bool mAlwaysOnTop = true;
    short mDrawDisable = 0;
    bool mDisplayOn = true;
};

// Holds the window's updates back for its life; at the end of the outermost guard they are
// applied (when the display is on). A null window makes it do nothing.
class StDisableDrawInfo {
public:
    explicit StDisableDrawInfo(CInfoWindow* inWindow);
    ~StDisableDrawInfo();
    StDisableDrawInfo(const StDisableDrawInfo&) = delete;
    StDisableDrawInfo& operator=(const StDisableDrawInfo&) = delete;

private:
    CInfoWindow* mWindow;
};
