/*
 * Exercises the Resource Manager on real files in a temporary directory: creating, adding,
 * changing, searching, saving and reopening. Open files form a chain searched from the current
 * file downwards, and both the chain and the current file are process-wide state that the fixture
 * puts back after a test. Most calls report through ResError, which is therefore read straight
 * after the call it concerns. Handles belong to their file while they are resources and to the
 * test once they are removed, detached or refused.
 */
#include "toolbox/Resources.h"
#include "support/TestEnvironment.h"
#include "toolbox/Files.h"
#include "toolbox/MacErrors.h"
#include "toolbox/Memory.h"
#include "toolbox/ResourceMap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr OSType kUnknownType = FourCC("????");

// The caller owns the new handle until AddResource succeeds with it. If the add is refused, the
// caller still has to dispose it.
Handle MakeHandle(const std::string& bytes) {
    Handle h = NewHandle(Size(bytes.size()));
    if (!bytes.empty())
        std::memcpy(*h, bytes.data(), bytes.size());
    return h;
}

// A missing resource reads as "<null>", so a comparison can tell it from a resource that is
// present but empty.
std::string TextOf(Handle h) {
    return h ? std::string(*h, size_t(GetHandleSize(h))) : std::string("<null>");
}

// Hands out four static buffers in turn, so a result stays good through the next three calls and
// is overwritten by the fourth. The counter is not locked, so calls must stay on one thread.
const unsigned char* PStrOf(const char* s) {
    static unsigned char buffers[4][256];
    static int next = 0;
    unsigned char* b = buffers[next++ % 4];
    fv::pstr::FromC(s, b);
    return b;
}

// Builds the 'STR#' layout: a two-byte count, high byte first, then each item behind its length
// byte. The items "one" and "two" become 0, 2, 3, "one", 3, "two". An item must fit its length
// byte, so at most 255 characters.
std::string StringList(const std::vector<std::string>& items) {
    std::string list;
    list += char(items.size() >> 8);
    list += char(items.size() & 0xFF);
    for (const auto& item : items)
        list += char(item.size()) + item;
    return list;
}

// Each test starts and ends with only the system file open and current.
class Resources : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(CurResFile(), kSystemResFile); }

    // Closes what Open recorded, then resets the current file and the application file, since both
    // would otherwise carry over into the next test.
    void TearDown() override {
        for (ResFileRefNum ref : opened_)
            CloseResFile(ref);
        UseResFile(kSystemResFile);
        fv::resources::SetApplicationResFile(kResFileNotOpened);
    }

    FSSpec Spec(const std::string& name) {
        FSSpec spec{};
        // A file that does not exist yet is fine here: fnfErr still comes with a spec that can be
        // used to create it.
        const OSErr err = fv::files::PathToSpec(dir_ / name, spec);
        EXPECT_TRUE(err == noErr || err == fnfErr) << err;
        return spec;
    }

    // A file holding one resource per item, written through the Resource Manager.
    FSSpec MakeFile(const std::string& name,
                    const std::vector<std::tuple<ResType, ResID, std::string>>& items) {
        FSSpec spec = Spec(name);
        FSpCreateResFile(&spec, kUnknownType, kUnknownType, smRoman);
        EXPECT_EQ(ResError(), noErr);
        // Opening makes the file current, which is what directs the AddResource calls below into
        // it.
        const ResFileRefNum ref = FSpOpenResFile(&spec, fsRdWrPerm);
        EXPECT_NE(ref, kResFileNotOpened);
        for (const auto& [type, id, data] : items) {
            AddResource(MakeHandle(data), type, id, PStrOf(""));
            EXPECT_EQ(ResError(), noErr);
        }
        // Closing is what saves the resources. The file is closed here, so its number is not put
        // in opened_.
        CloseResFile(ref);
        EXPECT_EQ(ResError(), noErr);
        return spec;
    }

    // Records the file for TearDown. A test that closes such a file itself must also take it out
    // of opened_, or it would be closed twice.
    ResFileRefNum Open(const FSSpec& spec, SInt8 permission) {
        const ResFileRefNum ref = FSpOpenResFile(&spec, permission);
        if (ref != kResFileNotOpened)
            opened_.push_back(ref);
        return ref;
    }

    fv::test::TempDir dir_;
    std::vector<ResFileRefNum> opened_;
};

} // namespace

