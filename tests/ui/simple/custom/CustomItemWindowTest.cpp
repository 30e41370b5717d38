// The custom-size window driven headless by posted clicks and keys: adding, replacing and
// deleting sizes and the ids they get, the name rules, the limits of widths, heights and
// proportions (expected values worked out by hand from 12 to 10000 pixels and 48 / 2552 / 3508
// at 300 dpi), the two layouts, Escape, and the sizes coming back from their files.
#include "CustomWindowFixture.h"

#include "classlib/LPopupButton.h"
#include "core/messages/ShowMessage.h"
#include "platform/toolbox/UiTestSupport.h"
#include "toolbox/Menus.h"
#include "ui/framework/CSimpleList.h"
#include "ui/framework/UUIKeyFilters.h"
#include "ui/simple/custom/CustomEntryChecks.h"
#include "ui/simple/custom/CustomSizeFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

using namespace fv::test;
using W = CCustomItemWindow;

constexpr unsigned char kTab = 0x09;
constexpr unsigned char kEscape = 0x1B;

// Drives the window as a user would: the helpers post clicks and keys to the event queue and run
// it until they have been handled. Each test stores its open window in window_, which the helpers
// use unchecked; after Save, Escape or DoClose the pointer must not be used until another window
// is opened.
class CustomItemWindowTest : public CustomWindowFixture {
protected:
    void SetUp() override {
        CustomWindowFixture::SetUp();
        // Alerts are kept off the screen and only their code is recorded. The reset makes a code
        // of 0 mean that no alert came up in this test.
        fv::messages::SetAlertsDisplayed(false);
        fv::messages::ResetLastShownCode();
    }
    void TearDown() override {
        CustomWindowFixture::TearDown();
        // The override is dropped only after the base class has torn down, so an alert raised
        // while the windows close is still not displayed.
        fv::messages::SetAlertsDisplayed(std::nullopt);
    }

    LPane* Pane(PaneIDT id) const { return window_->FindPaneByID(id); }
    std::string Text(PaneIDT id) const { return PaneText(Pane(id)); }
    bool Enabled(PaneIDT id) const { return Pane(id)->IsEnabled(); }
    CSimpleList* List() const { return dynamic_cast<CSimpleList*>(Pane(W::kSizeList)); }

    // A click in the middle of a pane, as the user gives it.
    void ClickPane(PaneIDT id) {
        Rect r{};
        Pane(id)->CalcPortFrameRect(r);
        PostClick(window_->GetMacWindow(), short((r.left + r.right) / 2),
                  short((r.top + r.bottom) / 2));
        RunEvents();
    }
    // Rows count from 1 and are 18 high, and the click lands in the middle of one: row 1 at 9
    // below the top of the list, row 2 at 18 + 9 = 27. This holds only while the list is not
    // scrolled.
    void ClickRow(int row) {
        Rect r{};
        Pane(W::kSizeList)->CalcPortFrameRect(r);
        PostClick(window_->GetMacWindow(), short(r.left + 20), short(r.top + 18 * (row - 1) + 9));
        RunEvents();
    }
    // Replaces a field's text by typing, then Tab confirms it.
    void Enter(PaneIDT id, const std::string& text) {
        // The click comes first because typed keys go to the target field. SelectAll then lets one
        // backspace (0x08) empty it, and the text is fully handled before Tab leaves the field,
        // which is when a length is checked. A failed ASSERT here ends only this helper, not the
        // calling test.
        auto* field = dynamic_cast<CFVEditText*>(Pane(id));
        ASSERT_NE(field, nullptr);
        ClickPane(id);
        field->SelectAll();
        PostKeyDown(0x08);
        for (char c : text)
            PostKeyDown(static_cast<unsigned char>(c));
        RunEvents();
        PostKeyDown(kTab);
        RunEvents();
    }
    // The click on Add may be refused, and nothing here reports it. Callers look at the item lists
    // or at the last shown code.
    void Add(const std::string& name, const std::string& width, const std::string& height) {
        Enter(W::kNameField, name);
        Enter(W::kWidthField, width);
        Enter(W::kHeightField, height);
        ClickPane(W::kAddButton);
    }
    // Sets the value directly rather than through a click on the popup; the events are then run so
    // that the window has reacted before the next step.
    void SetPopup(PaneIDT id, SInt32 value) {
        dynamic_cast<LPopupButton*>(Pane(id))->SetValue(value);
        RunEvents();
    }
    static std::vector<std::string> Names(const std::vector<COutputSizeItem*>& items) {
        std::vector<std::string> out;
        for (const COutputSizeItem* item : items)
            out.push_back(ItemName(item));
        return out;
    }
    static std::vector<uint32_t> IDs(const std::vector<COutputSizeItem*>& items) {
        std::vector<uint32_t> out;
        for (const COutputSizeItem* item : items)
            out.push_back(item->GetItemID());
        return out;
    }
    // Reads the names the list shows, counting rows from 1, whereas Names reads the items
    // themselves; comparing both catches a list that was not redrawn from its items.
    std::vector<std::string> Rows() const {
        std::vector<std::string> out;
        for (SInt32 row = 1; row <= List()->GetRowCount(); ++row) {
            Str255 text{};
            List()->GetItemStr(STableCell{row, 1}, text);
            out.emplace_back(reinterpret_cast<char*>(text + 1), text[0]);
        }
        return out;
    }

