// One page of film-frame thumbnails: a fixed grid of cells, each holding a thumbnail image in
// its own image view, a numbered check box below it and a rounded frame around both. One
// thumbnail at a time has the focus (drawn in the focus colour, its view the focus image
// view). Pages made with the bind flag join a class-wide list; the class-wide operations
// address a thumbnail by its number across all bound pages, numbering going on from page to
// page. The page never owns the images it shows, except that Cleanup(true) deletes them.
#pragma once

#include "classlib/LBroadcaster.h"
#include "classlib/LView.h"
#include "classlib/TArray.h"
#include "core/types/TRect.h"
#include "toolbox/QuickDraw.h"
#include "ui/simple/CImageValue.h"

#include <cstdint>

class CImage;
class CImageView;
class LControl;

// One cell of the grid. An empty cell has neither image nor view.
struct SThumbnail {
    CImage* image = nullptr;
    CImageView* view = nullptr;
    Rect frame{}; // the cell, relative to the page's top-left corner
    LControl* checkBox = nullptr;
    uint8_t focused = 0;
    int16_t number = 0; // 1-based across all bound pages
    CImageValue widthValue;
    CImageValue heightValue;
};

class CThumbnailListView : public LView, public LBroadcaster {
public:
    static constexpr ClassIDT class_ID = 'TnLV';
    // What a page broadcasts, with a pointer to the thumbnail's record ('TFDc' with nothing).
    static constexpr MessageT msg_FocusChanging = 'TFCi';
    static constexpr MessageT msg_FocusChanged = 'TFCd';
    static constexpr MessageT msg_DoubleClick = 'TFDc';
    // The value message of the check boxes.
    static constexpr MessageT msg_CheckBox = 'TCBx';

    static constexpr RGBColor sFrameColor{0xDDDD, 0xDDDD, 0xDDDD};
    static constexpr RGBColor sFocusColor{0, 0, 0xFFFF};

    // firstNumber 0: numbering goes on after every bound thumbnail.
    CThumbnailListView(const SPaneInfo& inPaneInfo, uint32_t rows, uint32_t columns,
                       uint32_t firstNumber, bool bind, bool showFocusAndChecks);
    ~CThumbnailListView() override;

    // --- One page --------------------------------------------------------------------------
    void SetBounds(uint32_t rows, uint32_t columns, bool refresh);
    void GetDimension(uint32_t& rows, uint32_t& columns) const;
    // Places the image in the first empty cell: the new count, 0 for a null image or a full
    // page.
    int32_t AddThumbnail(CImage* image, bool refresh);
    bool IsFull() const { return mUsedCount >= mRows * mColumns; }
    uint32_t GetThumbnailCount() const { return mUsedCount; }
    // Positions are 1-based within the page.
    bool GetThumbnailInfo(int32_t n, SThumbnail& out) const;
    void SetCheck(int32_t n, bool on);
    bool GetCheck(int32_t n) const;
    void SetCheckAll(bool on);
    void Focus(int32_t n, bool on);
    bool IsFocus(int32_t n) const;
    int32_t FindFocus() const;
    bool GetFocusedThumbnailInfo(SThumbnail& out) const;
    bool IsBind() const { return mBind != 0; }
    void DisableSelChange() { ++mSelChangeLock; }
    void EnableSelChange() {
        if (mSelChangeLock > 0)
            --mSelChangeLock;
    }

    // Layout.
    CImageView* CreateImageView(CImage* image, const Rect& frame);
    LControl* CreateCheckBoxControl(const Rect& frame, int32_t number);
    void AdjustThumbnailView(const SThumbnail& thumb, bool refresh);
    void AdjustItems();
    void CalcThumbnailFrames();
    // The outline of a cell's frame, relative to the page; owned by the caller.
    RgnHandle CalcThumbnailFrameRegion(const Rect& frame);
    void DrawThumbnailFrame(const SThumbnail& thumb);

