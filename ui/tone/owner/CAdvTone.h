// The tone settings owner: the one link between the tone windows, which hold the tone values,
// and the rest of the data source. It gathers the values into a tone record or a parameter
// record, pushes a record back into the windows (message 5200), turns the values into the
// 16-bit scan curves and histogram curves, stores settings and curves in the image being
// adjusted, runs and undoes automatic tone, resets everything and carries out the tone-file
// commands.
//
// The seven 65536-entry curve tables are rebuilt only when the parameters differ from those of
// the last computation, and copied from the precomputed default curve when they equal the
// defaults. Main thread only.
#pragma once

#include "classlib/LListener.h"
#include "core/runtime/CRefCount.h"
#include "core/twain/PrivateCaps.h"
#include "core/types/SPoly.h"
#include "core/types/TRect.h"
#include "pipeline/imageops/SToneParam.h"
#include "toolbox/Files.h"
#include "ui/tone/owner/CToneHost.h"
#include "ui/tone/toneinfo/SToneInfo.h"

#include <cstdint>
#include <memory>

class CImage;

class CAdvTone : public LListener {
public:
    static constexpr uint32_t kCurveEntries = 65536;
    // The advanced page's buttons.
    static constexpr MessageT msg_ToneSave = 'ToSa';
    static constexpr MessageT msg_ToneLoad = 'ToLo';
    static constexpr MessageT msg_AllReset = 'reSe';
    static constexpr MessageT msg_AutoToneCheck = 'AuTO';

    // Allocates the curve tables (the memory error when that fails) and computes the defaults.
    explicit CAdvTone(CToneHost* mainUI);
    ~CAdvTone() override;
    CAdvTone(const CAdvTone&) = delete;
    CAdvTone& operator=(const CAdvTone&) = delete;

    void ListenToMessage(MessageT inMessage, void* ioParam) override;

    // --- Target -----------------------------------------------------------------------------
    void SetTargetImage(CImage* image, CToneTargetView* view);
    // The target image (the set one, else the set view's, else the main window's current one)
    // and view; either output may be null.
    CImage* GetTargetImage(CImage** image, CToneTargetView** view) const;
    CToneTargetView* GetTargetImageView() const;
    EToneViewState GetViewState() const;
    void SetViewState(EToneViewState state);

    // --- Tone values ------------------------------------------------------------------------
    static void GetDefaultToneInfo(SToneInfo& info);
    void GetToneInfo(SToneInfo& info) const;
    bool EqualToneInfo(const SToneInfo& info) const;
    static void SetToneInfoSwapBigToHost(SToneInfo* info);
    static void GetToneInfoSwapHostToBig(SToneInfo* info);
    // Each channel's curve table is the editor's 16-bit table when `length` is above 256,
    // else its byte table.
    void GetToneParam(SToneParam& param, unsigned long length) const;
    static bool EqualToneParam(const SToneParam& a, const SToneParam& b);
    // Pushes a sound record of the colour mode into the windows; false (nothing changed)
    // for any other record.
    bool SetToneInfo(const SToneInfo& info, bool noRecalc, bool restoreChannels);
    void UpdateToneInfo();
    void GetMonitorGamma(double gamma[4]) const;

    // --- Curves -----------------------------------------------------------------------------
    void MakeDefaultParam();
    // Makes the curves current for the windows' values and hands out the tables; the
    // histogram curves are computed only when all three are asked for.
    void GetToneCurve16(uint16_t** r, uint16_t** g, uint16_t** b, uint16_t** histR = nullptr,
                        uint16_t** histG = nullptr, uint16_t** histB = nullptr);
    // The same for a stored record (null: the windows). Failures are caught: the current
    // tables are handed out unchanged.
    void GetToneCurve16(const SToneInfo* record, uint16_t** r, uint16_t** g, uint16_t** b,
                        uint16_t** histR = nullptr, uint16_t** histG = nullptr,
                        uint16_t** histB = nullptr);
    void OnCalcToneCurve(bool redraw);
    // How many times the curves were computed (not copied, not taken from the cache).
    unsigned long GetCurveBuildCount() const { return mCurveBuilds; }