    CCustomItemWindow* window_ = nullptr;
};

// Each size gets an id with one bit of its own under the prefix 0x47: print sizes start at
// 0x47000001 and screen sizes at 0x47000400. The steps build on one another, so the ids expected
// later depend on every add and delete before them.
TEST_F(CustomItemWindowTest, AddReplaceAndDeleteHandOutTheClassIdsInOrder) {
    window_ = Open(W::kAdvancedLayout, 0, 360);
    ASSERT_NE(window_, nullptr);
    EXPECT_EQ(window_->GetDestination(), kPrintDestination);
    // The print template (4 x 6 in) in inches, and the proposed name.
    EXPECT_EQ(Text(W::kNameField), "Custom");
    EXPECT_EQ(Text(W::kWidthField), "4.00");
    EXPECT_EQ(Text(W::kHeightField), "6.00");
    EXPECT_EQ(Pane(W::kUnitsPopup)->GetValue(), 2); // inches
    EXPECT_TRUE(Enabled(W::kAddButton));
    EXPECT_FALSE(Enabled(W::kDeleteButton));
    EXPECT_FALSE(Enabled(W::kSaveButton));

    Add("Poster", "10", "20");
    ASSERT_EQ(IDs(window_->GetPrintItems()), (std::vector<uint32_t>{0x47000001}));
    const COutputSizeItem* poster = window_->GetPrintItems()[0];
    // 10 x 20 inches at 360 dpi, kept in 1/1200 inch.
    EXPECT_DOUBLE_EQ(poster->GetWidth(), 12000.0);
    EXPECT_DOUBLE_EQ(poster->GetHeight(), 24000.0);
    EXPECT_EQ(poster->GetUnits(), 0u);
    EXPECT_EQ(poster->GetPourType(), 0xA0000001u);
    EXPECT_TRUE(Enabled(W::kSaveButton));
    EXPECT_EQ(Text(W::kNameField), "Custom") << "a new entry is proposed";

    // The proposed entry as it stands.
    ClickPane(W::kAddButton);
    // The proposed name and lengths can be added untouched. As "Custom" is then taken, the next
    // proposal is "Custom-2".
    EXPECT_EQ(IDs(window_->GetPrintItems()), (std::vector<uint32_t>{0x47000001, 0x47000002}));
    EXPECT_EQ(Rows(), (std::vector<std::string>{"Poster", "Custom"}));
    EXPECT_EQ(Text(W::kNameField), "Custom-2");

    // The name of a size of the class: answered No, nothing changes.
    Add("Poster", "5", "20");
    EXPECT_EQ(fv::messages::LastShownCode(), kCustomSameNameInClassErr);
    EXPECT_DOUBLE_EQ(window_->GetPrintItems()[0]->GetWidth(), 12000.0);
    EXPECT_TRUE(dynamic_cast<CFVEditText*>(Pane(W::kNameField))->IsTarget());
    // Answered Yes: the size keeps its id, name and place.
    {
        // The braces limit the answer Yes to this one click. The refused entry is still in the
        // fields, so clicking Add again is enough, and the width becomes 5 * 1200 = 6000.
        StDisableErr yes;
        ClickPane(W::kAddButton);
    }
    ASSERT_EQ(IDs(window_->GetPrintItems()), (std::vector<uint32_t>{0x47000001, 0x47000002}));
    EXPECT_DOUBLE_EQ(window_->GetPrintItems()[0]->GetWidth(), 6000.0);
    // A replaced size counts as the one last edited, so it becomes the current item just as a
    // newly added one does.
    EXPECT_EQ(window_->GetData().currentItemID, 0x47000001u);

    // Deleting the size last edited: its id is free again and no longer current.
    ClickRow(1);
    EXPECT_EQ(Text(W::kNameField), "Poster");
    EXPECT_EQ(Text(W::kWidthField), "5.00");
    EXPECT_TRUE(Enabled(W::kDeleteButton));
    EXPECT_FALSE(Enabled(W::kAddButton)) << "the entry shows the selected size";
    // Outside a StDisableErr scope the confirmation counts as No, so both sizes must still be
    // there.
    ClickPane(W::kDeleteButton); // declined
    EXPECT_EQ(window_->GetPrintItems().size(), 2u);
    {
        StDisableErr yes;
        ClickPane(W::kDeleteButton);
    }
    EXPECT_EQ(Names(window_->GetPrintItems()), (std::vector<std::string>{"Custom"}));
    EXPECT_EQ(window_->GetData().currentItemID, 0u);
    EXPECT_FALSE(Enabled(W::kDeleteButton));
    Add("Again", "3", "4");
    // Deleting Poster freed 0x47000001 while 0x47000002 stayed in use. The new size takes the
    // lowest free id but goes to the end of the list, so the ids need not ascend.
    EXPECT_EQ(IDs(window_->GetPrintItems()), (std::vector<uint32_t>{0x47000002, 0x47000001}));

    // The screen class: its own list, template (640 x 480 in pixels) and ids.
    SetPopup(W::kPurposePopup, 2);
    EXPECT_EQ(window_->GetDestination(), kScreenDestination);
    EXPECT_TRUE(Rows().empty());
    EXPECT_EQ(Text(W::kWidthField), "640");
    EXPECT_EQ(Text(W::kHeightField), "480");
    Add("Web", "1024", "600");
    EXPECT_EQ(IDs(window_->GetScreenItems()), (std::vector<uint32_t>{0x47000400}));
    // Screen sizes are kept in pixels with units 5, so 1024 stays 1024; the factor of 1200 applies
    // to print sizes only.
    EXPECT_DOUBLE_EQ(window_->GetScreenItems()[0]->GetWidth(), 1024.0);
    EXPECT_EQ(window_->GetScreenItems()[0]->GetUnits(), 5u);

    ClickPane(W::kSaveButton);
    ASSERT_EQ(log_.verdicts.size(), 1u);
    // The log holds the names as strings, so they can be read although the window has already
    // closed.
    const SVerdict& v = log_.verdicts[0];
    EXPECT_TRUE(v.changed);
    EXPECT_EQ(v.currentItemID, 0x47000400u);
    // The current purpose goes with the current item: the last size added was a screen size, so
    // the screen class is handed back although print sizes were edited too.
    EXPECT_EQ(v.currentPurpose, 0xA3000002u);
    EXPECT_EQ(v.print, (std::vector<std::string>{"Custom", "Again"}));
    EXPECT_EQ(v.screen, (std::vector<std::string>{"Web"}));
    EXPECT_EQ(GetWindowList(), nullptr) << "the window is gone after Save";
}

