/*
 * Checks the file calls against a real directory. A test makes something on one side, through
 * POSIX calls or through the toolbox, and looks at it from the other, so both views of a file must
 * agree. A specification is a volume, a parent directory ID and a name, and it is turned into a
 * path and back. Finder information lies in a sidecar named "._" plus the file's name, and the
 * tests follow it through create, rename and delete. Most error cases check exact codes, since
 * callers tell the failures apart by them.
 */
#include "FilesTestSupport.h"

#include "toolbox/Files.h"

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

using namespace fv::test;
namespace fs = std::filesystem;

namespace {

// The full Mac path of a POSIX path: the volume name, then the components joined by ':'.
std::string MacFullPath(const std::string& posix) {
    std::string mac = kFVVolumeName;
    for (const auto& part : fs::path(posix)) {
        // Iterating over an absolute path gives the root "/" as its first part, which the volume
        // name already stands for: "/tmp/x" becomes the volume, then ":tmp:x".
        if (part == "/")
            continue;
        mac += ':' + part.string();
    }
    return mac;
}

bool Exists(const std::string& path) {
    // lstat looks at the link itself, so a symbolic link counts as existing even when its target
    // does not.
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

class FileSpecsTest : public FilesTest {};

} // namespace

TEST_F(FileSpecsTest, MakesSpecsFromNamesFullAndRelativePaths) {
    fs::create_directory(Path("sub"));
    WriteFile(Path("sub/file"), "x");
    int32_t subID = 0;
    ASSERT_EQ(noErr, fv::files::DirIDForPath(Path("sub"), subID));

    FSSpec byName{};
    // Volume 0 is accepted as the default, but the specification must come back with the real
    // volume number.
    ASSERT_EQ(noErr, FSMakeFSSpec(0, subID, PStr("file"), &byName));
    EXPECT_EQ(kFVVolumeRefNum, byName.vRefNum);
    EXPECT_EQ(subID, int32_t(byName.parID));
    EXPECT_EQ("file", Name(byName));

    struct Case {
        int32_t dir;
        std::string path;
    };
    // All of these name one file. A leading colon makes a path relative to the given directory,
    // and a second one climbs to its parent, so "::sub:file" leaves sub and enters it again. A
    // full path starts at the volume, so the directory passed with it, 0 or sub, makes no
    // difference.
    const Case same[] = {
        {dirID, ":sub:file"},
        {subID, "::sub:file"},
        {subID, ":file"},
        {0, MacFullPath(Path("sub/file"))},
        {subID, MacFullPath(Path("sub/file"))},
    };
    for (const Case& c : same) {
        FSSpec spec{};
        EXPECT_EQ(noErr, FSMakeFSSpec(kFVVolumeRefNum, c.dir, PStr(c.path), &spec)) << c.path;
        EXPECT_EQ(subID, int32_t(spec.parID)) << c.path;
        EXPECT_EQ("file", Name(spec)) << c.path;
    }

    // A folder named with a trailing colon, and the folder itself by an empty name.
    FSSpec folder{};
    ASSERT_EQ(noErr, FSMakeFSSpec(0, dirID, PStr(":sub:"), &folder));
    // A folder's specification names its parent and itself, so the parent here is the test
    // directory and not the folder's own ID.
    EXPECT_EQ(dirID, int32_t(folder.parID));
    EXPECT_EQ("sub", Name(folder));
    ASSERT_EQ(noErr, FSMakeFSSpec(0, subID, PStr(""), &folder));
    EXPECT_EQ("sub", Name(folder));

    // The root and the volume.
    FSSpec root{};
    ASSERT_EQ(noErr, FSMakeFSSpec(0, 0, PStr(std::string(kFVVolumeName) + ":"), &root));
    // No folder holds the root, so it has a parent ID reserved for it and the volume's name as its
    // own.
    EXPECT_EQ(fsRtParID, int32_t(root.parID));
    EXPECT_EQ(kFVVolumeName, Name(root));
    std::string rootPath;
    ASSERT_EQ(noErr, fv::files::SpecToPath(root, rootPath));
    EXPECT_EQ("/", rootPath);
}

TEST_F(FileSpecsTest, MissingItemsAndBadNames) {
    FSSpec spec{};
    // The error does not leave the specification empty: parent and name are filled in, which is
    // how a caller gets one for a file it is about to create.
    ASSERT_EQ(fnfErr, FSMakeFSSpec(0, dirID, PStr("missing"), &spec));
    EXPECT_EQ(dirID, int32_t(spec.parID));
    EXPECT_EQ("missing", Name(spec));
    std::string path;
    ASSERT_EQ(noErr, fv::files::SpecToPath(spec, path));
    EXPECT_EQ(Path("missing"), path);

    WriteFile(Path("plain"), "x");
    // A missing folder and a plain file used as a folder both give dirNFErr, as does climbing
    // above the root. A name fails with bdNamErr when it is 64 bytes long, looks like a sidecar,
    // is "..", or holds a zero byte; that last string needs its length of 3 spelled out, or it
    // would end at the zero.
    struct Case {
        int16_t vRefNum;
        int32_t dir;
        std::string name;
        OSErr err;
    } const cases[] = {
        {0, dirID, ":nodir:x", dirNFErr},
        {0, dirID, ":plain:x", dirNFErr},
        {0, dirID, "sub:x", nsvErr}, // a colon after a name makes a full path
        {0, 0x7FFFFF00, "x", dirNFErr},
        {0, dirID, std::string(64, 'a'), bdNamErr},
        {0, dirID, "._sidecar", bdNamErr},
        {0, dirID, "..", bdNamErr},
        {0, dirID, std::string("a\0b", 3), bdNamErr},
        {0, dirID, "NoSuchVolume:x", nsvErr},
        {5, dirID, "x", nsvErr},
        {0, fsRtDirID, "::x", dirNFErr},
    };
    for (const Case& c : cases) {
        FSSpec s{};
        EXPECT_EQ(c.err, FSMakeFSSpec(c.vRefNum, c.dir, PStr(c.name), &s)) << c.name;
    }
    // A name of 63 bytes fits in a specification.
    EXPECT_EQ(fnfErr, FSMakeFSSpec(0, dirID, PStr(std::string(63, 'a')), &spec));
}

TEST_F(FileSpecsTest, NamesConvertBetweenMacRomanAndUtf8WithColonAndSlashSwapped) {
    // Byte 0x8E is the accented e in Mac Roman and becomes the two bytes C3 A9 in UTF-8.
    FSSpec accented = Create("Caf\x8E");
    EXPECT_TRUE(Exists(Path("Caf\xC3\xA9")));
    // The colon separates Mac paths and the slash POSIX paths, so each is an ordinary letter on
    // the other side and they trade places: "a/b" is stored as "a:b".
    FSSpec slash = Create("a/b");
    EXPECT_TRUE(Exists(Path("a:b")));

    WriteFile(Path("x:y"), "");
    FSSpec fromPosix{};
    ASSERT_EQ(noErr, fv::files::PathToSpec(Path("x:y"), fromPosix));
    EXPECT_EQ("x/y", Name(fromPosix));
    FSSpec byMacName{};
    EXPECT_EQ(noErr, FSMakeFSSpec(0, dirID, PStr("x/y"), &byMacName));

    // Round trips through paths.
    for (const FSSpec& spec : {accented, slash, fromPosix}) {
        std::string path;
        ASSERT_EQ(noErr, fv::files::SpecToPath(spec, path));
        FSSpec back{};
        ASSERT_EQ(noErr, fv::files::PathToSpec(path, back));
        EXPECT_EQ(int32_t(spec.parID), int32_t(back.parID));
        EXPECT_EQ(Name(spec), Name(back));
    }

    // A POSIX name without a Mac Roman form cannot be named.
    WriteFile(Path("\xE6\x97\xA5"), "");
    FSSpec kanji{};
    EXPECT_EQ(bdNamErr, fv::files::PathToSpec(Path("\xE6\x97\xA5"), kanji));
    // Here the folder is missing, which is told apart from a name that cannot be converted.
    EXPECT_EQ(dirNFErr, fv::files::PathToSpec(Path("nodir/x"), kanji));
}

TEST_F(FileSpecsTest, CreateDeleteAndRenameCarryTheSidecar) {
    FSSpec spec = Create("doc", 'TEXT', 'ttxt');
    EXPECT_EQ(dupFNErr, FSpCreate(&spec, 'ttxt', 'TEXT', smRoman));
    EXPECT_TRUE(Exists(Path("._doc")));

    FSSpec renamed = spec;
    // The rename changes the file but not the specification passed in: spec still says "doc", and
    // the later attempt to rename it again finds no file.
    ASSERT_EQ(noErr, FSpRename(&spec, PStr("report")));
    EXPECT_FALSE(Exists(Path("doc")));
    EXPECT_FALSE(Exists(Path("._doc")));
    EXPECT_TRUE(Exists(Path("._report")));
    renamed = Spec("report");
    FInfo info{};
    // Type and creator survive because the sidecar was renamed along with the file.
    ASSERT_EQ(noErr, FSpGetFInfo(&renamed, &info));
    EXPECT_EQ(OSType('TEXT'), info.fdType);
    EXPECT_EQ(OSType('ttxt'), info.fdCreator);

    FSSpec other = Create("other");
    // An existing file is never replaced by a rename; the caller gets an error and both files
    // stay.
    EXPECT_EQ(dupFNErr, FSpRename(&other, PStr("report")));
    EXPECT_EQ(bdNamErr, FSpRename(&other, PStr(std::string(64, 'n'))));
    EXPECT_EQ(fnfErr, FSpRename(&spec, PStr("again")));

    ASSERT_EQ(noErr, FSpDelete(&renamed));
    EXPECT_FALSE(Exists(Path("report")));
    EXPECT_FALSE(Exists(Path("._report")));
    EXPECT_EQ(fnfErr, FSpDelete(&renamed));

    // A sidecar left behind by a vanished file is not handed to a new file of that name.
    WriteFile(Path("._ghost"), "junk");
    // Type and creator are zero, so the new file has nothing to store: the stale sidecar has to be
    // gone, not rewritten.
    FSSpec ghost = Create("ghost", 0, 0);
    FInfo zero{};
    EXPECT_EQ(noErr, FSpGetFInfo(&ghost, &zero));
    EXPECT_EQ(0u, zero.fdType);
    EXPECT_FALSE(Exists(Path("._ghost")));
}

TEST_F(FileSpecsTest, DeleteIsRefusedWhileAForkIsOpen) {
    FSSpec spec = Create("busy");
    // Either fork blocks the delete, even when it is open only for reading.
    for (bool resource : {false, true}) {
        SInt16 ref = 0;
        ASSERT_EQ(noErr,
                  resource ? FSpOpenRF(&spec, fsRdPerm, &ref) : FSpOpenDF(&spec, fsRdPerm, &ref));
        EXPECT_EQ(fBsyErr, FSpDelete(&spec));
        EXPECT_TRUE(Exists(Path("busy")));
        // Without this the file would still be busy in the next pass and for the final delete,
        // which has to succeed.
        ASSERT_EQ(noErr, FSClose(ref));
    }
    EXPECT_EQ(noErr, FSpDelete(&spec));
}

TEST_F(FileSpecsTest, FoldersKeepTheirIdsThroughRename) {
    FSSpec folder = Spec("Folder");
    long newID = 0;
    ASSERT_EQ(noErr, FSpDirCreate(&folder, smSystemScript, &newID));
    EXPECT_GT(newID, fsRtDirID);
    SInt32 again = 0;
    EXPECT_EQ(dupFNErr, FSpDirCreate(&folder, smSystemScript, &again));

    FSSpec inside{};
    // The expected "not found" still yields a usable specification, and the next line creates the
    // file from it.
    ASSERT_EQ(fnfErr, FSMakeFSSpec(0, int32_t(newID), PStr("child"), &inside));
    ASSERT_EQ(noErr, FSpCreate(&inside, FourCC("????"), FourCC("????"), smRoman));

    ASSERT_EQ(noErr, FSpRename(&folder, PStr("Moved")));
    FSSpec child{};
    // The ID was handed out before the rename and must still lead to the folder under its new
    // name, so the path comes out as Moved/child.
    ASSERT_EQ(noErr, FSMakeFSSpec(0, int32_t(newID), PStr("child"), &child));
    std::string path;
    ASSERT_EQ(noErr, fv::files::SpecToPath(child, path));
    EXPECT_EQ(Path("Moved/child"), path);

    FSSpec moved = Spec("Moved");
    // A folder with something in it is refused with the same code as an open file.
    EXPECT_EQ(fBsyErr, FSpDelete(&moved));
    ASSERT_EQ(noErr, FSpDelete(&child));
    // Sidecars alone do not keep a folder from being empty.
    WriteFile(Path("Moved/._orphan"), "");
    EXPECT_EQ(noErr, FSpDelete(&moved));
    EXPECT_FALSE(Exists(Path("Moved")));
}

TEST_F(FileSpecsTest, FinderInfoAndCustomIconFlagPersist) {
    FSSpec spec = Create("settings");
    FInfo info{};
    ASSERT_EQ(noErr, FSpGetFInfo(&spec, &info));
    EXPECT_EQ(OSType(FourCC("????")), info.fdType);
    // The flag is added to those already there, and the whole record goes back, so the type and
    // creator read above are kept.
    info.fdFlags |= kHasCustomIcon;
    // Point is v, then h, which the checks after reading it back rely on.
    info.fdLocation = {12, -34};
    ASSERT_EQ(noErr, FSpSetFInfo(&spec, &info));

    FInfo back{};
    // A specification made anew, so the answer comes from the disk and not from anything kept with
    // the first one.
    FSSpec fresh = Spec("settings");
    ASSERT_EQ(noErr, FSpGetFInfo(&fresh, &back));
    EXPECT_EQ(kHasCustomIcon, back.fdFlags & kHasCustomIcon);
    EXPECT_EQ(12, back.fdLocation.v);
    EXPECT_EQ(-34, back.fdLocation.h);

    // The flags sit big-endian at byte 8 of the Finder information in the sidecar.
    const std::string sidecar = ReadFile(Path("._settings"));
    // The Finder information starts at byte 50 and takes 32 bytes. Type and creator fill 50 to 57,
    // so the flags begin at 50 + 8 = 58; the custom icon flag is 0x0400, and its high byte 0x04
    // comes first.
    ASSERT_GE(sidecar.size(), 50u + 32u);
    EXPECT_EQ(std::string("????????"), sidecar.substr(50, 8));
    EXPECT_EQ(0x04, static_cast<unsigned char>(sidecar[58]));

    // A file without a sidecar reads as zeros, and zeros need no sidecar.
    WriteFile(Path("bare"), "");
    FSSpec bare = Spec("bare");
    FInfo none{};
    // Set to something other than zero, so the check proves that the call clears the field.
    none.fdType = 1;
    ASSERT_EQ(noErr, FSpGetFInfo(&bare, &none));
    EXPECT_EQ(0u, none.fdType);
    EXPECT_EQ(0, none.fdFlags);
    FInfo zero{};
    ASSERT_EQ(noErr, FSpSetFInfo(&bare, &zero));
    EXPECT_FALSE(Exists(Path("._bare")));

    FSSpec missing = Spec("missing");
    EXPECT_EQ(fnfErr, FSpGetFInfo(&missing, &info));
    EXPECT_EQ(fnfErr, FSpSetFInfo(&missing, &info));
}

TEST_F(FileSpecsTest, SymbolicLinksAreAliasFiles) {
    fs::create_directory(Path("target-dir"));
    WriteFile(Path("target"), "data");
    // One relative link and one absolute, so the chain from link2 over link1 to target needs both
    // kinds resolved.
    fs::create_symlink("target", Path("link1"));
    fs::create_symlink(Path("link1"), Path("link2"));
    fs::create_symlink("target-dir", Path("dirlink"));
    fs::create_symlink("nowhere", Path("dangling"));

    FSSpec spec = Spec("link2");
    FInfo info{};
    ASSERT_EQ(noErr, FSpGetFInfo(&spec, &info));
    // The flag describes the link itself; the information is not read through to the file it
    // points to.
    EXPECT_EQ(kIsAlias, info.fdFlags & kIsAlias);

    Boolean isFolder = true;
    Boolean wasAliased = false;
    // Resolving overwrites the specification, so the single step works on a copy and the full
    // chain can start from link2 again.
    FSSpec once = spec;
    // False stops after one link, which gives link1 although that is an alias too.
    ASSERT_EQ(noErr, ResolveAliasFile(&once, false, &isFolder, &wasAliased));
    EXPECT_EQ("link1", Name(once));
    EXPECT_TRUE(wasAliased);

    ASSERT_EQ(noErr, ResolveAliasFile(&spec, kResolveAliasChains, &isFolder, &wasAliased));
    EXPECT_EQ("target", Name(spec));
    EXPECT_EQ(dirID, int32_t(spec.parID));
    EXPECT_FALSE(isFolder);
    EXPECT_TRUE(wasAliased);

    FSSpec plain = Spec("target");
    // Both flags are left over from the call before; an ordinary file must turn wasAliased off
    // again and keep its specification.
    ASSERT_EQ(noErr, ResolveAliasFile(&plain, true, &isFolder, &wasAliased));
    EXPECT_FALSE(wasAliased);
    EXPECT_EQ("target", Name(plain));

    FSSpec dirAlias = Spec("dirlink");
    ASSERT_EQ(noErr, ResolveAliasFile(&dirAlias, true, &isFolder, &wasAliased));
    EXPECT_TRUE(isFolder);
    EXPECT_EQ("target-dir", Name(dirAlias));

    FSSpec dangling = Spec("dangling");
    EXPECT_EQ(fnfErr, ResolveAliasFile(&dangling, true, &isFolder, &wasAliased));

    // The first link points to a name that does not exist yet, which is allowed. Together they
    // form a circle, so following the chain has to give up at some point, with the same error as
    // for a dangling link.
    fs::create_symlink("loop-b", Path("loop-a"));
    fs::create_symlink("loop-a", Path("loop-b"));
    FSSpec loop = Spec("loop-a");
    EXPECT_EQ(fnfErr, ResolveAliasFile(&loop, true, &isFolder, &wasAliased));
}

TEST_F(FileSpecsTest, FileSystemReferencesAndPaths) {
    WriteFile(Path("ref file"), "abc");
    const std::string path = Path("ref file");
    FSRef ref{};
    Boolean isDir = true;
    ASSERT_EQ(noErr, FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), &ref, &isDir));
    EXPECT_FALSE(isDir);

    UInt8 buffer[512];
    ASSERT_EQ(noErr, FSRefMakePath(&ref, buffer, sizeof buffer));
    EXPECT_EQ(path, reinterpret_cast<const char*>(buffer));
    // A buffer as long as the path has no room for the closing zero, so it is one byte short and
    // the call refuses.
    EXPECT_EQ(errFSNameTooLong, FSRefMakePath(&ref, buffer, UInt32(path.size())));

    FSSpec spec = Spec("ref file");
    FSRef fromSpec{};
    ASSERT_EQ(noErr, FSpMakeFSRef(&spec, &fromSpec));
    // Zero here means that both name the same file, however they were made: one from a path, one
    // from a specification.
    EXPECT_EQ(noErr, FSCompareFSRefs(&ref, &fromSpec));

    FSSpec back{};
    FSCatalogInfo info{};
    HFSUniStr255 name{};
    FSRef parent{};
    // One call fills four results: the information, the Unicode name, the specification and the
    // parent, each checked below against the file "ref file" with its 3 bytes.
    ASSERT_EQ(noErr, FSGetCatalogInfo(&ref, kFSCatInfoGettableInfo, &info, &name, &back, &parent));
    EXPECT_EQ("ref file", Name(back));
    EXPECT_EQ(dirID, int32_t(back.parID));
    EXPECT_EQ(3u, info.dataLogicalSize);
    EXPECT_EQ(UInt32(dirID), info.parentDirID);
    // The length counts characters, 8 for "ref file".
    EXPECT_EQ(8, name.length);
    EXPECT_EQ(UniChar('r'), name.unicode[0]);
    ASSERT_EQ(noErr, FSRefMakePath(&parent, buffer, sizeof buffer));
    EXPECT_EQ(dir.path(), reinterpret_cast<const char*>(buffer));
    EXPECT_EQ(errFSRefsDifferent, FSCompareFSRefs(&ref, &parent));

    // The reference is used again and now stands for the directory, with isDir still false from
    // the file.
    ASSERT_EQ(noErr,
              FSPathMakeRef(reinterpret_cast<const UInt8*>(dir.path().c_str()), &ref, &isDir));
    EXPECT_TRUE(isDir);

    const std::string missing = Path("missing");
    EXPECT_EQ(fnfErr, FSPathMakeRef(reinterpret_cast<const UInt8*>(missing.c_str()), &ref, &isDir));
    FSSpec missingSpec = Spec("missing");
    EXPECT_EQ(fnfErr, FSpMakeFSRef(&missingSpec, &ref));
    // A zeroed reference was never filled in by a call; it gets an error of its own rather than
    // "file not found".
    FSRef garbage{};
    EXPECT_EQ(errFSBadFSRef, FSRefMakePath(&garbage, buffer, sizeof buffer));
}
