// The checks of an entered custom size: names with spaces, ids, the proposed name, and the
// limits of widths, heights and proportions, with the expected values worked out by hand
// from 12 to 10000 pixels (and 48, 2552, 3508 for proportions) at 300 dpi.
#include "ui/simple/custom/CustomEntryChecks.h"

#include "core/FrameworkFixture.h"
#include "toolbox/TextEncoding.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Takes the length from byte 0 and that many bytes from byte 1, so no ending zero is needed, and
// what an earlier, longer text left behind in a reused Str255 is not compared.
std::string P(const unsigned char* s) {
    return std::string(reinterpret_cast<const char*>(s + 1), s[0]);
}

// Builds the length-prefixed form the checked functions take. The text may have at most 255 bytes,
// the room after the length byte; longer text would not fit the array, and its size would not fit
// the one byte either.
struct PStr {
    Str255 bytes{};
    explicit PStr(const std::string& s) {
        bytes[0] = uint8_t(s.size());
        std::memcpy(bytes + 1, s.data(), s.size());
    }
};

TEST(CustomEntryChecks, SpacesAroundNamesAreRemoved) {
    // The Mac Roman bytes are written in octal because a hex escape has no fixed length: in
    // "\x40Card" the C and the a would be read as further hex digits.
    const struct {
        const char* what;
        std::string in;
        ScriptCode script;
        std::string out;
    } cases[] = {
        {"ASCII spaces", "  Card 2  ", smRoman, "Card 2"},
        {"spaces only", "    ", smRoman, ""},
        {"ideographic spaces", "\x81\x40 Card\x81\x40\x81\x40 ", smJapanese, "Card"},
        {"ideographic space is text in Mac Roman", "\201\100Card\201\100", smRoman,
         "\201\100Card\201\100"},
        // 0x88 0x81 is one character; the 0x81 0x40 after its first byte is no space.
        {"second byte of a character", "A\x88\x81\x40", smJapanese, "A\x88\x81\x40"},
        {"wide space after a two-byte character", "\x88\x9F\x81\x40", smJapanese, "\x88\x9F"},
        {"wide spaces only", "\x81\x40 \x81\x40", smJapanese, ""},
    };
    for (const auto& c : cases) {
        // The text is adjusted in place, so every case works on a fresh copy and c.in stays as
        // written.
        PStr text(c.in);
        AdjustTitleString(text.bytes, c.script);
        EXPECT_EQ(c.out, P(text.bytes)) << c.what;
    }
    // With the flag false the wide space at the front stays even under smJapanese; just the ASCII
    // space at the end goes, which takes the text from four bytes to three.
    PStr plain("\201\100A ");
    RemoveFrontAndBackSpace(plain.bytes, false, smJapanese);
    EXPECT_EQ("\201\100A", P(plain.bytes));
}

// Switches the system script for the scope.
struct ScopedScript {
    // Initialised before the constructor body runs, so it holds the script from before the switch.
    ScriptCode saved = fv::text::SystemScript();
    explicit ScopedScript(ScriptCode script) { fv::text::SetSystemScript(script); }
    // Runs as well when a failed ASSERT leaves the test early, so the script does not leak into
    // later tests.
    ~ScopedScript() { fv::text::SetSystemScript(saved); }
};

TEST(CustomEntryChecks, NamesTakeTheSystemScriptWhereTheyEnter) {
    Str255 name;
    {
        // U+3000, the ideographic space, is 0x81 0x40 in Mac Japanese and goes with the rule.
        ScopedScript japanese(smJapanese);
        // The conversion keeps the outer spaces; taking them off is the job of the next call,
        // which has to be given the same script or it would read the bytes differently.
        ASSERT_TRUE(CustomNameFromText("\u3000\u306f\u304c\u304d \u3000", name));
        AdjustTitleString(name, fv::text::SystemScript());
        EXPECT_EQ("\u306f\u304c\u304d", CustomNameText(name));
    }
    // The Japanese scope has closed by now, so the script saved here is the one from before the
    // test.
    ScopedScript roman(smRoman);
    // "Å@" is Mac Roman 0x81 0x40: text, not a space.
    ASSERT_TRUE(CustomNameFromText("Card \u00c5@", name));
    AdjustTitleString(name, fv::text::SystemScript());
    EXPECT_EQ("Card \u00c5@", CustomNameText(name));
    // No Mac Roman form, or longer than the stored field.
    EXPECT_FALSE(CustomNameFromText("\u306f", name));
    // The stored name field is 64 bytes including its length byte, which leaves 63 for text: 64
    // characters are refused and 63 still pass.
    EXPECT_FALSE(CustomNameFromText(std::string(64, 'x'), name));
    EXPECT_TRUE(CustomNameFromText(std::string(63, 'x'), name));
}