// Spaces are cut from both ends before the name is stored or judged, so a name made up of spaces
// counts as empty and Add stays off.
TEST_F(CustomItemWindowTest, NamesLoseTheirSpaces) {
    AddSize(purpose_, 0x47000400, "Web", 800.0, 600.0, 5, 0xA3000002);
    window_ = Open(W::kAdvancedLayout, 1, 300);
    ASSERT_NE(window_, nullptr);

    Add("  Card  ", "9", "5.5");
    ASSERT_EQ(Names(window_->GetPrintItems()), (std::vector<std::string>{"Card"}));

    Enter(W::kNameField, "   ");
    EXPECT_FALSE(Enabled(W::kAddButton)) << "a name of spaces only is empty";
}

// A name used within the same class leads to a question that can be answered Yes; the names here
// are refused outright with another code. The count stays at 1, the Card put in beforehand, and
// the name field becomes the target for a correction.
TEST_F(CustomItemWindowTest, NamesTakenElsewhereAreRefused) {
    AddSize(purpose_, 0x47000400, "Web", 800.0, 600.0, 5, 0xA3000002);
    AddSize(purpose_, 0x47000001, "Card", 10800.0, 6600.0, 1, 0xA0000001);
    window_ = Open(W::kAdvancedLayout, 1, 300);
    ASSERT_NE(window_, nullptr);
    const struct {
        const char* name;
        const char* why;
    } taken[] = {
        {"A4", "a built-in print size"},
        {"800 x 600", "a built-in screen size"},
        {"Web", "a size of the other class"},
        {"Custom Size...", "the label of the custom-size entry"},
    };
    for (const auto& t : taken) {
        // Every row expects the same code, so without this reset a row that raised no alert would
        // pass on the code of the row before it.
        fv::messages::ResetLastShownCode();
        Add(t.name, "9", "5.5");
        EXPECT_EQ(fv::messages::LastShownCode(), kCustomNameTakenErr) << t.why;
        EXPECT_EQ(window_->GetPrintItems().size(), 1u) << t.why;
        EXPECT_TRUE(dynamic_cast<CFVEditText*>(Pane(W::kNameField))->IsTarget()) << t.why;
    }
}

