/*
 * Lays out a page of image thumbnails as a grid of 4:5 cells, draws their outlines and handles
 * clicks, focus and check boxes. A cell holds an image, its sub view, a numbered check box and a
 * frame relative to the page; SetBounds makes the cells, AddThumbnail fills them from the front
 * and a resize lays them out again. Pages built with `bind` join a shared list, which the static
 * functions treat as one run of thumbnails. A click that moves the focus sends FocusChanging, then
 * goes to the sub pane, then sends FocusChanged. Cleanup deletes the listed pages.
 */
#include "ui/main/thumbnails/CThumbnailListView.h"

#include "classlib/LAttachment.h"
#include "classlib/LCheckBox.h"
#include "classlib/StClipRgnState.h"
#include "pipeline/image/CImage.h"
#include "toolbox/Events.h"
#include "toolbox/Timer.h"
#include "ui/framework/UFVDrawHelpers.h"
#include "ui/framework/UFVDrawingUtils.h"
#include "ui/framework/UIGuards.h"
#include "ui/main/preview/CImageView.h"
#include "ui/main/preview/UPreviewDrawing.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

// The bound pages in the order they were built. That order decides how thumbnails are counted
// across pages, and the last page is the current one.
TArray<CThumbnailListView*> CThumbnailListView::sThumbnailListViews;
// This flag and the next one are shared by all pages, bound or not.
uint8_t CThumbnailListView::sCheckButtonOffMode = 0;
uint8_t CThumbnailListView::sFocusOffMode = 0;
// Set to 1 only while Click handles a press that landed in an image view; Click puts it back to 0
// before it returns.
uint8_t CThumbnailListView::sClickInView = 0;

namespace {

using UFVDraw::MakeRgn;
using UFVDraw::UniqueRgn;

constexpr int16_t kCheckBoxWidth = 38;
constexpr int16_t kCheckBoxHeight = 18;
// Image views sit this far in from their cell until they are fitted.
constexpr int16_t kViewInset = 8;

int16_t Width(const Rect& r) {
    return int16_t(r.right - r.left);
}
int16_t Height(const Rect& r) {
    return int16_t(r.bottom - r.top);
}

Rect Moved(Rect r, int16_t dh, int16_t dv) {
    OffsetRect(&r, dh, dv);
    return r;
}

Rect PartRect(ETabsParts part) {
    Rect r{};
    UFVDrawingUtils::GetPartsRect(part, r);
    return r;
}

// The part's size placed with its top-left corner at (h, v).
Rect PartAt(ETabsParts part, int16_t h, int16_t v) {
    const Rect p = PartRect(part);
    return Rect{v, h, int16_t(v + Height(p)), int16_t(h + Width(p))};
}

// The inner rectangle of a cell's outline, room for the shadow taken off.
Rect OutlineInner(const Rect& frame) {
    // A 200 x 250 cell at (0, 0) gives left 5, top 3, right 195 and bottom 246 before the shadow
    // is taken off.
    Rect r{int16_t(frame.top + 3), int16_t(frame.left + 5), int16_t(frame.bottom - 4),
           int16_t(frame.right - 5)};
    const Rect big = PartRect(kPanelBottomRightShadow);
    const Rect small = PartRect(kPanelBottomRight);
    // The shadowed corner is larger than the plain one by the thickness of the shadow, and that
    // difference is what the outline gives up on the right and at the bottom.
    r.right = int16_t(r.right - (Width(big) - Width(small)));
    r.bottom = int16_t(r.bottom - (Height(big) - Height(small)));
    return r;
}

// Cell margins inside a frame by the page's cell count: side, top.
void CellMargins(uint32_t cells, int16_t& side, int16_t& top) {
    if (cells < 2) {
        side = 25;
        top = 23;
    } else if (cells <= 4) {
        side = 15;
        top = 13;
    } else if (cells <= 6) {
        side = 12;
        top = 10;
    } else {
        side = 10;
        top = 8;
    }
}

// The 4:5 cell of a grid in a width x height area.
void CellSize(int32_t width, int32_t height, uint32_t rows, uint32_t columns, int32_t& w,
              int32_t& h) {
    // Rows and columns must not be zero here; both callers test for that first. An area of 400 x
    // 300 with one row and two columns has 200 x 300 to give per cell, and the cell becomes 200 x
    // 250.
    const int32_t cw = width / int32_t(columns);
    const int32_t ch = height / int32_t(rows);
    w = cw;
    h = ch;
    if (ch > cw)
        h = int32_t(1.25 * cw);
    else
        w = int32_t(0.8 * ch);
    // A space only slightly taller than wide gets here: 200 x 220 first gives a height of 250,
    // which does not fit, so the height becomes 220 and the width 176.
    if (h > ch) {
        h = ch;
        w = int32_t(0.8 * ch);
    }
}

Rect RectOf(const LPane* pane) {
    Rect r{};
    if (pane)
        pane->CalcPortFrameRect(r);
    return r;
}

// Keeps one pane from handling clicks while it lives.
class StRefuseClick {
public:
    // The attachment answers msg_Click with "do not run the host", so the pane's own click
    // handling is skipped. A null pane makes the whole object do nothing, which lets Click create
    // it in every case.
    explicit StRefuseClick(LPane* pane) : mPane(pane) {
        if (mPane) {
            mAttachment = new LAttachment(msg_Click, false);
            mPane->AddAttachment(mAttachment, nullptr, false);
        }
    }
    ~StRefuseClick() {
        if (mPane) {
            // The attachment belongs to this object, not to the pane, so it has to leave the
            // pane's list before it is deleted. The pane must outlive this object.
            mPane->RemoveAttachment(mAttachment);
            delete mAttachment;
        }
    }
    StRefuseClick(const StRefuseClick&) = delete;
    StRefuseClick& operator=(const StRefuseClick&) = delete;

private:
    LPane* mPane;
    LAttachment* mAttachment = nullptr;
};

// A second press on a page soon after the first and near it counts as a double click.
struct SLastClick {
    UInt32 when = 0;
    Point where{};
    // Only compared with the page being clicked, never followed; the destructor of a page clears
    // it all the same.
    const CThumbnailListView* page = nullptr;
};
// One record for all pages, so a press on another page in between breaks a double click.
SLastClick gLastClick;

bool IsCheckBoxShown(const SThumbnail& t) {
    return t.checkBox && !CThumbnailListView::IsCheckButtonOffMode();
}

} // namespace