    void ResizeFrameBy(int16_t dh, int16_t dv, bool refresh);
    void ResizeFrameTo(SInt16 inWidth, SInt16 inHeight, Boolean inRefresh) override;
    void Click(SMouseDownEvent& inMouseDown) override;
    // Clicks inside the page come to the page first, which passes them on to its subpanes.
    LPane* FindSubPaneHitBy(SInt32 inHorizPort, SInt32 inVertPort) const override;
    // The pointer takes the shape of the subpane under it.
    void AdjustMouse(Point inPortPt, const EventRecord& inMacEvent, RgnHandle outMouseRgn) override;
    void ApplyForeAndBackColors() const;
    void GetForeAndBackColors(RGBColor* fore, RGBColor* back) const;

    // --- All bound pages, thumbnails by number ------------------------------------------------
    static CThumbnailListView* GetCurrentListView();
    static uint32_t GetImageCount();
    static bool GetIndThumbnail(int32_t number, SThumbnail& out,
                                CThumbnailListView** page = nullptr);
    static bool IsSelect(int32_t number);
    static void SetSelect(int32_t number, bool on);
    static void SetSelectAll(bool on);
    static bool IsSelectAll(bool value);
    static bool IsAllSelected() { return IsSelectAll(true); }
    static bool IsNonSelected() { return IsSelectAll(false); }
    // Bit (n - 1) mod 32 stands for thumbnail n.
    static uint32_t GetThumbnailCheckState();
    static void SetThumbnailCheckState(uint32_t mask);
    static bool GetFocusedThumbnail(SThumbnail& out, CThumbnailListView** page = nullptr);
    static int32_t GetFocus();
    static void SetFocus(int32_t number, bool on);
    static void UpdateFocusedThumbnail(bool redraw, CThumbnailListView* page);
    static void RefreshThumbnail(const SThumbnail& thumb);
    static void UpdateAllThumbnail();
    static int32_t GetThumbnailViewToIndex(const CImageView* view);
    // Number 0 stands for the focused thumbnail.
    static void SetImageValue(const CImageValue& width, const CImageValue& height, int32_t number);
    static bool GetImageValue(CImageValue& width, CImageValue& height, int32_t number);
    static void GetAllImage(TArray<CImage*>& out, bool checkedOnly);
    static void SetCurrentItemID(uint32_t purpose, uint32_t outputSize, CImage* image);
    static bool GetCurrentItemID(uint32_t* purpose, uint32_t* outputSize, CImage* image);
    static void Cleanup(bool deleteImages);
    static void SetFocusOffMode(bool on) { sFocusOffMode = on; }
    static void SetCheckButtonOffMode(bool on) { sCheckButtonOffMode = on; }
    static bool IsFocusOffMode() { return sFocusOffMode != 0; }
    static bool IsCheckButtonOffMode() { return sCheckButtonOffMode != 0; }
    static bool WasViewClicked() { return sClickInView != 0; }

    // Geometry shared with the window that holds the pages.
    static void CalcBestThumbnailViewFrameSize(uint32_t rows, uint32_t columns, int16_t& width,
                                               int16_t& height);
    static void GetViewMargin(int32_t& top, int32_t& left, int32_t& bottom, int32_t& right,
                              int32_t cells);

protected:
    void DrawSelf() override;

private:
    uint32_t CellCount() const { return mRows * mColumns; }
    // The cell rectangle in window-local coordinates.
    Rect ToPort(const Rect& local) const;
    // The outline of the record's cell less its check box (when shown), relative to the page.
    RgnHandle HitRegion(const SThumbnail& thumb);
    void InvalidateCell(const SThumbnail& thumb);
    // Sets the record's focus flag the way the class-wide SetFocus does.
    void MarkFocus(ArrayIndexT index, bool on);

    uint8_t mBind = 0;
    uint32_t mRows = 0;
    uint32_t mColumns = 0;
    TArray<SThumbnail> mThumbnails;
    Rect mRegionFrame{};
    RgnHandle mFrameRegion = nullptr;
    int32_t mNextNumber = 1;
    uint32_t mUsedCount = 0;
    int32_t mSelChangeLock = 0;

    static TArray<CThumbnailListView*> sThumbnailListViews;
    static uint8_t sCheckButtonOffMode;
    static uint8_t sFocusOffMode;
    static uint8_t sClickInView;
};
