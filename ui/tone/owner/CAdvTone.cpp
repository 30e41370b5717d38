/*
 * Keeps the tone curves that belong to the current tone settings and applies them to the target
 * image. GetToneInfo and GetToneParam collect the settings from the tone windows, UpdateCurves
 * turns them into three tone and three histogram tables, and OnCalcToneCurve hands those to the
 * image and sends the settings out again. Automatic tone, resets and tone files start from
 * ListenToMessage and mostly end in that same path. Two lock counts hold back recalculation and
 * the writing of the image's record while several settings change together.
 */
#include "ui/tone/owner/CAdvTone.h"

#include "classlib/LException.h"
#include "core/messages/ShowMessage.h"
#include "core/runtime/BusMessages.h"
#include "core/runtime/CMessageSender.h"
#include "core/support/StringLists.h"
#include "core/twain/CCapMgr.h"
#include "pipeline/image/CImage.h"
#include "pipeline/imageops/UImage.h"
#include "toolbox/Folders.h"
#include "toolbox/MacErrors.h"
#include "toolbox/Resources.h"
#include "toolbox/TextEncoding.h"
#include "ui/tone/curve/CCurveEditView.h"
#include "ui/tone/toneinfo/ToneFile.h"

#include <algorithm>
#include <cstring>
#include <new>

// One pointer for the whole class: the constructor sets it and the destructor clears it, so the
// code counts on a single live object. Methods that use it test for null and fall back to defaults
// or do nothing.
CToneHost* CAdvTone::sMainUI = nullptr;
// Set by OnToneLoadButton before the file chooser runs. They are static because ToneFileFilter is
// handed over as a plain function and has no object to read them from.
OSType CAdvTone::sSupportFileType = 0;
const char* CAdvTone::sSupportFileExtension = nullptr;

namespace {

constexpr uint32_t kNeutral = 128;
// The folder itself, for FSMakeFSSpec.
constexpr unsigned char kNoName[1] = {0};
// Items used from this list: 1 is the open title, 2 the save title, 3 and 4 end the proposed file
// name, 5 and 6 name the format. In each pair the odd item is for colour and the even one for
// gray.
constexpr short kToneStrings = 16025;
constexpr char kColorExtension[] = "adc";
constexpr char kGrayExtension[] = "adg";

// Uses the non-throwing new so that a failed allocation is reported as memFullErr through Throw_.
// The entries are uninitialised, so the caller has to fill them before they are read.
std::unique_ptr<uint16_t[]> NewCurve() {
    std::unique_ptr<uint16_t[]> table(new (std::nothrow) uint16_t[CAdvTone::kCurveEntries]);
    if (!table)
        Throw_(memFullErr);
    return table;
}

void Send(long code, unsigned long param1 = 0, unsigned long param2 = 0) {
    CMessageSender::GetCurrentSender()->SendMessage(nullptr, code, param1, param2);
}

void CopyCurve(uint16_t* to, const uint16_t* from) {
    std::copy(from, from + CAdvTone::kCurveEntries, to);
}

// Stops a listener for the scope.
class StStopListener {
public:
    explicit StStopListener(LListener* listener)
        : mListener(listener), mWasListening(listener->IsListening()) {
        // The earlier state is remembered so that guards can nest. OnAllReset holds one while
        // ToneAllReset makes another; the inner guard finds the listener already stopped and
        // leaves it stopped, and only the outer one starts it again.
        mListener->StopListening();
    }
    ~StStopListener() {
        if (mWasListening)
            mListener->StartListening();
    }
    StStopListener(const StStopListener&) = delete;
    StStopListener& operator=(const StStopListener&) = delete;

private:
    LListener* mListener;
    bool mWasListening;
};

// The parameter fields of a sound record; the point tables are the caller's.
void ParamFromRecord(const SToneInfo& info, SToneParam& param) {
    for (int c = 0; c < kToneChannels; ++c) {
        param.brightness[c] = uint32_t(info.brightness[c]);
        param.contrast[c] = uint32_t(info.contrast[c]);
        param.gamma[c] = info.gamma[c];
        param.black[c] = uint32_t(info.black[c]);
        param.middle[c] = uint32_t(info.middle[c]);
        param.white[c] = uint32_t(info.white[c]);
        param.grayBalance[c] = uint32_t(info.grayBalance[c]);
        param.pointCount[c] = uint16_t(info.curvePointCount[c]);
        std::copy(info.curvePoints[c], info.curvePoints[c] + kTonePointsPerChannel,
                  param.points[c]);
        // The record carries points but no tables, so the caller must supply the curve pointers
        // before the parameters go to UImage::MakeToneCurve.
        param.curve[c] = nullptr;
    }
}

// The settings with brightness, contrast, levels and gray balance neutral and the free curves
// flat: what the histogram curves show.
SToneParam NeutralCopy(const SToneParam& param, const uint16_t* identity) {
    SToneParam copy = param;
    for (int c = 0; c < kToneChannels; ++c) {
        copy.brightness[c] = kNeutral;
        copy.contrast[c] = kNeutral;
        copy.black[c] = 0;
        copy.middle[c] = kNeutral;
        copy.white[c] = 255;
        copy.grayBalance[c] = kNeutral;
        // Borrowed, not copied: the identity table must live as long as the returned settings are
        // in use.
        copy.curve[c] = identity;
    }
    return copy;
}

} // namespace

