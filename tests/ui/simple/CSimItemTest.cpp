/*
 * Exercises the menu items of the simple mode from construction to storage. Typed items built from
 * descriptors join a class-wide registry, where they are found by their whole id or by some of its
 * bits. A root made without a descriptor stays outside it and gathers items in a list, from which
 * a menu is built whose entries carry item pointers. Items are also flattened into descriptors and
 * written as big-endian records. The registry outlives a single test, so the fixture empties it
 * afterwards.
 */
#include "ui/simple/items/CSimItem.h"
#include "ui/simple/items/CImageSourceItem.h"
#include "ui/simple/items/COutputSizeItem.h"
#include "ui/simple/items/CPurposeItem.h"

#include "toolbox/Menus.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Takes the length from the first byte of the Pascal string, so no terminating zero is needed.
std::string Text(const unsigned char* p) {
    return std::string(reinterpret_cast<const char*>(p + 1), p[0]);
}

// A descriptor with just an id and a name, its values empty and its mask 0, for tests that look at
// nothing else.
SSimItemDesc Named(uint32_t id, const char* name) {
    return SSimItemDesc(id, 0, name, UDataType(), UDataType(), UDataType(), 0);
}

// Every test leaves the class-wide registry empty.
class SimItems : public ::testing::Test {
protected:
    // Items on a test's stack are destroyed when its body ends, before this runs; only those made
    // with new can still be registered here.
    void TearDown() override { CSimItem::Release(); }
};

struct MenuEntry {
    std::string text;
    URefCon refCon;
    bool separator;
    bool enabled;
};

// Copies the entries out, so a list taken earlier stays valid when the menu is rebuilt.
std::vector<MenuEntry> Entries(MenuRef menu) {
    std::vector<MenuEntry> out;
    // Menu items are numbered from 1, and the count itself is a valid number.
    for (MenuItemIndex i = 1; i <= CountMenuItems(menu); ++i) {
        Str255 text;
        GetMenuItemText(menu, i, text);
        // Starts at -1 so that the 0 one test expects must come from the menu and cannot be a
        // leftover.
        URefCon refCon = -1;
        GetMenuItemRefCon(menu, i, &refCon);
        MenuItemAttributes attributes = 0;
        GetMenuItemAttributes(menu, i, &attributes);
        out.push_back({Text(text), refCon, (attributes & kMenuItemAttrSeparator) != 0,
                       IsMenuItemEnabled(menu, i) != 0});
    }
    return out;
}

} // namespace

TEST_F(SimItems, RegistryFindsTheFirstMatchInOrderOfConstruction) {
    EXPECT_EQ(CSimItem::FindItem(0x40000000, 0x00FFFFFF, 1), nullptr) << "empty registry";
    EXPECT_EQ(CSimItem::FindItem(0x4B000001), nullptr);

    auto* first = new COutputSizeItem(Named(0x4B000001, "first"));
    auto* second = new COutputSizeItem(Named(0x4B000001, "second"));
    auto* purpose = new CPurposeItem(Named(0x20000001, "print"));
    auto* source = new CImageSourceItem(Named(0x11000002, "source"));
    EXPECT_EQ(CSimItem::FindItem(0x4B000001), first);
    // The arguments are category bits, a mask and the value wanted under that mask. 0x4B000001 has
    // the bit 0x40000000, and its low 24 bits are 1. Asking for 2 under 0x20000000 finds nothing,
    // although the source item ends in 2, because 0x11000002 lacks the category bit.
    EXPECT_EQ(CSimItem::FindItem(0x40000000, 0x00FFFFFF, 1), first);
    EXPECT_EQ(CSimItem::FindItem(0x20000000, 0x00FFFFFF, 1), purpose);
    EXPECT_EQ(CSimItem::FindItem(0x20000000, 0x00FFFFFF, 2), nullptr);
    EXPECT_EQ(CSimItem::FindItem(0x10000000, 0x0F000000, 0x01000000), source);
    EXPECT_EQ(CSimItem::FindItem(0x11000003), nullptr);

    delete first;
    EXPECT_EQ(CSimItem::FindItem(0x4B000001), second) << "a destroyed item leaves the registry";

    CSimItem root;
    // One bit of the category is enough: 0x4B000001 has 0x40000000 and 0x20000001 has 0x20000000,
    // while 0x11000002 has neither and is left out. The matches keep their order of construction.
    CSimItem::FindItemByCategory(0x60000000, &root);
    ASSERT_EQ(root.GetSubItemCount(), 2);
    EXPECT_EQ((*root.GetSubItems())[0], second);
    EXPECT_EQ((*root.GetSubItems())[1], purpose);
    EXPECT_EQ(CSimItem::GetRegisteredCount(), 3u) << "a root stays out of the registry";

    CSimItem::Release();
    EXPECT_EQ(CSimItem::GetRegisteredCount(), 0u);
    for (uint32_t id : {0x4B000001u, 0x20000001u, 0x11000002u})
        EXPECT_EQ(CSimItem::FindItem(id), nullptr);
}

