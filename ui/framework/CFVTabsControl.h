// The framework's tab control: a row of rounded tabs above a framed panel (north tabs) or a
// column of them along the panel's right side (east tabs), in three colours of the layout's
// choosing, with soft shadows. Its value is the 1-based index of the selected tab; its value
// message tells the window that the user chose another tab. The tabs and their titles come
// from a 'tab#' resource whose id is the control's value when it is made.
//
// Layout description, after the pane's and the control's (value message, value = the tab
// list id, minimum, maximum): control kind (16 bits; 128 large tabs), text traits id (16
// bits), title (Pascal string, not shown), panel flags (32 bits; 1 east tabs, 2 no bottom
// shadow), tab colour, other-tab colour and panel colour (three 16-bit values each) and the
// title margin (32 bits).
#pragma once

#include "classlib/LBroadcaster.h"
#include "classlib/LListener.h"
#include "classlib/LView.h"
#include "ui/framework/CFVTabsButton.h"

#include <memory>
#include <vector>

class CFVTabsControl;

// The Appearance tab information record of the 'tabi' data tag (260 bytes).
struct ControlTabInfoRec {
    SInt16 version;
    SInt16 iconSuiteID;
    Str255 name;
};

class CFVTabsControlImp : public LListener {
public:
    static constexpr ClassIDT class_ID = 'isTb';
    static constexpr UInt32 kPanelEastTabs = 1;
    static constexpr UInt32 kPanelNoBottomShadow = 2;
    static constexpr SInt16 kMaxTabs = 99;

    explicit CFVTabsControlImp(CFVTabsControl* inControl);
    ~CFVTabsControlImp() override;

    // Set-up.
    void Init(SInt16 inKind, ConstStringPtr inTitle, SInt16 inTextTraitsID, SInt32 inRefCon);
    void ReadDataFromStream(LStream* inStream);
    void InitializeTab(UInt32 inPanelFlags, const RGBColor& inTabColor,
                       const RGBColor& inOtherColor, const RGBColor& inPanelColor,
                       UInt32 inTitleMargin);
    void BuildTabButtonView();
    void LoadTabTitlesFromTabList(SInt16 inListID, SInt16 inInitial);

    // Tabs.
    const std::vector<LPane*>& GetTabButtons() const;
    SInt32 GetTabButtonCount() const;
    CFVTabsButton* GetTabButtonByIndex(SInt32 inIndex) const;
    CFVTabsButton* GetSelectedTabButton() const { return mSelectedButton; }
    SInt32 GetCurrentTabIndex() const;
    SInt32 GetTabIndex(ConstStringPtr inTitle) const;
    CFVTabsButton* FindTabButtonByTitle(ConstStringPtr inTitle) const;
    bool FindTabTitleByIndex(Str255 outTitle, SInt32 inIndex) const;
    SInt16 CalcTabButtonWidth(ConstStringPtr inTitle, bool inHasIcon) const;
    void AddTabButton(ConstStringPtr inTitle, SInt16 inIconID, bool inSelected);
    void InsertTabButtonAt(ConstStringPtr inTitle, SInt16 inIconID, SInt32 inIndex);
    void RemoveTabButtonAt(SInt32 inIndex);
    CFVTabsButton* CreateTabButton(ConstStringPtr inTitle, SInt16 inIconID, PaneIDT inPaneID,
                                   SDimension16 inSize, Point inLocation, bool inSelected);
    void DeleteAllTabButtons();
    SInt32 GetLastTabButtonLocation() const;
    SInt32 GetNextIndex() { return ++mIdentifierCounter; }
    SInt32 GetCurrentIndex() const { return mIdentifierCounter; }
    void ClearIndexCounter() { mIdentifierCounter = 0; }
    // The next pane id 'tbNN' for a tab; more than 99 tabs are refused.
    SInt32 GetTabButtonID(PaneIDT& outID);
    void RebuildButtonIdentifiers();
    static PaneIDT TabPaneID(SInt32 inNumber);
    CFVTabsButtonView* GetTabButtonView() const { return mTabButtonView; }
    bool WantsLargeTab() const { return mLargeTabs; }
    bool IsEast() const { return (mPanelFlags & kPanelEastTabs) != 0; }
    SInt16 GetTextTraitsID() const { return mTextTraitsID; }
    void SetTextTraitsID(SInt16 inID) { mTextTraitsID = inID; }
    SInt16 Thickness() const {
        return mLargeTabs ? CFVTabsButton::kLargeThickness : CFVTabsButton::kSmallThickness;
    }