CAdvTone::CAdvTone(CToneHost* mainUI)
    : mCurveR(NewCurve()), mCurveG(NewCurve()), mCurveB(NewCurve()), mHistCurveR(NewCurve()),
      mHistCurveG(NewCurve()), mHistCurveB(NewCurve()), mDefaultCurve(NewCurve()) {
    // Must come before MakeDefaultParam, which reads the winding parameter through sMainUI. If one
    // of the table allocations above throws, this body does not run and sMainUI is left as it was.
    sMainUI = mainUI;
    MakeDefaultParam();
}

CAdvTone::~CAdvTone() {
    sMainUI = nullptr;
    sSupportFileType = 0;
    sSupportFileExtension = nullptr;
}

void CAdvTone::ListenToMessage(MessageT inMessage, void* ioParam) {
    switch (inMessage) {
    case msg_AutoToneCheck:
        // The page's check box: automatic tone on the preview, or off again.
        if (ioParam && *static_cast<SInt32*>(ioParam) != 0)
            OnAutoTone();
        else
            OnAutoToneReset();
        break;
    case msg_ToneSave:
        OnToneSaveButton();
        break;
    case msg_ToneLoad:
        OnToneLoadButton();
        break;
    case msg_AllReset:
        // Black and white mode has only its threshold reset; the tone windows and the image's
        // curves are left alone.
        if (CurrentColorMode() != kBlackWhiteMode)
            OnAllReset();
        else
            Send(kMsgResetThreshold);
        break;
    default:
        break;
    }
}

// --- Target ---------------------------------------------------------------------------------

void CAdvTone::SetTargetImage(CImage* image, CToneTargetView* view) {
    // Both pointers are borrowed. Passing null for both returns GetTargetImage to the main
    // window's current image and view.
    mTargetImage = image;
    mTargetView = view;
}

CImage* CAdvTone::GetTargetImage(CImage** image, CToneTargetView** view) const {
    // The image is looked for in a fixed order: the one set explicitly, then the one shown by the
    // explicit view, then the main window's current image. It can still be null at the end, so
    // callers have to test it.
    CImage* target = mTargetImage;
    if (!target && mTargetView)
        target = mTargetView->GetImage();
    if (!target && sMainUI)
        target = sMainUI->GetCurrentImage();
    if (view)
        *view = mTargetView ? mTargetView : GetTargetImageView();
    // The return value is null when no image pointer is passed, even if a target exists. The view
    // has been delivered by then, which is what OnAutoToneReset relies on.
    if (!image)
        return nullptr;
    *image = target;
    return target;
}

CToneTargetView* CAdvTone::GetTargetImageView() const {
    return sMainUI ? sMainUI->GetCurrentImageView() : nullptr;
}

EToneViewState CAdvTone::GetViewState() const {
    return sMainUI ? sMainUI->GetViewState() : kViewStateCrop;
}

void CAdvTone::SetViewState(EToneViewState state) {
    if (sMainUI)
        sMainUI->SetViewState(state);
}

// --- Tone values ------------------------------------------------------------------------------

EColorMode CAdvTone::CurrentColorMode() const {
    // Without a capability manager the mode counts as black and white, which also makes OnAutoTone
    // skip its work. GetDefaultToneInfo falls back to 8-bit gray instead.
    if (!CCapMgr::GetCapMgr())
        return kBlackWhiteMode;
    return EColorMode(CCapMgr::GetCapValue(kCapColorMode, -1));
}