// The plain name comes first and the numbers start at 2. The lowest free one is proposed, not the
// one after the highest: with only "Custom-3" present, "Custom" is still free.
TEST_F(CustomItemWindowTest, TheProposedNameIsTheFirstFreeNumber) {
    const struct {
        std::vector<const char*> existing;
        const char* proposed;
    } cases[] = {
        {{}, "Custom"},
        {{"Custom", "Custom-2"}, "Custom-3"},
        {{"Custom-3"}, "Custom"},
        {{"Custom", "Other"}, "Custom-2"},
    };
    for (const auto& c : cases) {
        // Each case gets a purpose item of its own, since sizes added to a shared one would pile
        // up from case to case.
        CPurposeItem* purpose = MakePurpose(0xA0000008);
        uint32_t id = 0x47000001;
        for (const char* name : c.existing) {
            AddSize(purpose, id, name, 1200.0, 2400.0, 0, 0xA0000001);
            id <<= 1;
            id |= 0x47000000;
        }
        window_ = Open(W::kAdvancedLayout, 0, 300, purpose);
        ASSERT_NE(window_, nullptr);
        EXPECT_EQ(Text(W::kNameField), c.proposed) << c.existing.size() << " sizes";
        window_->DoClose();
    }
}

TEST_F(CustomItemWindowTest, WidthsAndHeightsStayWithinTheirLimits) {
    // units is what the window is opened with, and unitsEntry is the popup entry chosen
    // afterwards: 1 for cm or 2 for inches in the advanced layout, 1 for pixels in the simple one.
    // A code of 0 means the length was accepted.
    const struct {
        const char* what;
        ResIDT layout;
        uint32_t units;
        SInt32 unitsEntry;
        const char* typed;
        short code;
        const char* shown;
    } cases[] = {
        // 12 px at 300 dpi is 0.04 in = 0.1016 cm, shown cut as 0.10.
        {"0.10 cm is the bound as shown", W::kAdvancedLayout, 1, 1, "0.10", 0, "0.10"},
        {"0.09 cm is refused", W::kAdvancedLayout, 1, 1, "0.09", kCustomSizeRangeErr, "0.10"},
        {"0.03 in is refused", W::kAdvancedLayout, 0, 2, "0.03", kCustomSizeRangeErr, "0.04"},
        {"10001 px is refused", W::kSimpleLayout, 5, 1, "10001", kCustomSizeRangeErr, "10000"},
        {"10000 px passes", W::kSimpleLayout, 5, 1, "10000", 0, "10000"},
        {"a lone decimal point", W::kAdvancedLayout, 1, 1, ".", kValueRangeErr, "10.16"},
    };
    for (const auto& c : cases) {
        fv::messages::ResetLastShownCode();
        window_ = Open(c.layout, c.units, 300);
        ASSERT_NE(window_, nullptr) << c.what;
        SetPopup(W::kUnitsPopup, c.unitsEntry);
        Enter(W::kWidthField, c.typed);
        EXPECT_EQ(fv::messages::LastShownCode(), c.code) << c.what;
        // An accepted length stays as typed and one out of range turns into the nearest bound,
        // such as 10001 into 10000. Text that is no number brings back the former value, here the
        // template's 4 in = 10.16 cm.
        EXPECT_EQ(Text(W::kWidthField), c.shown) << c.what;
        window_->DoClose();
    }
}