CThumbnailListView::CThumbnailListView(const SPaneInfo& inPaneInfo, uint32_t rows, uint32_t columns,
                                       uint32_t firstNumber, bool bind, bool showFocusAndChecks)
    : LView(inPaneInfo) {
    // Without a first number the page continues after the images already on the bound pages: with
    // 4 of them its first thumbnail is number 5. This page is not in the list yet and so does not
    // count itself.
    mNextNumber = firstNumber != 0 ? int32_t(firstNumber) : int32_t(GetImageCount()) + 1;
    SetBounds(rows, columns, false);
    UFVDrawingUtils::Initialize();
    if (!showFocusAndChecks) {
        // The flags are static, so building one page this way turns focus colours and check boxes
        // off on every page.
        sFocusOffMode = 1;
        sCheckButtonOffMode = 1;
    }
    // An unbound page is out of reach of the static functions: they do not count it, select in it,
    // or delete it in Cleanup.
    if (bind) {
        mBind = 1;
        sThumbnailListViews.AddItem(this);
    }
}

CThumbnailListView::~CThumbnailListView() {
    if (mFrameRegion)
        DisposeRgn(mFrameRegion);
    // Cleanup relies on this removal: it deletes the last page of the list until the list is
    // empty.
    if (mBind)
        sThumbnailListViews.Remove(this);
    // A later page could be created at the same address, and its first press would otherwise be
    // able to pass for the second half of a double click.
    if (gLastClick.page == this)
        gLastClick = {};
}

// --- One page ---------------------------------------------------------------------------------

void CThumbnailListView::SetBounds(uint32_t rows, uint32_t columns, bool refresh) {
    mRows = rows;
    mColumns = columns;
    const uint32_t cells = CellCount();
    // Array positions start at 1, so the surplus begins at cells + 1. Going from 6 cells to 4
    // removes two items from position 5 on.
    if (mThumbnails.GetCount() > cells)
        mThumbnails.RemoveItemsAt(mThumbnails.GetCount() - cells, ArrayIndexT(cells + 1));
    while (mThumbnails.GetCount() < cells)
        mThumbnails.AddItem(SThumbnail{});
    if (mUsedCount > cells)
        mUsedCount = cells;
    // Has to come after the array has its new length, because the layout does nothing while the
    // number of thumbnails and the number of cells differ.
    CalcThumbnailFrames();
    if (refresh)
        Refresh();
}

void CThumbnailListView::GetDimension(uint32_t& rows, uint32_t& columns) const {
    rows = mRows;
    columns = mColumns;
}

// Puts the image in the first cell without a view and returns the number of used cells on this
// page, or 0 for a null image or a full page. The cell keeps the pointer only: the page's
// destructor does not delete the image, Cleanup does when asked to.
int32_t CThumbnailListView::AddThumbnail(CImage* image, bool refresh) {
    if (!image || IsFull())
        return 0;
    ArrayIndexT slot = 0;
    for (ArrayIndexT i = 1; i <= ArrayIndexT(mThumbnails.GetCount()); ++i) {
        if (!mThumbnails[i].view) {
            slot = i;
            break;
        }
    }
    if (slot == 0)
        return 0;
    SThumbnail& t = mThumbnails[slot];
    t.image = image;
    t.view = CreateImageView(image, t.frame);
    // The view was created with no size; this gives it its size and place, and it needs both
    // `image` and `view` set in the cell.
    AdjustThumbnailView(t, false);
    t.focused = 0;
    t.checkBox = CreateCheckBoxControl(t.frame, mNextNumber);
    t.number = int16_t(mNextNumber);
    ++mNextNumber;
    ++mUsedCount;
    if (refresh) {
        InvalidateCell(t);
        UpdatePort();
    }
    return int32_t(mUsedCount);
}

// Copies the cell out. An empty cell inside the grid also returns true, so callers that need an
// image or a view test those fields themselves. The pointers in the copy still lead to the page's
// own view and check box.
bool CThumbnailListView::GetThumbnailInfo(int32_t n, SThumbnail& out) const {
    if (n < 1 || n > int32_t(mThumbnails.GetCount()))
        return false;
    out = mThumbnails[n];
    return true;
}

void CThumbnailListView::SetCheck(int32_t n, bool on) {
    if (n < 1 || n > int32_t(mThumbnails.GetCount()) || !mThumbnails[n].checkBox)
        return;
    StHideItem hidden(mThumbnails[n].checkBox);
    mThumbnails[n].checkBox->SetValue(on ? 1 : 0);
}

bool CThumbnailListView::GetCheck(int32_t n) const {
    if (n < 1 || n > int32_t(mThumbnails.GetCount()) || !mThumbnails[n].checkBox)
        return false;
    return mThumbnails[n].checkBox->GetValue() == 1;
}

void CThumbnailListView::SetCheckAll(bool on) {
    for (ArrayIndexT i = 1; i <= ArrayIndexT(mThumbnails.GetCount()); ++i)
        SetCheck(i, on);
}

// Works on this page alone and leaves its other cells as they are; SetFocus is the one that takes
// the focus away from its former holder across the bound pages.
void CThumbnailListView::Focus(int32_t n, bool on) {
    if (n < 1 || n > int32_t(mThumbnails.GetCount()))
        return;
    SThumbnail& t = mThumbnails[n];
    const bool was = t.focused != 0;
    t.focused = on ? 1 : 0;
    if (on)
        CImageView::SetFocusImageView(t.view);
    InvalidateCell(t);
    // Listeners hear only of a change from off to on. Focusing a focused cell again redraws it
    // without a message, and losing the focus sends none.
    if (on && !was) {
        SThumbnail copy = t;
        BroadcastMessage(msg_FocusChanged, &copy);
    }
}

bool CThumbnailListView::IsFocus(int32_t n) const {
    if (n < 1 || n > int32_t(mThumbnails.GetCount()))
        return false;
    return mThumbnails[n].focused != 0;
}

