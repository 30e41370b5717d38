// The simple page of the scanning window: every setting reduced to three pop-ups built from
// the item tree (image source, purpose, output size). Each choice is handed at once to the
// advanced page, which owns the settings; the page keeps only its own small state, stored in
// the settings file as a 72-byte block.
#pragma once

#include "classlib/LListener.h"
#include "classlib/LView.h"
#include "core/runtime/BusMessages.h"
#include "core/runtime/CMessageHandler.h"
#include "toolbox/Memory.h"

#include <cstddef>
#include <cstdint>

class CFarvellaUI;
class CAdvancedPage;
class CImage;
class CSimItem;
class LPopupButton;
struct SMultiParam;

// The page's block as the settings file stores it (big-endian there, host order in memory).
struct SSimpleUIInfo {
    uint32_t version;
    uint16_t descreen;
    uint16_t unsharp;
    uint32_t colorMode;
    uint32_t lightPath;
    uint32_t sourceId;
    uint8_t reserved[52];
};
static_assert(sizeof(SSimpleUIInfo) == 72, "the stored block is 72 bytes");

class CPageSimple : public LView, public LListener, public CMessageHandler {
public:
    static constexpr ClassIDT class_ID = 'PgSm';
    static constexpr uint32_t kBlockVersion = 5;
    static constexpr uint32_t kDefaultSource = 0x11000001;
    static constexpr uint32_t kDefaultPurpose = 0xA0000001;
    static constexpr uint32_t kFreeCropSize = 0x4B000001;
    static constexpr uint32_t kNegativeFilmSource = 0x16000010;
    static constexpr uint32_t kPositiveFilmSource = 0x1A000020;
    static constexpr uint32_t kGreySource = 0x11000008;
    static constexpr uint32_t kBlackWhiteSource = 0x11000004;

    explicit CPageSimple(LStream* inStream);
    ~CPageSimple() override;

    static CFarvellaUI* sMainUI;

    void Initialize();
    void InitializeSetting();
    void EnterSimpleMode(bool fromAdvanced, unsigned long sourceIndex);
    bool LeaveSimpleMode();
    // The multi-photo wizard's choice of source becomes the page's.
    void DoApplyMultiSetting(const SMultiParam& param);

    // The block: written in host order into a handle grown to 72 bytes; turned into stored
    // form; read back from stored form; taken over (null, or a block too short or of another
    // version: the defaults).
    bool GetUIInfo(Handle handle) const;
    static void GetUIInfoSwapHostToBig(Handle handle);
    static void SetUIInfoSwapBigToHost(char* block);
    void SetUIInfo(const char* block, size_t size = sizeof(SSimpleUIInfo));

    void ListenToMessage(MessageT inMessage, void* ioParam) override;
    void HandleMessage(long code, unsigned long p1, unsigned long p2) override;

    void OnImageSource(long index, bool initialising, bool forceRefresh);
    void OnPurposeItem(long index, bool resetCrop, bool keepFreeCrop, bool forceDefaultSize,
                       bool forceRefresh, bool appendUserSizes);
    void OnOutputSizeItem(long index, bool resetCrop, bool forceRefresh);
    // The window shows another image (a film frame taking the focus): the pop-ups take that
    // image's purpose and output size.
    void RefrectOutputSize(CImage* image);

    // The purpose an image was given, among the chosen source's; else the one the pop-up shows.
    CSimItem* ReturnSimPurposeSizeItem(CImage* image) const;
    CSimItem* ReturnSimOutputSizeItem() const;
    bool UseFreeCropItem() const;
    unsigned long GetSimItemResolution(CImage* image) const;
    LPopupButton* GetSimPurposeMenuPtr() const { return mPurposePopup; }
    LPopupButton* GetSimOutputSizeMenuPtr() const { return mOutputPopup; }
    LPopupButton* GetSimSourceMenuPtr() const { return mSourcePopup; }
    static uint32_t GetDefaultPurposeItemID() { return kDefaultPurpose; }
    static uint32_t GetDefaultOutputSizeItemID() { return kFreeCropSize; }
    bool IsImageSourceChanging() const { return mSourceChanging; }

    // The advanced source entry of a simple source id: 1 flatbed, 2 negative, 3 positive film.
    static long SimpleToAdvanceIndex(uint32_t sourceId);
    // The simple source that matches the advanced settings (light path and film type).
    static uint32_t GetSourceItemFromAdvToSim();
    // The source id adjusted to the colour mode the advanced page shows.
    uint32_t AdjustItemAplAppoint(CSimItem* source) const;

    uint8_t GetDescreenChoice() const { return mDescreen; }
    uint8_t GetUnsharpChoice() const { return mUnsharp; }
    uint32_t GetColorMode() const { return mColorMode; }
    uint32_t GetLightPath() const { return mLightPath; }
    uint32_t GetSourceId() const { return mSourceId; }

protected:
    void FinishCreateSelf() override;
    // The captions erase to the port's background: the page's own, whatever drew before it.
    void DrawSelf() override;

private:
    CAdvancedPage* Advanced() const;
    static long SourcePosition(uint32_t id);
    void RefreshInfo();

    uint8_t mDescreen = 0;
    uint8_t mUnsharp = 0;
    uint32_t mColorMode = 0;
    uint32_t mLightPath = 0;
    LPopupButton* mSourcePopup = nullptr;
    LPopupButton* mPurposePopup = nullptr;
    LPopupButton* mOutputPopup = nullptr;
    uint32_t mSourceId = 0;
    bool mSourceChanging = false;
};
