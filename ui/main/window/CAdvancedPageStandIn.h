// A plain advanced page, built where the full one is not registered: it shows the source,
// colour-mode and resolution pop-ups and applies the simple page's choices to the
// capabilities, so that the window, its page switch and its simple page work without it.
#pragma once

#include "classlib/LView.h"
#include "ui/main/window/CAdvancedPage.h"

#include <memory>
#include <vector>

class CSimItemFactory;
class CSimItemContext;

class CAdvancedPageStandIn : public LView, public CAdvancedPage {
public:
    static constexpr ClassIDT class_ID = 'PgAd';

    explicit CAdvancedPageStandIn(LStream* inStream);
    ~CAdvancedPageStandIn() override;

    // Registers the class under its id unless a page is registered there already.
    static void RegisterIfMissing();

    // Test hooks: refuse leaving the page; refuse film sources (no film adapter); the log of
    // the calls that change settings, by name.
    bool mRefuseLeave = false;
    bool mRefuseFilm = false;
    std::vector<const char*> mCalls;
    // The resolution table the page offers.
    const TItem<unsigned long>* mResolutionTable = nullptr;

    void Initialize() override;
    void InitializeSetting() override;
    void EnterAdvanceMode() override;
    bool LeaveAdvanceMode() override;
    void StatusColorMode() override {}
    void UpdateScaleValue(unsigned char) override {}
    void SetUnitsFlag(uint32_t flags) override { mUnitsFlag = flags; }
    void OnScaleArrow(long percent, bool, bool) override;
    void ResetSavedCrop() override;
    void SetSavedCrop(const TRect<double>& crop) override { mSavedCrop = crop; }
    void OnCropChanged(const TRect<double>&) override {}
    void OnResetMultipleCrop() override { mCalls.push_back("OnResetMultipleCrop"); }
    void OnKeepProportions(long, bool, CImageView*) override {}
    void ScaleAdjust(CImage*, unsigned char) override {}
    void OnImageSource(long index, bool checkAdapter, unsigned char) override;
    void GetCurrentItemID(uint32_t* purposeId, uint32_t* outputId, CImage*) override;
    void SetCurrentPurposeItemID(uint32_t id) override { mPurposeId = id; }
    void ChangeToAdaptationItem() override { mCalls.push_back("ChangeToAdaptationItem"); }
    const TItem<unsigned long>& GetResolutionItems() override;
    void OnResolution(long index, bool) override;
    void OnCommonOutputSizeItem(long index, bool resetCrop, bool refresh,
                                LPopupButton* purposePopup, LPopupButton* outputPopup, bool,
                                bool, bool) override;
    short GetColorModeIndex(EColorMode mode) override;
    void OnColorMode(long index, unsigned char, unsigned char) override;
    void OutSizeProportion() override { mCalls.push_back("OutSizeProportion"); }
    void BuildPurposeItem(unsigned char, unsigned char, unsigned char, unsigned char,
                          unsigned char) override {
        mCalls.push_back("BuildPurposeItem");
    }
    void CheckAndApplyOtherImage() override {}
    void ApplyOtherImageforCustom() override {}
    void ApplyLivePreviewOtherImage(unsigned char, unsigned char) override {}
    void ApplyUnitsOtherImage() override {}
    void OnFilterDescreen(long index, unsigned char) override;
    void OnFilterUnSharp(long index, unsigned char, unsigned char) override;

    uint32_t mPurposeId = 0xA0000001;
    uint32_t mOutputId = 0x4B000001;
    uint32_t mUnitsFlag = 0;
    long mDescreenIndex = 0;
    long mUnsharpIndex = 0;
    long mScale = 100;
    long mResolutionIndex = -1;
    TRect<double> mSavedCrop;
    bool mSavedCropReset = false;

protected:
    // Builds the item tree the pages' pop-ups come from, when nobody has yet.
    void FinishCreateSelf() override;

private:
    std::unique_ptr<CSimItemContext> mContext;
    std::unique_ptr<CSimItemFactory> mFactory;
};