// Returns the position within this page, not the thumbnail's number; 0 means nothing is focused,
// as positions start at 1.
int32_t CThumbnailListView::FindFocus() const {
    for (ArrayIndexT i = 1; i <= ArrayIndexT(mThumbnails.GetCount()); ++i)
        if (mThumbnails[i].focused)
            return i;
    return 0;
}

bool CThumbnailListView::GetFocusedThumbnailInfo(SThumbnail& out) const {
    const int32_t n = FindFocus();
    return n != 0 && GetThumbnailInfo(n, out);
}

// --- Layout -------------------------------------------------------------------------------------

CImageView* CThumbnailListView::CreateImageView(CImage* image, const Rect& frame) {
    SPaneInfo info = PaneInfoIn(this, 0, frame.left + kViewInset, frame.top + kViewInset, 0, 0);
    // Created hidden and without a size. AdjustThumbnailView fits it to the cell, and
    // DrawThumbnailFrame shows it when the cell is first drawn.
    info.visible = false;
    auto* view = new CImageView(info);
    view->FinishCreate();
    // The image is used without a test, as AddThumbnail has already turned a null one away.
    view->SetMirror(image->GetMirror() ? 1 : 0);
    view->SetRotate(long(image->GetRotate()));
    view->SetImage(image);
    view->SetImageFrame(TRect<double>(image->GetBounds()));
    view->SetRemovalCropMode(false);
    return view;
}

LControl* CThumbnailListView::CreateCheckBoxControl(const Rect& frame, int32_t number) {
    Str255 title{};
    // A Pascal string: the text goes in from byte 1 and its length into byte 0. Number 12 gives
    // the length 2 followed by the two digits.
    const int len =
        std::snprintf(reinterpret_cast<char*>(title + 1), sizeof(title) - 1, "%d", int(number));
    title[0] = static_cast<unsigned char>(len > 0 ? len : 0);
    // The pane is centred as if it were 18 wide although it is 38, so it reaches further right
    // than left of the middle: in a cell 200 wide it starts at 91. AdjustItems repeats this sum
    // and has to stay in step with it.
    SPaneInfo info = PaneInfoIn(this, 0, frame.left + (Width(frame) - 18) / 2, frame.bottom - 28,
                                kCheckBoxWidth, kCheckBoxHeight);
    info.visible = false;
    auto* box = new LCheckBox(info, msg_CheckBox, 0, title);
    box->FinishCreate();
    return box;
}

// Fits the image into the cell without changing its proportions and moves the view to the middle
// of the space left by the margins. A missing image or view, or a side that comes out as zero or
// less, leaves the view as it was.
void CThumbnailListView::AdjustThumbnailView(const SThumbnail& thumb, bool refresh) {
    if (!thumb.image || !thumb.view)
        return;
    int16_t mx = 0, my = 0;
    CellMargins(CellCount(), mx, my);
    // In a 200 x 250 cell on a page of two the margins are 15 and 13, which leaves 200 - 30 - 2 =
    // 168 by 250 - 13 - 29 = 208.
    const int32_t aw = Width(thumb.frame) - 2 * mx - 2;
    const int32_t ah = Height(thumb.frame) - my - 29;
    const Rect& bounds = thumb.image->GetBounds();
    int32_t iw = Width(bounds), ih = Height(bounds);
    const unsigned long rotation = thumb.image->GetRotate();
    // With these two rotations the image lies on its side, so its width and height trade places
    // before the fit.
    if (rotation == 1 || rotation == 3)
        std::swap(iw, ih);
    if (iw <= 0 || ih <= 0 || aw <= 0 || ah <= 0)
        return;
    int32_t w = 0, h = 0;
    // The longer side is set first and the other follows. In 168 x 208, an image of 400 x 300
    // becomes 168 x 126, and one of 300 x 400 becomes 156 x 208.
    if (ih < iw) {
        w = aw;
        h = int32_t(double(ih) * aw / iw);
        if (h > ah) {
            const int32_t before = h;
            h = ah;
            w = int32_t(double(aw) * ah / before);
        }
    } else {
        h = ah;
        w = int32_t(double(iw) * ah / ih);
        // An almost square image can still be too wide: 390 x 400 first gives 202 x 208, and is
        // then brought down to 168 x 172.
        if (w > aw) {
            const int32_t before = w;
            w = aw;
            h = int32_t(double(ah) * aw / before);
        }
    }
    {
        // Turning, moving and resizing the view here is layout and not a user's change, so its
        // listeners hear nothing of it.
        StStopBroadcaster quiet(thumb.view);
        thumb.view->SetRotate(long(rotation));
        const Rect now = RectOf(thumb.view);
        // Only the left and top of this rectangle are used. MoveBy wants a distance, so the wanted
        // place is turned into port coordinates, like the view's present one, and the two are
        // subtracted.
        const Rect target = ToPort(Rect{int16_t(thumb.frame.top + my + (ah - h) / 2),
                                        int16_t(thumb.frame.left + mx + (aw - w) / 2), 0, 0});
        thumb.view->MoveBy(target.left - now.left, target.top - now.top, false);
        thumb.view->ResizeFrameTo(int16_t(w), int16_t(h), false);
    }
    if (refresh)
        InvalidateCell(thumb);
}

void CThumbnailListView::AdjustItems() {
    for (ArrayIndexT i = 1; i <= ArrayIndexT(mThumbnails.GetCount()); ++i) {
        const SThumbnail& t = mThumbnails[i];
        AdjustThumbnailView(t, true);
        if (!t.checkBox)
            continue;
        const Rect now = RectOf(t.checkBox);
        const Rect target = ToPort(Rect{int16_t(t.frame.bottom - 28),
                                        int16_t(t.frame.left + (Width(t.frame) - 18) / 2), 0, 0});
        t.checkBox->MoveBy(target.left - now.left, target.top - now.top, true);
    }
}

