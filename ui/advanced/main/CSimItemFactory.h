// Builds the scan-setting item tree from descriptor tables: output sizes, then purposes (which
// find their output sizes by item number), then image sources (which find their purposes). The
// advanced settings panel owns one and builds the tree through it when it is created; the items
// it builds belong to the item registry, the per-purpose copies of the free-crop size to the
// factory.
#pragma once

#include "ui/simple/items/COutputSizeItem.h"
#include "ui/simple/items/CSimItem.h"

#include <memory>
#include <vector>

class CPurposeItem;

// What building the tree needs to know of its surroundings.
class CSimItemContext {
public:
    virtual ~CSimItemContext() = default;
    // The layout language (string list 17000, item 1) is "Japanese", or "English".
    virtual bool IsJapaneseLayout() const = 0;
    virtual bool IsEnglishLayout() const = 0;
    // The device has the film-adapter feature and reports its adapter as enabled.
    virtual bool IsFilmAdapterEnabled() const = 0;
    // Appends the user-defined sizes saved for a purpose that has just been built.
    virtual void AppendCustomOutputSizeItem(CSimItem* purpose) = 0;
};

class CSimItemFactory {
public:
    explicit CSimItemFactory(CSimItemContext& context) : mContext(context) {}
    CSimItemFactory(const CSimItemFactory&) = delete;
    CSimItemFactory& operator=(const CSimItemFactory&) = delete;

    // Builds the items of a table in order and answers the last one built (null when none).
    // A purpose row without layout-variant bits is only remembered as the base of the rows
    // that follow; a variant of the base is built for its layout only, under the base's id.
    CSimItem* CreateSimItems(const SSimItemDesc* rows, long count);

    // The latest copy of the free-crop size made for a purpose.
    COutputSizeItem* GetFreeCropCopy() const {
        return mFreeCropCopies.empty() ? nullptr : mFreeCropCopies.back().get();
    }

private:
    CSimItem* CreateImageSource(const SSimItemDesc& row);
    CSimItem* CreatePurpose(const SSimItemDesc& row);
    void AddOutputSizes(CPurposeItem& purpose, uint32_t mask);

    CSimItemContext& mContext;
    uint32_t mBasePurposeID = 0;
    bool mHasBasePurpose = false;
    std::vector<std::unique_ptr<COutputSizeItem>> mFreeCropCopies;
};