void CAdvTone::GetDefaultToneInfo(SToneInfo& info) {
    const EColorMode mode =
        CCapMgr::GetCapMgr() ? EColorMode(CCapMgr::GetCapValue(kCapColorMode, -1)) : kGray8Mode;
    MakeDefaultToneInfo(info, mode);
}

void CAdvTone::GetToneInfo(SToneInfo& info) const {
    // Starting from a default record gives usable values when there is no main window, and fills
    // the fields that the windows do not supply, toneState among them.
    MakeDefaultToneInfo(info, CurrentColorMode());
    if (!sMainUI)
        return;
    const CToneWindowValues& windows = sMainUI->GetToneWindows();
    windows.GetBrightnessContrast(info.brightness, info.contrast);
    windows.GetGamma(info.gamma, info.gammaReciprocal);
    windows.GetLevels(info.black, info.middle, info.white, info.grayBalance);
    windows.GetCurveKinds(info.curveKind);
    const CCurveEditView& editor = windows.GetCurveEditor();
    for (int16_t c = 0; c < kToneInfoChannels; ++c) {
        const Point* points = nullptr;
        const int16_t n = editor.GetPoints(c, &points);
        info.curvePointCount[c] = n;
        // Clears the whole row first, so that slots past the editor's n points hold zeros and not
        // what the default record had there.
        std::fill(std::begin(info.curvePoints[c]), std::end(info.curvePoints[c]), Point{});
        std::copy(points, points + n, info.curvePoints[c]);
    }
}

bool CAdvTone::EqualToneInfo(const SToneInfo& info) const {
    // A record that does not fit the current colour mode is unequal without looking at its values.
    if (!ToneInfoFits(info, CurrentColorMode()))
        return false;
    SToneInfo now;
    GetToneInfo(now);
    for (int c = 0; c < kToneInfoChannels; ++c) {
        if (info.brightness[c] != now.brightness[c] || info.contrast[c] != now.contrast[c] ||
            info.gamma[c] != now.gamma[c] || info.black[c] != now.black[c] ||
            info.middle[c] != now.middle[c] || info.white[c] != now.white[c] ||
            info.curvePointCount[c] != now.curvePointCount[c])
            return false;
        // The counts were found equal above, so one bound serves both point arrays.
        for (int i = 0; i < info.curvePointCount[c]; ++i) {
            if (info.curvePoints[c][i].v != now.curvePoints[c][i].v ||
                info.curvePoints[c][i].h != now.curvePoints[c][i].h)
                return false;
        }
    }
    return true;
}

// The leading :: selects the free function of the same name; without it the method would call
// itself.
void CAdvTone::SetToneInfoSwapBigToHost(SToneInfo* info) {
    ::SetToneInfoSwapBigToHost(info);
}

void CAdvTone::GetToneInfoSwapHostToBig(SToneInfo* info) {
    ::GetToneInfoSwapHostToBig(info);
}

void CAdvTone::GetToneParam(SToneParam& param, unsigned long length) const {
    SToneInfo info;
    GetToneInfo(info);
    // Leaves the curve pointers null, and they stay null when there is no main window to supply an
    // editor.
    ParamFromRecord(info, param);
    if (!sMainUI)
        return;
    const CCurveEditView& editor = sMainUI->GetToneWindows().GetCurveEditor();
    for (int16_t c = 0; c < kToneChannels; ++c) {
        // A length above 256 selects the 16-bit tables, any other the byte tables. The pointers
        // lead into the editor's own storage, so their contents change whenever the editor
        // regenerates a curve.
        param.curve[c] = length > CSpline::kEntries8
                             ? static_cast<const void*>(editor.GetGraphData16(c))
                             : static_cast<const void*>(editor.GetGraphData(c));
    }
}

// Compares settings and points but not the curve pointers. Tables for the same points may lie at
// different addresses, and those in mLastParam may already have been freed.
bool CAdvTone::EqualToneParam(const SToneParam& a, const SToneParam& b) {
    for (int c = 0; c < kToneChannels; ++c) {
        if (a.brightness[c] != b.brightness[c] || a.contrast[c] != b.contrast[c] ||
            a.gamma[c] != b.gamma[c] || a.black[c] != b.black[c] || a.middle[c] != b.middle[c] ||
            a.white[c] != b.white[c] || a.grayBalance[c] != b.grayBalance[c] ||
            a.pointCount[c] != b.pointCount[c])
            return false;
        // Bounds the loop by the array size, since a count is a plain 16-bit number and could
        // exceed it.
        const int n = std::min<int>(a.pointCount[c], kTonePointsPerChannel);
        for (int i = 0; i < n; ++i) {
            if (a.points[c][i].v != b.points[c][i].v || a.points[c][i].h != b.points[c][i].h)
                return false;
        }
    }
    return true;
}