// The field shows the bound cut to 0.10 cm, but the size must get the exact bound. Reading the
// text back would give 0.10 / 2.54 * 1200, about 47.24, instead of 48.
TEST_F(CustomItemWindowTest, ARefusedLengthIsReplacedByTheBoundItself) {
    window_ = Open(W::kAdvancedLayout, 1, 300);
    ASSERT_NE(window_, nullptr);
    SetPopup(W::kUnitsPopup, 1);
    Enter(W::kWidthField, "0.09");
    Enter(W::kHeightField, "5");
    ClickPane(W::kAddButton);
    ASSERT_EQ(window_->GetPrintItems().size(), 1u);
    // 0.04 in in 1/1200 inch.
    EXPECT_NEAR(window_->GetPrintItems()[0]->GetWidth(), 48.0, 1e-9);
}

// Each length is fine by itself: at 300 dpi 0.5 in is 150 px and 30 in is 9000 px, both between 12
// and 10000. Only the proportion can fail, and it is judged when Add is clicked, not when a field
// is left.
TEST_F(CustomItemWindowTest, ProportionsAreLimitedEachWay) {
    window_ = Open(W::kAdvancedLayout, 0, 300);
    ASSERT_NE(window_, nullptr);
    // 60 : 1 is within 3508 / 48 (73.08) standing, beyond 2552 / 48 (53.17) lying.
    Add("Tall", "0.5", "30");
    EXPECT_EQ(Names(window_->GetPrintItems()), (std::vector<std::string>{"Tall"}));
    fv::messages::ResetLastShownCode();
    Add("Wide", "30", "0.5");
    EXPECT_EQ(fv::messages::LastShownCode(), kCustomRatioErr);
    EXPECT_EQ(Names(window_->GetPrintItems()), (std::vector<std::string>{"Tall"}));
    EXPECT_TRUE(dynamic_cast<CFVEditText*>(Pane(W::kWidthField))->IsTarget());
}

