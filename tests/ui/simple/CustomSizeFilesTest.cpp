// The files of the user's own output sizes: a record's bytes against a layout written out here,
// the split by class, the limits of the Part's edge cases, and damaged files.
#include "ui/simple/custom/CustomSizeFiles.h"

#include "support/StoredBytes.h"
#include "support/TestEnvironment.h"
#include "toolbox/MacErrors.h"
#include "ui/simple/items/COutputSizeItem.h"
#include "ui/simple/items/CPurposeItem.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <sys/stat.h>

namespace {

using fv::test::BE16;
using fv::test::BE32;
using fv::test::BEDouble;
using fv::test::Bytes;
using fv::test::ReadFile;
using fv::test::WriteFile;

// One stored record, laid out by hand.
Bytes Record(uint32_t id, const char* name, double width, double height, uint32_t units,
             uint32_t purposeClass) {
    // All 104 bytes start as zero, so the places not set below, such as bytes 4 to 7, 92 to 99 and
    // the rest of the name field, are expected as zeros in the saved file too.
    Bytes r(104, 0);
    BE32(r, 0, id);
    // The name field runs from byte 8 to 71: a length byte and up to 63 characters, with the width
    // following directly at 72. A longer name would run into it.
    r[8] = uint8_t(std::strlen(name));
    std::memcpy(r.data() + 9, name, std::strlen(name));
    BEDouble(r, 72, width);
    BEDouble(r, 80, height);
    BE32(r, 88, units);
    BE32(r, 100, purposeClass);
    return r;
}
// Copies by range and not as a C string, because records are full of zero bytes that would end the
// text early.
std::string Text(const Bytes& b) {
    return std::string(b.begin(), b.end());
}

class CustomSizes : public ::testing::Test {
protected:
    // The helpers below create items with new and no test deletes them, so cleaning up rests on
    // this call after every test.
    void TearDown() override { CSimItem::Release(); }

    CPurposeItem* Purpose(uint32_t id) {
        return new CPurposeItem(
            SSimItemDesc(id, 0, "purpose", UDataType(300u), UDataType(), UDataType(), 0));
    }
    // Adds the size at the end of the purpose's list, so the order of the calls in a test is the
    // order the files are expected to have. The class is set separately because the descriptor
    // carries just width, height and units.
    COutputSizeItem* Size(CSimItem* purpose, uint32_t id, const char* name, double w, double h,
                          uint32_t units, uint32_t purposeClass) {
        auto* item = new COutputSizeItem(
            SSimItemDesc(id, 0, name, UDataType(w), UDataType(h), UDataType(units), 0));
        item->SetPourType(purposeClass);
        purpose->AddSubItem(item);
        return item;
    }
    // The purpose must have at least one sub item: a purpose without any returns a null list,
    // which is dereferenced here.
    static std::vector<std::string> Names(const CSimItem& purpose) {
        std::vector<std::string> names;
        for (CSimItem* sub : *purpose.GetSubItems()) {
            Str255 name;
            sub->GetItemName(name);
            names.emplace_back(reinterpret_cast<const char*>(name + 1), name[0]);
        }
        return names;
    }
    // The kind is "P" for print or "S" for screen sizes, which gives for example
    // "PCustomFile_English".
    std::string File(const char* kind) const {
        return dir_ / (std::string(kind) + "CustomFile_English");
    }
    // lstat does not follow links, so a link whose target is gone still counts as existing.
    bool Exists(const std::string& p) const {
        struct stat st {};
        return ::lstat(p.c_str(), &st) == 0;
    }