void CAdvTone::SendToneParam8() {
    SToneParam param8{};
    GetToneParam(param8, CSpline::kEntries8);
    // The address of a local goes out, so a receiver must take what it needs before this call
    // returns and must not keep the pointer.
    Send(kMsgToneParam, reinterpret_cast<unsigned long>(&param8), 0);
}

bool CAdvTone::SetToneInfo(const SToneInfo& info, bool noRecalc, bool restoreChannels) {
    // A record that does not fit the colour mode is refused before anything is sent, so the
    // windows keep their settings.
    if (!ToneInfoFits(info, CurrentColorMode()))
        return false;
    {
        // The three guards cover only this block. They must be gone before OnCalcToneCurve below,
        // which returns at once while the calculation lock is held and does not store the record
        // while the set lock is held.
        CImage* image = nullptr;
    GetTargetImage(&image, nullptr);
        StDisableRefresh refresh(image);
        StDisableCalcTone calc(this);
        StDisableSetTone set(this);
        Send(kMsgSetToneInfo, reinterpret_cast<unsigned long>(&info), restoreChannels ? 1 : 0);
        // Reads the settings back from the windows, so it has to follow the message that gave them
        // the record.
        SendToneParam8();
    }
    // With noRecalc the image keeps its old curves and record until the caller has them
    // recalculated.
    if (!noRecalc)
        OnCalcToneCurve(true);
    return true;
}

void CAdvTone::UpdateToneInfo() {
    CImage* image = nullptr;
    GetTargetImage(&image, nullptr);
    if (!image)
        return;
    SToneInfo info;
    // Only a record of exactly this size is taken. It is copied to a local because SetToneInfo
    // leads to OnCalcToneCurve, which stores a new record in the same image while this one is
    // still being used.
    if (image->GetToneInfo() && image->GetToneInfoSize() == long(sizeof info)) {
        std::memcpy(&info, image->GetToneInfo(), sizeof info);
        // A record that cannot be used (from a damaged saved preview) leaves the windows
        // reset rather than showing settings the image does not have.
        if (SetToneInfo(info, false, false))
            return;
    }
    ToneAllReset();
}

void CAdvTone::GetMonitorGamma(double gamma[4]) const {
    // GetGamma delivers both arrays; the reciprocals are not needed here.
    double reciprocal[4];
    if (sMainUI) {
        sMainUI->GetToneWindows().GetGamma(gamma, reciprocal);
        return;
    }
    SToneInfo info;
    MakeDefaultToneInfo(info, kGray8Mode);
    std::copy(info.gamma, info.gamma + 4, gamma);
}

// --- Curves -----------------------------------------------------------------------------------

const void* CAdvTone::WindingParam() const {
    return sMainUI ? sMainUI->GetWindingParam() : nullptr;
}

void CAdvTone::MakeDefaultParam() {
    UImage::GetDefaultParam(mDefaultParam);
    for (int c = 0; c < kToneChannels; ++c) {
        // These two points make the straight line. UpdateCurves compares the current settings with
        // this record, so the points must stay the ones that stand for an untouched curve.
        mDefaultParam.pointCount[c] = 2;
        std::fill(std::begin(mDefaultParam.points[c]), std::end(mDefaultParam.points[c]), Point{});
        mDefaultParam.points[c][0] = Point{0, 0};
        mDefaultParam.points[c][1] = Point{255, 255};
    }
    // mCurveR serves as scratch space for the line: with both ends scaled by 257, entry i gets the
    // value i. All channels share it, and a single output table is enough because the default is
    // the same for each of them.
    CCurveEditView::GenerateCurve16(mCurveR.get(), mDefaultParam.points[0], 2);
    for (auto& curve : mDefaultParam.curve)
        curve = mCurveR.get();
    UImage::MakeToneCurve(mDefaultParam, mDefaultCurve.get(), static_cast<uint16_t*>(nullptr),
                          nullptr, kCurveEntries, WindingParam());
    // mCurveR is about to be reused for real curves, so the default settings must not go on
    // pointing at it.
    for (auto& curve : mDefaultParam.curve)
        curve = nullptr;
}