TEST_F(CustomItemWindowTest, TenSizesFillAClass) {
    uint32_t id = 0x47000001;
    for (int i = 1; i <= 10; ++i) {
        AddSize(purpose_, id, ("Size " + std::to_string(i)).c_str(), 1200.0 * i, 2400.0, 0,
                0xA0000001);
        // Only the low 24 bits are shifted and the prefix 0x47 is put back, so the ids run from
        // 0x47000001 to 0x47000200 for the tenth size. The next bit, 0x400, already belongs to the
        // screen class.
        id = 0x47000000 | ((id & 0xFFFFFF) << 1);
    }
    window_ = Open(W::kAdvancedLayout, 0, 300);
    ASSERT_NE(window_, nullptr);
    // The window opens with the last size selected and shown. Add is off because the entry equals
    // that size, not because the class is full.
    EXPECT_EQ(List()->GetSelectedCell(), (STableCell{10, 1}));
    EXPECT_EQ(Text(W::kNameField), "Size 10");
    EXPECT_FALSE(Enabled(W::kAddButton));
    EXPECT_TRUE(Enabled(W::kDeleteButton));

    Enter(W::kNameField, "Eleven");
    // A full class does not switch Add off. The lack of a free id comes out only on the click,
    // which must leave the list and the selection as they were.
    EXPECT_TRUE(Enabled(W::kAddButton)) << "the entry no longer shows the selected size";
    ClickPane(W::kAddButton);
    EXPECT_EQ(fv::messages::LastShownCode(), kCustomNoFreeIDErr);
    EXPECT_EQ(window_->GetPrintItems().size(), 10u);
    EXPECT_EQ(List()->GetSelectedCell(), (STableCell{10, 1}));
}

// This layout has no choice of class: units 5 at opening select the screen class, and pixels are
// the only entry in the units popup. The print size is not listed but has to stay in the window's
// data, or saving would lose it.
TEST_F(CustomItemWindowTest, TheOneClassLayoutEditsTheClassOfItsUnits) {
    AddSize(purpose_, 0x47000001, "Card", 4200.0, 2400.0, 1, 0xA0000001);
    AddSize(purpose_, 0x47000400, "Web", 800.0, 600.0, 5, 0xA3000002);
    window_ = Open(W::kSimpleLayout, 5, 300);
    ASSERT_NE(window_, nullptr);
    EXPECT_EQ(window_->GetDestination(), kScreenDestination);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"Web"}));
    auto* units = dynamic_cast<LPopupButton*>(Pane(W::kUnitsPopup));
    ASSERT_EQ(CountMenuItems(units->GetMacMenuH()), 1);
    Str255 text{};
    GetMenuItemText(units->GetMacMenuH(), 1, text);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(text + 1), text[0]), "pixels");
    EXPECT_EQ(Names(window_->GetPrintItems()), (std::vector<std::string>{"Card"}))
        << "the other class is kept and handed back";
}

// Pixels are whole numbers and print lengths have decimals, so a change of class must swap the key
// filter as well as the units entries, two for print and one for screen. Going back to print
// checks that both are restored.
TEST_F(CustomItemWindowTest, SwitchingTheClassChangesWhatTheFieldsTake) {
    window_ = Open(W::kAdvancedLayout, 0, 300);
    ASSERT_NE(window_, nullptr);
    auto* width = dynamic_cast<CFVEditText*>(Pane(W::kWidthField));
    EXPECT_EQ(width->GetKeyFilter(), &UUIKeyFilters::DecimalField);
    SetPopup(W::kPurposePopup, 2);
    EXPECT_EQ(width->GetKeyFilter(), &UKeyFilters::IntegerField);
    auto* units = dynamic_cast<LPopupButton*>(Pane(W::kUnitsPopup));
    EXPECT_EQ(CountMenuItems(units->GetMacMenuH()), 1);
    SetPopup(W::kPurposePopup, 1);
    EXPECT_EQ(width->GetKeyFilter(), &UUIKeyFilters::DecimalField);
    EXPECT_EQ(CountMenuItems(units->GetMacMenuH()), 2);
    // Switching the print units rewrites the same length: 4 in = 10.16 cm.
    SetPopup(W::kUnitsPopup, 1);
    EXPECT_EQ(Text(W::kWidthField), "10.16");
}