TEST_F(SimItems, SubItemsAreFoundByExactId) {
    CSimItem root;
    // Indexes count from 1, so 0 is free to mean that the id is not in the list.
    EXPECT_EQ(root.GetIndex(0x4B000001), 0) << "no list yet";
    EXPECT_EQ(root.FindSubItem(0x4B000001), nullptr);
    EXPECT_EQ(root.GetSubItems(), nullptr);
    // Removing from an item that has no list yet must do nothing.
    root.RemoveSubItem(nullptr);

    auto* a = new COutputSizeItem(Named(0x43004000, "a"));
    auto* b = new COutputSizeItem(Named(0x4B000001, "b"));
    root.AddSubItem(a);
    root.AddSubItem(b);
    // Added a second time; the single removal below must still leave b alone in the list, with no
    // other a behind.
    root.AddSubItem(a);
    EXPECT_EQ(root.GetIndex(0x4B000001), 2);
    EXPECT_EQ(root.GetIndex(0x43004000), 1);
    // This id differs from that of a only in the bit 0x40000000.
    EXPECT_EQ(root.GetIndex(0x03004000), 0) << "all 32 bits count";
    EXPECT_EQ(root.FindSubItem(0x4B000001), b);
    root.RemoveSubItem(a);
    EXPECT_EQ(root.GetSubItemCount(), 1);
    EXPECT_EQ(root.GetIndex(0x4B000001), 1);
}

TEST_F(SimItems, ItemsTakeTheirValuesFromTheDescriptor) {
    const CImageSourceItem gray(
        SSimItemDesc(0x11000008, 4, "G", UDataType(0x502u), UDataType(), UDataType(), 0xA3000007));
    EXPECT_TRUE(gray.IsGray());
    EXPECT_FALSE(gray.IsBW());
    EXPECT_TRUE(gray.IsUSM());
    EXPECT_FALSE(gray.IsDescreen());
    const CImageSourceItem printed(
        SSimItemDesc(0x11000002, 2, "P", UDataType(0x701u), UDataType(), UDataType(), 0));
    EXPECT_TRUE(printed.IsDescreen());
    EXPECT_FALSE(printed.IsGray());

    const CPurposeItem screen(
        SSimItemDesc(0xA3000002, 2, "S", UDataType(150u), UDataType(), UDataType(), 0));
    EXPECT_EQ(screen.GetResolution(), 150u);
    EXPECT_TRUE(screen.IsScreenItem());
    EXPECT_FALSE(screen.IsPrintItem());
    EXPECT_TRUE(screen.IsSupportCustomMenu());
    const CPurposeItem either(Named(0x23000008, "E"));
    EXPECT_TRUE(either.EitherPurpose());
    EXPECT_FALSE(either.IsSupportCustomMenu());

    // The literal's type picks the kind of value stored: width and height must be given as doubles
    // and the unit as an unsigned number, as they are read back that way.
    COutputSizeItem size(
        SSimItemDesc(0x43004000, 9, "VGA", UDataType(640.0), UDataType(480.0), UDataType(5u), 0));
    EXPECT_EQ(size.GetWidth(), 640.0);
    EXPECT_EQ(size.GetHeight(), 480.0);
    EXPECT_EQ(size.GetUnits(), 5u);
    EXPECT_EQ(size.GetPourType(), 0u);
    EXPECT_FALSE(size.GetSwapMode());
    size.SwapWH();
    EXPECT_TRUE(size.GetSwapMode());
    size.SwapWH();
    EXPECT_FALSE(size.GetSwapMode());
    // An odd number of swaps leaves the mode on, so the reset has something to clear; a second
    // plain swap would hide a reset that does nothing.
    size.SwapWH();
    size.ResetSwapWH();
    EXPECT_FALSE(size.GetSwapMode());
    // These two ids differ only in the bits 0x08000000 and 0x04000000, which therefore tell a free
    // crop from a custom size.
    EXPECT_TRUE(COutputSizeItem::IsFreeCropItem(0x4B000001));
    EXPECT_FALSE(COutputSizeItem::IsFreeCropItem(0x47000001));
    EXPECT_TRUE(COutputSizeItem::IsCustomItem(0x47000001));
    EXPECT_FALSE(size.IsCustomItem());
}