void CAdvTone::UpdateCurves(const SToneParam& param, bool wantHist, bool recordDefaults) {
    // Unchanged settings return before any table is touched, which makes repeated calls cheap.
    if (EqualToneParam(param, mLastParam))
        return;
    // Of the settings only the gammas reach the histogram curves, so curves made from the
    // same gammas are not made again.
    auto histFromNeutral = [&] {
        if (mHistGammaValid && std::equal(param.gamma, param.gamma + kToneChannels, mHistGamma))
            return;
        // The neutral settings point into this temporary table, so it has to stay alive until
        // MakeToneCurve has returned.
        std::unique_ptr<uint16_t[]> identity = NewCurve();
        MakeLinearCurve(identity.get(), kCurveEntries);
        const SToneParam neutral = NeutralCopy(param, identity.get());
        // Cleared before the tables are overwritten and set only after success. If MakeToneCurve
        // throws, half-made histogram curves are not taken for finished ones on the next call.
        mHistGammaValid = false;
        UImage::MakeToneCurve(neutral, mHistCurveR.get(), mHistCurveG.get(), mHistCurveB.get(),
                              kCurveEntries, nullptr);
        std::copy(param.gamma, param.gamma + kToneChannels, mHistGamma);
        mHistGammaValid = true;
    };
    // Default settings need no calculation: the prepared curve is copied into all six tables. The
    // histogram tables then no longer match mHistGamma, hence the cleared flag.
    if (EqualToneParam(param, mDefaultParam)) {
        for (uint16_t* table : {mCurveR.get(), mCurveG.get(), mCurveB.get(), mHistCurveR.get(),
                                mHistCurveG.get(), mHistCurveB.get()})
            CopyCurve(table, mDefaultCurve.get());
        mHistGammaValid = false;
        // Only the overload that takes a record asks for this. For the windows' own default
        // settings the histogram curves stay copies of the default curve.
        if (recordDefaults && wantHist)
            histFromNeutral();
    } else {
        UImage::MakeToneCurve(param, mCurveR.get(), mCurveG.get(), mCurveB.get(), kCurveEntries,
                              WindingParam());
        // Counts full calculations; copies of the default curve are not included.
        ++mCurveBuilds;
        if (wantHist)
            histFromNeutral();
    }
    // Stored last, so that a throw above leaves the old settings here and the same request is
    // calculated again. The copied curve pointers may refer to tables the caller frees afterwards,
    // so they must not be followed.
    mLastParam = param;
}

// Lends out the object's own tables. The addresses stay the same, but the next UpdateCurves may
// change the contents; null destinations are skipped.
void CAdvTone::HandOut(const SCurveOutputs& out) const {
    if (out.r)
        *out.r = mCurveR.get();
    if (out.g)
        *out.g = mCurveG.get();
    if (out.b)
        *out.b = mCurveB.get();
    if (out.histR)
        *out.histR = mHistCurveR.get();
    if (out.histG)
        *out.histG = mHistCurveG.get();
    if (out.histB)
        *out.histB = mHistCurveB.get();
}

void CAdvTone::GetToneCurve16(uint16_t** r, uint16_t** g, uint16_t** b, uint16_t** histR,
                              uint16_t** histG, uint16_t** histB) {
    const SCurveOutputs out{r, g, b, histR, histG, histB};
    // While the lock is held the caller gets the tables as they last were, without a look at the
    // windows.
    if (mCalcToneLock.Get() <= 0) {
        SToneParam param{};
        GetToneParam(param, 2 * kCurveEntries);
        // The histogram curves are made only when all three are asked for.
        UpdateCurves(param, histR && histG && histB, false);
    }
    HandOut(out);
}

