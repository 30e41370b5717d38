// Fuzz target: the records of user-defined output sizes as a saved file holds them (104 bytes
// each, back to back, a remainder ignored). Every record must read, become an item, show in a
// menu and write back without reading or writing outside its fields, whatever its name length
// and numbers.
//
// Input: the file's contents.
#include "ui/simple/items/COutputSizeItem.h"
#include "ui/simple/items/CPurposeItem.h"

#include "toolbox/Menus.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const size_t count = size / SAdvItemDesc::kStoredSize;
    // Items built from descriptors belong to the registry, which releases them all.
    auto& purpose = *new CPurposeItem(
        SSimItemDesc(0xA0000008, 0, "fuzz", UDataType(300u), UDataType(), UDataType(), 0));
    for (size_t i = 0; i < count; ++i) {
        SAdvItemDesc desc;
        AdvSwapBigToHost(data + i * SAdvItemDesc::kStoredSize, desc);
        if (desc.desc.id == 0)
            continue;
        auto* item = new COutputSizeItem(desc.desc);
        item->SetPourType(desc.pourType);
        purpose.AddSubItem(item);

        SAdvItemDesc flat;
        item->Flatten(&flat);
        uint8_t bytes[SAdvItemDesc::kStoredSize];
        AdvSwapHostToBig(flat, bytes);
        SAdvItemDesc back;
        AdvSwapBigToHost(bytes, back);
        if (back.desc.id != desc.desc.id || back.pourType != desc.pourType ||
            std::memcmp(back.desc.name, flat.desc.name, sizeof back.desc.name) != 0)
            std::abort();
    }
    MenuRef menu = NewMenu(1, nullptr);
    purpose.BuildMenu(menu, 0);
    if (CountMenuItems(menu) < purpose.GetSubItemCount())
        std::abort();
    DisposeMenu(menu);
    CSimItem::Release();
    return 0;
}