TEST_F(Resources, WritesThroughTheSidecarAndReadsBack) {
    FSSpec spec = Spec("Settings");
    FSpCreateResFile(&spec, 'ttxt', 'TEXT', smRoman);
    ASSERT_EQ(ResError(), noErr);
    FInfo info{};
    ASSERT_EQ(FSpGetFInfo(&spec, &info), noErr);
    EXPECT_EQ(info.fdType, OSType('TEXT'));
    FSpCreateResFile(&spec, 'ttxt', 'TEXT', smRoman);
    EXPECT_EQ(ResError(), dupFNErr) << "a second map is refused";

    const ResFileRefNum ref = FSpOpenResFile(&spec, fsRdWrPerm);
    ASSERT_NE(ref, kResFileNotOpened);
    EXPECT_EQ(CurResFile(), ref);
    EXPECT_EQ(Count1Types(), 0);
    Handle flag = MakeHandle("\x01");
    AddResource(flag, 'AlCk', 16001, PStrOf(""));
    AddResource(MakeHandle(std::string(64, 'L')), 'LRes', 16010, PStrOf("Language"));
    EXPECT_EQ(HomeResFile(flag), ref);
    EXPECT_EQ(GetResAttrs(flag) & resChanged, resChanged);
    EXPECT_EQ(Get1Resource('AlCk', 16001), flag) << "the added handle is the resource";
    (*flag)[0] = 0;
    ChangedResource(flag);
    CloseResFile(ref);
    ASSERT_EQ(ResError(), noErr);
    EXPECT_NE(fv::test::ReadFile(dir_ / "._Settings"), "") << "the fork lives in the sidecar";

    ASSERT_NE(Open(spec, fsRdPerm), kResFileNotOpened);
    Handle back = Get1Resource('AlCk', 16001);
    // The byte was set to 0 after the handle had been added with 1, so the save must take the
    // handle's contents at closing time.
    EXPECT_EQ(TextOf(back), std::string(1, '\0'));
    EXPECT_EQ(GetResAttrs(back), 0) << "written resources lose the changed flag";
    Handle language = Get1NamedResource('LRes', PStrOf("Language"));
    EXPECT_EQ(TextOf(language), std::string(64, 'L'));
    ResID id = 0;
    ResType type = 0;
    Str255 name;
    GetResInfo(language, &id, &type, name);
    EXPECT_EQ(id, 16010);
    EXPECT_EQ(type, ResType('LRes'));
    EXPECT_TRUE(fv::pstr::Equal(name, PStrOf("Language")));
}

TEST_F(Resources, SameHandleWhileLoadedAndFreshAfterRelease) {
    const FSSpec spec = MakeFile("A", {{'DATA', 1, "one"}, {'DATA', 2, "two"}, {'TEXT', 1, ""}});
    ASSERT_NE(Open(spec, fsRdPerm), kResFileNotOpened);
    Handle h = Get1Resource('DATA', 1);
    // With one file open besides the system file, the chain search and the search of the current
    // file must agree on the same handle.
    EXPECT_EQ(GetResource('DATA', 1), h);
    ReleaseResource(h);
    EXPECT_EQ(ResError(), noErr);
    EXPECT_EQ(HomeResFile(h), kResFileNotOpened);
    EXPECT_EQ(TextOf(Get1Resource('DATA', 1)), "one");

    EXPECT_EQ(Count1Resources('DATA'), 2);
    EXPECT_EQ(Count1Types(), 2);
    ResType type = 0;
    // Indexes start at 1. The file holds two types, so asking for a third sets the type to 0 and
    // reports resNotFound.
    Get1IndType(&type, 2);
    EXPECT_EQ(type, ResType('TEXT'));
    Get1IndType(&type, 3);
    EXPECT_EQ(type, 0u);
    EXPECT_EQ(ResError(), resNotFound);
    EXPECT_EQ(TextOf(Get1IndResource('DATA', 2)), "two");
    EXPECT_EQ(Get1IndResource('DATA', 3), nullptr);
    EXPECT_EQ(Get1IndResource('DATA', 0), nullptr);

    // Released first, because a copy still in memory would be returned with its data and hide the
    // effect of turning loading off.
    ReleaseResource(Get1Resource('DATA', 2));
    SetResLoad(false);
    Handle lazy = Get1Resource('DATA', 2);
    // The switch applies to later calls as well, so it is turned back on before an assertion can
    // leave the test.
    SetResLoad(true);
    ASSERT_NE(lazy, nullptr);
    EXPECT_EQ(GetHandleSize(lazy), 0);
    LoadResource(lazy);
    EXPECT_EQ(TextOf(lazy), "two");

    Handle detached = Get1Resource('TEXT', 1);
    // From here the handle is the test's own and must be disposed by it. The file answers the next
    // request with a different handle.
    DetachResource(detached);
    EXPECT_EQ(HomeResFile(detached), kResFileNotOpened);
    EXPECT_NE(Get1Resource('TEXT', 1), detached);
    DisposeHandle(detached);
}

