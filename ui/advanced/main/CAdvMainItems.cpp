// The output-size pop-up of the page rebuilt from its purpose, the user's own sizes coming back
// from the custom-size window, the other film frames following their items, and the crop and
// output size fitted to a new output resolution or to the largest size.
#include "ui/advanced/main/CAdvMain.h"

#include "classlib/LPopupButton.h"
#include "core/runtime/CMessageSender.h"
#include "core/types/UGeometry.h"
#include "pipeline/image/CImage.h"
#include "toolbox/Menus.h"
#include "toolbox/Resources.h"
#include "ui/advanced/main/CAdvHost.h"
#include "ui/framework/UIGuards.h"
#include "ui/main/output/COutputSizeSettings.h"
#include "ui/main/preview/CImageView.h"
#include "ui/simple/custom/CustomSizeFiles.h"
#include "ui/simple/items/COutputSizeItem.h"
#include "ui/simple/items/CPurposeItem.h"
#include "ui/simple/items/SimItemTables.h"
#include "ui/tone/owner/CAdvTone.h"

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <vector>

namespace {

// A Pascal string: the first byte is the length, 2. In Mac menu text the parenthesis disables an
// entry and the hyphen draws it as a dividing line.
constexpr unsigned char kSeparatorName[] = "\x02(-";

// Gives the 1-based place of an item, as menu positions are counted, and 0 for no match, an id of
// 0 or a null purpose. Separators count as places: in the order size, separator, size, the second
// size is at 3.
long PositionOf(const CPurposeItem* purpose, uint32_t id) {
    const auto* items = purpose ? purpose->GetSubItems() : nullptr;
    if (!items || id == 0)
        return 0;
    for (size_t i = 0; i < items->size(); ++i)
        if ((*items)[i] && (*items)[i]->GetItemID() == id)
            return long(i + 1);
    return 0;
}

// The output sizes of one class with a non-zero id, in their order.
void ExtractOutputSizeItems(const std::vector<CSimItem*>& items, uint32_t purposeClass,
                            std::vector<CSimItem*>& out) {
    for (CSimItem* item : items) {
        auto* size = dynamic_cast<COutputSizeItem*>(item);
        if (size && size->GetItemID() != 0 && size->GetPourType() == purposeClass)
            out.push_back(size);
    }
}

// The new item belongs to the list it is put in. No id is set here; SortAdvOutputSize recognises
// separators by id 0 and deletes them the next time it runs.
void AppendSeparatorItem(std::vector<CSimItem*>& out) {
    SSimItemDesc desc;
    SetDescName(desc, kSeparatorName);
    out.push_back(new COutputSizeItem(desc));
}

} // namespace

// --- The output-size pop-up ------------------------------------------------------------------

void CAdvMain::SortAdvOutputSize(CPurposeItem* purpose) {
    if (!purpose || !purpose->GetSubItems())
        return;
    // A copy, because the calls to RemoveSubItem below change the purpose's own list while this
    // one is walked.
    const std::vector<CSimItem*> items = *purpose->GetSubItems();
    std::vector<CSimItem*> sorted;
    // The groups come in the order class 0, print, screen, each keeping its items' existing order.
    // A separator follows each group, even an empty one: A, then B and C, then D give A, -, B, C,
    // -, D, -.
    for (uint32_t purposeClass : {0u, simitem::kPrintPurpose, simitem::kScreenPurpose}) {
        ExtractOutputSizeItems(items, purposeClass, sorted);
        AppendSeparatorItem(sorted);
    }
    // Everything is detached before anything is deleted, so the purpose does not hold a pointer to
    // a deleted separator. The sizes themselves are not copied; the same objects are added again
    // in the new order.
    for (CSimItem* item : items)
        purpose->RemoveSubItem(item);
    // The old separators go; every other sub-item has a place in the new order.
    for (CSimItem* item : items)
        if (item && item->GetItemID() == 0)
            delete item;
    for (CSimItem* item : sorted)
        purpose->AddSubItem(item);
}