// Frames are relative to the page's top-left corner, and the grid is centred in what is left over.
// A 400 x 300 page with one row of two has cells of 200 x 250, starts 25 from the top, and puts
// the second cell at left 200, right 400.
void CThumbnailListView::CalcThumbnailFrames() {
    // Besides an array not yet brought to the grid's size, this keeps zero rows or columns out of
    // the divisions below.
    if (mRows == 0 || mColumns == 0 || mThumbnails.GetCount() != CellCount())
        return;
    const int32_t width = Width(mFrame), height = Height(mFrame);
    int32_t w = 0, h = 0;
    CellSize(width, height, mRows, mColumns, w, h);
    const int32_t top = (height - int32_t(mRows) * h) / 2;
    const int32_t left = (width - int32_t(mColumns) * w) / 2;
    for (ArrayIndexT k = 1; k <= ArrayIndexT(mThumbnails.GetCount()); ++k) {
        const int32_t row = (k - 1) / int32_t(mColumns);
        const int32_t column = (k - 1) % int32_t(mColumns);
        Rect& f = mThumbnails[k].frame;
        f.left = int16_t(left + column * w);
        f.top = int16_t(top + row * h);
        f.right = int16_t(f.left + w);
        f.bottom = int16_t(f.top + h);
    }
}

// Builds the outline with its rounded corners in page coordinates and hands a new region to the
// caller, who has to dispose of it. The shape depends on the cell's size alone, so the last one
// built is kept and moved for other cells of that size.
RgnHandle CThumbnailListView::CalcThumbnailFrameRegion(const Rect& frame) {
    RgnHandle out = NewRgn();
    if (mFrameRegion && Width(mRegionFrame) == Width(frame) &&
        Height(mRegionFrame) == Height(frame)) {
        CopyRgn(mFrameRegion, out);
        // The kept region lies where it was first built: if that was at left 0 and this cell is at
        // left 200, the copy moves 200 to the right.
        OffsetRgn(out, int16_t(frame.left - mRegionFrame.left),
                  int16_t(frame.top - mRegionFrame.top));
        return out;
    }
    const Rect r = OutlineInner(frame);
    const Rect p7 = PartAt(kPanelTopLeft, r.left, r.top);
    const Rect p8 =
        PartAt(kPanelTopRight, int16_t(r.right - Width(PartRect(kPanelTopRight))), r.top);
    const Rect p9 =
        PartAt(kPanelBottomLeft, r.left, int16_t(r.bottom - Height(PartRect(kPanelBottomLeft))));
    const Rect p10 =
        PartAt(kPanelBottomRight, int16_t(r.right - Width(PartRect(kPanelBottomRight))),
               int16_t(r.bottom - Height(PartRect(kPanelBottomRight))));
    const std::pair<ETabsParts, Rect> corners[4] = {{kPanelTopLeft, p7},
                                                    {kPanelTopRight, p8},
                                                    {kPanelBottomLeft, p9},
                                                    {kPanelBottomRight, p10}};
    for (const auto& [part, at] : corners) {
        UniqueRgn mask = MakeRgn(UFVDrawingUtils::BuildPartsMask(part));
        // A part's mask is built at the origin and has to be moved to its corner before it joins
        // the outline.
        OffsetRgn(mask.get(), at.left, at.top);
        UnionRgn(out, mask.get(), out);
    }
    UniqueRgn band = MakeRgn(NewRgn());
    // Two bands complete the shape: this one runs the full height between the left and right
    // corners, the next one the full width between the upper and lower corners.
    SetRectRgn(band.get(), p7.right, r.top, p8.left, p9.bottom);
    UnionRgn(out, band.get(), out);
    SetRectRgn(band.get(), r.left, p7.bottom, r.right, p9.top);
    UnionRgn(out, band.get(), out);
    if (!mFrameRegion)
        mFrameRegion = NewRgn();
    CopyRgn(out, mFrameRegion);
    mRegionFrame = frame;
    return out;
}

void CThumbnailListView::ResizeFrameBy(int16_t dh, int16_t dv, bool refresh) {
    // Goes through ResizeFrameTo so that both ways of resizing lay the cells out again.
    ResizeFrameTo(int16_t(Width(mFrame) + dh), int16_t(Height(mFrame) + dv), refresh);
}

void CThumbnailListView::ResizeFrameTo(SInt16 inWidth, SInt16 inHeight, Boolean inRefresh) {
    // The order counts: the cell frames are worked out from the page's new size, and the views and
    // check boxes are then placed by the new cell frames. Drawing waits until all three agree.
    LView::ResizeFrameTo(inWidth, inHeight, false);
    CalcThumbnailFrames();
    AdjustItems();
    if (inRefresh)
        Refresh();
}

// --- Drawing ------------------------------------------------------------------------------------

void CThumbnailListView::ApplyForeAndBackColors() const {
    Pattern white{};
    BackPat(GetQDGlobalsWhite(&white));
    ForeColor(blackColor);
    RGBBackColor(&sFrameColor);
}

void CThumbnailListView::GetForeAndBackColors(RGBColor* fore, RGBColor* back) const {
    if (fore)
        *fore = RGBColor{0, 0, 0};
    if (back)
        *back = sFrameColor;
}

void CThumbnailListView::DrawSelf() {
    fv::preview::StFocusPane focus(this);
    if (!focus.Exposed())
        return;
    {
        // The clip is narrowed for the grey background only and is put back at the end of this
        // block, before the thumbnails are drawn.
        StClipRgnState clip;
        UniqueRgn area = MakeRgn(NewRgn());
        GetClip(area.get());
        for (ArrayIndexT i = 1; i <= ArrayIndexT(mThumbnails.GetCount()); ++i) {
            const SThumbnail& t = mThumbnails[i];
            if (!t.view)
                continue;
            UniqueRgn outline = MakeRgn(CalcThumbnailFrameRegion(t.frame));
            OffsetRgn(outline.get(), mFrame.left, mFrame.top);
            // Outlines are taken out of the area, so the grey does not run over cells that are
            // about to be painted. Empty cells have no outline and stay grey.
            DiffRgn(area.get(), outline.get(), area.get());
        }
        SetClip(area.get());
        const RGBColor back = fv::preview::RampGrey(5);
        RGBForeColor(&back);
        PaintRect(&mFrame);
        ForeColor(blackColor);
    }
    for (ArrayIndexT i = 1; i <= ArrayIndexT(mThumbnails.GetCount()); ++i)
        if (mThumbnails[i].view)
            DrawThumbnailFrame(mThumbnails[i]);
}

