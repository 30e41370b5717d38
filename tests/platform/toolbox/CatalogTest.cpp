/*
 * Checks PBGetCatInfoSync and PBGetCatInfo against real files in a test folder: indexed walks,
 * lookups by name and lookups by directory id. The tests create items through the support fixture
 * or directly on disk, fill a parameter block and compare what the call writes back. The block is
 * both input and output, so a field such as the directory id means the parent before a lookup by
 * name and the item itself afterwards. Walk gathers an indexed listing and is shared by the tests
 * that check which names appear.
 */
#include "FilesTestSupport.h"

#include "toolbox/Files.h"

#include <filesystem>
#include <vector>

using namespace fv::test;
namespace fs = std::filesystem;

namespace {

class CatalogTest : public FilesTest {
protected:
    // The names of an indexed walk of a folder, resetting ioDirID before each call.
    std::vector<std::string> Walk(int32_t folder, std::vector<bool>* isDir = nullptr) {
        std::vector<std::string> names;
        // Indexes start at 1, and the first one past the last item answers fnfErr, which ends the
        // walk. Any other error also ends it but fails the test.
        for (SInt16 index = 1;; ++index) {
            Str255 name;
            CInfoPBRec pb{};
            pb.hFileInfo.ioNamePtr = name;
            pb.hFileInfo.ioVRefNum = kFVVolumeRefNum;
            pb.hFileInfo.ioFDirIndex = index;
            // The call replaces this field with the id of the item found, so a block used again
            // without setting it would look in the wrong folder.
            pb.hFileInfo.ioDirID = folder;
            OSErr err = PBGetCatInfoSync(&pb);
            if (err != noErr) {
                EXPECT_EQ(fnfErr, err);
                EXPECT_EQ(fnfErr, pb.hFileInfo.ioResult);
                break;
            }
            // A Str255 holds its length in the first byte and has no terminating zero, so the
            // length is passed explicitly.
            names.emplace_back(reinterpret_cast<char*>(name + 1), name[0]);
            if (isDir)
                isDir->push_back((pb.hFileInfo.ioFlAttrib & kioFlAttribDirMask) != 0);
        }
        return names;
    }
};

} // namespace

TEST_F(CatalogTest, IndexedWalkListsItemsInNameOrderWithoutSidecars) {
    Create("b-file", 'TEXT', 'ttxt');
    Create("~FVI_0001.tmp");
    // The colon separates folders in Mac paths, so a colon in a disk name is shown as a slash:
    // a/colon in the list below.
    WriteFile(Path("a:colon"), "");
    WriteFile(Path("Caf\xC3\xA9"), "");
    WriteFile(Path("\xE6\x97\xA5"), "");       // no Mac Roman form: cannot be listed
    WriteFile(Path(std::string(64, 'L')), ""); // too long for a specification
    fs::create_directory(Path("c-folder"));
    std::vector<bool> isDir;
    std::vector<std::string> names = Walk(dirID, &isDir);
    // The order is by byte value, not by alphabet: the capital C of Caf comes before the small a,
    // and the tilde is last. Five of the seven items made appear.
    const std::vector<std::string> expected = {"Caf\x8E", "a/colon", "b-file", "c-folder",
                                               "~FVI_0001.tmp"};
    EXPECT_EQ(expected, names);
    EXPECT_EQ((std::vector<bool>{false, false, false, true, false}), isDir);

    CInfoPBRec pb{};
    pb.hFileInfo.ioFDirIndex = 1;
    pb.hFileInfo.ioDirID = dirID + 100000;
    // An unknown folder answers dirNFErr, distinct from the fnfErr that marks the end of a walk.
    EXPECT_EQ(dirNFErr, PBGetCatInfoSync(&pb));
}