void CAdvMain::BuildPurposeItem(bool useDefault, bool setCrop, bool resetCrop,
                                bool buildResolution, bool appendCustom) {
    if (!mAdvPurposeItem)
        return;
    // Custom sizes are added before sorting, so that they land in their proper group and the menu
    // below is built from the final order.
    if (appendCustom)
        AppendCustomOutputSizeItem(mAdvPurposeItem);
    SortAdvOutputSize(mAdvPurposeItem);
    if (mOutputSizePopup) {
        // Rebuilding the menu must not be taken for a choice by the user, so listening is off
        // meanwhile. The former state is put back, which keeps it off for a caller that had
        // already stopped it.
        const bool listening = mListening;
        mListening = false;
        MenuRef menu = mOutputSizePopup->GetMacMenuH();
        mAdvPurposeItem->BuildMenu(menu, 0);
        if (mAdvPurposeItem->IsSupportCustomMenu() && CountMenuItems(menu) > 0) {
            // The last entry opens the custom-size window; it stands for no size.
            Str255 text{};
            GetIndString(text, kCustomEntryList, 1);
            AppendMenuItemText(menu, reinterpret_cast<const unsigned char*>("\x01 "));
            SetMenuItemText(menu, CountMenuItems(menu), text);
            // CountMenuItems is asked again after appending, so it names the new last entry. Its
            // reference value 0 matches no size, as PositionOf also treats an id of 0 as none.
            SetMenuItemRefCon(menu, CountMenuItems(menu), 0);
        }
        mOutputSizePopup->MenuChanged();
        mListening = listening;
    }
    uint32_t output = mOutputSizeItemID[0];
    // The remembered size is kept only if it is still among the purpose's sizes and no default was
    // asked for. Otherwise the default size takes over, the saved crop is dropped and a crop reset
    // is forced.
    const bool known = !useDefault && dynamic_cast<COutputSizeItem*>(
                                          mAdvPurposeItem->FindSubItem(output)) != nullptr;
    if (!known) {
        output = kDefaultOutputSizeID;
        resetCrop = true;
        mSavedCrop = TRect<double>();
        mUnitsFlags = kUnitsFromItemTyped;
    }
    SetCurrentItemID(0, output, nullptr);
    // The position is looked up after sorting, since that decides the menu order. PositionOf may
    // return 0, so the position is raised to at least 1, the first entry.
    OnCommonOutputSizeItem(std::max<long>(1, PositionOf(mAdvPurposeItem, output)), resetCrop,
                           setCrop, nullptr, mOutputSizePopup, false, buildResolution,
                           useDefault);
    if (mOutputSizePopup)
        mOutputSizePopup->Refresh();
    // The units flag set for the default case serves just the call above and is cleared so that it
    // does not affect later size changes.
    mUnitsFlags = 0;
}

void CAdvMain::RefrectOutputSize(CImage* image) {
    if (!image || !mOutputSizePopup || !mHost)
        return;
    // Finds the menu entry of the image's own output size. When the purpose does not contain that
    // size the pop-up stays as it is, but the item resolution below is still rebuilt.
    const long position = PositionOf(mAdvPurposeItem, uint32_t(image->GetOutItemID()));
    if (position > 0 && mOutputSizePopup->GetValue() != position) {
        // The pop-up follows the image here, which is not a choice by the user, so its broadcast
        // is held back while the value changes.
        StStopBroadcaster quiet(mOutputSizePopup);
        StHideItem hidden(mOutputSizePopup);
        mOutputSizePopup->SetValue(SInt32(position));
    }
    mHost->GetOutputSettings().BuildItemResolution(false, image);
}

// --- The custom-size window's verdict ---------------------------------------------------------

void CAdvMain::OnRebuildOutputSizeMenu(const SCustomItemData* data) {
    if (!data)
        return;
    if (data->changed) {
        if (!mAdvPurposeItem)
            return;
        // Has to run before the custom sizes are removed. It looks up each frame's old size in
        // this purpose and compares it with the window's list, which would be impossible once the
        // old items are gone.
        CheckOtherImageforCustom(mAdvPurposeItem, *data);
        SetCurrentItemID(data->currentPurpose, data->currentItemID, nullptr);
        // The custom sizes are gathered first and removed afterwards, because removing them inside
        // the first loop would change the list being walked.
        std::vector<CSimItem*> custom;
        if (const auto* items = mAdvPurposeItem->GetSubItems())
            for (CSimItem* item : *items)
                if (auto* size = dynamic_cast<COutputSizeItem*>(item); size && size->IsCustomItem())
                    custom.push_back(size);
        for (CSimItem* item : custom)
            mAdvPurposeItem->RemoveSubItem(item);
        // The window's sizes live as long as the window: the purpose keeps copies of its own.
        for (const std::vector<COutputSizeItem*>* list : {data->printItems, data->screenItems}) {
            if (!list)
                continue;
            for (const COutputSizeItem* listed : *list) {
                if (!listed)
                    continue;
                SAdvItemDesc desc;
                listed->Flatten(&desc);
                auto* copy = new COutputSizeItem(desc.desc);
                // The class is set separately after the copy is built from the flattened
                // description. SortAdvOutputSize groups by it, so the copy needs the same class as
                // the window's item.
                copy->SetPourType(listed->GetPourType());
                mAdvPurposeItem->AddSubItem(copy);
            }
        }
        // Saved once the purpose holds the copies, so the saved menu contains the new custom
        // sizes.
        if (mHost)
            mHost->OnSaveOutputSizeMenu(mAdvPurposeItem);
    }
    // Reached even when nothing was changed in the window: the host still receives the verdict.
    if (mHost)
        mHost->DistinguishPurpose(*data);
}