// Draws from the inside out: check box, image view, the outline's fill, its corners, the focus
// colour and last the shadow. The clip shrinks along the way so that a later step cannot paint
// over an earlier one.
void CThumbnailListView::DrawThumbnailFrame(const SThumbnail& thumb) {
    if (!thumb.view)
        return;
    PenState pen{};
    GetPenState(&pen);
    PenNormal();
    const bool focused = !sFocusOffMode && thumb.focused;
    const RGBColor c = focused ? sFocusColor : sFrameColor;
    const bool active = IsEnabled() && IsActive();

    if (!sCheckButtonOffMode) {
        if (thumb.checkBox) {
            thumb.checkBox->Show();
            {
                // The check box has no face: below it and its number lies the frame's own
                // colour, not what the list drew there before (its grey, or a focus).
                fv::preview::StFocusPane focus(this);
                const Rect box = RectOf(thumb.checkBox);
                RGBForeColor(&sFrameColor);
                PaintRect(&box);
                ForeColor(blackColor);
            }
            thumb.checkBox->Draw(nullptr);
        }
    } else {
        // With check boxes switched off every image counts as selected, so GetAllImage with
        // `checkedOnly` still returns them all. The count is tested because IsSelectAll is also
        // true for an empty list.
        if (GetImageCount() > 0 && !IsSelectAll(true))
            SetSelectAll(true);
        if (thumb.checkBox)
            thumb.checkBox->Hide();
    }
    thumb.view->Show();
    thumb.view->Draw(nullptr);

    // Drawing the sub panes has moved the drawing focus to them, so the page takes it back before
    // it sets its own clip.
    fv::preview::StFocusPane focus(this);
    StClipRgnState clip;
    UniqueRgn drawable = MakeRgn(NewRgn());
    GetClip(drawable.get());
    UniqueRgn cut = MakeRgn(NewRgn());
    // The check box and the image view are already drawn, so both are cut out of the clip before
    // the outline is filled.
    if (IsCheckBoxShown(thumb)) {
        const Rect box = RectOf(thumb.checkBox);
        RectRgn(cut.get(), &box);
        DiffRgn(drawable.get(), cut.get(), drawable.get());
    }
    const Rect viewRect = RectOf(thumb.view);
    RectRgn(cut.get(), &viewRect);
    DiffRgn(drawable.get(), cut.get(), drawable.get());
    SetClip(drawable.get());

    UniqueRgn outline = MakeRgn(CalcThumbnailFrameRegion(thumb.frame));
    OffsetRgn(outline.get(), mFrame.left, mFrame.top);
    RGBForeColor(&sFrameColor);
    PaintRgn(outline.get());
    Rect inner{};
    GetRegionBounds(outline.get(), &inner);
    // Once the outline is filled, its inside is closed off as well. What follows can reach only a
    // rim about 3 wide and the area outside, which is why the focus colour below shows as a border
    // although the whole outline is painted.
    InsetRect(&inner, 3, 3);
    RectRgn(cut.get(), &inner);
    DiffRgn(drawable.get(), cut.get(), drawable.get());
    SetClip(drawable.get());

    const Rect r = ToPort(OutlineInner(thumb.frame));
    RGBColor back{};
    GetForeAndBackColors(nullptr, &back);
    Pattern white{};
    BackPat(GetQDGlobalsWhite(&white));
    RGBBackColor(&back);
    // Places a corner by the size of its shadowed part and clears that area first. The top-left
    // corner has no shadow in any state; the other three have one only while the page is enabled
    // and active.
    auto corner = [&](ETabsParts part, ETabsParts shadow, bool right, bool bottom) {
        const Rect s = PartRect(shadow);
        const int16_t h = right ? int16_t(r.right - Width(s)) : r.left;
        const int16_t v = bottom ? int16_t(r.bottom - Height(s)) : r.top;
        const Rect at = PartAt(shadow, h, v);
        EraseRect(&at);
        if (active && part != kPanelTopLeft) {
            UFVDrawingUtils::DrawPartsWithShadow(part, shadow, c, UFVDraw::PortBits(), at, srcCopy);
        } else {
            const Rect p = PartRect(part);
            const Rect dest{at.top, at.left, int16_t(at.top + Height(p)),
                            int16_t(at.left + Width(p))};
            UFVDrawingUtils::DrawParts(part, c, UFVDraw::PortBits(), dest, srcCopy, nullptr);
        }
    };
    corner(kPanelTopLeft, kPanelTopLeftShadow, false, false);
    corner(kPanelTopRight, kPanelTopRightShadow, true, false);
    corner(kPanelBottomLeft, kPanelBottomLeftShadow, false, true);
    corner(kPanelBottomRight, kPanelBottomRightShadow, true, true);

    if (focused) {
        RGBForeColor(&sFocusColor);
        PaintRgn(outline.get());
    }
    if (active) {
        Rect b{};
        GetRegionBounds(outline.get(), &b);
        const Rect p9 = PartRect(kPanelBottomLeft), p10 = PartRect(kPanelBottomRight);
        const Rect p8 = PartRect(kPanelTopRight);
        // Two soft lines of shadow below and right of the outline, between its corners.
        const UInt16 w11 = UInt16(0xFFFF - fv::preview::RampGrey(11).red);
        const UInt16 w12 = UInt16(0xFFFF - fv::preview::RampGrey(12).red);
        // The shadow lines stop where the corner parts begin, as those bring their own shadow.
        const int16_t hl = int16_t(b.left + Width(p9)), hr = int16_t(b.right - Width(p10));
        const int16_t vt = int16_t(b.top + Height(p8)), vb = int16_t(b.bottom - Height(p10));
        UFVDraw::BlendRect(Rect{b.bottom, hl, int16_t(b.bottom + 1), hr}, RGBColor{0, 0, 0}, w11);
        UFVDraw::BlendRect(Rect{int16_t(b.bottom + 1), hl, int16_t(b.bottom + 2), hr},
                           RGBColor{0, 0, 0}, w12);
        UFVDraw::BlendRect(Rect{vt, b.right, vb, int16_t(b.right + 1)}, RGBColor{0, 0, 0}, w11);
        UFVDraw::BlendRect(Rect{vt, int16_t(b.right + 1), vb, int16_t(b.right + 2)},
                           RGBColor{0, 0, 0}, w12);
    }
    ForeColor(blackColor);
    SetPenState(&pen);
}