    // --- Automatic tone and resets ----------------------------------------------------------
    void OnAutoTone();
    void OnAutoToneReset();
    // The automatic-tone area of the view's image, in its pixels; empty when there is none.
    void GetStadRect(CToneTargetView* view, SPoly* area) const;
    TRect<double> GetStadRect(CToneTargetView* view) const;
    bool AutoToneDisabled() const { return mAutoToneLock.Get() > 0; }
    void ToneAllReset();
    void OnAllReset();
    void UpdateHistogram(bool clear);

    // --- Tone files -------------------------------------------------------------------------
    void SetFileChooser(CToneFileChooser* chooser) { mChooser = chooser; }
    void OnToneSaveButton();
    void OnToneLoadButton();
    static bool ToneFileFilter(const SToneFileItem& item, short filterMode);
    const FSSpec& GetLastAccSpec() const { return mLastAccSpec; }
    void SetLastAccSpec(const FSSpec& spec) { mLastAccSpec = spec; }
    // The channel reported to the main window when it saves a preview: the master.
    int16_t GetActiveChannel() const { return 0; }

    // --- Guards -----------------------------------------------------------------------------
    CRefCount* GetCalcToneLock() { return &mCalcToneLock; }
    CRefCount* GetSetToneLock() { return &mSetToneLock; }
    CRefCount* GetAutoToneLock() { return &mAutoToneLock; }

    static CToneHost* sMainUI;
    static OSType sSupportFileType;
    static const char* sSupportFileExtension;

private:
    struct SCurveOutputs {
        uint16_t** r;
        uint16_t** g;
        uint16_t** b;
        uint16_t** histR;
        uint16_t** histG;
        uint16_t** histB;
    };
    // Steps shared by both variants once `param` is built; `recordDefaults` recomputes the
    // histogram curves even when the parameters are the defaults.
    void UpdateCurves(const SToneParam& param, bool wantHist, bool recordDefaults);
    void HandOut(const SCurveOutputs& out) const;
    void SendToneParam8();
    const void* WindingParam() const;
    EColorMode CurrentColorMode() const;
    std::string ToneString(short index) const;
    void DefaultLocation(CToneFileChooser::SOptions& options) const;

    CImage* mTargetImage = nullptr;
    CToneTargetView* mTargetView = nullptr;
    std::unique_ptr<uint16_t[]> mCurveR, mCurveG, mCurveB;
    std::unique_ptr<uint16_t[]> mHistCurveR, mHistCurveG, mHistCurveB;
    std::unique_ptr<uint16_t[]> mDefaultCurve;
    FSSpec mLastAccSpec{};
    CRefCount mCalcToneLock;
    CRefCount mSetToneLock;
    CRefCount mAutoToneLock;
    SToneParam mDefaultParam{};
    SToneParam mLastParam{};
    // The gammas the histogram curves were last made from (valid while they hold them).
    double mHistGamma[kToneChannels] = {};
    bool mHistGammaValid = false;
    CToneFileChooser* mChooser = nullptr;
    unsigned long mCurveBuilds = 0;
};

// Scope guards of the owner's three locks.
class StDisableCalcTone : public StDisableOpr {
public:
    explicit StDisableCalcTone(CAdvTone* owner)
        : StDisableOpr(owner ? owner->GetCalcToneLock() : nullptr) {}
};
class StDisableSetTone : public StDisableOpr {
public:
    explicit StDisableSetTone(CAdvTone* owner)
        : StDisableOpr(owner ? owner->GetSetToneLock() : nullptr) {}
};
class StDisableAutoTone : public StDisableOpr {
public:
    explicit StDisableAutoTone(CAdvTone* owner)
        : StDisableOpr(owner ? owner->GetAutoToneLock() : nullptr) {}
};

// Makes an image and view the owner's target for the scope, then restores the previous pair.
class StTargetImage {
public:
    StTargetImage(CAdvTone* owner, CImage* image, CToneTargetView* view);
    ~StTargetImage();
    StTargetImage(const StTargetImage&) = delete;
    StTargetImage& operator=(const StTargetImage&) = delete;

private:
    CAdvTone* mOwner;
    CImage* mImage = nullptr;
    CToneTargetView* mView = nullptr;
};