void CAdvTone::GetToneCurve16(const SToneInfo* record, uint16_t** r, uint16_t** g, uint16_t** b,
                              uint16_t** histR, uint16_t** histG, uint16_t** histB) {
    if (!record) {
        GetToneCurve16(r, g, b, histR, histG, histB);
        return;
    }
    const SCurveOutputs out{r, g, b, histR, histG, histB};
    // A locked calculation or an unusable record is not reported; the caller simply gets the
    // current tables.
    if (mCalcToneLock.Get() <= 0 && CheckToneInfo(*record)) {
        try {
            SToneParam param{};
            ParamFromRecord(*record, param);
            // The record brings only points, so its 16-bit tables are built here and not taken
            // from the editor. They are needed until UpdateCurves returns.
            std::unique_ptr<uint16_t[]> tables[kToneChannels];
            for (int c = 0; c < kToneChannels; ++c) {
                tables[c] = NewCurve();
                CCurveEditView::GenerateCurve16(tables[c].get(), record->curvePoints[c],
                                                record->curvePointCount[c]);
                param.curve[c] = tables[c].get();
            }
            UpdateCurves(param, histR && histG && histB, true);
        } catch (...) {
            // The current curves are handed out as they are.
        }
    }
    HandOut(out);
}

void CAdvTone::OnCalcToneCurve(bool redraw) {
    if (mCalcToneLock.Get() > 0)
        return;
    uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
    uint16_t *hr = nullptr, *hg = nullptr, *hb = nullptr;
    GetToneCurve16(&r, &g, &b, &hr, &hg, &hb);
    CToneTargetView* view = nullptr;
    CImage* image = nullptr;
    GetTargetImage(&image, &view);
    if (image) {
        // While the set lock is held the image gets new curves but keeps its stored record.
        if (mSetToneLock.Get() <= 0) {
            SToneInfo info;
            GetToneInfo(info);
            // The windows do not supply toneState, so it is carried over from the image's previous
            // record; otherwise each recalculation would put it back to its default.
            if (image->GetToneInfo() && image->GetToneInfoSize() >= long(sizeof info)) {
                std::memcpy(&info.toneState,
                            static_cast<const uint8_t*>(image->GetToneInfo()) +
                                offsetof(SToneInfo, toneState),
                            sizeof info.toneState);
            }
            image->SetToneInfo(&info, long(sizeof info));
        }
        image->SetHistCurve(hr, hg, hb);
        image->SetToneCurve(r, g, b, redraw);
        if (redraw) {
            if (sMainUI)
                sMainUI->RefreshImage(view);
            UpdateHistogram(false);
        }
    }
    // Sent even when there is no image, so that receivers still learn the current settings.
    SendToneParam8();
}

// --- Automatic tone and resets ----------------------------------------------------------------

void CAdvTone::UpdateHistogram(bool clear) {
    CImage* image = nullptr;
    GetTargetImage(&image, nullptr);
    // The image travels as a number in the first parameter and is 0 when there is no target;
    // receivers have to allow for that.
    const auto target = reinterpret_cast<unsigned long>(image);
    for (long code : {kMsgHistogramRecalc, kMsgReviewRecalc, kMsgThresholdRecalc})
        Send(code, target, clear ? 1 : 0);
}

void CAdvTone::ToneAllReset() {
    StStopListener quiet(this);
    CImage* image = nullptr;
    GetTargetImage(&image, nullptr);
    StDisableRefresh refresh(image);
    {
        // Holds back recalculation during the four resets, so that they lead to the one
        // OnCalcToneCurve after this block. That call would do nothing if it were moved inside.
        StDisableCalcTone calc(this);
        for (long code : {kMsgResetBriCont, kMsgResetGamma, kMsgResetHistogram, kMsgResetToneCurve})
            Send(code);
        const EToneViewState state = GetViewState();
        // The range test depends on the order of the enumeration: the states between these two
        // must be the ones that should fall back to crop.
        if (state >= kViewStateBlackPoint && state <= kViewStateGrayPoint)
            SetViewState(kViewStateCrop);
    }
    OnCalcToneCurve(true);
}

void CAdvTone::OnAllReset() {
    StStopListener quiet(this);
    CToneTargetView* view = nullptr;
    CImage* image = nullptr;
    GetTargetImage(&image, &view);
    ToneAllReset();
    // Runs after the reset, over all lines from 0 to the image height, so that it works with the
    // new curves.
    if (image)
        image->ImageProcessing(0, long(image->GetImageHeight()), 0, 0);
    // Without an image the histograms are told to clear.
    UpdateHistogram(image == nullptr);
    if (sMainUI) {
        sMainUI->RefreshImage(view);
        sMainUI->UpdateControls();
    }
}