// --- Clicks -------------------------------------------------------------------------------------

LPane* CThumbnailListView::FindSubPaneHitBy(SInt32 inHorizPort, SInt32 inVertPort) const {
    // Uses the pane's version and not the view's. Click and AdjustMouse therefore name LView's
    // search themselves when they need the sub pane under the mouse.
    return LPane::FindSubPaneHitBy(inHorizPort, inVertPort);
}

void CThumbnailListView::AdjustMouse(Point inPortPt, const EventRecord& inMacEvent,
                                     RgnHandle outMouseRgn) {
    // Passes the mouse on to the view or check box below it; elsewhere on the page the view's own
    // handling applies.
    LPane* sub = LView::FindSubPaneHitBy(inPortPt.h, inPortPt.v);
    if (sub && sub != this)
        sub->AdjustMouse(inPortPt, inMacEvent, outMouseRgn);
    else
        LView::AdjustMouse(inPortPt, inMacEvent, outMouseRgn);
}

void CThumbnailListView::Click(SMouseDownEvent& inMouseDown) {
    if (!IsEnabled() || !ExecuteAttachments(msg_Click, &inMouseDown))
        return;
    // A Point holds v before h, hence the order. The place is kept relative to the page, as are
    // the cell frames it is tested against.
    const Point local{int16_t(inMouseDown.wherePort.v - mFrame.top),
                      int16_t(inMouseDown.wherePort.h - mFrame.left)};
    // Timed by the press itself, not by when it is handled: the first click's focus change
    // may take longer than the double-click time.
    const UInt32 now = inMouseDown.macEvent.when;
    const bool twice = gLastClick.page == this && now - gLastClick.when <= GetDblTime() &&
                       std::abs(local.h - gLastClick.where.h) <= 4 &&
                       std::abs(local.v - gLastClick.where.v) <= 4;
    // After a double click the page is left out, so a third quick press starts a new pair instead
    // of making a second double click.
    gLastClick = {now, local, twice ? nullptr : this};

    bool hit = false;
    bool focusMoved = false;
    SThumbnail moved;
    CImageView* refused = nullptr;
    for (ArrayIndexT i = 1; i <= ArrayIndexT(mThumbnails.GetCount()); ++i) {
        const SThumbnail t = mThumbnails[i];
        if (!t.view)
            continue;
        UniqueRgn area = MakeRgn(HitRegion(t));
        if (!PtInRgn(local, area.get()))
            continue;
        hit = true;
        const Rect viewRect = RectOf(t.view);
        sClickInView = PtInRect(inMouseDown.wherePort, &viewRect) ? 1 : 0;
        // While selection changes are locked, an unfocused thumbnail keeps its state and its view
        // is marked to ignore this press, so that nothing can be edited in a view without the
        // focus.
        if (!t.focused && mSelChangeLock == 0) {
            {
                // Focus and SetFocus would send their own messages at once. They are held back so
                // that this method can send the first one before the sub pane gets the click and
                // the second one after it.
                StStopBroadcaster quiet(this);
                if (mBind)
                    SetFocus(t.number, true);
                else
                    Focus(i, true);
            }
            focusMoved = true;
            // Copied again after the change, so the messages carry the thumbnail as focused.
            moved = mThumbnails[i];
            BroadcastMessage(msg_FocusChanging, &moved);
        } else if (!t.focused) {
            refused = t.view;
        }
        break;
    }
    {
        StRefuseClick keep(refused);
        // Runs also when no cell was hit. A press on a check box takes that way, since HitRegion
        // leaves the box out: it switches the box and the focus stays where it is.
        if (LPane* sub = LView::FindSubPaneHitBy(inMouseDown.wherePort.h, inMouseDown.wherePort.v);
            sub && sub != this)
            sub->Click(inMouseDown);
    }
    if (hit && twice)
        BroadcastMessage(msg_DoubleClick, nullptr);
    if (focusMoved)
        BroadcastMessage(msg_FocusChanged, &moved);
    sClickInView = 0;
}

// --- Helpers ------------------------------------------------------------------------------------

Rect CThumbnailListView::ToPort(const Rect& local) const {
    // Cell frames are relative to the page, while panes and drawing use port coordinates; the
    // page's top-left corner is the difference.
    return Moved(local, mFrame.left, mFrame.top);
}

// The part of a cell that takes the focus when clicked, in page coordinates. The caller disposes
// of the region.
RgnHandle CThumbnailListView::HitRegion(const SThumbnail& thumb) {
    RgnHandle area = CalcThumbnailFrameRegion(thumb.frame);
    if (IsCheckBoxShown(thumb)) {
        Rect box = RectOf(thumb.checkBox);
        // The pane reports its place in port coordinates, and the region is relative to the page.
        OffsetRect(&box, int16_t(-mFrame.left), int16_t(-mFrame.top));
        UniqueRgn cut = MakeRgn(NewRgn());
        RectRgn(cut.get(), &box);
        DiffRgn(area, cut.get(), area);
    }
    return area;
}

void CThumbnailListView::InvalidateCell(const SThumbnail& thumb) {
    if (WindowRef window = GetMacWindow(); window && IsVisible()) {
        const Rect cell = ToPort(thumb.frame);
        InvalWindowRect(window, &cell);
    }
}

// Changes the mark without a range check and without a message; SetFocus calls it with positions
// it has just walked and sends the messages itself.
void CThumbnailListView::MarkFocus(ArrayIndexT index, bool on) {
    SThumbnail& t = mThumbnails[index];
    t.focused = on ? 1 : 0;
    if (on)
        CImageView::SetFocusImageView(t.view);
    InvalidateCell(t);
}

// --- All bound pages ----------------------------------------------------------------------------

CThumbnailListView* CThumbnailListView::GetCurrentListView() {
    const UInt32 n = sThumbnailListViews.GetCount();
    return n ? sThumbnailListViews[ArrayIndexT(n)] : nullptr;
}

uint32_t CThumbnailListView::GetImageCount() {
    uint32_t total = 0;
    for (CThumbnailListView* page : fv::preview::Items(sThumbnailListViews))
        total += page->mUsedCount;
    return total;
}

