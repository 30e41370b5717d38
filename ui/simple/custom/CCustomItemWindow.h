// The window in which the user defines up to ten print sizes and ten screen sizes of their own.
// It edits copies of a purpose item's custom sizes and hands the edited lists back, with the
// Save or Close verdict, by broadcasting 'ROsm' to whoever opened it (the advanced page), which
// stores them in the custom-size files.
//
// Layout 138 (advanced page) carries the purpose pop-up 'CusY' and edits both classes; layout
// 139 (simple page) has none and edits the class of the units it is opened with.
#pragma once

#include "classlib/LBroadcaster.h"
#include "classlib/LListener.h"
#include "ui/framework/CFVWindow.h"
#include "ui/simple/CImageValue.h"
#include "ui/simple/custom/CustomSizeFiles.h"

#include <cstdint>
#include <string>
#include <vector>

class CBalloon;
class CFVEditText;
class COutputSizeItem;
class CSimItem;
class CSimpleList;
class LPopupButton;
struct SFVEditConfirm;

// What the opener hands to Setup.
struct SUISettingInfo {
    CSimItem* purposeItem = nullptr;
    uint32_t units = 0;       // 0 inches, 1 centimetres, 5 pixels
    uint32_t resolution = 0;  // dpi of sizes in inches and centimetres
};

class CCustomItemWindow : public CFVWindow, public LListener, public LBroadcaster {
public:
    static constexpr ClassIDT class_ID = 'CSwi';
    static constexpr ResIDT kAdvancedLayout = 138;
    static constexpr ResIDT kSimpleLayout = 139;
    // Broadcast when the window ends, with a pointer to its SCustomItemData.
    static constexpr MessageT msg_Result = 'ROsm';

    static constexpr PaneIDT kNameField = 'Taru';
    static constexpr PaneIDT kWidthField = 'Haba';
    static constexpr PaneIDT kHeightField = 'Taka';
    static constexpr PaneIDT kUnitsPopup = 'Cont';
    static constexpr PaneIDT kSizeList = 'Seru';
    static constexpr PaneIDT kSaveButton = 'Hozo';
    static constexpr PaneIDT kDeleteButton = 'Saku';
    static constexpr PaneIDT kAddButton = 'Tuka';
    static constexpr PaneIDT kCloseButton = 'Toji';
    static constexpr PaneIDT kPurposePopup = 'CusY';

    explicit CCustomItemWindow(LStream* inStream);
    ~CCustomItemWindow() override;

    void Setup(const SUISettingInfo& inInfo);

    void ListenToMessage(MessageT inMessage, void* ioParam) override;
    Boolean HandleKeyPress(const EventRecord& inKeyEvent) override;

    // The units a new window starts in: pixels when the data source shows pixels (capability
    // 0x8023), else inches for the English layout and centimetres for the others.
    static uint32_t GetDefaultUnits();

    const std::vector<COutputSizeItem*>& GetPrintItems() const { return mPrintItems; }
    const std::vector<COutputSizeItem*>& GetScreenItems() const { return mScreenItems; }
    const SCustomItemData& GetData() const { return mData; }
    uint32_t GetDestination() const { return mDestination; }

protected:
    void FinishCreateSelf() override;

private:
    std::vector<COutputSizeItem*>& CurrentItems();
    std::vector<COutputSizeItem*>& OtherItems();
    uint32_t CurrentClass() const;
    bool IsScreenPurpose() const;

    void BuildPurposeMenu();
    void BuildUnitsMenu();
    void ResetUnitsMenu();
    void SetFieldFilters(bool inWholeNumbers);
    uint32_t SetUnitsValue() const;
    uint32_t GetItemSrcResolution(const COutputSizeItem* inItem, long inUnits) const;

    void CustomDestination(long inDestination);
    void FillList();
    COutputSizeItem* SelectedItem() const;
    void SelectLastRow();
    void ResetItemScreen();
    bool GetSelectedCellData(unsigned char* outName, std::string& outWidth,
                             std::string& outHeight, uint32_t& outUnits, CImageValue* outWidthValue,
                             CImageValue* outHeightValue, const COutputSizeItem* inItem) const;
    void SetValueToEditText(CFVEditText* inField, const CImageValue& inValue, uint32_t inUnits);
    void ShowSize(const COutputSizeItem& inItem);

    void FlungB();
    void OnUnitsControl(long inIndex);
    void OnConfirmDescriptor(SFVEditConfirm* ioParam);
    void CheckRegisterEntry();
    void AddB();
    void DeleteB();
    void Finish(bool inSaved);

    bool IsAddedTargetItem(unsigned char* ioName, uint32_t& outID, bool& outReplace);
    void Savearia();

    void SetButtonEnabled(PaneIDT inButton, bool inEnabled);
    void TargetField(CFVEditText* inField, bool inSelectAll);
    void FieldName(unsigned char* outName) const;

    CSimItem* mPurposeItem = nullptr;
    std::vector<COutputSizeItem*> mPrintItems;
    std::vector<COutputSizeItem*> mScreenItems;
    CBalloon* mBalloon = nullptr;
    CSimpleList* mList = nullptr;
    CImageValue mWidthValue;
    CImageValue mHeightValue;
    CFVEditText* mNameField = nullptr;
    CFVEditText* mWidthField = nullptr;
    CFVEditText* mHeightField = nullptr;
    SCustomItemData mData;
    LPopupButton* mPurposePopup = nullptr;
    LPopupButton* mUnitsPopup = nullptr;
    uint32_t mUnitsIndex = 0;
    uint32_t mDestination = 0;
    uint32_t mResolution = 0;
    bool mFinished = false;
};