TEST(CustomEntryChecks, IdsAreHandedOutPerClass) {
    EXPECT_EQ(0x47000001u, FirstFreeCustomID(0xA0000001, {}));
    // Bits 0 and 1 are in use, so bit 2 (0x4) is the first free one. 0x47000400 belongs to the
    // range of the other class and takes nothing away from this one.
    EXPECT_EQ(0x47000004u, FirstFreeCustomID(0xA0000001, {0x47000001, 0x47000002, 0x47000400}));
    EXPECT_EQ(0x47000400u, FirstFreeCustomID(0xA3000002, {0x47000001}));
    std::vector<uint32_t> print, screen;
    // An id is 0x47000000 plus a single bit. Print sizes own bits 0 to 9, which is 0x1 to 0x200,
    // and screen sizes bits 10 to 19, which is 0x400 to 0x80000, so there are ten ids for either
    // class.
    for (uint32_t i = 0; i < 10; ++i) {
        print.push_back(0x47000000 | (1u << i));
        screen.push_back(0x47000000 | (0x400u << i));
    }
    EXPECT_EQ(0x47000200u, print.back());
    EXPECT_EQ(0x47080000u, screen.back());
    // 0 means that no id is left, so a caller has to test for it before storing a record; readers
    // of the files skip records with id 0.
    EXPECT_EQ(0u, FirstFreeCustomID(0xA0000001, print));
    EXPECT_EQ(0u, FirstFreeCustomID(0xA3000002, screen));
    // A full print range does not stop screen sizes from getting their first id.
    EXPECT_EQ(0x47000400u, FirstFreeCustomID(0xA3000002, print));
    // 0xA0000008 is the purpose that accepts both classes. It has no id range of its own, so even
    // an empty list gives 0.
    EXPECT_EQ(0u, FirstFreeCustomID(0xA0000008, {}));
}

TEST(CustomEntryChecks, DefaultNameTakesTheFirstFreeNumber) {
    const PStr base("Size"), one("Size"), two("Size-2"), three("Size-3"), other("Other");
    Str255 out;
    GetDefaultName(base.bytes, {}, out);
    EXPECT_EQ("Size", P(out));
    GetDefaultName(base.bytes, {one.bytes, two.bytes}, out);
    EXPECT_EQ("Size-3", P(out));
    // The numbers are tried from the bare name upwards, not continued after the highest one in
    // use: with "Size-3" taken, "Size" itself is still free.
    GetDefaultName(base.bytes, {three.bytes, other.bytes}, out);
    EXPECT_EQ("Size", P(out));
    GetDefaultName(base.bytes, {one.bytes}, out);
    EXPECT_EQ("Size-2", P(out));

    // The vector is filled completely before any pointer into it is taken, because growing it
    // moves the strings and would leave earlier pointers dangling.
    std::vector<PStr> all;
    all.emplace_back("Size");
    for (int n = 2; n <= 20; ++n)
        all.emplace_back("Size-" + std::to_string(n));
    std::vector<const unsigned char*> names;
    for (const PStr& p : all)
        names.push_back(p.bytes);
    // "Size" and "Size-2" to "Size-20" are all in use, so the search ends and hands back the bare
    // name although it is taken. The result is a proposal and still has to go through the name
    // check.
    GetDefaultName(base.bytes, names, out);
    EXPECT_EQ("Size", P(out));
}