// Counts through the used cells page by page. With 4 on the first page and 3 on the second, number
// 6 leaves 2 after the first page and so means the second cell of the second. `page` may be null.
bool CThumbnailListView::GetIndThumbnail(int32_t number, SThumbnail& out,
                                         CThumbnailListView** page) {
    if (number < 1)
        return false;
    int32_t rest = number;
    for (CThumbnailListView* p : fv::preview::Items(sThumbnailListViews)) {
        if (rest <= int32_t(p->mUsedCount)) {
            if (!p->GetThumbnailInfo(rest, out))
                return false;
            if (page)
                *page = p;
            return true;
        }
        rest -= int32_t(p->mUsedCount);
    }
    return false;
}

bool CThumbnailListView::IsSelect(int32_t number) {
    SThumbnail t;
    CThumbnailListView* page = nullptr;
    if (!GetIndThumbnail(number, t, &page) || !t.checkBox)
        return false;
    return t.checkBox->GetValue() == 1;
}

void CThumbnailListView::SetSelect(int32_t number, bool on) {
    SThumbnail t;
    if (!GetIndThumbnail(number, t) || !t.checkBox)
        return;
    StHideItem hidden(t.checkBox);
    t.checkBox->SetValue(on ? 1 : 0);
}

void CThumbnailListView::SetSelectAll(bool on) {
    for (CThumbnailListView* page : fv::preview::Items(sThumbnailListViews))
        page->SetCheckAll(on);
}

// Compares the check boxes with `value` and passes over cells without an image or a box. With
// nothing to compare it returns true for either value.
bool CThumbnailListView::IsSelectAll(bool value) {
    for (CThumbnailListView* page : fv::preview::Items(sThumbnailListViews)) {
        for (ArrayIndexT i = 1; i <= ArrayIndexT(page->mThumbnails.GetCount()); ++i) {
            const SThumbnail& t = page->mThumbnails[i];
            if (!t.image || !t.checkBox)
                continue;
            if ((t.checkBox->GetValue() == 1) != value)
                return false;
        }
    }
    return true;
}

// Thumbnail 1 is the lowest bit: with the first and third of three checked, the result is 1 + 4 =
// 5. SetThumbnailCheckState reads a mask in the same layout.
uint32_t CThumbnailListView::GetThumbnailCheckState() {
    uint32_t mask = 0;
    const int32_t count = int32_t(GetImageCount());
    for (int32_t n = 1; n <= count; ++n)
        if (IsSelect(n))
            mask |= 1u << ((n - 1) % 32);
    return mask;
}

void CThumbnailListView::SetThumbnailCheckState(uint32_t mask) {
    const int32_t count = int32_t(GetImageCount());
    for (int32_t n = 1; n <= count; ++n)
        SetSelect(n, (mask >> ((n - 1) % 32)) & 1u);
}

bool CThumbnailListView::GetFocusedThumbnail(SThumbnail& out, CThumbnailListView** page) {
    for (CThumbnailListView* p : fv::preview::Items(sThumbnailListViews)) {
        if (p->GetFocusedThumbnailInfo(out)) {
            if (page)
                *page = p;
            return true;
        }
    }
    return false;
}

int32_t CThumbnailListView::GetFocus() {
    SThumbnail t;
    return GetFocusedThumbnail(t) ? t.number : 0;
}

// Moves the focus among all bound pages. The former holder loses it first, by a call that cannot
// go deeper because `on` is false there. A number that no thumbnail has leaves nothing focused.
void CThumbnailListView::SetFocus(int32_t number, bool on) {
    const int32_t current = GetFocus();
    if (on && number == current)
        return;
    if (on && current != 0)
        SetFocus(current, false);
    for (CThumbnailListView* page : fv::preview::Items(sThumbnailListViews)) {
        for (ArrayIndexT i = 1; i <= ArrayIndexT(page->mThumbnails.GetCount()); ++i) {
            if (page->mThumbnails[i].number != number || !page->mThumbnails[i].view)
                continue;
            const bool was = page->mThumbnails[i].focused != 0;
            page->MarkFocus(i, on);
            // Only the page that gains the focus sends messages, both in a row here; Click
            // silences them on its own page and spaces them out itself.
            if (on && !was) {
                SThumbnail copy = page->mThumbnails[i];
                page->BroadcastMessage(msg_FocusChanging, &copy);
                page->BroadcastMessage(msg_FocusChanged, &copy);
            }
        }
    }
}

// Looks on the given page first and on the bound pages if that one has no focus. Only the inside
// of the outline is redrawn, so the frame around it stays untouched.
void CThumbnailListView::UpdateFocusedThumbnail(bool redraw, CThumbnailListView* page) {
    SThumbnail t;
    CThumbnailListView* holder = nullptr;
    if (page && page->GetFocusedThumbnailInfo(t))
        holder = page;
    else if (!GetFocusedThumbnail(t, &holder))
        return;
    if (!holder->IsVisible())
        return;
    UniqueRgn outline = MakeRgn(holder->CalcThumbnailFrameRegion(t.frame));
    Rect inside{};
    GetRegionBounds(outline.get(), &inside);
    InsetRect(&inside, 3, 3);
    holder->AdjustThumbnailView(t, false);
    if (redraw)
        if (WindowRef window = holder->GetMacWindow()) {
            const Rect port = holder->ToPort(inside);
            InvalWindowRect(window, &port);
        }
}

void CThumbnailListView::RefreshThumbnail(const SThumbnail& thumb) {
    if (!thumb.view)
        return;
    SThumbnail found;
    CThumbnailListView* page = nullptr;
    if (!GetIndThumbnail(thumb.number, found, &page) || !page->IsVisible())
        return;
    page->InvalidateCell(found);
    page->UpdatePort();
}

void CThumbnailListView::UpdateAllThumbnail() {
    for (CThumbnailListView* page : fv::preview::Items(sThumbnailListViews))
        for (ArrayIndexT i = 1; i <= ArrayIndexT(page->mThumbnails.GetCount()); ++i)
            page->AdjustThumbnailView(page->mThumbnails[i], true);
}