void CAdvTone::OnAutoTone() {
    if (AutoToneDisabled())
        return;
    CToneTargetView* view = nullptr;
    CImage* image = nullptr;
    GetTargetImage(&image, &view);
    // The order of the tests matters: without a capability manager the mode reads as black and
    // white, so the colour setting is then not queried.
    if (image && CurrentColorMode() != kBlackWhiteMode &&
        CCapMgr::GetCapValue(kCapColorSetting, -1) == 0) {
        {
            StDisableRefresh refresh(image);
            // Automatic tone starts from neutral settings, so earlier adjustments do not add to
            // it. The refresh guard ends with this block.
            ToneAllReset();
        }
        CCapMgr::SetCapValue(kCapAutoToneApplied, 1, -1);
        SPoly area;
        GetStadRect(view, &area);
        const bool ok =
            image->AdaptiveGammaGenerate(&area.rect, 0, view ? view->GetMultiCropMode() : 0);
        // The flag was raised before the attempt and is taken back on failure, so afterwards it
        // tells whether automatic tone is really in effect.
        if (!ok)
            CCapMgr::SetCapValue(kCapAutoToneApplied, 0, -1);
        image->ApplySTADGamma(ok ? 1 : 0, 1);
        UpdateHistogram(false);
    }
    // Reached after a skipped or failed attempt too, so the controls show the state that actually
    // resulted.
    if (sMainUI) {
        StDisableOpr menu(sMainUI->GetAutoToneMenuCount());
        sMainUI->UpdateControls();
    }
}

void CAdvTone::OnAutoToneReset() {
    {
        StStopListener quiet(this);
        CToneTargetView* view = nullptr;
        // Only the view is asked for; the image below is the one this view shows, not an image set
        // explicitly through SetTargetImage.
        GetTargetImage(nullptr, &view);
        if (CCapMgr::GetCapMgr())
            CCapMgr::SetCapValue(kCapAutoToneApplied, 0, -1);
        if (CImage* image = view ? view->GetImage() : nullptr) {
            image->ApplySTADGamma(0, 1);
            if (sMainUI)
                sMainUI->RefreshImage(view);
            UpdateHistogram(false);
        }
    }
    if (sMainUI) {
        StDisableOpr menu(sMainUI->GetAutoToneMenuCount());
        sMainUI->UpdateControls();
    }
}

void CAdvTone::GetStadRect(CToneTargetView* view, SPoly* area) const {
    *area = SPoly();
    CImage* image = view ? view->GetImage() : nullptr;
    if (!image)
        return;
    const TRect<double> bounds(image->GetBounds());
    SPoly crop = view->GetNearestCrop();
    // Without a crop the whole image is used.
    if (crop.rect.IsEmpty())
        crop = SPoly(bounds);
    // Moves the rectangle and its corner points together so that they keep describing the same
    // area.
    auto shift = [&](double dx, double dy) {
        crop.rect.OffsetRect(dx, dy);
        for (auto& p : crop.point) {
            p.x += dx;
            p.y += dy;
        }
    };
    // Makes the coordinates relative to the image's top-left corner, which the comparisons with w
    // and h below depend on.
    shift(-bounds.left, -bounds.top);
    // Cuts the size down to whole pixels while keeping the left and top edges: 10.5 to 110.9 is
    // 100.4 wide and becomes 10.5 to 110.5.
    crop.rect.right = crop.rect.left + double(long(crop.rect.right - crop.rect.left));
    crop.rect.bottom = crop.rect.top + double(long(crop.rect.bottom - crop.rect.top));
    const double w = bounds.Width();
    const double h = bounds.Height();
    // An area that sticks out is pushed back with its size unchanged: in an image 1000 wide, 950
    // to 1050 becomes 900 to 1000.
    if (crop.rect.right > w)
        shift(w - crop.rect.right, 0);
    if (crop.rect.bottom > h)
        shift(0, h - crop.rect.bottom);
    crop.rect.NormalRect();
    const double lines = double(image->GetImageHeight());
    // The image may have fewer lines than its bounds are high. With 300 lines, an area from 299.5
    // to 400 is cut to 299.5 to 300, less than one line, and is therefore emptied.
    if (crop.rect.bottom > lines) {
        crop.rect.bottom = lines;
        if (crop.rect.bottom - crop.rect.top < 1.0)
            crop.rect.Empty();
    }
    *area = crop;
}

TRect<double> CAdvTone::GetStadRect(CToneTargetView* view) const {
    SPoly area;
    GetStadRect(view, &area);
    return area.rect;
}