TEST(CustomEntryChecks, NamesAreCheckedInOrder) {
    const PStr builtIn("L"), label("Custom..."), web("Web"), card("Card"), fresh("Fresh"),
        cardLower("card");
    const std::vector<SNamedSize> screen = {{web.bytes, 0x47000400}};
    const std::vector<SNamedSize> print = {{card.bytes, 0x47000002}};
    // Starts at a value no check returns, so that the 0 expected further down proves the id was
    // written.
    uint32_t id = 99;
    // The first three calls hit a built-in name, the label of the custom entry and a name in the
    // first list, here the other class. None of these can be replaced by the new size, so they
    // give kTaken and id 0.
    EXPECT_EQ(ECustomName::kTaken,
              CheckCustomName(builtIn.bytes, {builtIn.bytes}, label.bytes, screen, print, id));
    EXPECT_EQ(ECustomName::kTaken,
              CheckCustomName(label.bytes, {builtIn.bytes}, label.bytes, screen, print, id));
    EXPECT_EQ(ECustomName::kTaken,
              CheckCustomName(web.bytes, {builtIn.bytes}, label.bytes, screen, print, id));
    EXPECT_EQ(0u, id);
    // A name in the second list, the entry's own class, gets a result of its own together with the
    // id of the size that has it, so the caller knows which record is meant.
    EXPECT_EQ(ECustomName::kTakenInClass,
              CheckCustomName(card.bytes, {builtIn.bytes}, label.bytes, screen, print, id));
    EXPECT_EQ(0x47000002u, id);
    // Exact matches only.
    EXPECT_EQ(ECustomName::kFree,
              CheckCustomName(cardLower.bytes, {builtIn.bytes}, label.bytes, screen, print, id));
    EXPECT_EQ(ECustomName::kFree,
              CheckCustomName(fresh.bytes, {builtIn.bytes}, label.bytes, screen, print, id));
}

TEST(CustomEntryChecks, SizeLimits) {
    // The unit numbers as they are stored with a size: 0 inches, 1 centimetres, 5 pixels.
    constexpr uint32_t kInches = 0, kCm = 1, kPixels = 5;
    const struct {
        const char* what;
        double value;
        uint32_t units;
        double resolution;
        bool accepted;
        // Limits are shown in the units of the entry and cut, not rounded: 84.666 cm is expected
        // as 84.66.
        double shownMin, shownMax; // 0, 0 when accepted without a message
        // The value is corrected in place. 0.09 cm is 10.63 pixels at 300 dpi and is raised to 12;
        // 34 inches at 600 dpi is 20400 pixels and is lowered to 20000, the 33.33 inches that
        // 10000 pixels make at 300 dpi.
        double pixelsAfter;        // at the resolution
    } cases[] = {
        // 12 px at 300 dpi = 0.04 in = 0.1016 cm, shown as 0.10; 10000 px = 84.666 cm.
        {"0.10 cm shows as the lower bound", 0.10, kCm, 300, true, 0.10, 84.66, 12.0},
        {"0.09 cm", 0.09, kCm, 300, false, 0.10, 84.66, 12.0},
        {"10001 pixels", 10001, kPixels, 300, false, 12, 10000, 10000.0},
        {"10000 pixels", 10000, kPixels, 300, true, 0, 0, 10000.0},
        {"12 pixels", 12, kPixels, 300, true, 0, 0, 12.0},
        // At 600 dpi the bounds double in pixels: 0.04 in to 33.33 in.
        {"34 inches at 600 dpi", 34, kInches, 600, false, 0.04, 33.33, 20000.0},
        {"0.04 inches at 600 dpi", 0.04, kInches, 600, true, 0, 0, 24.0},
        {"0.0399 inches", 0.0399, kInches, 600, false, 0.04, 33.33, 24.0},
    };
    for (const auto& c : cases) {
        CImageValue value;
        CImageValue::MakeValue(c.value, c.resolution, c.units, value);
        // Filled with values no case expects, so an accepted entry passes just when the check
        // itself has reset the record to zeros.
        SCropErrorParam err{-1, -1, 99};
        // An entry can be accepted and still be changed: 0.10 cm is 11.81 pixels, below 12, but it
        // reads the same as the bound. It becomes 12 pixels and the limits are filled in all the
        // same.
        EXPECT_EQ(c.accepted, CheckOutputLimitsValue(value, c.units, true, c.resolution, &err))
            << c.what;
        EXPECT_NEAR(c.shownMin, err.minimum, 1e-9) << c.what;
        EXPECT_NEAR(c.shownMax, err.maximum, 1e-9) << c.what;
        EXPECT_EQ(c.shownMin == 0 ? 0u : c.units, err.unit) << c.what;
        EXPECT_NEAR(c.pixelsAfter, value.Pixels(), 1e-6) << c.what;
    }
    CImageValue cm;
    CImageValue::MakeValue(0.09, 300, kCm, cm);
    // The correction does not depend on an error record: with a null pointer 0.09 cm still becomes
    // 12 pixels, and 12 / 300 × 2.54 is 0.1016 cm.
    CheckOutputLimitsValue(cm, kCm, false, 300, nullptr);
    EXPECT_NEAR(0.1016, cm.Centimetres(), 1e-9);
}