TEST_F(CustomItemWindowTest, EscapeAndCommandPeriodCloseAsCloseDoes) {
    const struct {
        const char* what;
        unsigned char key;
        UInt32 modifiers;
    } keys[] = {
        {"Escape", kEscape, 0},
        {"Command-period", '.', cmdKey},
    };
    for (const auto& k : keys) {
        // The log belongs to the fixture and outlives each window, so it is emptied for the second
        // key to be counted by itself.
        log_.verdicts.clear();
        window_ = Open(W::kAdvancedLayout, 0, 300);
        ASSERT_NE(window_, nullptr);
        ClickPane(W::kAddButton); // a size added: the window would save it
        ASSERT_EQ(window_->GetPrintItems().size(), 1u);
        PostKeyDown(k.key, k.modifiers);
        RunEvents();
        ASSERT_EQ(log_.verdicts.size(), 1u) << k.what;
        // The size just added is still handed back, but changed is false. Whoever receives the
        // data must look at that flag before storing the lists.
        EXPECT_FALSE(log_.verdicts[0].changed) << k.what;
        EXPECT_EQ(log_.verdicts[0].print, (std::vector<std::string>{"Custom"})) << k.what;
        EXPECT_EQ(GetWindowList(), nullptr) << k.what;
    }
}

TEST_F(CustomItemWindowTest, SavedSizesComeBackInTheOutputSizeMenu) {
    std::string folder;
    ASSERT_EQ(CustomSizeFolder("English", folder), noErr);
    // The opener stores what the window hands back, as the advanced page does.
    log_.onVerdict = [&](const SCustomItemData& data) {
        if (!data.changed)
            return;
        // SaveCustomSizes takes a single parent item, so the sizes of both classes are gathered
        // under a local one, print sizes first.
        CSimItem sizes;
        for (auto* list : {data.printItems, data.screenItems})
            for (COutputSizeItem* item : *list)
                sizes.AddSubItem(item);
        EXPECT_EQ(SaveCustomSizes(sizes, folder, "English"), noErr);
    };
    window_ = Open(W::kAdvancedLayout, 0, 300);
    ASSERT_NE(window_, nullptr);
    Add("Poster", "10", "20");
    SetPopup(W::kPurposePopup, 2);
    Add("Web", "1024", "600");
    ClickPane(W::kSaveButton);
    // The window must be gone, and its verdict with the saving done, before the files are read
    // again below.
    ASSERT_EQ(GetWindowList(), nullptr);

    // The data source opened again: a new purpose item reads the files.
    CPurposeItem* again = MakePurpose(0xA0000008);
    AppendCustomSizes(again, folder, "English");
    MenuRef menu = NewMenu(1, reinterpret_cast<const unsigned char*>("\0"));
    again->BuildMenu(menu, 0);
    std::vector<std::string> entries;
    // Five built-in entries come first, then the two read from the files, with Poster of the print
    // class ahead of Web of the screen class.
    for (UInt16 i = 1; i <= CountMenuItems(menu); ++i) {
        Str255 text{};
        GetMenuItemText(menu, i, text);
        entries.emplace_back(reinterpret_cast<char*>(text + 1), text[0]);
    }
    DisposeMenu(menu);
    EXPECT_EQ(entries, (std::vector<std::string>{"Free Crop", "4 x 6 in", "A4", "640 x 480",
                                                 "800 x 600", "Poster", "Web"}));

    // Opened over the rebuilt item, not the fixture's own purpose_, so the row can only come from
    // the files. Units 0 select the print class, which leaves Web out, and the stored 12000 is
    // shown as 12000 / 1200 = 10.00 inches.
    window_ = Open(W::kAdvancedLayout, 0, 300, again);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"Poster"}));
    ClickRow(1);
    EXPECT_EQ(Text(W::kWidthField), "10.00");
    EXPECT_EQ(Text(W::kHeightField), "20.00");
}

} // namespace
