// The pane that shows a preview image scaled into the window and through which the user works
// on it: one crop frame, or several in multi-crop mode; moving the zoomed image; zooming in
// five steps; picking colour points and areas for the tone windows. It keeps its crops in the
// units of the image frame its owner gives it (unrotated), maps them to its view pixels through
// rotation and mirror, and tells its listeners about everything by broadcasts.
#pragma once

#include "classlib/LBroadcaster.h"
#include "classlib/LCommander.h"
#include "classlib/LPeriodical.h"
#include "classlib/LView.h"
#include "classlib/TArray.h"
#include "core/runtime/CRefCount.h"
#include "core/types/SPoly.h"
#include "core/types/TRect.h"
#include "ui/main/preview/CScrolledImage.h"

class CImage;
class CImageScroller;
class CRectTracker;
class CMultiRectTracker;

enum EViewState : int32_t {
    kViewCrop = 0,
    kViewMoveImage = 1,
    kViewZoom = 2,
    kViewPointBlack = 3,
    kViewPointGray = 4,
    kViewPointWhite = 5,
    kViewPointArea = 6,
    kViewNoInteraction = 7,
};

enum EZoomParam : int32_t {
    kZoomByOption = 0,
    kZoomIn = 1,
    kZoomOut = 2,
};

class CImageView : public LView,
                   public CScrolledImage,
                   public LBroadcaster,
                   public LPeriodical,
                   public LCommander {
public:
    static constexpr ClassIDT class_ID = 'ImgV';

    // What the view broadcasts.
    static constexpr MessageT msg_CropChanged = 'mCCd';
    static constexpr MessageT msg_CropChanging = 'mCCi';
    static constexpr MessageT msg_CropClick = 'mCVw';
    static constexpr MessageT msg_TrackImageView = 'mTIV';
    static constexpr MessageT msg_ScrollImageView = 'mSIV';
    static constexpr MessageT msg_Zoom = 'mZom';
    static constexpr MessageT msg_PointColor = 'mPCi';
    static constexpr MessageT msg_ShowPixel = 'mSPx';
    static constexpr MessageT msg_PointSelected = 'mPSL';
    static constexpr MessageT msg_DoubleClick = 'mDbl';
    static constexpr MessageT msg_NoRectChange = 'mNRc';
    static constexpr MessageT msg_DeleteCrops = 'mDcs';
    static constexpr MessageT msg_EmptyMultiCrop = 'mEMC';

    // One frame of the multi-crop list; owns its tracker and its crop.
    struct SMultiCropDesc {
        uint32_t kind = 0; // 0 rectangle, 1 polygon
        CMultiRectTracker* tracker = nullptr;
        void* crop = nullptr; // TRect<double>* for kind 0, SPoly* for kind 1
        TRect<double>& Rect() const { return *static_cast<TRect<double>*>(crop); }
    };

    static constexpr double sZoomRatio[5] = {1.0, 1.5, 2.0, 3.0, 4.0};

    explicit CImageView(LStream* inStream);
    explicit CImageView(const SPaneInfo& inPaneInfo);
    ~CImageView() override;

    // Image and frame.
    void SetImage(CImage* image);
    void SetImage(CImage* image, unsigned long first, unsigned long last);
    CImage* GetImage() const { return mImage; }
    void SetImageFrame(const TRect<double>& frame) { mImageFrame = frame; }
    void GetImageFrame(TRect<double>& frame) const { frame = mImageFrame; }
    void SetRotate(long rotate);
    void ResetRotate(bool refresh);
    long GetRotate() const { return mRotate; }
    void SetMirror(unsigned char mirror) { mMirror = mirror != 0; }
    unsigned char GetMirror() const { return mMirror; }
    void SetDimensionsRatio(double sideways, double upright);
    void GetDimensionsRatio(double& sideways, double& upright) const;
    double GetDimensionsRatio() const;
    virtual void ResizeFrameBy(short dh, short dv, unsigned char refresh);
    void ResizeFrameTo(SInt16 inWidth, SInt16 inHeight, Boolean inRefresh) override;

    // View state and pointer.
    void SetViewState(EViewState state);
    EViewState GetViewState() const { return mViewState; }
    EViewState GetbeforeState() const { return mBeforeState; }
    static bool IsPointToolMode(EViewState state) { return state >= 3 && state <= 6; }
    void SetFetchPixelMode(unsigned char on);
    static CImageView* GetPointedImageView() { return sPointedImageView; }
    static CImageView* GetFocusImageView() { return sFocusImageView; }
    static void SetFocusImageView(CImageView* view) { sFocusImageView = view; }
    void GlobalPointToImagePoint(Point& point) const;
    // Sets the pointer shape for a window-local point over the view.
    using LView::AdjustMouseSelf;
    void AdjustMouseSelf(Point port);

    // Zoom.
    void HandleZoom(Point local, EZoomParam request);
    void ExecZoom(unsigned char zoomIn);
    void ResetZoom(bool refresh);
    double GetZoomRatio() const { return sZoomRatio[mZoomStep]; }
    short GetZoomStep() const { return mZoomStep; }

    // Crops.
    void SetCropRect(const TRect<double>& rect, bool refresh);
    void SetCropRect(const Rect& rect, bool refresh);
    void GetCropRect(TRect<double>& rect) const;
    void GetCropRect(Rect& rect) const;
    void InvalidateCrop() { mCropInvalid = true; }
    void SetCropSize(double width, double height, bool draw);
    virtual void SetMultiCropMode(bool on, bool refresh);
    bool GetMultiCropMode() const { return mMultiCropMode; }
    virtual void SetCropTARect(const TArray<Rect>& list, bool refresh);
    void GetCropTARect(TArray<Rect>& list) const;
    void SetPolyCrop(const TArray<SPoly>& list, bool refresh);
    void GetPolyCrop(TArray<SPoly>& list) const;
    ArrayIndexT FindNearestCropIndex() const;
    void GetNearestCrop(TRect<double>& dest) const;
    void GetNearestCrop(SPoly& dest) const;
    // Clears the single tracker's removal-crop flag whatever the argument (see CRectTracker).
    void SetRemovalCropMode(unsigned char mode);
    CRectTracker* GetTracker() const { return mTracker; }
    CRectTracker* GetFocusTracker() const;
    const TArray<SMultiCropDesc*>& GetMultiCrops() const { return mMultiCrops; }

    // Conversions between frame units and view pixels.
    void CalcSelRect(const TRect<double>& crop, Rect& out) const;
    void CalcSelPoly(const SPoly& poly, SPoly& out) const;
    void CalcCropRect(const Rect& sel, TRect<double>& crop, const Rect* oldSel) const;
    void SetCropSizeSelf(const Rect& newSel, const Rect& oldSel, TRect<double>& crop, double width,
                         double height) const;
    void DrawCrop(bool refresh);
    void DrawCrop(CRectTracker* tracker, void* crop, bool refresh, unsigned char polygon);

    void Click(SMouseDownEvent& inMouseDown) override;
    void ScrollPinnedImageBy(SInt32 inDh, SInt32 inDv, Boolean inRefresh) override;
    void SpendTime(const EventRecord& inMacEvent) override;
    Boolean HandleKeyPress(const EventRecord& inKeyEvent) override;
    virtual void FinishTracking() {}
    void PointChanging(Point port);

    CRefCount& DrawDisabled() { return mDrawDisabled; }

protected:
    void ClickSelf(const SMouseDownEvent& inMouseDown) override;
    void DrawSelf() override;
    void FinishCreateSelf() override;

    void CalcImageRect(bool refresh);
    void HandleCrop(Point port);
    void HandleMoveImage(Point local);
    void HandlePointColor(Point port);
    void HandleDoubleClick(const SMouseDownEvent& inMouseDown);
    void UpdateCropStatus(const Rect* sel);
    static void CropCallbackFunc(const Rect* sel, void* view);
    // The unrotated image size in view pixels.
    void UprightSize(double& w, double& h) const;
    void DeleteFrames();
    static void DeleteFrame(SMultiCropDesc* desc);
    // After a new frame list: the frames drawn, and the nearest one's crop told.
    void FramesSet(bool refresh);
    void Broadcast(MessageT message, void* param) { BroadcastMessage(message, param); }

    CImage* mImage = nullptr;
    EViewState mViewState = kViewCrop;
    EViewState mBeforeState = kViewCrop;
    short mZoomStep = 0;
    CImageScroller* mScroller = nullptr;
    CRectTracker* mTracker = nullptr;
    CRectTracker* mFocusTracker = nullptr;
    long mRotate = 0;
    bool mMirror = false;
    bool mCropInvalid = false;
    Rect mOldSelRect{};
    double mRatioSideways = 0;
    double mRatioUpright = 0;
    TRect<double> mImageFrame;
    TRect<double> mCropRect;
    bool mFetchPixel = false;
    bool mSkipIdle = false;
    TArray<SMultiCropDesc*> mMultiCrops;
    bool mMultiCropMode = false;
    CRefCount mDrawDisabled;

    static CImageView* sPointedImageView;
    static CImageView* sFocusImageView;
};

// While it lives the view paints itself white and draws no crops; a null view is allowed.
class StDisableDrawSelf {
public:
    explicit StDisableDrawSelf(CImageView* view) : mGuard(view ? &view->DrawDisabled() : nullptr) {}

private:
    StDisableOpr mGuard;
};