// Returns the thumbnail's number, not its position on the page, and 0 for a null or unknown view.
int32_t CThumbnailListView::GetThumbnailViewToIndex(const CImageView* view) {
    if (!view)
        return 0;
    for (CThumbnailListView* page : fv::preview::Items(sThumbnailListViews))
        for (ArrayIndexT i = 1; i <= ArrayIndexT(page->mThumbnails.GetCount()); ++i)
            if (page->mThumbnails[i].view == view)
                return page->mThumbnails[i].number;
    return 0;
}

void CThumbnailListView::SetImageValue(const CImageValue& width, const CImageValue& height,
                                       int32_t number) {
    // 0 stands for the focused thumbnail. If nothing is focused the number stays 0, the search
    // below fails and no value is changed.
    if (number == 0)
        number = GetFocus();
    SThumbnail t;
    CThumbnailListView* page = nullptr;
    if (!GetIndThumbnail(number, t, &page))
        return;
    // `t` is a copy, so the values have to be written into the page's own array.
    for (ArrayIndexT i = 1; i <= ArrayIndexT(page->mThumbnails.GetCount()); ++i) {
        if (page->mThumbnails[i].number == number) {
            page->mThumbnails[i].widthValue = width;
            page->mThumbnails[i].heightValue = height;
        }
    }
}

bool CThumbnailListView::GetImageValue(CImageValue& width, CImageValue& height, int32_t number) {
    if (number == 0)
        number = GetFocus();
    SThumbnail t;
    if (!GetIndThumbnail(number, t))
        return false;
    width = t.widthValue;
    height = t.heightValue;
    return true;
}

void CThumbnailListView::GetAllImage(TArray<CImage*>& out, bool checkedOnly) {
    // The first pass stores every view's crop in its image, checked or not, so the images handed
    // out below carry the current selection.
    for (CThumbnailListView* page : fv::preview::Items(sThumbnailListViews)) {
        for (ArrayIndexT i = 1; i <= ArrayIndexT(page->mThumbnails.GetCount()); ++i) {
            const SThumbnail& t = page->mThumbnails[i];
            if (!t.image || !t.view)
                continue;
            TRect<double> crop;
            t.view->GetCropRect(crop);
            t.image->SetSelectInfo(crop);
        }
    }
    for (CThumbnailListView* page : fv::preview::Items(sThumbnailListViews)) {
        for (ArrayIndexT i = 1; i <= ArrayIndexT(page->mThumbnails.GetCount()); ++i) {
            const SThumbnail& t = page->mThumbnails[i];
            if (!t.image)
                continue;
            if (checkedOnly && !(t.checkBox && t.checkBox->GetValue() == 1))
                continue;
            // Images are added behind whatever `out` already holds; it is not emptied first.
            out.AddItem(t.image);
        }
    }
}

namespace {

// Compares the pointer without following it, so the two functions below touch an image only if it
// is still on a bound page.
bool IsThumbnailImage(const TArray<CThumbnailListView*>& pages, CImage* image) {
    if (!image)
        return false;
    for (CThumbnailListView* page : fv::preview::Items(pages)) {
        const int32_t n = int32_t(page->GetThumbnailCount());
        for (int32_t i = 1; i <= n; ++i) {
            SThumbnail t;
            if (page->GetThumbnailInfo(i, t) && t.image == image)
                return true;
        }
    }
    return false;
}

} // namespace

void CThumbnailListView::SetCurrentItemID(uint32_t purpose, uint32_t outputSize, CImage* image) {
    if (!IsThumbnailImage(sThumbnailListViews, image))
        return;
    // 0 means "leave this one as it is", so one of the two can be set alone.
    if (purpose)
        image->SetPurItemID(purpose);
    if (outputSize)
        image->SetOutItemID(outputSize, false);
}

bool CThumbnailListView::GetCurrentItemID(uint32_t* purpose, uint32_t* outputSize, CImage* image) {
    if (!IsThumbnailImage(sThumbnailListViews, image))
        return false;
    if (purpose)
        *purpose = uint32_t(image->GetPurItemID());
    if (outputSize)
        *outputSize = uint32_t(image->GetOutItemID());
    return true;
}

void CThumbnailListView::Cleanup(bool deleteImages) {
    if (deleteImages) {
        TArray<CImage*> images;
        for (CThumbnailListView* page : fv::preview::Items(sThumbnailListViews))
            for (ArrayIndexT i = 1; i <= ArrayIndexT(page->mThumbnails.GetCount()); ++i)
                if (CImage* image = page->mThumbnails[i].image) {
                    // The image is taken from its cell and its view before any is deleted, so no
                    // view is left pointing to a deleted image while the rest go.
                    page->mThumbnails[i].image = nullptr;
                    if (page->mThumbnails[i].view)
                        page->mThumbnails[i].view->SetImage(nullptr);
                    images.AddItem(image);
                }
        for (CImage* image : fv::preview::Items(images))
            delete image;
    }
    // Each page takes itself off the list in its destructor, which is what ends this loop.
    while (sThumbnailListViews.GetCount() > 0)
        delete sThumbnailListViews[ArrayIndexT(sThumbnailListViews.GetCount())];
}

// Shrinks the given size to what the grid really fills: 400 x 300 with one row and two columns
// becomes 400 x 250. Zero rows or columns leave it unchanged.
void CThumbnailListView::CalcBestThumbnailViewFrameSize(uint32_t rows, uint32_t columns,
                                                        int16_t& width, int16_t& height) {
    if (rows == 0 || columns == 0)
        return;
    int32_t w = 0, h = 0;
    CellSize(width, height, rows, columns, w, h);
    width = int16_t(int32_t(columns) * w);
    height = int16_t(int32_t(rows) * h);
}

void CThumbnailListView::GetViewMargin(int32_t& top, int32_t& left, int32_t& bottom, int32_t& right,
                                       int32_t cells) {
    // The first set also serves a page of one cell; a page of 9 takes the last one.
    if (cells <= 4) {
        top = 36;
        left = 6;
        bottom = 35;
        right = 6;
    } else if (cells <= 6) {
        top = 10;
        left = 59;
        bottom = 9;
        right = 59;
    } else {
        top = 14;
        left = 29;
        bottom = 13;
        right = 29;
    }
}
