// A scan-setting item: an image source, a purpose or an output size. Items form a tree (each
// source lists the purposes it allows, each purpose the output sizes) from which the pages fill
// their pop-up menus. Every item built from a descriptor joins the class-wide registry, in order
// of construction, and leaves it when destroyed; the registry owns the tree (`Release`).
#pragma once

#include "toolbox/Menus.h"
#include "ui/simple/items/SSimItemDesc.h"

#include <cstdint>
#include <memory>
#include <vector>

class CSimItem {
public:
    // An unregistered empty item (id 0, no name), used as a temporary root to collect items.
    CSimItem();
    explicit CSimItem(const SSimItemDesc& desc);
    virtual ~CSimItem();
    CSimItem& operator=(const CSimItem&) = delete;

    uint32_t GetItemID() const { return mItemID; }
    // Copies the length-prefixed name out (up to 255 characters).
    void GetItemName(unsigned char* name) const;
    void SetItemName(const unsigned char* name);

    // The children in order, or null before the first was added. The item owns the list, not
    // the items in it; one item may be the child of several parents.
    const std::vector<CSimItem*>* GetSubItems() const { return mSubItems.get(); }
    long GetSubItemCount() const;
    void AddSubItem(CSimItem* item);
    void RemoveSubItem(CSimItem* item);
    // The 1-based position of the first child whose id is exactly id; 0 when none.
    long GetIndex(uint32_t id) const;
    CSimItem* FindSubItem(uint32_t id) const;

    // Rebuilds a menu from the children whose ids have every bit of mask (all for mask 0):
    // each entry shows the item's name literally and carries the item as its reference value.
    void BuildMenu(MenuRef menu, uint32_t mask) const;

    // The item's id and name in a descriptor whose other fields are zero.
    void Flatten(SSimItemDesc* desc) const;

    // Appends to parent every registered item whose id has a bit of mask, in registry order.
    static void FindItemByCategory(uint32_t mask, CSimItem* parent);
    // The first registered item whose id has a bit of mask and whose id & idMask is value.
    static CSimItem* FindItem(uint32_t mask, uint32_t idMask, uint32_t value);
    // The first registered item with exactly this id.
    static CSimItem* FindItem(uint32_t id);
    // Deletes every registered item; the registry is empty afterwards.
    static void Release();
    static size_t GetRegisteredCount() { return sSimItems.size(); }

protected:
    // A copy of id and name that stays out of the registry.
    CSimItem(const CSimItem& other);
    // The name from string list listID at the descriptor's index when its own name is empty.
    void TakeName(const SSimItemDesc& desc, short listID);

private:
    static std::vector<CSimItem*> sSimItems;

    uint32_t mItemID = 0;
    Str255 mName = {0};
    std::unique_ptr<std::vector<CSimItem*>> mSubItems;
    bool mRegistered = false;
};