TEST_F(Resources, ChainSearchAndCurrentFile) {
    const FSSpec lower =
        MakeFile("Lower", {{'STR#', 128, StringList({"lower"})}, {'X   ', 1, "L"}});
    const FSSpec upper = MakeFile("Upper", {{'X   ', 1, "U"}, {'X   ', 2, "only upper"}});
    const ResFileRefNum a = Open(lower, fsRdPerm);
    // Opened last, so the search order is now b, then a, then the system file.
    const ResFileRefNum b = Open(upper, fsRdPerm);
    ASSERT_NE(a, kResFileNotOpened);
    ASSERT_NE(b, kResFileNotOpened);
    EXPECT_EQ(CurResFile(), b);

    EXPECT_EQ(TextOf(GetResource('X   ', 1)), "U") << "the upper file hides the lower";
    EXPECT_EQ(HomeResFile(GetResource('STR#', 128)), a) << "found through the chain";
    EXPECT_EQ(Get1Resource('STR#', 128), nullptr);
    EXPECT_EQ(ResError(), resNotFound);

    UseResFile(a);
    EXPECT_EQ(CurResFile(), a);
    EXPECT_EQ(GetResource('X   ', 2), nullptr) << "files above the current one are not searched";
    UseResFile(12345);
    EXPECT_EQ(ResError(), resFNotFound);
    EXPECT_EQ(CurResFile(), a);

    // Below the system file, the upper file comes last in the search.
    UseResFile(b);
    ASSERT_EQ(InsertResourceFile(b, kRsrcChainBelowSystemMap), noErr);
    EXPECT_EQ(CurResFile(), b);
    EXPECT_EQ(GetResource('STR#', 128), nullptr);
    // The order is now a, the system file, b. Starting from a, id 1 is found in a itself and id 2
    // is reached at the far end.
    UseResFile(a);
    EXPECT_EQ(TextOf(GetResource('X   ', 1)), "L");
    EXPECT_EQ(TextOf(GetResource('X   ', 2)), "only upper");

    // With an application map, the positions around it.
    fv::resources::SetApplicationResFile(a);
    ASSERT_EQ(InsertResourceFile(b, kRsrcChainBelowApplicationMap), noErr);
    // The order is a, b, the system file. The answers match those before, as a is still searched
    // first and b after it.
    EXPECT_EQ(TextOf(GetResource('X   ', 2)), "only upper");
    EXPECT_EQ(TextOf(GetResource('X   ', 1)), "L");
    ASSERT_EQ(InsertResourceFile(b, kRsrcChainAboveApplicationMap), noErr);
    // Now b stands above a again, and the search starts at a, so b's id 2 is out of reach.
    EXPECT_EQ(GetResource('X   ', 2), nullptr);
    UseResFile(b);
    EXPECT_EQ(TextOf(GetResource('STR#', 128)), StringList({"lower"}));
    ASSERT_EQ(InsertResourceFile(a, kRsrcChainAboveAllMaps), noErr);
    EXPECT_EQ(TextOf(GetResource('X   ', 1)), "U") << "b is current; a above it is not searched";

    EXPECT_EQ(InsertResourceFile(a, 3), paramErr);
    EXPECT_EQ(InsertResourceFile(9999, kRsrcChainAboveAllMaps), resFNotFound);

    // Closing the current file makes the next one down current.
    UseResFile(a);
    CloseResFile(a);
    // a was opened first and so is the first entry. It must go, or TearDown would close it again.
    opened_.erase(opened_.begin());
    EXPECT_EQ(CurResFile(), b);
}