TEST(CustomEntryChecks, ProportionLimits) {
    constexpr uint32_t kInches = 0, kPixels = 5;
    // Builds both sides in the given units, lets the check change them in place and hands them
    // back where the caller passes a pointer. The order is width, then height, which matters
    // because the two directions have different limits.
    auto check = [](double w, double h, uint32_t units, double resolution, CImageValue* outW,
                    CImageValue* outH) {
        CImageValue width, height;
        CImageValue::MakeValue(w, resolution, units, width);
        CImageValue::MakeValue(h, resolution, units, height);
        const bool ok = CheckRatioLimitsValue(width, height, units, resolution);
        if (outW)
            *outW = width;
        if (outH)
            *outH = height;
        return ok;
    };
    // 60 : 1 is within 3508 / 48 (73.08) for a tall size, beyond 2552 / 48 (53.17) for a wide one.
    EXPECT_TRUE(check(0.5, 30, kInches, 300, nullptr, nullptr));
    // The same 60 : 1 lying on its side: 9000 × 150 pixels is beyond 53.17.
    EXPECT_FALSE(check(30, 0.5, kInches, 300, nullptr, nullptr));
    EXPECT_TRUE(check(48, 3508, kPixels, 300, nullptr, nullptr));
    // One pixel more is enough, as 3509 / 48 is 73.10 against 73.08. The wide case below works
    // likewise, with 2553 / 48 at 53.19 against 53.17.
    EXPECT_FALSE(check(48, 3509, kPixels, 300, nullptr, nullptr));
    EXPECT_TRUE(check(2552, 48, kPixels, 300, nullptr, nullptr));
    EXPECT_FALSE(check(2553, 48, kPixels, 300, nullptr, nullptr));
    // 0.16 x 11.6999 in is 73.12 : 1, but shows as the extreme pair 0.16 x 11.69 in: it
    // passes as exactly 48 x 3508 pixels.
    CImageValue w, h;
    // In pixels the entry is 48 × 3509.97, too tall by itself. The limit 3508 / 300 is 11.6933
    // inches and also shows as 11.69, so the user could not see a difference; the height is
    // therefore set to the limit instead of being refused.
    EXPECT_TRUE(check(0.16, 11.6999, kInches, 300, &w, &h));
    EXPECT_NEAR(48.0, w.Pixels(), 1e-9);
    EXPECT_NEAR(3508.0, h.Pixels(), 1e-9);
    // In pixels nothing is withdrawn.
    EXPECT_FALSE(check(47, 3508, kPixels, 300, nullptr, nullptr));
}

// Rounding for display goes through the number text of the bundle's strings.
class CustomEntryDisplay : public fv::test::FrameworkFixture {};