TEST_F(SimItems, BuildMenuShowsNamesLiterallyAndCarriesTheItems) {
    CSimItem root;
    auto* plain = new COutputSizeItem(Named(0x43004000, "640 x 480"));
    auto* dash = new COutputSizeItem(Named(0x43008000, "-5 cm"));
    // To the Menu Manager ';' starts a new item, '(' disables, '/' sets a command key and '!' a
    // mark. A name with an id must come through with these characters intact.
    auto* meta = new COutputSizeItem(Named(0x43010000, "A;B(C/D!E"));
    auto* unnumbered = new CSimItem(Named(0, "(Off;On"));
    auto* purpose = new CPurposeItem(Named(0x20000001, "Print"));
    for (CSimItem* item : std::vector<CSimItem*>{plain, dash, meta, unnumbered, purpose})
        root.AddSubItem(item);

    MenuRef menu = NewMenu(200, nullptr);
    // Pascal strings, the octal escape being the length. They give the menu entries that the first
    // build has to clear.
    for (const char* old : {"\3old", "\5older"})
        AppendMenuItemText(menu, reinterpret_cast<const unsigned char*>(old));

    // Mask 0 asks for no bit, so every child passes, the one with id 0 included.
    root.BuildMenu(menu, 0);
    const std::vector<MenuEntry> all = Entries(menu);
    ASSERT_EQ(all.size(), 6u) << "the old entries are gone; the id-0 name reads as two entries";
    EXPECT_EQ(all[0].text, "640 x 480");
    EXPECT_EQ(all[0].refCon, reinterpret_cast<URefCon>(plain));
    EXPECT_EQ(all[1].text, "-5 cm");
    EXPECT_FALSE(all[1].separator) << "a name beginning with '-' is text";
    EXPECT_EQ(all[1].refCon, reinterpret_cast<URefCon>(dash));
    EXPECT_EQ(all[2].text, "A;B(C/D!E");
    EXPECT_TRUE(all[2].enabled);
    EXPECT_EQ(all[3].text, "Off") << "an item without id is read with metacharacters";
    EXPECT_FALSE(all[3].enabled);
    // One item became two entries here; its pointer goes to the last, "On", so code that handles a
    // choice may meet an entry with a reference constant of 0.
    EXPECT_EQ(all[3].refCon, 0);
    EXPECT_EQ(all[4].text, "On");
    EXPECT_EQ(all[4].refCon, reinterpret_cast<URefCon>(unnumbered));
    EXPECT_EQ(all[5].text, "Print");

    root.BuildMenu(menu, 0x40000000);
    const std::vector<MenuEntry> sizes = Entries(menu);
    ASSERT_EQ(sizes.size(), 3u) << "only ids with every bit of the mask";
    EXPECT_EQ(sizes[2].refCon, reinterpret_cast<URefCon>(meta));

    CSimItem empty;
    // The menu still holds the three sizes, so a count of 0 shows that it was cleared before the
    // missing list was noticed.
    empty.BuildMenu(menu, 0);
    EXPECT_EQ(CountMenuItems(menu), 0) << "an item without children leaves the menu empty";
    DisposeMenu(menu);
}