// --- Tone files ---------------------------------------------------------------------------------

std::string CAdvTone::ToneString(short index) const {
    Str255 text{};
    GetIndString(text, kToneStrings, index);
    return fv::text::PStringToUtf8(text);
}

void CAdvTone::DefaultLocation(CToneFileChooser::SOptions& options) const {
    // The first byte of the name is its length, so zero means that no file has been chosen yet.
    // The desktop folder is then proposed, and if it cannot be found the chooser gets no default
    // location.
    if (mLastAccSpec.name[0] != 0) {
        options.hasDefaultLocation = true;
        options.defaultLocation = mLastAccSpec;
        return;
    }
    short vRefNum = 0;
    long dirID = 0;
    if (FindFolder(kOnSystemDisk, kDesktopFolderType, kDontCreateFolder, &vRefNum, &dirID) ==
            noErr &&
        FSMakeFSSpec(vRefNum, dirID, kNoName, &options.defaultLocation) == noErr)
        options.hasDefaultLocation = true;
}

bool CAdvTone::ToneFileFilter(const SToneFileItem& item, short filterMode) {
    // The leading :: reaches the free function, which this method's own name would otherwise hide.
    // It adds the type and extension that OnToneLoadButton stored.
    return ::ToneFileFilter(item, filterMode, sSupportFileType, sSupportFileExtension);
}

void CAdvTone::OnToneSaveButton() {
    if (!mChooser)
        return;
    const bool color = IsColorMode(CurrentColorMode());
    Str255 base{};
    GetIndString(base, kSettingsFilesList, kToneSettingsNameItem);
    CToneFileChooser::SOptions options;
    options.title = ToneString(2);
    options.saveName = fv::text::PStringToUtf8(base) + ToneString(color ? 3 : 4);
    options.formatName = ToneString(color ? 5 : 6);
    DefaultLocation(options);

    FSSpec chosen{};
    const OSErr err = mChooser->ChooseFileToSave(options, chosen);
    // Cancelling is not an error and ends quietly; any other failure is thrown to the caller.
    if (err == userCanceledErr)
        return;
    if (err != noErr)
        Throw_(err);
    // Remembered before writing, so the next dialog opens at this place even if the write fails.
    mLastAccSpec = chosen;
    SToneInfo info;
    GetToneInfo(info);
    if (WriteToneFile(chosen, info) != noErr)
        ShowMessage(kToneFileErr, nullptr, 0, 0);
}

void CAdvTone::OnToneLoadButton() {
    if (!mChooser)
        return;
    const EColorMode mode = CurrentColorMode();
    const bool color = IsColorMode(mode);
    // Both must be set before the chooser opens, because the filter reads them while it is listing
    // files.
    sSupportFileExtension = color ? kColorExtension : kGrayExtension;
    sSupportFileType = color ? kToneKindColor : kToneKindGray;
    CToneFileChooser::SOptions options;
    options.title = ToneString(1);
    options.formatName = ToneString(color ? 5 : 6);
    options.filter = &CAdvTone::ToneFileFilter;
    DefaultLocation(options);

    FSSpec chosen{};
    // Unlike saving, a cancelled and a failed dialog are treated alike here: nothing is loaded and
    // no message appears.
    if (mChooser->ChooseFileToOpen(options, chosen) != noErr)
        return;
    mLastAccSpec = chosen;
    SToneInfo info;
    const short err = ReadToneFile(chosen, mode, info);
    // A file can be read without error and still be refused by SetToneInfo, which gets the
    // mismatch message. A read error is shown under its own code.
    if (err == noErr && !SetToneInfo(info, false, true))
        ShowMessage(kToneMismatchErr, nullptr, 0, 0);
    else if (err != noErr)
        ShowMessage(err, nullptr, 0, 0);
}

// --- Target guard ---------------------------------------------------------------------------------

StTargetImage::StTargetImage(CAdvTone* owner, CImage* image, CToneTargetView* view)
    : mOwner(owner) {
    // The previous target must be read before SetTargetImage replaces it, or the guard would save
    // the new one.
    mOwner->GetTargetImage(&mImage, &mView);
    mOwner->SetTargetImage(image, view);
}

StTargetImage::~StTargetImage() {
    // The owner is used again here, so it must outlive the guard.
    mOwner->SetTargetImage(mImage, mView);
}