TEST_F(CustomEntryDisplay, UnitsEntriesAndResolutions) {
    // The units offered depend on the destination: print lists centimetres first and inches
    // second, screen has pixels in first place.
    EXPECT_EQ(1u, GetIndexToUnits(kPrintDestination, 1));
    EXPECT_EQ(0u, GetIndexToUnits(kPrintDestination, 2));
    EXPECT_EQ(5u, GetIndexToUnits(kScreenDestination, 1));
    // The way back takes no destination, so pixels and centimetres both give 1, being first in
    // their own lists. An index can be turned into units again only together with its destination.
    EXPECT_EQ(1, GetUnitsToIndex(5));
    EXPECT_EQ(1, GetUnitsToIndex(1));
    EXPECT_EQ(2, GetUnitsToIndex(0));
    // Unit 5 gives 300 instead of the 600 passed in, even with the flag off. For -1 the flag
    // decides between 300 and the passed value, and unit 1 keeps the 600 although the flag is on.
    EXPECT_EQ(300u, GetItemSrcResolution(5, false, 600));
    EXPECT_EQ(300u, GetItemSrcResolution(-1, true, 600));
    EXPECT_EQ(600u, GetItemSrcResolution(-1, false, 600));
    EXPECT_EQ(600u, GetItemSrcResolution(1, true, 600));

    CImageValue v;
    CImageValue::MakeValue(1000.0, 600, 5, v); // 1000 px at 600 dpi: 1.6667 in, 4.2333 cm
    // Preset to a count no unit has, to show that the call sets it: 2 for inches, 0 for pixels.
    uint32_t decimals = 9;
    // Shown as its text shows it: cut after the decimals.
    EXPECT_NEAR(1.66, CCustomValue(v, 0, decimals), 1e-9);
    EXPECT_EQ(2u, decimals);
    // 4.2333 gives 4.23 whether cut or rounded. It is the 1.6667 above that tells the two apart,
    // since rounding would show 1.67.
    EXPECT_NEAR(4.23, CCustomValue(v, 1, decimals), 1e-9);
    EXPECT_NEAR(1000.0, CCustomValue(v, 5, decimals), 1e-9);
    EXPECT_EQ(0u, decimals);
}

TEST(CustomEntryChecks, EnteredSizesAreStoredInTwelveHundredthsOfAnInch) {
    const PStr name("Card");
    CImageValue w, h;
    CImageValue::MakeValue(4.0, 600, 0, w); // 2400 x 3600 px at 600 dpi
    CImageValue::MakeValue(6.0, 600, 0, h);
    SAdvItemDesc r = MakeCustomSizeRecord(0x47000002, name.bytes, w, h, 0, 600);
    EXPECT_EQ(0x47000002u, r.desc.id);
    EXPECT_EQ("Card", P(r.desc.name));
    // 4 inches × 1200 is 4800 and 6 × 1200 is 7200. The stored numbers do not depend on the 600
    // dpi of the entry, so the 2400 pixels it has there must not turn up here.
    EXPECT_NEAR(4800.0, r.desc.value1.AsDouble(), 1e-9);
    EXPECT_NEAR(7200.0, r.desc.value2.AsDouble(), 1e-9);
    EXPECT_EQ(0u, r.desc.value3.AsUInt());

    // Pixel sizes are stored as whole pixels and are not scaled, although the values are made at
    // 300 dpi and the record is asked for at 600. 640.4 goes down and 479.6 goes up, so this is
    // rounding and not cutting.
    CImageValue::MakeValue(640.4, 300, 5, w);
    CImageValue::MakeValue(479.6, 300, 5, h);
    r = MakeCustomSizeRecord(0x47000400, name.bytes, w, h, 5, 600);
    EXPECT_EQ(640.0, r.desc.value1.AsDouble());
    EXPECT_EQ(480.0, r.desc.value2.AsDouble());
    EXPECT_EQ(5u, r.desc.value3.AsUInt());
}

TEST(CustomEntryChecks, AddIsEnabledOnlyForANewCompleteEntry) {
    const PStr name("Card"), empty("");
    // The entry picked in the list, against which the typed texts and units are compared; a null
    // pointer stands for no selection.
    const SSizeEntryText selected{name.bytes, "4.00", "6.00", 0};
    EXPECT_TRUE(IsAddEnabled({name.bytes, "4.00", "6.00", 0}, nullptr));
    EXPECT_FALSE(IsAddEnabled({empty.bytes, "4.00", "6.00", 0}, nullptr));
    EXPECT_FALSE(IsAddEnabled({name.bytes, "", "6.00", 0}, nullptr));
    EXPECT_FALSE(IsAddEnabled({name.bytes, "4.00", "", 0}, nullptr));
    // Name, both texts and units all match the selection, so there would be nothing new to add.
    EXPECT_FALSE(IsAddEnabled({name.bytes, "4.00", "6.00", 0}, &selected));
    // One difference is enough, here the units and below the height. The name is still "Card" in
    // both, so an enabled button does not mean the name is free; CheckCustomName reports that.
    EXPECT_TRUE(IsAddEnabled({name.bytes, "4.00", "6.00", 1}, &selected));
    EXPECT_TRUE(IsAddEnabled({name.bytes, "4.00", "6.50", 0}, &selected));
}

} // namespace