    fv::test::TempDir dir_;
};

TEST_F(CustomSizes, SavedFilesHoldEachClassInOrder) {
    // This purpose takes both classes, so a single save has to split its list over two files.
    CPurposeItem* purpose = Purpose(0xA0000008);
    Size(purpose, 0x4B000001, "Free", 0, 0, 0, 0); // built in: not saved
    Size(purpose, 0x47000001, "Card", 4200.0, 2400.0, 1, 0xA0000001);
    Size(purpose, 0x47000400, "Web", 800.0, 600.0, 5, 0xA3000002);
    Size(purpose, 0x47000002, "Poster", 24000.0, 36000.0, 0, 0xA0000001);
    ASSERT_EQ(noErr, SaveCustomSizes(*purpose, dir_.path(), "English"));

    Bytes print = Record(0x47000001, "Card", 4200.0, 2400.0, 1, 0xA0000001);
    const Bytes poster = Record(0x47000002, "Poster", 24000.0, 36000.0, 0, 0xA0000001);
    // Poster follows Card directly although Web stood between them in the list: splitting keeps
    // the order within a class.
    print.insert(print.end(), poster.begin(), poster.end());
    EXPECT_EQ(Text(print), ReadFile(File("P")));
    EXPECT_EQ(Text(Record(0x47000400, "Web", 800.0, 600.0, 5, 0xA3000002)), ReadFile(File("S")));

    // A purpose for either class lists print sizes first, each class in file order; one
    // for print alone lists only those.
    CPurposeItem* either = Purpose(0xA0000008);
    Size(either, 0x4B000001, "Free", 0, 0, 0, 0);
    Size(either, 0x47000200, "Old", 1.0, 1.0, 0, 0xA0000001); // replaced by the files' sizes
    // Built-in sizes such as 0x4B000001 stay in front, the custom ones with ids of the 0x47 kind
    // are dropped, and then come the records of the P file and after them those of the S file.
    AppendCustomSizes(either, dir_.path(), "English");
    EXPECT_EQ((std::vector<std::string>{"Free", "Card", "Poster", "Web"}), Names(*either));
    // Index 3 is Web, the last of the four. Its units and class have to come back from the file,
    // since nothing else in this purpose holds them.
    const auto* web = static_cast<const COutputSizeItem*>((*either->GetSubItems())[3]);
    EXPECT_EQ(800.0, web->GetWidth());
    EXPECT_EQ(600.0, web->GetHeight());
    EXPECT_EQ(5u, web->GetUnits());
    EXPECT_EQ(0xA3000002u, web->GetPourType());

    CPurposeItem* printOnly = Purpose(0xA0000001);
    AppendCustomSizes(printOnly, dir_.path(), "English");
    EXPECT_EQ((std::vector<std::string>{"Card", "Poster"}), Names(*printOnly));

    // Another layout language has sizes of its own.
    CPurposeItem* japanese = Purpose(0xA0000008);
    AppendCustomSizes(japanese, dir_.path(), "Japanese");
    // The language is part of the file name, so no file is found, and with nothing to add the list
    // is not even created.
    EXPECT_EQ(nullptr, japanese->GetSubItems());
}

TEST_F(CustomSizes, SavingOneClassDeletesTheOtherClassFile) {
    // Stands for a screen size saved earlier and since removed by the user. If saving left this
    // file alone, the size would come back with the next AppendCustomSizes.
    WriteFile(File("S"), Text(Record(0x47000400, "Web", 800.0, 600.0, 5, 0xA3000002)));
    CPurposeItem* purpose = Purpose(0xA0000001);
    Size(purpose, 0x47000001, "Card", 4200.0, 2400.0, 1, 0xA0000001);
    ASSERT_EQ(noErr, SaveCustomSizes(*purpose, dir_.path(), "English"));
    EXPECT_FALSE(Exists(File("S")));
    EXPECT_TRUE(Exists(File("P")));

    // A purpose without sub items has a null list. Saving it must cope with that and remove the
    // last file as well.
    CPurposeItem* none = Purpose(0xA0000001);
    ASSERT_EQ(noErr, SaveCustomSizes(*none, dir_.path(), "English"));
    EXPECT_FALSE(Exists(File("P")));
}

TEST_F(CustomSizes, OnlyTheFirstTwentySizesAreSaved) {
    CPurposeItem* purpose = Purpose(0xA0000008);
    // 21 sizes with the classes alternating, so the limit is shown to count both classes together:
    // the first 20 in list order make ten for each file, 1040 bytes apiece.
    for (uint32_t i = 0; i < 21; ++i) {
        const uint32_t purposeClass = i % 2 == 0 ? 0xA0000001 : 0xA3000002;
        Size(purpose, 0x47000000 | (1u << i), std::string("S").append(std::to_string(i)).c_str(),
             100.0 + i, 50.0, 5, purposeClass);
    }
    ASSERT_EQ(noErr, SaveCustomSizes(*purpose, dir_.path(), "English"));
    // Sizes 0, 2, ..., 18 are print sizes; size 20, the 21st, is left out.
    EXPECT_EQ(size_t(10 * 104), ReadFile(File("P")).size());
    EXPECT_EQ(size_t(10 * 104), ReadFile(File("S")).size());
}

TEST_F(CustomSizes, RecordsAreCountedByWholeRecordsAndIdZeroIsSkipped) {
    Bytes file = Record(0x47000001, "A", 100.0, 200.0, 5, 0xA0000001);
    const Bytes skipped = Record(0, "Gone", 100.0, 200.0, 5, 0xA0000001);
    const Bytes second = Record(0x47000002, "B", 300.0, 200.0, 5, 0xA0000001);
    file.insert(file.end(), skipped.begin(), skipped.end());
    // 104 + 104 + 42 is 250, and 250 / 104 gives two whole records. The 42 bytes left over are
    // ignored without an error, and as the second record has id 0, one size remains.
    file.insert(file.end(), second.begin(), second.begin() + 42); // 250 bytes: two records
    ASSERT_EQ(size_t(250), file.size());
    std::vector<SAdvItemDesc> records;
    ASSERT_EQ(noErr, ParseCustomSizeFile(file.data(), file.size(), records));
    ASSERT_EQ(1u, records.size());
    EXPECT_EQ(0x47000001u, records[0].desc.id);

    // Cuts the partial record off before the whole one is added, so the file now has three records
    // of which the middle one is skipped.
    file.resize(208);
    file.insert(file.end(), second.begin(), second.end());
    ASSERT_EQ(noErr, ParseCustomSizeFile(file.data(), file.size(), records));
    // The vector still held a record from the first call. Two and not three shows that parsing
    // replaces its contents.
    ASSERT_EQ(2u, records.size());
    EXPECT_EQ(300.0, records[1].desc.value1.AsDouble());
}

TEST_F(CustomSizes, DamagedFilesGiveNoSizesAndAreKeptAside) {
    const Bytes good = Record(0x47000400, "Web", 800.0, 600.0, 5, 0xA3000002);
    // A case overwrites one byte of the first record. Numbers are big-endian, so byte 91 is the
    // lowest of the units and turns 5 into 7, and byte 72 holds the sign of the width: 0xC0 makes
    // 800 into -800. Writing 0x47 at 0 changes nothing, as the id starts with it already; there
    // the damage is the number of copies or the length.
    const struct {
        const char* what;
        size_t at;
        uint8_t value;
        size_t copies;
        size_t length; // the file cut to this many bytes; 0: whole
    } cases[] = {
        {"name length past its field", 8, 64, 1, 0},
        {"unknown units", 91, 7, 1, 0},
        {"negative width", 72, 0xC0, 1, 0},
        {"width not a number", 72, 0x7F, 1, 0},
        {"more records than ever written", 0, 0x47, 21, 0},
        {"shorter than one record", 0, 0x47, 1, 60},
        {"a single byte", 0, 0x47, 1, 1},
    };
    for (const auto& c : cases) {
        Bytes bad;
        for (size_t i = 0; i < c.copies; ++i)
            bad.insert(bad.end(), good.begin(), good.end());
        bad[c.at] = c.value;
        if (c.length != 0)
            bad.resize(c.length);
        // 0x7F alone would leave a huge but finite width. The exponent is all ones only with 0xF8
        // in the next byte, and that makes it not a number.
        if (c.at == 72 && c.value == 0x7F)
            bad[73] = 0xF8;
        // The previous case had its S file renamed, so both files are written again, and the old
        // ".damaged" file is removed so that it cannot satisfy the check for this case.
        WriteFile(File("S"), Text(bad));
        WriteFile(File("P"), Text(Record(0x47000001, "Card", 4200.0, 2400.0, 1, 0xA0000001)));
        ::unlink((File("S") + ".damaged").c_str());

        CPurposeItem* purpose = Purpose(0xA0000008);
        AppendCustomSizes(purpose, dir_.path(), "English");
        // One bad file costs only its own class: Card still comes from the P file.
        EXPECT_EQ((std::vector<std::string>{"Card"}), Names(*purpose)) << c.what;
        EXPECT_FALSE(Exists(File("S"))) << c.what;
        // The set-aside file must be the damaged one byte for byte, so nothing the user had is
        // lost.
        EXPECT_EQ(Text(bad), ReadFile(File("S") + ".damaged")) << c.what;
    }
}

TEST_F(CustomSizes, AFullDiskKeepsTheOlderFile) {
    CPurposeItem* purpose = Purpose(0xA0000001);
    Size(purpose, 0x47000001, "Card", 4200.0, 2400.0, 1, 0xA0000001);
    ASSERT_EQ(noErr, SaveCustomSizes(*purpose, dir_.path(), "English"));
    const std::string before = ReadFile(File("P"));
    Size(purpose, 0x47000002, "Poster", 24000.0, 36000.0, 0, 0xA0000001);
    {
        // The file on disk has 104 bytes and the new one needs 208, so with a limit of 150 the
        // write breaks off inside the second record. The old file can survive this only if the new
        // bytes do not go straight into it.
        fv::test::ScopedFileSizeLimit full(150);
        EXPECT_NE(noErr, SaveCustomSizes(*purpose, dir_.path(), "English"));
    }
    EXPECT_EQ(before, ReadFile(File("P")));
}

TEST_F(CustomSizes, FolderIsMadeInThePreferencesFolder) {
    fv::test::TempDir config;
    // Points the preferences folder at a temporary one, so the test does not touch the user's own
    // settings.
    fv::test::ScopedEnv xdg("XDG_CONFIG_HOME", config.path());
    std::string folder;
    ASSERT_EQ(noErr, CustomSizeFolder("English", folder));
    struct stat st {};
    ASSERT_EQ(0, ::lstat(folder.c_str(), &st));
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // Read, write and search for the owner, nothing for group and others.
    EXPECT_EQ(0700u, st.st_mode & 0777);
    EXPECT_EQ("Data_English", folder.substr(folder.rfind('/') + 1));
    EXPECT_EQ(0u, folder.find(config.path()));
    // The language becomes part of a path, so an empty one, a parent folder or one with a slash is
    // refused before it can name a different folder.
    for (const char* language : {"", "..", "../x", "a/b"})
        EXPECT_EQ(paramErr, CustomSizeFolder(language, folder)) << language;
}

TEST_F(CustomSizes, MessageParameterAndClassOfItems) {
    SCustomItemData data;
    data.changed = true;
    // The changed flag sets the upper half of the parameter. With the id set as well the lower
    // half becomes 1, and without the flag the whole is 0 even though the id is still there.
    EXPECT_EQ(0x00010000u, DistinguishPurposeParam(data));
    data.currentItemID = 0x47000001;
    EXPECT_EQ(0x00010001u, DistinguishPurposeParam(data));
    data.changed = false;
    EXPECT_EQ(0u, DistinguishPurposeParam(data));

    CPurposeItem* print = Purpose(0xA0000001);
    CPurposeItem* screen = Purpose(0xA3000002);
    // A screen size placed under a print purpose on purpose: the 1 expected for it below shows
    // that its own class counts and not that of its parent.
    COutputSizeItem* size = Size(print, 0x47000400, "Web", 800.0, 600.0, 5, 0xA3000002);
    EXPECT_EQ(0, GetCustomItemResID(print, true));
    EXPECT_EQ(1, GetCustomItemResID(screen, true));
    EXPECT_EQ(1, GetCustomItemResID(size, false));
    // The flag says whether the item is a purpose or a size. If it does not fit the item, the
    // answer is -1.
    EXPECT_EQ(-1, GetCustomItemResID(size, true));
    EXPECT_EQ(-1, GetCustomItemResID(print, false));
    // A purpose for both classes has no single file, so its name is empty.
    EXPECT_EQ("", CustomSizeFileName(0xA0000008, "English"));
}

} // namespace