TEST_F(Resources, RemoveReplaceAndReopen) {
    const FSSpec spec = MakeFile("Prefs", {{'AlCk', 16000, "\x01"}, {'uInf', 0, "record"}});
    ASSERT_NE(Open(spec, fsRdWrPerm), kResFileNotOpened);

    // Replacing the way the support library does: remove, then add anew.
    Handle old = Get1Resource('AlCk', 16000);
    // Removal hands the handle back to the test, which is why it is disposed by hand before the
    // replacement is added.
    RemoveResource(old);
    ASSERT_EQ(ResError(), noErr);
    EXPECT_EQ(HomeResFile(old), kResFileNotOpened) << "a plain handle now";
    DisposeHandle(old);
    AddResource(MakeHandle(std::string(1, '\0')), 'AlCk', 16000, PStrOf(""));

    // A second resource of the same id is found first and both are kept.
    AddResource(MakeHandle("new"), 'uInf', 0, PStrOf(""));
    EXPECT_EQ(TextOf(Get1Resource('uInf', 0)), "new");
    EXPECT_EQ(Count1Resources('uInf'), 2);

    Handle renamed = Get1Resource('AlCk', 16000);
    // Changes both id and name, so after reopening the old id must find nothing and the name must
    // find the data.
    SetResInfo(renamed, 16002, PStrOf("flag"));
    UpdateResFile(CurResFile());
    ASSERT_EQ(ResError(), noErr);
    CloseResFile(opened_.back());
    opened_.clear();

    ASSERT_NE(Open(spec, fsRdPerm), kResFileNotOpened);
    EXPECT_EQ(Get1Resource('AlCk', 16000), nullptr);
    EXPECT_EQ(TextOf(Get1NamedResource('AlCk', PStrOf("flag"))), std::string(1, '\0'));
    // The newer of the two records with id 0 still comes first after saving and reopening.
    EXPECT_EQ(TextOf(Get1IndResource('uInf', 1)), "new");
    EXPECT_EQ(TextOf(Get1IndResource('uInf', 2)), "record");
}

TEST_F(Resources, ReadOnlyFilesRefuseChanges) {
    const FSSpec spec = MakeFile("Locked", {{'DATA', 1, "keep"}});
    const std::string before = fv::test::ReadFile(dir_ / "._Locked");
    const ResFileRefNum ref = Open(spec, fsRdPerm);
    ASSERT_NE(ref, kResFileNotOpened);
    // The file is already open for reading, so a request to write is refused instead of widening
    // the existing access.
    EXPECT_EQ(FSpOpenResFile(&spec, fsRdWrPerm), kResFileNotOpened);
    EXPECT_EQ(ResError(), opWrErr);
    EXPECT_EQ(FSpOpenResFile(&spec, fsRdPerm), ref) << "a second open answers the same file";

    Handle h = Get1Resource('DATA', 1);
    Handle extra = MakeHandle("x");
    AddResource(extra, 'DATA', 2, PStrOf(""));
    EXPECT_EQ(ResError(), addResFailed);
    // The refused add left the handle with the test.
    DisposeHandle(extra);
    RemoveResource(h);
    EXPECT_EQ(ResError(), rmvResFailed);
    ChangedResource(h);
    EXPECT_EQ(ResError(), wrPermErr);
    SetResInfo(h, 5, nullptr);
    EXPECT_EQ(ResError(), wrPermErr);
    SetResAttrs(h, resProtected);
    EXPECT_EQ(ResError(), wrPermErr);
    // The second open returned the same number, so one close ends it. The sidecar is then compared
    // byte for byte, to show that the refused calls wrote nothing.
    CloseResFile(ref);
    opened_.clear();
    EXPECT_EQ(fv::test::ReadFile(dir_ / "._Locked"), before);

    // The system file takes nothing either.
    UseResFile(kSystemResFile);
    Handle orphan = MakeHandle("x");
    AddResource(orphan, 'DATA', 1, PStrOf(""));
    EXPECT_EQ(ResError(), addResFailed);
    DisposeHandle(orphan);
}

