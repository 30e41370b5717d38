/*
 * Checks the tree of image sources, purposes and output sizes that CSimItemFactory builds from
 * tables of descriptions. The flags in Context are set first, Build then runs the tables, and the
 * tests look the items up by id through CSimItem's static functions. The registered items are
 * shared state that outlives a build, so a test that builds more than once releases them in
 * between, and TearDown releases what is left. Children are compared as ordered lists, so a
 * changed order fails just as a missing item does.
 */
#include "ui/advanced/main/CSimItemFactory.h"
#include "ui/simple/items/CImageSourceItem.h"
#include "ui/simple/items/COutputSizeItem.h"
#include "ui/simple/items/CPurposeItem.h"
#include "ui/simple/items/SimItemTables.h"

#include "core/FrameworkFixture.h"
#include "toolbox/Menus.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using SizeList = std::vector<std::pair<double, double>>;

// The tests change these flags after the factory has been constructed and before they build.
// customAsked records the purposes in the order they are asked about, and releasing the items does
// not clear it.
struct Context : CSimItemContext {
    bool IsJapaneseLayout() const override { return japanese; }
    bool IsEnglishLayout() const override { return english; }
    bool IsFilmAdapterEnabled() const override { return film; }
    void AppendCustomOutputSizeItem(CSimItem* purpose) override {
        customAsked.push_back(purpose->GetItemID());
    }
    bool japanese = false;
    bool english = true;
    bool film = false;
    std::vector<uint32_t> customAsked;
};

// The item tree as the advanced panel builds it, under the framework's name lists.
class SimItemTree : public fv::test::FrameworkFixture {
protected:
    void TearDown() override {
        CSimItem::Release();
        FrameworkFixture::TearDown();
    }
    // Runs from the leaves up: the sizes, then the purposes that list them, then the sources that
    // list the purposes.
    void Build() {
        factory_.CreateSimItems(sOutputSizeItemDesc, sOutputSizeItemCount);
        factory_.CreateSimItems(sPurposeItemDesc, sPurposeItemCount);
        factory_.CreateSimItems(sImageSourceItemDesc, sImageSourceItemCount);
    }
    // A null parent or one without children gives an empty list, so a missing item shows up as a
    // failed comparison and not as a crash.
    static std::vector<uint32_t> Ids(const CSimItem* parent) {
        std::vector<uint32_t> ids;
        if (parent && parent->GetSubItems()) {
            for (const CSimItem* child : *parent->GetSubItems())
                ids.push_back(child->GetItemID());
        }
        return ids;
    }
    // Unlike Ids, this needs a non-null purpose with a child list, and every child must be a
    // COutputSizeItem, as the cast is not checked.
    static std::vector<std::pair<double, double>> Sizes(const CSimItem* purpose) {
        std::vector<std::pair<double, double>> sizes;
        for (const CSimItem* child : *purpose->GetSubItems()) {
            const auto* size = dynamic_cast<const COutputSizeItem*>(child);
            sizes.emplace_back(size->GetWidth(), size->GetHeight());
        }
        return sizes;
    }
    static const COutputSizeItem* Child(const CSimItem* parent, size_t index) {
        return dynamic_cast<const COutputSizeItem*>((*parent->GetSubItems())[index]);
    }

    // Declared ahead of factory_, which is constructed from it; members are built in the order of
    // declaration and destroyed in reverse, so the context outlives the factory.
    Context context_;
    CSimItemFactory factory_{context_};
};

} // namespace