// Brings the other film frames into line with the edited custom sizes. Sizes are matched by name
// and not by id, so a frame can follow a size that came back under a new id. The current image is
// left to the caller.
void CAdvMain::CheckOtherImageforCustom(CPurposeItem* purpose, const SCustomItemData& data) {
    CImage* current = mHost ? mHost->GetCurrentImage() : nullptr;
    if (!purpose || !current || !InFilmThumbnailMode())
        return;
    // Image views are counted from 1, hence the inclusive upper limit. The count is read once,
    // before the loop.
    for (long n = 1, count = mHost->GetImageViewCount(); n <= count; ++n) {
        CImageView* view = mHost->GetIndImageView(n);
        CImage* image = view ? view->GetImage() : nullptr;
        if (!image || image == current)
            continue;
        const uint32_t id = uint32_t(image->GetOutItemID());
        auto* own = dynamic_cast<COutputSizeItem*>(purpose->FindSubItem(id));
        // Frames with a standard size, or with an id this purpose does not know, are unaffected by
        // the window's changes.
        if (!COutputSizeItem::IsCustomItem(id) || !own)
            continue;
        unsigned char name[256] = {};
        own->GetItemName(name);
        const COutputSizeItem* found = nullptr;
        for (const std::vector<COutputSizeItem*>* list : {data.printItems, data.screenItems}) {
            if (!list || found)
                continue;
            for (const COutputSizeItem* listed : *list) {
                unsigned char other[256] = {};
                if (listed)
                    listed->GetItemName(other);
                // Names are Pascal strings, so the comparison covers the length byte and the
                // characters: three bytes for "A4". Comparing the length too keeps a name from
                // matching a longer one that starts the same way. The print list is searched
                // first, and the first match wins.
                if (listed && std::memcmp(name, other, size_t(name[0]) + 1) == 0) {
                    found = listed;
                    break;
                }
            }
        }
        if (!found) {
            // No size of that name is left in either list, so the frame falls back to the default
            // size.
            image->SetOutItemID(kDefaultOutputSizeID, true);
            continue;
        }
        const bool edited =
            std::find(data.sameNameIDs.begin(), data.sameNameIDs.end(), id) != data.sameNameIDs.end();
        // The id is written again even if it is unchanged, because the measurements, units, class
        // or contents behind it are different. A frame whose size is the same in all these
        // respects is left alone.
        if (found->GetItemID() != id || found->GetWidth() != own->GetWidth() ||
            found->GetHeight() != own->GetHeight() || found->GetUnits() != own->GetUnits() ||
            found->GetPourType() != own->GetPourType() || edited)
            image->SetOutItemID(found->GetItemID(), true);
    }
}

// --- The other film frames -------------------------------------------------------------------

void CAdvMain::CheckAndApplyOtherImage() {
    CImage* current = mHost ? mHost->GetCurrentImage() : nullptr;
    if (!current || !InFilmThumbnailMode())
        return;
    COutputSizeSettings& settings = mHost->GetOutputSettings();
    CMessageSender* bus = CMessageSender::GetCurrentSender();
    for (long n = 1, count = mHost->GetImageViewCount(); n <= count; ++n) {
        CImageView* view = mHost->GetIndImageView(n);
        CImage* image = view ? view->GetImage() : nullptr;
        if (!image || image == current)
            continue;
        // An image with no usable purpose is given the default one, and the lookup is repeated so
        // that the size below is searched in a purpose that matches the image's new id.
        CPurposeItem* purpose = settings.GetPurposeItem(image, true);
        if (!purpose) {
            image->SetPurItemID(kDefaultPurposeID);
            purpose = settings.GetPurposeItem(image, true);
        }
        COutputSizeItem* item = settings.GetOutputSizeItem(image, purpose);
        TRect<double> crop;
        bool render = false;
        // A frame whose size is no longer found gets the default size, an unset crop and a new
        // preview. A frame whose size still exists starts from the crop its view already has and
        // is not rendered again.
        if (!item) {
            image->SetOutItemID(kDefaultOutputSizeID, false);
            item = settings.GetOutputSizeItem(image, purpose);
            render = true;
        } else {
            view->GetCropRect(crop);
        }
        {
            StStopBroadcaster quiet(view);
            // The saved crop is replaced by this frame's crop before the default crop is placed,
            // so that the state left from another frame is not the one in force.
            mSavedCrop = crop;
            const bool placed = SetSimpleDefaultCrop(true, item, view);
            ScaleAdjust(image, !placed);
        }
        if (mHost && !mHost->IsAdvancedMode()) {
            // The flag is set before the lookup because it selects the item as the source of the
            // units. Outside advanced mode each frame takes its units from there.
            mUnitsFlags = kUnitsFromItem;
            uint32_t units = 0;
            GetPurposeItemIDAndUnits(nullptr, &units, image, false);
            image->SetUnits(units);
        }
        if (render)
            bus->PostMessage(nullptr, kMsgLivePreview,
                             CLivePreviewQueue::MakeParam1(true, AutoToneLocked()),
                             mLivePreview.TokenFor(view), 0);
    }
}