TEST_F(Resources, ProtectedAndChangedResourcesAreKept) {
    const FSSpec spec = MakeFile("Guarded", {{'DATA', 1, "one"}});
    ASSERT_NE(Open(spec, fsRdWrPerm), kResFileNotOpened);
    Handle h = Get1Resource('DATA', 1);
    // The file itself is writable, so the refusals that follow come from the resource's own
    // attribute. That is why the errors differ from those of a read-only file.
    SetResAttrs(h, resProtected);
    RemoveResource(h);
    EXPECT_EQ(ResError(), rmvResFailed);
    SetResInfo(h, 2, nullptr);
    EXPECT_EQ(ResError(), resAttrErr);

    SetHandleSize(h, 5);
    // *h is read after the resize, because resizing may move the block.
    std::memcpy(*h, "fresh", 5);
    ChangedResource(h);
    ReleaseResource(h);
    EXPECT_EQ(ResError(), resAttrErr) << "unwritten changes are not thrown away";
    DetachResource(h);
    EXPECT_EQ(ResError(), resAttrErr);
    // Writing clears the pending change, and with it the reason for refusing the release. The
    // protected attribute does not stop the new contents from being saved.
    WriteResource(h);
    ASSERT_EQ(ResError(), noErr);
    ReleaseResource(h);
    EXPECT_EQ(ResError(), noErr);

    CloseResFile(opened_.back());
    opened_.clear();
    ASSERT_NE(Open(spec, fsRdPerm), kResFileNotOpened);
    Handle back = Get1Resource('DATA', 1);
    EXPECT_EQ(TextOf(back), "fresh");
    EXPECT_EQ(GetResAttrs(back), resProtected);
}

TEST_F(Resources, OpeningFailuresAreReported) {
    FSSpec missing = Spec("Missing");
    EXPECT_EQ(FSpOpenResFile(&missing, fsRdPerm), kResFileNotOpened);
    EXPECT_EQ(ResError(), fnfErr);

    fv::test::WriteFile(dir_ / "Plain", "data fork only");
    FSSpec plain = Spec("Plain");
    EXPECT_EQ(FSpOpenResFile(&plain, fsRdPerm), kResFileNotOpened);
    EXPECT_EQ(ResError(), eofErr) << "an empty resource fork has no map";

    // A sidecar whose fork holds no valid map.
    FSSpec damaged = MakeFile("Damaged", {{'DATA', 1, "x"}});
    SInt16 fork = 0;
    ASSERT_EQ(FSpOpenRF(&damaged, fsRdWrPerm, &fork), noErr);
    // Cuts the fork to 200 bytes, short of the 256 where its data begins, so the header points
    // past the end. The fork is then closed before the file is opened as a resource file.
    ASSERT_EQ(FSSetForkSize(fork, fsFromStart, 200), noErr);
    FSCloseFork(fork);
    EXPECT_EQ(FSpOpenResFile(&damaged, fsRdWrPerm), kResFileNotOpened);
    EXPECT_EQ(ResError(), mapReadErr);
    // None of the failed opens may change which file is current.
    EXPECT_EQ(CurResFile(), kSystemResFile);

    EXPECT_EQ(FSpOpenResFile(nullptr, fsRdPerm), kResFileNotOpened);
    EXPECT_EQ(ResError(), paramErr);
    CloseResFile(4321);
    EXPECT_EQ(ResError(), resFNotFound);
}