TEST_F(SimItemTree, PrintSizesFollowTheLayout) {
    struct Case {
        bool japanese;
        std::vector<uint32_t> ids;
        SizeList sizes;
    };
    // Sizes with fixed print measures are in 1/1200 inch: 4 x 6 in is 4 * 1200 = 4800 by 6 * 1200
    // = 7200. The free crop comes first in both layouts and has no size, hence {0, 0}.
    const Case cases[] = {
        {true,
         {0x4B000001, 0x41000004, 0x41000008, 0x41000020, 0x43000100},
         {{0, 0}, {6000, 4205}, {8410, 6000}, {4725, 6993}, {9922, 14032}}},
        {false,
         {0x4B000001, 0x42000010, 0x43000100, 0x43000200},
         {{0, 0}, {4800, 7200}, {9922, 14032}, {10208, 13200}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.japanese ? "Japanese" : "other");
        context_.japanese = c.japanese;
        context_.english = !c.japanese;
        Build();
        const CSimItem* print = CSimItem::FindItem(0xA0000001);
        ASSERT_NE(print, nullptr) << "the print purpose keeps the base id";
        EXPECT_EQ(CSimItem::FindItem(0xA1000001), nullptr);
        EXPECT_EQ(CSimItem::FindItem(0xA2000001), nullptr);
        EXPECT_EQ(static_cast<const CPurposeItem*>(print)->GetResolution(), 300u);
        EXPECT_EQ(Ids(print), c.ids);
        EXPECT_EQ(Sizes(print), c.sizes);
        // The next case has to build its own items; without this release it could find those of
        // the previous layout.
        CSimItem::Release();
    }
}

TEST_F(SimItemTree, MenusOfEverySourceAndPurpose) {
    context_.japanese = false;
    context_.english = true;
    Build();
    // A local item serves as the parent that collects the matches, so the sources can be read with
    // Ids like any other children.
    CSimItem sources;
    CSimItem::FindItemByCategory(0x10000000, &sources);
    EXPECT_EQ(Ids(&sources),
              (std::vector<uint32_t>{0x11000001, 0x11000002, 0x11000004, 0x11000008}))
        << "no film sources without the adapter";

    const std::vector<uint32_t> twoPurposes{0xA0000001, 0xA3000002};
    const std::vector<uint32_t> threePurposes{0xA0000001, 0xA3000002, 0x23000004};
    EXPECT_EQ(Ids(CSimItem::FindItem(0x11000001)), twoPurposes);
    EXPECT_EQ(Ids(CSimItem::FindItem(0x11000002)), twoPurposes);
    EXPECT_EQ(Ids(CSimItem::FindItem(0x11000004)), threePurposes);
    EXPECT_EQ(Ids(CSimItem::FindItem(0x11000008)), threePurposes);

    const CSimItem* screen = CSimItem::FindItem(0xA3000002);
    EXPECT_EQ(Ids(screen), (std::vector<uint32_t>{0x4B000001, 0x43004000, 0x43008000, 0x43010000,
                                                  0x43040000, 0x43080000}));
    // The screen purpose counts in pixels, so 640 x 480 is stored as it stands and not scaled by
    // 1200 like the print sizes.
    EXPECT_EQ(Sizes(screen),
              (SizeList{{0, 0}, {640, 480}, {800, 600}, {1024, 768}, {1600, 1200}, {2048, 1536}}));
    EXPECT_EQ(Ids(CSimItem::FindItem(0x23000004)), std::vector<uint32_t>{0x4B000001});

    // Sizes that no simple-mode purpose offers are built all the same.
    for (uint32_t id : {0x43002000u, 0x43020000u, 0x43100000u, 0x43200000u, 0x41000002u,
                        0x43000040u, 0x43000080u, 0x42000400u, 0x43000800u, 0x43001000u})
        EXPECT_NE(CSimItem::FindItem(id), nullptr) << std::hex << id;
    // Although the print and screen purposes hang under all four sources, each is asked about
    // once: purposes are built once and shared, not once per source.
    EXPECT_EQ(context_.customAsked, threePurposes) << "each built purpose gets its saved sizes";

    // Names come from the lists at each row's index and show as they are.
    MenuRef menu = NewMenu(400, nullptr);
    CSimItem::FindItem(0xA0000001)->BuildMenu(menu, 0);
    std::vector<std::string> texts;
    // Menu items count from 1. The four texts stand in the same order as the four print sizes of
    // the layout that is not Japanese.
    for (MenuItemIndex i = 1; i <= CountMenuItems(menu); ++i) {
        Str255 text;
        GetMenuItemText(menu, i, text);
        texts.emplace_back(reinterpret_cast<char*>(text + 1), text[0]);
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"Free Crop", "4 x 6 in", "A4", "Letter"}));
    DisposeMenu(menu);
}

TEST_F(SimItemTree, EachPurposeHasItsOwnFreeCropInItsClassAndUnits) {
    struct Case {
        bool english;
        uint32_t printUnits;
    };
    // The print units follow the English flag, 0 with it and 1 without, while the screen purpose
    // keeps units 5 in both cases.
    for (const Case c : {Case{true, 0}, Case{false, 1}}) {
        SCOPED_TRACE(c.english);
        context_.english = c.english;
        Build();
        const CSimItem* print = CSimItem::FindItem(0xA0000001);
        const CSimItem* screen = CSimItem::FindItem(0xA3000002);
        const CSimItem* other = CSimItem::FindItem(0x23000004);
        const COutputSizeItem* shared =
            static_cast<COutputSizeItem*>(CSimItem::FindItem(0x4B000001));
        ASSERT_NE(shared, nullptr);
        const COutputSizeItem* freeOf[] = {Child(print, 0), Child(screen, 0), Child(other, 0)};
        // The three purposes must hold separate free-crop objects, because each carries the class
        // and units of its own purpose; one shared object could only hold one set.
        EXPECT_NE(freeOf[0], freeOf[1]);
        EXPECT_NE(freeOf[1], freeOf[2]);
        EXPECT_NE(freeOf[0], shared) << "not the registered item";
        EXPECT_EQ(freeOf[0]->GetPourType(), 0xA0000001u);
        EXPECT_EQ(freeOf[0]->GetUnits(), c.printUnits);
        EXPECT_EQ(freeOf[1]->GetPourType(), 0xA3000002u);
        EXPECT_EQ(freeOf[1]->GetUnits(), 5u);
        // The third purpose has no size class, so its copy keeps class 0, yet it still takes the
        // print units.
        EXPECT_EQ(freeOf[2]->GetPourType(), 0u);
        EXPECT_EQ(freeOf[2]->GetUnits(), c.printUnits);
        EXPECT_EQ(factory_.GetFreeCropCopy(), freeOf[2]) << "the latest copy";
        EXPECT_EQ(shared->GetPourType(), 0u) << "the shared item is left as built";

        // Shared sizes take the class of their number.
        EXPECT_EQ(Child(print, 1)->GetPourType(), 0xA0000001u);
        EXPECT_EQ(Child(print, 1)->GetUnits(), c.printUnits);
        EXPECT_EQ(Child(screen, 1)->GetPourType(), 0xA3000002u);
        EXPECT_EQ(Child(screen, 1)->GetUnits(), 5u);
        CSimItem::Release();
    }
}