// Refits the other film frames marked dirty. In contrast to CheckAndApplyOtherImage, it requests a
// new preview for each frame it handles and records the crop in the image.
void CAdvMain::ApplyOtherImageforCustom() {
    CImage* current = mHost ? mHost->GetCurrentImage() : nullptr;
    if (!current || !InFilmThumbnailMode())
        return;
    COutputSizeSettings& settings = mHost->GetOutputSettings();
    CMessageSender* bus = CMessageSender::GetCurrentSender();
    for (long n = 1, count = mHost->GetImageViewCount(); n <= count; ++n) {
        CImageView* view = mHost->GetIndImageView(n);
        CImage* image = view ? view->GetImage() : nullptr;
        if (!image || image == current || !image->IsDirty())
            continue;
        TRect<double> crop;
        {
            StStopBroadcaster quiet(view);
            CPurposeItem* purpose = settings.GetPurposeItem(image, false);
            COutputSizeItem* item = settings.GetOutputSizeItem(image, purpose);
            const bool placed = SetSimpleDefaultCrop(true, item, view);
            // If the frame's size cannot be placed, it changes to the default size and tries once
            // more. placed keeps the first result, so ScaleAdjust is still told that the frame's
            // own size failed.
            if (!placed) {
                image->SetOutItemID(kDefaultOutputSizeID, false);
                SetSimpleDefaultCrop(true, settings.GetOutputSizeItem(image, purpose), view);
            }
            uint32_t units = 0;
            GetPurposeItemIDAndUnits(nullptr, &units, image, false);
            image->SetUnits(units);
            ScaleAdjust(image, !placed);
            // Read after the scale has been adjusted, so that the selection stored in the image
            // below is the final crop and not an earlier stage of it.
            view->GetCropRect(crop);
        }
        image->SetSelectInfo(crop);
        bus->PostMessage(nullptr, kMsgLivePreview,
                         CLivePreviewQueue::MakeParam1(true, AutoToneLocked()),
                         mLivePreview.TokenFor(view), 0);
    }
}

void CAdvMain::ApplyUnitsOtherImage() {
    CImage* current = mHost ? mHost->GetCurrentImage() : nullptr;
    if (!current || !InFilmThumbnailMode())
        return;
    // The flag is set once around the whole loop so that each lookup takes the units from the
    // item. Afterwards it names the image as the source, since the images now hold the right
    // units.
    mUnitsFlags = kUnitsFromItem;
    for (long n = 1, count = mHost->GetImageViewCount(); n <= count; ++n) {
        CImageView* view = mHost->GetIndImageView(n);
        CImage* image = view ? view->GetImage() : nullptr;
        if (!image || image == current)
            continue;
        uint32_t units = 0;
        GetPurposeItemIDAndUnits(nullptr, &units, image, false);
        image->SetUnits(units);
    }
    mUnitsFlags = kUnitsFromImage;
}

// --- Crop and output size at the limits ------------------------------------------------------

