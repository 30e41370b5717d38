/*
 * Builds the scan-setting tree by matching the bits of each row's mask against the numbers of
 * items built earlier; a child that comes later in the tables is skipped without an error.
 * CreateSimItems picks a builder by category bit: image sources link purposes, and purposes link
 * output sizes through AddOutputSizes. The base purpose is remembered in members across rows and
 * calls, so a variant row depends on the base row before it.
 */
#include "ui/advanced/main/CSimItemFactory.h"

#include "ui/simple/items/CImageSourceItem.h"
#include "ui/simple/items/CPurposeItem.h"

namespace {

using namespace simitem;

// Children are matched up to bit 2 of a source's mask and up to bit 21 of a purpose's.
constexpr uint32_t kLastPurposeNumber = 0x4;
constexpr uint32_t kLastOutputSizeNumber = 0x200000;
// Item numbers of the output sizes: free crop, then print sizes, then screen sizes.
constexpr uint32_t kFreeCropNumber = 0x1;
constexpr uint32_t kFirstPrintNumber = 0x2;
constexpr uint32_t kLastPrintNumber = 0x1000;
constexpr uint32_t kFirstScreenNumber = 0x2000;

} // namespace

CSimItem* CSimItemFactory::CreateSimItems(const SSimItemDesc* rows, long count) {
    CSimItem* last = nullptr;
    for (long i = 0; i < count; ++i) {
        const SSimItemDesc& row = rows[i];
        CSimItem* built = nullptr;
        if (row.id & kImageSourceCategory)
            built = CreateImageSource(row);
        else if (row.id & kPurposeCategory)
            built = CreatePurpose(row);
        else if (row.id & kOutputSizeCategory)
            built = new COutputSizeItem(row);
        if (built)
            last = built;
    }
    return last;
}

CSimItem* CSimItemFactory::CreateImageSource(const SSimItemDesc& row) {
    if (IsFilmSource(row.id) && !mContext.IsFilmAdapterEnabled())
        return nullptr;
    auto* source = new CImageSourceItem(row);
    // A mask of 0x5 links purposes 0x1 and 0x4 and passes over 0x2. A number that has no item yet
    // is left out.
    for (uint32_t number = 1; number <= kLastPurposeNumber; number <<= 1) {
        if ((row.mask & number) == 0)
            continue;
        if (CSimItem* purpose = CSimItem::FindItem(kPurposeCategory, kNumberMask, number))
            source->AddSubItem(purpose);
    }
    return source;
}

CSimItem* CSimItemFactory::CreatePurpose(const SSimItemDesc& row) {
    SSimItemDesc desc = row;
    const uint32_t variant = row.id & kVariantMask;
    if (variant == 0) {
        mBasePurposeID = row.id;
        mHasBasePurpose = true;
        return nullptr;
    }
    if (mHasBasePurpose && (row.id & kNumberMask) == (mBasePurposeID & kNumberMask)) {
        const bool japanese = mContext.IsJapaneseLayout();
        const bool forThisLayout =
            japanese ? variant == kJapaneseVariant : variant != kJapaneseVariant;
        if (!forThisLayout)
            return nullptr;
        // The variant keeps its own mask but takes the base's id, so one id names the purpose in
        // either layout. In the Japanese layout only kJapaneseVariant rows get this far; otherwise
        // the other variants do.
        desc.id = mBasePurposeID;
    }
    auto* purpose = new CPurposeItem(desc);
    AddOutputSizes(*purpose, desc.mask);
    mContext.AppendCustomOutputSizeItem(purpose);
    return purpose;
}

void CSimItemFactory::AddOutputSizes(CPurposeItem& purpose, uint32_t mask) {
    const uint32_t printUnits = mContext.IsEnglishLayout() ? kUnitsInches : kUnitsCentimetres;
    for (uint32_t number = 1; number <= kLastOutputSizeNumber; number <<= 1) {
        if ((mask & number) == 0)
            continue;
        auto* size = dynamic_cast<COutputSizeItem*>(
            CSimItem::FindItem(kOutputSizeCategory, kNumberMask, number));
        if (!size)
            continue;
        if (number == kFreeCropNumber) {
            // Each purpose keeps its own free crop, in its own class and units.
            auto copy = std::make_unique<COutputSizeItem>(*size);
            if (purpose.IsScreenItem()) {
                copy->SetPourType(kScreenPurpose);
                copy->SetUnits(kUnitsPixels);
            } else {
                copy->SetPourType(purpose.IsPrintItem() ? kPrintPurpose : 0);
                copy->SetUnits(printUnits);
            }
            // The raw pointer is taken before the move and stays valid when the vector grows,
            // since only the unique_ptrs are relocated.
            size = copy.get();
            mFreeCropCopies.push_back(std::move(copy));
        } else if (number >= kFirstScreenNumber) {
            // Sizes other than free crop are shared between purposes, not copied. That works
            // because their class and units follow from the number and the layout, not from the
            // purpose.
            size->SetPourType(kScreenPurpose);
            size->SetUnits(kUnitsPixels);
        } else if (number >= kFirstPrintNumber && number <= kLastPrintNumber) {
            size->SetPourType(kPrintPurpose);
            size->SetUnits(printUnits);
        }
        purpose.AddSubItem(size);
    }
}