TEST_F(SimItemTree, FilmSourcesNeedTheAdapter) {
    // The flag has to be set before Build, since the film rows are accepted or skipped while the
    // items are being built.
    context_.film = true;
    Build();
    CSimItem sources;
    CSimItem::FindItemByCategory(0x10000000, &sources);
    EXPECT_EQ(Ids(&sources), (std::vector<uint32_t>{0x11000001, 0x11000002, 0x11000004, 0x11000008,
                                                    0x16000010, 0x1A000020}));
    const auto* negative = static_cast<const CImageSourceItem*>(CSimItem::FindItem(0x16000010));
    EXPECT_TRUE(negative->IsUSM());
    EXPECT_EQ(Ids(negative), (std::vector<uint32_t>{0xA0000001, 0xA3000002}));
    // These functions judge by the id alone. The negative, 0x16000010, is a film source but not a
    // positive one, so the two film questions must not be treated as the same.
    EXPECT_TRUE(simitem::IsFilmSource(0x16000010));
    EXPECT_FALSE(simitem::IsPositiveFilmSource(0x16000010));
    EXPECT_TRUE(simitem::IsPositiveFilmSource(0x1A000020));
    EXPECT_TRUE(simitem::IsFlatbedSource(0x11000008));
}

TEST_F(SimItemTree, PurposeRowsWithoutABaseOrWithAnotherNumberAreBuiltAsTheyAre) {
    // The number in the low bits ties a variant to its base: 0xA3000008 belongs to 0xA0000008,
    // while 0xA2000002 follows that base but has number 2 and so stands alone.
    const SSimItemDesc rows[] = {
        SSimItemDesc(0xA1000001, 0, "japanese, no base", UDataType(300u), UDataType(), UDataType(),
                     0),
        SSimItemDesc(0xA0000008, 0, "base", UDataType(), UDataType(), UDataType(), 0),
        SSimItemDesc(0xA2000002, 0, "other number", UDataType(), UDataType(), UDataType(), 0),
        SSimItemDesc(0xA3000008, 0, "every layout", UDataType(), UDataType(), UDataType(), 0),
        SSimItemDesc(0x8000000F, 0, "no category", UDataType(), UDataType(), UDataType(), 0),
    };
    context_.japanese = true;
    // In the Japanese layout two of the five rows are registered, 0xA1000001 and 0xA2000002, each
    // under its own id. The base 0xA0000008 is not built by itself, and the return value is the
    // last item built, not one for the last row.
    CSimItem* const lastBuilt = factory_.CreateSimItems(rows, 5);
    EXPECT_EQ(lastBuilt, CSimItem::FindItem(0xA2000002))
        << "the last built; the variant of the base is not for this layout";
    EXPECT_NE(CSimItem::FindItem(0xA1000001), nullptr);
    EXPECT_EQ(CSimItem::FindItem(0xA0000008), nullptr);
    EXPECT_EQ(CSimItem::GetRegisteredCount(), 2u);
    CSimItem::Release();

    // A new factory over an emptied registry repeats the rows for the other layout. The variant
    // 0xA3000008 is now accepted, but it can be found only under the base's id 0xA0000008.
    context_.japanese = false;
    CSimItemFactory other(context_);
    other.CreateSimItems(rows, 5);
    EXPECT_NE(CSimItem::FindItem(0xA0000008), nullptr) << "built under the base's id";
    EXPECT_EQ(CSimItem::FindItem(0xA3000008), nullptr);
    // Only the row without a category is passed; nothing is built from it, and the result is null.
    EXPECT_EQ(other.CreateSimItems(rows + 4, 1), nullptr);
}
