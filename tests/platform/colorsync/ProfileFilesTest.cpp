// Profiles opened from files and built-ins, their headers and descriptions, and the profile
// search over the ICC folders.
#include "colorsync/BuiltInProfiles.h"
#include "colorsync/ColorSync.h"
#include "colorsync/ProfileSearch.h"

#include "TestProfiles.h"
#include "support/TestEnvironment.h"
#include "toolbox/MacErrors.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <string>

using namespace colorsync_test;

namespace {

// Copies by range, so zero bytes inside a profile do not end the string. Tests cut or alter the
// result to make damaged files.
std::string AsText(const std::vector<unsigned char>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// The name is a Pascal string: its length is in byte 0, the text starts at byte 1, and no
// terminator can be relied on.
std::string Name(const FSSpec& spec) {
    return std::string(reinterpret_cast<const char*>(spec.name + 1), spec.name[0]);
}

std::string Description(CMProfileRef prof) {
    Str255 text{};
    // Starts at -1, so that the 0 expected below must have been written by the call.
    ScriptCode script = -1;
    EXPECT_EQ(CMGetScriptProfileDescription(prof, text, &script), noErr);
    EXPECT_EQ(script, 0);
    return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

CMError OpenPath(const std::string& path, CMProfileRef* prof) {
    CMProfileLocation loc{};
    loc.locType = cmPathBasedProfile;
    // snprintf cuts a path that does not fit and still terminates it, so the test folders need
    // paths shorter than the field.
    std::snprintf(loc.u.pathLoc.path, sizeof loc.u.pathLoc.path, "%s", path.c_str());
    return CMOpenProfile(prof, &loc);
}

// The ICC folders of a made-up user and system, none outside the test's folders.
class ProfileFolders : public ::testing::Test, protected PrivateProfileFolders {
protected:
    // Makes the parent folders first, so a test can install straight into a subfolder that does
    // not exist yet.
    void Install(const std::string& path, const std::string& bytes) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        fv::test::WriteFile(path, bytes);
    }
};

} // namespace

TEST_F(ProfileFolders, FileProfilesKnowTheirFileHeaderAndDescription) {
    const auto bytes = MadeProfile(cmsSigDisplayClass, 2.1, "Test Monitor");
    const std::string path = local_ / "Monitor.icc";
    Install(path, AsText(bytes));

    CMProfileRef prof = nullptr;
    ASSERT_EQ(OpenPath(path, &prof), noErr);
    CMProfileLocation loc{};
    ASSERT_EQ(CMGetProfileLocation(prof, &loc), noErr);
    // The profile was opened by path, yet it reports a file specification, with the last part of
    // the path as its name. The second half of this test opens it again from that.
    EXPECT_EQ(loc.locType, cmFileBasedProfile);
    EXPECT_EQ(Name(loc.u.fileLoc.spec), "Monitor.icc");
    EXPECT_EQ(Description(prof), "Test Monitor");

    // Header fields in host order, read from the file's big-endian bytes.
    CMAppleProfileHeader h{};
    ASSERT_EQ(CMGetProfileHeader(prof, &h), noErr);
    EXPECT_EQ(h.cm2.size, bytes.size());
    // The major version fills the top byte and the minor digit the upper half of the next, so 2.1
    // is 0x02 followed by 0x10.
    EXPECT_EQ(h.cm2.profileVersion, 0x02100000u);
    EXPECT_EQ(h.cm2.profileClass, OSType('mntr'));
    EXPECT_EQ(h.cm2.dataColorSpace, OSType('RGB '));
    EXPECT_EQ(h.cm2.profileConnectionSpace, OSType('XYZ '));
    EXPECT_EQ(h.cm2.CS2profileSignature, OSType('acsp'));
    // Bytes 68 to 71 hold the X of the illuminant as a big-endian 16.16 number, the same format as
    // Fixed, so the bits carry over unscaled. For D50 the bytes 00 00 F6 D6 make 63190, and 63190
    // / 65536 is about 0.9642.
    EXPECT_EQ(h.cm2.white.X, Fixed(bytes[68] << 24 | bytes[69] << 16 | bytes[70] << 8 | bytes[71]));
    EXPECT_EQ(h.cm2.dateTime.year, bytes[24] << 8 | bytes[25]);
    CMCloseProfile(prof);

    // Reopened from its location: the same profile.
    CMProfileRef again = nullptr;
    ASSERT_EQ(CMOpenProfile(&again, &loc), noErr);
    CMAppleProfileHeader h2{};
    CMGetProfileHeader(again, &h2);
    // Compares all 128 bytes, so header fields not checked one by one above are covered as well.
    EXPECT_EQ(std::memcmp(h.raw, h2.raw, 128), 0);
    CMCloseProfile(again);
}

TEST_F(ProfileFolders, UnusableFilesAreRefusedWithAReason) {
    const auto good = MadeProfile(cmsSigDisplayClass, 2.1, "Good");
    Install(local_ / "Text.icc", "this is not a profile, only some text of a good length.....");
    // The first half keeps an intact header that still states the full size, so a check of the
    // header's signature alone would let this file through.
    Install(local_ / "Short.icc", AsText(good).substr(0, good.size() / 2));
    Install(local_ / "Tiny.icc", "acsp");
    std::filesystem::create_directories(local_ / "Folder.icc");
    struct Case {
        const char* name;
        CMError expected;
    };
    // Only a path where nothing exists is a missing file. Whatever exists but is no whole profile,
    // a folder included, is a profile error.
    for (const Case& c : {Case{"Missing.icc", fnfErr}, Case{"Text.icc", cmProfileError},
                          Case{"Short.icc", cmProfileError}, Case{"Tiny.icc", cmProfileError},
                          Case{"Folder.icc", cmProfileError}}) {
        SCOPED_TRACE(c.name);
        // A non-null start shows that each failed open clears the caller's reference.
        CMProfileRef prof = reinterpret_cast<CMProfileRef>(1);
        EXPECT_EQ(OpenPath(local_ / c.name, &prof), c.expected);
        EXPECT_EQ(prof, nullptr);
    }
    // A file-based location with no folder names a built-in; an unknown one is missing.
    CMProfileLocation loc{};
    loc.locType = cmFileBasedProfile;
    loc.u.fileLoc.spec.name[0] = 3;
    std::memcpy(loc.u.fileLoc.spec.name + 1, "Odd", 3);
    CMProfileRef prof = nullptr;
    EXPECT_EQ(CMOpenProfile(&prof, &loc), fnfErr);
}

TEST(BuiltInProfiles, SystemProfileIsAStableSRGB) {
    CMProfileRef sys = nullptr;
    ASSERT_EQ(CMGetSystemProfile(&sys), noErr);
    CMProfileLocation loc{};
    ASSERT_EQ(CMGetProfileLocation(sys, &loc), noErr);
    EXPECT_EQ(loc.locType, cmFileBasedProfile);
    const int32_t parID = loc.u.fileLoc.spec.parID;
    // A parent of 0 means that no folder stands behind the name, the form of location that refers
    // to a built-in.
    EXPECT_EQ(parID, 0);
    EXPECT_EQ(Name(loc.u.fileLoc.spec), "sRGB Profile.icc");
    EXPECT_EQ(Description(sys), "sRGB IEC61966-2.1");
    CMAppleProfileHeader h{};
    ASSERT_EQ(CMGetProfileHeader(sys, &h), noErr);
    EXPECT_EQ(h.cm2.profileVersion, 0x02100000u);
    EXPECT_EQ(h.cm2.profileClass, OSType('mntr'));
    // The date has to be fixed: if the header took the time of its making, the bytes would differ
    // from run to run.
    EXPECT_EQ(h.cm2.dateTime.year, 2000);
    EXPECT_EQ(h.cm2.dateTime.month, 1);

    // Matching sRGB values through it and Little CMS's own sRGB changes nothing: it is sRGB.
    const auto reference = SRGBBytes();
    CMProfileRef lcms = Open(reference);
    CMWorldRef world = nullptr;
    ASSERT_EQ(NCWNewColorWorld(&world, sys, lcms), noErr);
    unsigned char px[] = {0, 0, 0, 255, 255, 255, 10, 128, 240, 200, 50, 90};
    CMBitmap b{reinterpret_cast<char*>(px), 4, 1, 12, 24, cmRGB24Space, 0, 0};
    ASSERT_EQ(CWMatchBitmap(world, &b, nullptr, nullptr, nullptr), noErr);
    const unsigned char want[] = {0, 0, 0, 255, 255, 255, 10, 128, 240, 200, 50, 90};
    // One step of difference is allowed, because the two sRGB profiles are made separately and
    // their curves and matrices may round differently.
    for (size_t i = 0; i < sizeof px; ++i)
        EXPECT_NEAR(px[i], want[i], 1) << i;
    CWDisposeColorWorld(world);
    CMCloseProfile(lcms);
    CMCloseProfile(sys);

    // The same bytes every time, so a record made now matches in a later session.
    const auto* a = fv::colorsync::BuiltInProfileBytes("sRGB Profile.icc");
    ASSERT_NE(a, nullptr);
    // Builds the profile afresh from its specification and compares it with the stored bytes. This
    // relies on the system profile being the first entry of BuiltInProfiles.
    EXPECT_EQ(*a, fv::colorsync::MakeMatrixProfile(fv::colorsync::BuiltInProfiles()[0].spec));
}

TEST_F(ProfileFolders, SearchFindsInstalledProfilesAndPassesOverDamagedOnes) {
    const auto monitor = MadeProfile(cmsSigDisplayClass, 2.1, "User Monitor");
    const auto scanner = MadeProfile(cmsSigInputClass, 2.1, "Local Scanner");
    // User folder, ~/.color/icc, the local folder (with a subfolder).
    Install(home_ / "data/icc/User Monitor.icc", AsText(monitor));
    Install(home_ / ".color/icc/Old Place.icc", AsText(monitor));
    Install(local_ / "vendor/Local Scanner.icc", AsText(scanner));
    // Damaged: a tag table pointing past the end; truncated; not a profile at all; a name
    // longer than a file specification holds.
    std::string damaged = AsText(scanner);
    // The tag count is a big-endian number in bytes 128 to 131, right after the header, so 0x10 in
    // byte 130 counts as 16 * 256.
    damaged[130] = char(0x10); // 4096 tags, far beyond the file
    Install(local_ / "Damaged.icc", damaged);
    // 200 bytes keep the header and the start of the tag table, but not the data the tags point
    // to.
    Install(local_ / "Truncated.icc", AsText(scanner).substr(0, 200));
    Install(home_ / "data/icc/Readme.txt", "profiles for the test user\n");
    // The name comes to 74 characters, while a file specification holds at most 63.
    Install(local_ / (std::string(70, 'L') + ".icc"), AsText(scanner));
    // An unreadable file is passed over too (when the test runs as a user it binds).
    Install(local_ / "Locked.icc", AsText(scanner));
    ::chmod((local_ / "Locked.icc").c_str(), 0);
    // Root can read a file of mode 0, and then Locked.icc is an ordinary profile that the search
    // should find. The expectations below follow what this read shows.
    const bool lockedBinds = fv::test::ReadFile(local_ / "Locked.icc").empty();

    CMProfileSearchRef search = nullptr;
    UInt32 count = 0;
    // All zero, so the mask selects no field to compare and every usable profile matches.
    CMSearchRecord any{};
    ASSERT_EQ(CMNewProfileSearch(&any, nullptr, &count, &search), noErr);
    std::vector<std::string> names;
    // Search indexes run from 1 to count; both neighbours, 0 and count + 1, are refused below.
    for (UInt32 i = 1; i <= count; ++i) {
        CMProfileRef prof = nullptr;
        ASSERT_EQ(CMSearchGetIndProfile(search, i, &prof), noErr);
        CMProfileLocation loc{};
        CMGetProfileLocation(prof, &loc);
        names.push_back(Name(loc.u.fileLoc.spec));
        CMCloseProfile(prof);
    }
    CMProfileRef none = nullptr;
    EXPECT_EQ(CMSearchGetIndProfile(search, count + 1, &none), cmParameterError);
    EXPECT_EQ(CMSearchGetIndProfile(search, 0, &none), cmParameterError);
    CMDisposeProfileSearch(search);

    // The order is part of the check: built-ins first, in their own order, then the user folder,
    // ~/.color/icc and the local folder.
    std::vector<std::string> want;
    for (const auto& builtIn : fv::colorsync::BuiltInProfiles())
        want.emplace_back(builtIn.fileName);
    want.insert(want.end(), {"User Monitor.icc", "Old Place.icc", "Local Scanner.icc"});
    // A readable Locked.icc lies in the local folder itself and comes before Local Scanner.icc,
    // which is in a subfolder; hence the place just before the last name.
    if (!lockedBinds)
        want.insert(want.end() - 1, "Locked.icc");
    EXPECT_EQ(names, want);

    // A search record narrows it; a filter leaves out what it answers true for.
    CMSearchRecord scanners{};
    scanners.profileClass = cmInputClass;
    scanners.searchMask = cmMatchProfileClass;
    ASSERT_EQ(CMNewProfileSearch(&scanners, nullptr, &count, &search), noErr);
    // Just the installed scanner, and Locked.icc where it can be read, since both have the same
    // bytes. This also requires that no built-in is of the input class.
    EXPECT_EQ(count, lockedBinds ? 1u : 2u);
    CMDisposeProfileSearch(search);
    CMSearchRecord filtered{};
    // A lambda without captures converts to the plain function pointer wanted here, so its counter
    // has to come in through refCon. Odd calls answer false and keep the profile, even calls
    // answer true and drop it.
    filtered.filter = [](CMProfileRef, void* refCon) -> Boolean {
        return ++*static_cast<int*>(refCon) % 2 == 0;
    };
    int calls = 0;
    ASSERT_EQ(CMNewProfileSearch(&filtered, &calls, &count, &search), noErr);
    EXPECT_EQ(calls, int(want.size()));
    // Rounded up because the first profile is kept: of 7 candidates, calls 1, 3, 5 and 7 keep
    // theirs, which makes 4.
    EXPECT_EQ(count, (want.size() + 1) / 2);
    CMDisposeProfileSearch(search);
}

TEST_F(ProfileFolders, AMissingFolderIsNoError) {
    fv::test::ScopedEnv gone{"FV_LOCAL_PROFILES_DIR", local_ / "nowhere"};
    // Folders that do not exist are left out of the list, so the search has only the built-ins to
    // offer.
    EXPECT_TRUE(fv::colorsync::ProfileFolders().empty());
    CMProfileSearchRef search = nullptr;
    UInt32 count = 0;
    // A null record is accepted and narrows nothing, like the zeroed record in the test above.
    ASSERT_EQ(CMNewProfileSearch(nullptr, nullptr, &count, &search), noErr);
    EXPECT_EQ(count, fv::colorsync::BuiltInProfiles().size());
    CMDisposeProfileSearch(search);
}

// A device whose channels deliver other black and white levels gets curves that take those
// levels back to 0 and 1, each channel its own; levels that leave no range make no profile.
TEST(BuiltInProfiles, ChannelLevelsShapeEachChannelsCurve) {
    fv::colorsync::MatrixProfileSpec spec{
        "Levels", 'scnr', {0.3127, 0.3290}, {{0.64, 0.33}, {0.30, 0.60}, {0.15, 0.06}}, 1.0};
    // With gamma 1.0 the curve shows the levels alone: (in - black) / (white - black), held
    // between 0 and 1. For red, 0.7 gives 0.6 / 0.8 = 0.75, and 0.05 lies below black and gives 0.
    // Green keeps its default levels, so 0.3 stays 0.3.
    spec.levels[0] = {0.1, 0.9};
    spec.levels[2] = {0.0, 0.5};
    const std::vector<uint8_t> bytes = fv::colorsync::MakeMatrixProfile(spec);
    ASSERT_FALSE(bytes.empty());
    cmsHPROFILE profile = cmsOpenProfileFromMem(bytes.data(), cmsUInt32Number(bytes.size()));
    ASSERT_NE(profile, nullptr);
    struct Point {
        cmsTagSignature curve;
        float in;
        float out;
    };
    const Point points[] = {
        {cmsSigRedTRCTag, 0.05f, 0.0f},  {cmsSigRedTRCTag, 0.5f, 0.5f},
        {cmsSigRedTRCTag, 0.7f, 0.75f},  {cmsSigRedTRCTag, 0.95f, 1.0f},
        {cmsSigGreenTRCTag, 0.3f, 0.3f}, {cmsSigBlueTRCTag, 0.25f, 0.5f},
        {cmsSigBlueTRCTag, 0.75f, 1.0f},
    };
    for (const Point& p : points) {
        // The curve belongs to the open profile, so it is not freed here and must not be used
        // after cmsCloseProfile.
        const auto* curve = static_cast<const cmsToneCurve*>(cmsReadTag(profile, p.curve));
        ASSERT_NE(curve, nullptr);
        EXPECT_NEAR(cmsEvalToneCurveFloat(curve, p.in), p.out, 2e-3) << p.curve << " " << p.in;
    }
    cmsCloseProfile(profile);

    // Equal black and white levels would make the divisor 0. One such channel is enough for the
    // whole profile to come back empty, though red and blue are still usable.
    spec.levels[1] = {0.6, 0.6};
    EXPECT_TRUE(fv::colorsync::MakeMatrixProfile(spec).empty());
}