void CAdvMain::AdjustMaximumCrop(const CImageValue& width, const CImageValue& height) {
    CImageView* view = ActiveView();
    if (!view || !mHost)
        return;
    TRect<double> crop;
    view->GetCropRect(crop);
    if (crop.IsEmpty())
        return;
    const double P = PreviewResolution();
    const double R = OutputResolution(nullptr);
    // The whole preview: the zoomed area while zoomed in, else the scannable area.
    TRect<double> whole;
    double maxW = 0, maxH = 0;
    if (mHost->IsZoomMode() && P > 0) {
        view->GetImageFrame(whole);
        maxW = whole.Width() * R / P;
        maxH = whole.Height() * R / P;
    } else {
        double w = 0, h = 0;
        // Asked twice on purpose: at the preview resolution for the rectangle the crop is set to,
        // and at the output resolution for the pixel limits the given size is compared with.
        GetMaxAreaSize(EColorMode(Cap(kCapColorMode)), (unsigned long)P, &w, &h, &whole, nullptr,
                       false);
        GetMaxAreaSize(EColorMode(Cap(kCapColorMode)), (unsigned long)R, &maxW, &maxH, nullptr,
                       nullptr, false);
    }
    const uint32_t units = Cap(kCapUnits);
    const short digits = units == simitem::kUnitsPixels ? 0 : 2;
    const CImageValue mxW(maxW, uint32_t(R), simitem::kUnitsPixels), mxH(maxH, uint32_t(R), simitem::kUnitsPixels);
    // Both sides have to match at the shown precision, whole pixels or two decimals. If just one
    // side is at its maximum the crop stays as it is.
    if (CImageValue::Compare(mxW, width, units, digits, true) &&
        CImageValue::Compare(mxH, height, units, digits, true)) {
        StStopBroadcaster quiet(view);
        view->SetCropRect(whole, false);
    }
}

// Fits the crop to the area and the minimum, then converts the stored size to the present output
// resolution. The size is stored and also returned through width and height. Without a view or a
// valid resolution, the two hold the stored size unchanged.
void CAdvMain::SetAdjustResolutionCrop(CImageValue& width, CImageValue& height,
                                       CImageView* view) {
    const bool passed = view != nullptr;
    if (!view)
        view = ActiveView();
    const double P = PreviewResolution();
    const double R = OutputResolution(passed ? view : nullptr);
    GetImageValue(width, height);
    if (!view || P <= 0 || R <= 0)
        return;
    TRect<double> area;
    double areaW = 0, areaH = 0;
    GetMaxAreaSize(EColorMode(Cap(kCapColorMode)), (unsigned long)P, &areaW, &areaH, &area,
                   view->GetImage(), false);
    long minRes = 0;
    SDim32 minimum{};
    COutputSizeSettings::GetMinCropSize(minRes, minimum);
    // The minimum is given in pixels at minRes, so it is rescaled to preview pixels. minRes is a
    // divisor and has to be filled in by GetMinCropSize.
    const double mw = double(minimum.width) * P / double(minRes);
    const double mh = double(minimum.height) * P / double(minRes);

    TRect<double> crop;
    view->GetCropRect(crop);
    if (crop.Width() < DBL_EPSILON || crop.Height() < DBL_EPSILON) {
        crop = TRect<double>();
    } else {
        // A crop wholly outside the area is kept, since replacing it by the empty intersection
        // would turn it into "no crop". The minimum is applied after the limit, so a tiny crop at
        // the edge may reach past the area.
        const TRect<double> inside = crop.SectRect(area);
        if (!inside.IsEmpty())
            crop = inside;
        crop.right = std::max(crop.right, crop.left + mw);
        crop.bottom = std::max(crop.bottom, crop.top + mh);
    }
    {
        StStopBroadcaster quiet(view);
        view->SetCropRect(crop, false);
    }
    // The physical length stays; the pixel count follows the resolution.
    width.SetPx(width.Centimetres() / 2.54 * R, -1);
    // A length of 10.16 cm is 4 inches, which makes 1200 pixels at R = 300 and 2400 at 600.
    height.SetPx(height.Centimetres() / 2.54 * R, -1);
    if (!area.IsEmpty()) {
        const double k = R / P;
        const TRect<double> areaR(area.left * k, area.top * k, area.right * k, area.bottom * k);
        TRect<double> cropR = crop.IsEmpty()
                                  ? areaR
                                  : TRect<double>(crop.left * k, crop.top * k, crop.right * k,
                                                  crop.bottom * k);
        // The wanted size is laid out from the crop's top-left corner, so the room to the right
        // and below limits it. In an area 2400 wide, a crop starting at 1800 cuts a wanted width
        // of 1200 down to 600. An empty crop starts at the area's own corner.
        const TRect<double> wanted(cropR.left, cropR.top, cropR.left + width.Pixels(),
                                   cropR.top + height.Pixels());
        const TRect<double> fitted = wanted.SectRect(areaR);
        const double minW = double(minimum.width) * R / double(minRes);
        const double minH = double(minimum.height) * R / double(minRes);
        // The minimum, rescaled to the output resolution, is applied last and so outweighs the
        // limit of the area.
        width.SetPx(std::max(fitted.Width(), minW), -1);
        height.SetPx(std::max(fitted.Height(), minH), -1);
    }
    SetImageValue(width, height);
}
