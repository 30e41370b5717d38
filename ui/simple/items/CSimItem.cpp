/*
 * Keeps scan-setting items in a class-wide registry and links them into a tree from which menus
 * are filled. The descriptor constructor registers an item and the destructor takes it out again,
 * so a plain loop over the registry serves lookup, collection by category and final deletion.
 * Parents hold bare pointers and do not delete their children, so an item deleted on its own must
 * first leave its parents' lists through RemoveSubItem.
 */
#include "ui/simple/items/CSimItem.h"

#include "toolbox/Resources.h"

#include <algorithm>
#include <cstring>

std::vector<CSimItem*> CSimItem::sSimItems;

namespace {

// Menu item attribute: the item is drawn as a separator line.
constexpr MenuItemAttributes kSeparatorAttribute = kMenuItemAttrSeparator;

// Placeholder text under which an entry is appended before its real name is set, so that the
// name is never read for menu metacharacters.
const unsigned char kPlaceholder[] = {1, 'X'};

} // namespace

CSimItem::CSimItem() = default;

CSimItem::CSimItem(const SSimItemDesc& desc) : mItemID(desc.id), mRegistered(true) {
    // Limits the length byte to 63, so that the copy cannot run past the descriptor's 64-byte name
    // field.
    const size_t length = std::min<size_t>(desc.name[0], SSimItemDesc::kNameSize - 1);
    mName[0] = uint8_t(length);
    std::memcpy(mName + 1, desc.name + 1, length);
    sSimItems.push_back(this);
}

// Children are not copied and mRegistered stays false, so the destructor leaves the registry
// alone.
CSimItem::CSimItem(const CSimItem& other) : mItemID(other.mItemID) {
    std::memcpy(mName, other.mName, sizeof mName);
}

CSimItem::~CSimItem() {
    if (mRegistered)
        std::erase(sSimItems, this);
}

void CSimItem::GetItemName(unsigned char* name) const {
    std::memcpy(name, mName, size_t(mName[0]) + 1);
}

void CSimItem::SetItemName(const unsigned char* name) {
    std::memcpy(mName, name, size_t(name[0]) + 1);
}

void CSimItem::TakeName(const SSimItemDesc& desc, short listID) {
    if (desc.name[0] == 0)
        GetIndString(mName, listID, short(desc.nameIndex));
}

long CSimItem::GetSubItemCount() const {
    return mSubItems ? long(mSubItems->size()) : 0;
}

void CSimItem::AddSubItem(CSimItem* item) {
    if (!mSubItems)
        mSubItems = std::make_unique<std::vector<CSimItem*>>();
    mSubItems->push_back(item);
}

void CSimItem::RemoveSubItem(CSimItem* item) {
    if (mSubItems)
        std::erase(*mSubItems, item);
}

long CSimItem::GetIndex(uint32_t id) const {
    if (!mSubItems)
        return 0;
    for (size_t i = 0; i < mSubItems->size(); ++i) {
        if ((*mSubItems)[i]->GetItemID() == id)
            return long(i + 1);
    }
    return 0;
}

CSimItem* CSimItem::FindSubItem(uint32_t id) const {
    const long index = GetIndex(id);
    return index == 0 ? nullptr : (*mSubItems)[size_t(index - 1)];
}

void CSimItem::BuildMenu(MenuRef menu, uint32_t mask) const {
    // Deletes from the last entry down, since removing an entry renumbers those after it.
    for (UInt16 n = CountMenuItems(menu); n > 0; --n)
        DeleteMenuItem(menu, n);
    if (!mSubItems)
        return;
    for (CSimItem* item : *mSubItems) {
        if ((item->GetItemID() & mask) != mask)
            continue;
        // An item with id 0 goes through AppendMenu, which interprets metacharacters in the name,
        // such as a leading hyphen for a separator.
        if (item->GetItemID() == 0) {
            AppendMenu(menu, item->mName);
        } else {
            AppendMenuItemText(menu, kPlaceholder);
            SetMenuItemText(menu, CountMenuItems(menu), item->mName);
        }
        const MenuItemIndex entry = CountMenuItems(menu);
        if (entry == 0)
            continue;
        if (item->mName[0] != 0 && item->mName[1] == '-')
            ChangeMenuItemAttributes(menu, entry, 0, kSeparatorAttribute);
        SetMenuItemRefCon(menu, entry, reinterpret_cast<URefCon>(item));
    }
}

void CSimItem::Flatten(SSimItemDesc* desc) const {
    *desc = SSimItemDesc();
    desc->id = mItemID;
    SetDescName(*desc, mName);
}

void CSimItem::FindItemByCategory(uint32_t mask, CSimItem* parent) {
    for (CSimItem* item : sSimItems) {
        if ((item->GetItemID() & mask) != 0)
            parent->AddSubItem(item);
    }
}

CSimItem* CSimItem::FindItem(uint32_t mask, uint32_t idMask, uint32_t value) {
    for (CSimItem* item : sSimItems) {
        const uint32_t id = item->GetItemID();
        if ((id & mask) != 0 && (id & idMask) == value)
            return item;
    }
    return nullptr;
}

CSimItem* CSimItem::FindItem(uint32_t id) {
    for (CSimItem* item : sSimItems) {
        if (item->GetItemID() == id)
            return item;
    }
    return nullptr;
}

void CSimItem::Release() {
    // Each delete runs the destructor, which erases the item from the registry, so the loop ends.
    // An item shared by several parents is still deleted once.
    while (!sSimItems.empty())
        delete sSimItems.back();
}