TEST_F(CatalogTest, FileEntryCarriesIdsSizesAndFinderInfo) {
    FSSpec spec = Create("data", 'TEXT', 'ttxt');
    FInfo info{};
    FSpGetFInfo(&spec, &info);
    info.fdFlags = kHasCustomIcon;
    FSpSetFInfo(&spec, &info);
    // Writing the contents after the Finder info checks that the type and flags survive a rewrite
    // of the data.
    WriteFile(Path("data"), std::string(1234, 'x'));
    SInt16 ref = 0;
    // The resource fork stays open across the lookup, which must report it in the attributes along
    // with its 7 bytes.
    ASSERT_EQ(noErr, FSpOpenRF(&spec, fsRdWrPerm, &ref));
    long count = 7;
    ASSERT_EQ(noErr, FSWrite(ref, &count, "rsrcdat"));

    CInfoPBRec pb{};
    pb.hFileInfo.ioNamePtr = spec.name;
    pb.hFileInfo.ioVRefNum = spec.vRefNum;
    pb.hFileInfo.ioDirID = spec.parID;
    ASSERT_EQ(noErr, PBGetCatInfoSync(&pb));
    EXPECT_EQ(0, pb.hFileInfo.ioFlAttrib & kioFlAttribDirMask);
    EXPECT_EQ(kioFlAttribResOpenMask, pb.hFileInfo.ioFlAttrib & kioFlAttribResOpenMask);
    EXPECT_EQ(int32_t(spec.parID), pb.hFileInfo.ioFlParID);
    // On input this field held the parent folder; on output it holds the file's own id, and the
    // parent is in ioFlParID.
    EXPECT_NE(int32_t(spec.parID), pb.hFileInfo.ioDirID);
    EXPECT_EQ(1234, pb.hFileInfo.ioFlLgLen);
    EXPECT_EQ(7, pb.hFileInfo.ioFlRLgLen);
    EXPECT_EQ(OSType('TEXT'), pb.hFileInfo.ioFlFndrInfo.fdType);
    EXPECT_EQ(kHasCustomIcon, pb.hFileInfo.ioFlFndrInfo.fdFlags);
    EXPECT_EQ("data", Name(spec));
    ASSERT_EQ(noErr, FSClose(ref));

    CInfoPBRec after{};
    after.hFileInfo.ioNamePtr = spec.name;
    after.hFileInfo.ioDirID = spec.parID;
    ASSERT_EQ(noErr, PBGetCatInfo(&after, false));
    // With the fork closed the open attribute is clear again. This block leaves ioVRefNum at 0 and
    // is still answered.
    EXPECT_EQ(0, after.hFileInfo.ioFlAttrib & kioFlAttribFileOpenMask);

    CInfoPBRec missing{};
    PStr none("none");
    missing.hFileInfo.ioNamePtr = none.data();
    missing.hFileInfo.ioDirID = dirID;
    EXPECT_EQ(fnfErr, PBGetCatInfoSync(&missing));
}

TEST_F(CatalogTest, FolderEntriesByNameAndById) {
    FSSpec folder = Spec("Prefs Folder");
    SInt32 folderID = 0;
    ASSERT_EQ(noErr, FSpDirCreate(&folder, smSystemScript, &folderID));
    Create(":Prefs Folder:one");

    // By name: the folder's own id (kGetCommonFloderID).
    CInfoPBRec pb{};
    pb.dirInfo.ioNamePtr = folder.name;
    pb.dirInfo.ioVRefNum = folder.vRefNum;
    // Holds the parent's id going in and the folder's own id coming out.
    pb.dirInfo.ioDrDirID = folder.parID;
    ASSERT_EQ(noErr, PBGetCatInfoSync(&pb));
    EXPECT_EQ(kioFlAttribDirMask, pb.dirInfo.ioFlAttrib & kioFlAttribDirMask);
    EXPECT_EQ(folderID, pb.dirInfo.ioDrDirID);
    EXPECT_EQ(dirID, pb.dirInfo.ioDrParID);
    EXPECT_EQ(1, pb.dirInfo.ioDrNmFls);

    // By id: the name and parent of a directory (kGetCommonFloderName).
    Str255 name;
    CInfoPBRec byId{};
    byId.dirInfo.ioNamePtr = name;
    // An index of -1 makes the call ignore the name as input and describe the directory given by
    // ioDrDirID; the name buffer is only filled.
    byId.dirInfo.ioFDirIndex = -1;
    byId.dirInfo.ioDrDirID = folderID;
    ASSERT_EQ(noErr, PBGetCatInfoSync(&byId));
    EXPECT_EQ("Prefs Folder", std::string(reinterpret_cast<char*>(name + 1), name[0]));
    EXPECT_EQ(dirID, byId.dirInfo.ioDrParID);

    // The root directory carries the volume's name, and its parent is the fixed id fsRtParID,
    // which is no real folder.
    byId.dirInfo.ioDrDirID = fsRtDirID;
    ASSERT_EQ(noErr, PBGetCatInfoSync(&byId));
    EXPECT_EQ(kFVVolumeName, std::string(reinterpret_cast<char*>(name + 1), name[0]));
    EXPECT_EQ(fsRtParID, byId.dirInfo.ioDrParID);

    byId.dirInfo.ioDrDirID = 0x7FFFFF00;
    EXPECT_EQ(dirNFErr, PBGetCatInfoSync(&byId));
    // The directory id is still unknown here, so nsvErr shows that a bad volume is reported ahead
    // of a bad directory.
    byId.dirInfo.ioVRefNum = 3;
    EXPECT_EQ(nsvErr, PBGetCatInfoSync(&byId));
}

TEST_F(CatalogTest, DamagedSidecarDoesNotStopAWalk) {
    Create("a");
    WriteFile(Path("b"), "");
    WriteFile(Path("._b"), "not an AppleDouble file at all");
    Create("c");
    // The file b is listed although its sidecar cannot be parsed, and the sidecar itself does not
    // appear as an item.
    EXPECT_EQ((std::vector<std::string>{"a", "b", "c"}), Walk(dirID));
}