    // Selection and value.
    void ToggleTabButtonState(CFVTabsButton* inButton, bool inOn, bool inQuietly);
    void SetSelectedTabButton(CFVTabsButton* inButton, bool inToggle, bool inQuietly);
    void SetSelectedTabButtonByIndex(SInt32 inIndex, bool inQuietly);
    void SetValue(SInt32 inValue);
    void PostSetValue();
    void SetMaxValue(SInt32 inCount);
    void ListenToMessage(MessageT inMessage, void* ioParam) override;
    SInt16 FindHotSpot(Point) const { return 0; }

    // Geometry and drawing (window local).
    void CalcLocalTabPanelRect(Rect& outRect) const;
    void CalcTabButtonClipping(Rect& outRect) const;
    void DrawSelf();
    void DrawColorTabPanel(const RGBColor& inColor, SInt16 inMode);
    void DrawNorthTabPanel(const RGBColor& inColor, SInt16 inMode);
    void DrawEastTabPanel(const RGBColor& inColor, SInt16 inMode);
    bool GetForeAndBackColors(RGBColor* outFore, RGBColor* outBack) const;
    bool ApplyForeAndBackColors() const;
    const RGBColor& GetPanelColor() const { return mPanelColor; }

    // Data tags: 'enab', 'tabi' and 'rect' (part = tab index).
    void SetDataTag(SInt16 inPart, FourCharCode inTag, Size inDataSize, const void* inDataPtr);
    void GetDataTag(SInt16 inPart, FourCharCode inTag, Size inDataSize, void* outDataPtr,
                    Size* outDataSize) const;

private:
    CFVTabsControl* mControl;
    bool mLargeTabs = false;
    CFVTabsButton* mSelectedButton = nullptr;
    SInt16 mTextTraitsID = 0;
    CFVTabsButtonView* mTabButtonView = nullptr;
    SInt32 mTabListID = 0;
    SInt32 mIdentifierCounter = 0;
    UInt32 mPanelFlags = 0;
    RGBColor mTabColor{0xFFFF, 0xFFFF, 0xFFFF};
    RGBColor mOtherTabColor{};
    RGBColor mPanelColor{0xFFFF, 0xFFFF, 0xFFFF};
    UInt32 mTitleMargin = 0;
};

class CFVTabsControl : public LView, public LBroadcaster {
public:
    static constexpr ClassIDT class_ID = 'fvTb';
    static constexpr SInt16 kLargeTabsKind = 128;

    explicit CFVTabsControl(LStream* inStream);
    CFVTabsControl(const SPaneInfo& inPaneInfo, MessageT inValueMessage, SInt16 inKind,
                   SInt16 inTabListID, SInt16 inInitialTab, UInt32 inPanelFlags,
                   const RGBColor& inTabColor, const RGBColor& inOtherColor,
                   const RGBColor& inPanelColor, UInt32 inTitleMargin);
    ~CFVTabsControl() override;

    CFVTabsControlImp* GetImp() const { return mImp.get(); }

    SInt32 GetValue() const override { return mValue; }
    // Selects the tab quietly (the tabs do not broadcast) and broadcasts the control's value
    // message when the value changed.
    void SetValue(SInt32 inValue) override;
    SInt32 GetMinValue() const { return mMinValue; }
    SInt32 GetMaxValue() const { return mMaxValue; }
    void SetMinValue(SInt32 inMin) { mMinValue = inMin; }
    // Adds tabs without titles, or removes the last ones, until there are inMax.
    void SetMaxValue(SInt32 inMax);
    MessageT GetValueMessage() const { return mValueMessage; }
    void SetValueMessage(MessageT inMessage) { mValueMessage = inMessage; }
    // Stores the value without broadcasting (the implementation's bookkeeping).
    void PokeValue(SInt32 inValue) { mValue = inValue; }
    void PokeMinMax(SInt32 inMin, SInt32 inMax) {
        mMinValue = inMin;
        mMaxValue = inMax;
    }

    void SetDataTag(SInt16 inPart, FourCharCode inTag, Size inDataSize, const void* inDataPtr) {
        mImp->SetDataTag(inPart, inTag, inDataSize, inDataPtr);
    }
    void GetDataTag(SInt16 inPart, FourCharCode inTag, Size inDataSize, void* outDataPtr,
                    Size* outDataSize = nullptr) const {
        mImp->GetDataTag(inPart, inTag, inDataSize, outDataPtr, outDataSize);
    }

    // The background of the panes around `inPane`: the panel colour of the nearest tab
    // control that holds it, else the window's.
    static RGBColor SurroundBackColor(const LPane* inPane);

protected:
    void DrawSelf() override;
    void ActivateSelf() override;
    void DeactivateSelf() override;
    void EnableSelf() override;
    void DisableSelf() override;

private:
    std::unique_ptr<CFVTabsControlImp> mImp;
    MessageT mValueMessage = msg_Nothing;
    SInt32 mValue = 0;
    SInt32 mMinValue = 0;
    SInt32 mMaxValue = 0;
};