TEST_F(SimItems, OutputSizeRecordIsBigEndian) {
    COutputSizeItem size(
        SSimItemDesc(0x47000003, 0, "My size", UDataType(104.0), UDataType(2.5), UDataType(1u), 0));
    size.SetPourType(0xA0000001);
    SAdvItemDesc desc;
    size.Flatten(&desc);
    uint8_t bytes[SAdvItemDesc::kStoredSize];
    AdvSwapHostToBig(desc, bytes);

    const uint8_t id[] = {0x47, 0x00, 0x00, 0x03};
    // The doubles are stored in IEEE form, highest byte first: 104 is 1.625 * 2^6, giving 0x405A,
    // and 2.5 is 1.25 * 2^1, giving 0x4004.
    const uint8_t width[] = {0x40, 0x5A, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    const uint8_t height[] = {0x40, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    // A value field is eight bytes wide; an unsigned number fills the first four and the rest stay
    // zero.
    const uint8_t units[] = {0, 0, 0, 1, 0, 0, 0, 0};
    const uint8_t tail[] = {0, 0, 0, 0, 0xA0, 0x00, 0x00, 0x01};
    EXPECT_EQ(std::memcmp(bytes, id, 4), 0);
    EXPECT_EQ(std::memcmp(bytes + 4, "\0\0\0\0\7My size", 12), 0);
    // The name field runs from its length byte at 8 up to 71. The unused part must be zero, so
    // that equal items give equal records.
    for (size_t i = 16; i < 72; ++i)
        EXPECT_EQ(bytes[i], 0) << i;
    EXPECT_EQ(std::memcmp(bytes + 72, width, 8), 0);
    EXPECT_EQ(std::memcmp(bytes + 80, height, 8), 0);
    EXPECT_EQ(std::memcmp(bytes + 88, units, 8), 0);
    EXPECT_EQ(std::memcmp(bytes + 96, tail, 8), 0);

    SAdvItemDesc back;
    AdvSwapBigToHost(bytes, back);
    // The pour type lies beside the inner descriptor, not in it, so it is checked on the record:
    // an item built from back.desc alone does not receive it.
    EXPECT_EQ(back.pourType, 0xA0000001u);
    const COutputSizeItem read(back.desc);
    EXPECT_EQ(read.GetItemID(), 0x47000003u);
    EXPECT_EQ(read.GetWidth(), 104.0);
    EXPECT_EQ(read.GetHeight(), 2.5);
    EXPECT_EQ(read.GetUnits(), 1u);
    Str255 name;
    read.GetItemName(name);
    EXPECT_EQ(Text(name), "My size");
}

TEST_F(SimItems, FlattenKeepsIdAndNameCutTo63) {
    CPurposeItem purpose(
        SSimItemDesc(0xA3000002, 2, "S", UDataType(150u), UDataType(), UDataType(), 0x4B0DC001));
    // The name field has 64 bytes, one of them the length, so 63 of these 100 characters fit.
    const std::string longName(100, 'n');
    Str255 name;
    name[0] = uint8_t(longName.size());
    std::memcpy(name + 1, longName.data(), longName.size());
    purpose.SetItemName(name);

    SSimItemDesc desc;
    // Unlike the output size above, this item writes neither its resolution of 150 nor its mask.
    purpose.Flatten(&desc);
    EXPECT_EQ(desc.id, 0xA3000002u);
    EXPECT_EQ(desc.name[0], 63);
    EXPECT_EQ(desc.value1.AsUInt(), 0u) << "values and mask are not flattened";
    EXPECT_EQ(desc.mask, 0u);
    uint8_t bytes[SSimItemDesc::kStoredSize];
    SimSwapHostToBig(desc, bytes);
    EXPECT_EQ(bytes[0], 0xA3);
    EXPECT_EQ(bytes[3], 0x02);
    EXPECT_EQ(bytes[8], 63);
    // Byte 71 is the last of the name field; byte 72 begins the first value and must not receive a
    // 64th character.
    EXPECT_EQ(bytes[8 + 63], 'n');
    EXPECT_EQ(bytes[72], 0);
}

TEST_F(SimItems, AStoredNameLongerThanItsFieldIsCut) {
    uint8_t bytes[SAdvItemDesc::kStoredSize] = {0x47, 0, 0, 1};
    // The length byte claims 200 characters where 63 fit. The bytes after the field are 0x7F, so a
    // copy running past its end would show up in the name.
    bytes[8] = 200;
    std::memset(bytes + 9, 'x', 63);
    std::memset(bytes + 72, 0x7F, 32);
    SAdvItemDesc desc;
    AdvSwapBigToHost(bytes, desc);
    EXPECT_EQ(desc.desc.name[0], 63);
    const COutputSizeItem item(desc.desc);
    Str255 name;
    item.GetItemName(name);
    EXPECT_EQ(Text(name), std::string(63, 'x'));
}