TEST_F(Resources, DataForkResourceFileAndStringLists) {
    fv::resources::ResourceMap map;
    auto add = [&](ResType type, ResID id, const std::string& data) {
        fv::resources::ResourceEntry e;
        e.type = type;
        e.id = id;
        e.data.assign(data.begin(), data.end());
        map.entries.push_back(e);
    };
    add('STR#', 16060, StringList({"first", "", "third"}));
    // The list still declares two items, but the second has length 3 and just two bytes left. The
    // next resource is a single byte, too short even for the count.
    std::string cut = StringList({"whole", "cut"});
    cut.resize(cut.size() - 1);
    add('STR#', 16061, cut);
    add('STR#', 16062, std::string(1, '\x01'));
    std::vector<uint8_t> bytes;
    ASSERT_EQ(fv::resources::WriteResourceFork(map, bytes), noErr);
    fv::test::WriteFile(dir_ / "Bundle.rsrc", std::string(bytes.begin(), bytes.end()));

    FSRef ref;
    const std::string path = dir_ / "Bundle.rsrc";
    ASSERT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), &ref, nullptr), noErr);
    ResFileRefNum refNum = kResFileNotOpened;
    // No fork name is given, so the map is read from the data fork, where the bytes were just
    // written. The file did not go through Open, so it is recorded by hand for TearDown.
    ASSERT_EQ(FSOpenResourceFile(&ref, 0, nullptr, fsRdPerm, &refNum), noErr);
    opened_.push_back(refNum);
    EXPECT_EQ(CurResFile(), refNum);

    struct Case {
        SInt16 list;
        SInt16 index;
        const char* expected;
        OSErr error;
    };
    const Case cases[] = {
        {16060, 1, "first", noErr},  {16060, 2, "", noErr}, {16060, 3, "third", noErr},
        {16060, 4, "", noErr},       {16060, 0, "", noErr}, {16060, -1, "", noErr},
        {16061, 1, "whole", noErr},  {16061, 2, "", noErr}, {16062, 1, "", noErr},
        {17000, 1, "", resNotFound},
    };
    // A list that exists but lacks the item gives an empty string and noErr. A missing list is the
    // one case that gives resNotFound. The output starts as "stale", so a call that left it alone
    // would fail the comparison.
    for (const Case& c : cases) {
        Str255 out;
        fv::pstr::FromC("stale", out);
        GetIndString(out, c.list, c.index);
        EXPECT_TRUE(fv::pstr::Equal(out, PStrOf(c.expected))) << c.list << "/" << c.index;
        EXPECT_EQ(ResError(), c.error) << c.list << "/" << c.index;
    }
}

TEST_F(Resources, ReadersAndOpenersOnTwoThreads) {
    const FSSpec strings = MakeFile("Strings", {{'STR#', 200, StringList({"steady"})}});
    const FSSpec other = MakeFile("Other", {{'DATA', 1, "x"}});
    ASSERT_NE(Open(strings, fsRdPerm), kResFileNotOpened);

    // One thread opens and closes a file above the list while the other reads the list: the
    // search from whichever file is current always reaches it.
    std::thread opener([&] {
        for (int i = 0; i < 500; ++i) {
            // While this file is open it is the current one, so the reader's search may start here
            // and has to go on to the list below.
            const ResFileRefNum ref = FSpOpenResFile(&other, fsRdPerm);
            Get1Resource('DATA', 1);
            CloseResFile(ref);
        }
    });
    int wrong = 0;
    for (int i = 0; i < 500; ++i) {
        Str255 text;
        GetIndString(text, 200, 1);
        // Misses are counted and checked once after the loop. PStrOf is called on this thread
        // alone, as its buffers are shared.
        wrong += !fv::pstr::Equal(text, PStrOf("steady"));
    }
    // The thread uses a local by reference and must be joined before the function ends; destroying
    // a joinable std::thread terminates the program.
    opener.join();
    EXPECT_EQ(wrong, 0);
}

TEST_F(Resources, AFullDiskKeepsTheOlderForkWhole) {
    const FSSpec spec = MakeFile("Prefs", {{'uInf', 0, "older record"}, {'AlCk', 16001, "\x01"}});
    ASSERT_NE(Open(spec, fsRdWrPerm), kResFileNotOpened);
    Handle record = Get1Resource('uInf', 0);
    SetHandleSize(record, 8192);
    std::memset(*record, 'n', 8192);
    ChangedResource(record);
    {
        // The record has grown to 8192 bytes, which cannot fit under a limit of 4096, so the save
        // must fail partway. The block ends the limit's lifetime before the copy is made.
        fv::test::ScopedFileSizeLimit full(4096);
        UpdateResFile(CurResFile());
        EXPECT_NE(ResError(), noErr) << "the failed write is reported";
    }
    // The disk still holds the older fork, whole: a copy of the file reads as it did.
    fv::test::WriteFile(dir_ / "Copy", "");
    // The fork is in the sidecar, so the copy needs its own. Reading a copy shows what is on disk,
    // while the file still open would answer with the changed record in memory.
    fv::test::WriteFile(dir_ / "._Copy", fv::test::ReadFile(dir_ / "._Prefs"));
    ASSERT_NE(Open(Spec("Copy"), fsRdPerm), kResFileNotOpened);
    EXPECT_EQ(TextOf(Get1Resource('uInf', 0)), "older record");
    EXPECT_EQ(TextOf(Get1Resource('AlCk', 16001)), "\x01");
}
