// Profile records, finding a profile again from its record, colour worlds from records, and
// the scanner's own generated profiles matched to sRGB.
#include "pipeline/color/ColorMatching.h"
#include "pipeline/color/ScanSetup.h"

#include "emulator/TestChart.h"
#include "pipeline/device/CScanner.h"
#include "platform/colorsync/TestProfiles.h"
#include "support/TestEnvironment.h"
#include "toolbox/MacErrors.h"
#include "toolbox/Resources.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using colorsync_test::MadeProfile;

// The location holds a pointer into the vector, not a copy, so the vector must outlive the open;
// here the callers keep it until the profile is closed. A failed open is recorded as a test
// failure and the reference, null at the start, is still returned, so a caller has to check it.
// The caller closes the profile.
CMProfileRef OpenBytes(const std::vector<unsigned char>& bytes) {
    CMProfileLocation loc{};
    loc.locType = cmBufferBasedProfile;
    loc.u.bufferLoc = {bytes.data(), uint32_t(bytes.size())};
    CMProfileRef prof = nullptr;
    EXPECT_EQ(CMOpenProfile(&prof, &loc), noErr);
    return prof;
}

// Byte 0 takes the length and the text follows from byte 1, without a terminator. The text may
// have at most 255 characters, since the length must fit one byte. Bytes behind a shorter new text
// keep their old values, so comparisons have to stop at the length.
void SetPascal(unsigned char* field, const std::string& text) {
    field[0] = uint8_t(text.size());
    std::memcpy(field + 1, text.data(), text.size());
}

// The length byte decides how much is read, so leftovers behind the text do not show and a zeroed
// field gives an empty string.
std::string Pascal(const unsigned char* field) {
    return std::string(reinterpret_cast<const char*>(field + 1), field[0]);
}

// An empty result stands for a null profile, a failed lookup and a profile that is not held in a
// file, which lets the test tables write "" for no profile found.
std::string FileName(CMProfileRef prof) {
    CMProfileLocation loc{};
    if (!prof || CMGetProfileLocation(prof, &loc) != noErr || loc.locType != cmFileBasedProfile)
        return "";
    return Pascal(loc.u.fileLoc.spec.name);
}

// As with the file name, a null profile or a failed call gives an empty string instead of ending
// the test.
std::string Description(CMProfileRef prof) {
    Str255 text{};
    if (!prof || CMGetScriptProfileDescription(prof, text, nullptr) != noErr)
        return "";
    return Pascal(text);
}

// Makes a record that has its file name and nothing more: the description and the 128 header bytes
// stay zero until GetProfileNameAndHeader fills them.
SCMMProfInfo Record(const std::string& fileName) {
    SCMMProfInfo info{};
    SetPascal(info.fileName, fileName);
    return info;
}

// Profiles folders of the test's own: the local one (profiles folder of the system disk)
// with a few profiles, the user's empty.
class ProfileRecords : public ::testing::Test, protected colorsync_test::PrivateProfileFolders {
protected:
    void SetUp() override {
        Install("Scanner A.icc", MadeProfile(cmsSigInputClass, 2.1, "Scanner A"));
        Install("Scanner C.icc", MadeProfile(cmsSigInputClass, 2.1, "Scanner C"));
        // This file's name and its description differ, so a profile found by its contents can be
        // told from one found by its file name.
        Install("Z Renamed.icc", MadeProfile(cmsSigInputClass, 2.1, "Scanner B"));
        Install("Printer.icc", MadeProfile(cmsSigOutputClass, 2.1, "Printer"));
    }
    void Install(const std::string& name, const std::vector<unsigned char>& bytes) {
        fv::test::WriteFile(local_ / name, std::string(bytes.begin(), bytes.end()));
    }
    // The record of an installed profile, as the data source makes it.
    SCMMProfInfo RecordOf(const std::string& name) {
        // The lookup starts from the file name alone and completes the same record in place; the
        // false asks for the named profile and not the system's.
        SCMMProfInfo info = Record(name);
        EXPECT_EQ(GetProfileNameAndHeader(&info, false), 0) << name;
        return info;
    }
};

} // namespace

TEST(ProfileRecord, LayoutAndComparisons) {
    // The two Pascal strings take 256 bytes each, a length byte and 255 characters, and the header
    // 128: 256 + 256 + 128 = 640. Padding between the fields, or a field of another size, would
    // move these offsets.
    EXPECT_EQ(offsetof(SCMMProfInfo, fileName), 0u);
    EXPECT_EQ(offsetof(SCMMProfInfo, description), 256u);
    EXPECT_EQ(offsetof(SCMMProfInfo, header), 512u);
    EXPECT_EQ(sizeof(SCMMProfInfo), 640u);

    struct Names {
        const char* a;
        const char* b;
        bool equal;
    };
    // Names have to agree byte for byte: case counts, and the two UTF-8 bytes of the accented
    // letter do not equal a plain e. "Scan.icc2" begins with the whole of the other name, so a
    // comparison that ignored the lengths would take them for equal.
    for (const Names& c : {Names{"Scan.icc", "Scan.icc", true}, Names{"Scan.icc", "scan.icc", false},
                           Names{"Caf\xC3\xA9.icc", "Cafe.icc", false},
                           Names{"Scan.icc", "Scan.icc2", false}, Names{"", "", true}}) {
        EXPECT_EQ(EqualFileNameOnly(Record(c.a), Record(c.b)), c.equal) << c.a << " " << c.b;
    }

    SCMMProfInfo a = Record("One.icc");
    SetPascal(a.description, "Flatbed");
    // The header bytes become 0, 1, 2 up to 127, so no two of them are the same.
    for (size_t i = 0; i < 128; ++i)
        a.header.raw[i] = uint8_t(i);
    SCMMProfInfo b = a;
    SetPascal(b.fileName, "Other.icc");
    EXPECT_TRUE(EqualProfile(a, b)); // the file name plays no part
    b = a;
    SetPascal(b.description, "flatbed");
    EXPECT_FALSE(EqualProfile(a, b));
    b = a;
    // Byte 127 is the last of the header; it goes from 0x7F to 0x7E, a difference missed by a
    // comparison that stops short of the end.
    b.header.raw[127] ^= 1;
    EXPECT_FALSE(EqualProfile(a, b));
    b = a;
    // "Flatbed" has seven characters in bytes 1 to 7, so byte 9 lies outside the text.
    b.description[9] = 'x'; // past the length: not part of the text
    EXPECT_TRUE(EqualProfile(a, b));
}

TEST(ProfileRecord, SearchFilterKeepsVersion2ProfilesOfTheKindAsked) {
    auto v1 = MadeProfile(cmsSigInputClass, 2.1, "Version 1");
    // Bytes 8 and 9 of an ICC header hold the version. The rest of the profile stays a normal
    // scanner profile, so its version is the reason it is left out.
    v1[8] = 0x01;
    v1[9] = 0x00;
    // The filter answers true for a profile to leave out, so the rows with false are the ones a
    // search keeps.
    struct Case {
        const char* what;
        std::vector<unsigned char> bytes;
        uint8_t isSource;
        Boolean leftOut;
    };
    // A source has to be a scanner profile with major version 2; a destination has to be a monitor
    // or RGB printer profile with major version 2. The rows that are left out break one of these
    // conditions at a time.
    const Case cases[] = {
        {"scanner v2 as source", MadeProfile(cmsSigInputClass, 2.1, "s"), 1, false},
        {"scanner v2.4 as source", MadeProfile(cmsSigInputClass, 2.4, "s"), 1, false},
        {"scanner v4 as source", MadeProfile(cmsSigInputClass, 4.3, "s"), 1, true},
        {"scanner v1 as source", v1, 1, true},
        {"monitor as source", MadeProfile(cmsSigDisplayClass, 2.1, "m"), 1, true},
        {"monitor as destination", MadeProfile(cmsSigDisplayClass, 2.1, "m"), 0, false},
        {"RGB printer as destination", MadeProfile(cmsSigOutputClass, 2.1, "p"), 0, false},
        {"CMYK printer as destination", MadeProfile(cmsSigOutputClass, 2.1, "p", true), 0, true},
        {"monitor v4 as destination", MadeProfile(cmsSigDisplayClass, 4.3, "m"), 0, true},
        {"scanner as destination", MadeProfile(cmsSigInputClass, 2.1, "s"), 0, true},
    };
    for (const Case& c : cases) {
        CMProfileRef prof = OpenBytes(c.bytes);
        ASSERT_NE(prof, nullptr) << c.what;
        // The filter takes the flag by address, so it gets a local one-byte copy of the constant
        // table's value.
        uint8_t isSource = c.isSource;
        EXPECT_EQ(CMMSearchFilterProc(prof, &isSource), c.leftOut) << c.what;
        CMCloseProfile(prof);
    }
}

TEST_F(ProfileRecords, RecordsAreFilledFromTheNamedOrTheSystemProfile) {
    SCMMProfInfo info = Record("Scanner A.icc");
    // The record is input and output at once: the file name selects the profile, then the
    // description and header are filled in from it.
    ASSERT_EQ(GetProfileNameAndHeader(&info, false), 0);
    EXPECT_EQ(Pascal(info.fileName), "Scanner A.icc");
    EXPECT_EQ(Pascal(info.description), "Scanner A");
    EXPECT_EQ(info.header.cm2.profileClass, OSType('scnr'));
    EXPECT_EQ(info.header.cm2.CS2profileSignature, OSType('acsp'));

    // No installed profile has this name. With the true flag the name is not looked up but
    // replaced by the system profile's own.
    SCMMProfInfo system = Record("anything");
    ASSERT_EQ(GetProfileNameAndHeader(&system, true), 0);
    EXPECT_EQ(Pascal(system.fileName), "sRGB Profile.icc");
    EXPECT_EQ(Pascal(system.description), "sRGB IEC61966-2.1");
    EXPECT_EQ(system.header.cm2.profileClass, OSType('mntr'));

    // A well-formed name without a file gives fnfErr, while the names further down are refused for
    // their form with bdNamErr.
    SCMMProfInfo missing = Record("Missing.icc");
    EXPECT_EQ(GetProfileNameAndHeader(&missing, false), fnfErr);
    // A record names a file of the profiles folder, never one elsewhere.
    std::filesystem::create_directories(local_ / "sub");
    // The inner file is a copy of a valid profile and does exist, so the refusals below come from
    // the name and not from the file.
    fv::test::WriteFile(local_ / "sub/Inner.icc", fv::test::ReadFile(local_ / "Scanner A.icc"));
    // The list covers slash and colon separators, the parent folder, the empty name and a name of
    // 65 characters, two more than the 63 that fit a file name.
    for (const char* name : {"sub/Inner.icc", ":sub:Inner.icc", "sub:Inner.icc", "..", "",
                             "A name far longer than the sixty-three characters a file name.icc"}) {
        SCMMProfInfo elsewhere = Record(name);
        EXPECT_EQ(GetProfileNameAndHeader(&elsewhere, false), bdNamErr) << name;
    }
    fv::test::WriteFile(local_ / "Broken.icc", "not a profile at all, but long enough to have a header");
    // The file exists under an acceptable name, so here the error comes from its contents and has
    // a code different from that of a missing file.
    SCMMProfInfo broken = Record("Broken.icc");
    EXPECT_EQ(GetProfileNameAndHeader(&broken, false), cmProfileError);
    {
        // A missing folder is reported like a missing file. The record still names a profile that
        // was found above, so the folder is the one thing that changed.
        fv::test::ScopedEnv noFolder{"FV_LOCAL_PROFILES_DIR", local_ / "gone"};
        EXPECT_EQ(GetProfileNameAndHeader(&info, false), fnfErr);
    }
}

TEST_F(ProfileRecords, ProfilesAreFoundAgainExactlyOrByFileName) {
    // This record carries the description "Scanner B" and that profile's header, together with the
    // file name "Z Renamed.icc".
    const SCMMProfInfo b = RecordOf("Z Renamed.icc");
    struct Case {
        const char* what;
        SCMMProfInfo record;
        bool isSource;
        const char* found; // "" for none
    };
    // The description and header are still those of scanner B, but no file has this name, so the
    // profile can be found by its contents alone.
    SCMMProfInfo bElsewhere = b;
    SetPascal(bElsewhere.fileName, "Gone.icc");
    // The file name points to scanner A and the contents to scanner B. A search that stopped at
    // the first matching file name would return the wrong profile.
    SCMMProfInfo bUnderA = b; // exact match found after a file-name match
    SetPascal(bUnderA.fileName, "Scanner A.icc");
    // The changed description rules out an exact match, which leaves the file name as the
    // fallback.
    SCMMProfInfo cChanged = RecordOf("Scanner C.icc");
    SetPascal(cChanged.description, "Scanner C, an older edition");
    SCMMProfInfo nothing = Record("Nothing.icc");
    SetPascal(nothing.description, "Nothing");
    const Case cases[] = {
        {"exact, under another file name", bElsewhere, true, "Z Renamed.icc"},
        {"exact wins over an earlier file-name match", bUnderA, true, "Z Renamed.icc"},
        {"file name only", cChanged, true, "Scanner C.icc"},
        {"neither", nothing, true, ""},
        {"a scanner profile is no destination", b, false, ""},
        {"a destination by its record", RecordOf("Printer.icc"), false, "Printer.icc"},
    };
    for (const Case& c : cases) {
        CMProfileRef prof = GetProfileReference(&c.record, c.isSource);
        EXPECT_EQ(FileName(prof), c.found) << c.what;
        // FileName gives "" both for a null reference and for a profile without a file, so the
        // reference itself is checked as well.
        EXPECT_EQ(prof != nullptr, c.found[0] != 0) << c.what;
        CMCloseProfile(prof);
    }
    // A null record asks for the system profile.
    CMProfileRef system = GetProfileReference(nullptr, true);
    EXPECT_EQ(Description(system), "sRGB IEC61966-2.1");
    CMCloseProfile(system);
    // The system profile's own record finds it among the built-ins.
    SCMMProfInfo sys{};
    ASSERT_EQ(GetProfileNameAndHeader(&sys, true), 0);
    // No profile goes by the new file name, so the description and header have to lead to the
    // system profile.
    SetPascal(sys.fileName, "Renamed sRGB.icc");
    system = GetProfileReference(&sys, false);
    EXPECT_EQ(FileName(system), "sRGB Profile.icc");
    CMCloseProfile(system);
}

TEST_F(ProfileRecords, ColourWorldsFromRecords) {
    CMWorldRef world = nullptr;
    // No records: the system profile on both sides, nothing to change.
    ASSERT_EQ(cmm_Open(nullptr, nullptr, &world), 0);
    ASSERT_NE(world, nullptr);
    // With the same profile as source and destination the conversion cancels out, which the colour
    // world reports as identity.
    EXPECT_TRUE(CWIsIdentity(world));
    EXPECT_EQ(cmm_Close(world), 0);

    const SCMMProfInfo a = RecordOf("Scanner A.icc");
    SCMMProfInfo sys{};
    ASSERT_EQ(GetProfileNameAndHeader(&sys, true), 0);
    ASSERT_EQ(cmm_Open(&a, &sys, &world), 0);
    ASSERT_NE(world, nullptr);
    EXPECT_FALSE(CWIsIdentity(world));
    cmm_Close(world);

    SCMMProfInfo nothing = Record("Nothing.icc");
    // The made-up value is there to be overwritten: finding null afterwards shows that the failing
    // call cleared the output. It must not be used as a world.
    world = reinterpret_cast<CMWorldRef>(1);
    // A source that is not found and, below, a destination of the wrong class both end in the same
    // code, 1283.
    EXPECT_EQ(cmm_Open(&nothing, &sys, &world), 1283);
    EXPECT_EQ(world, nullptr);
    world = reinterpret_cast<CMWorldRef>(1);
    EXPECT_EQ(cmm_Open(&a, &a, &world), 1283); // a scanner profile is no destination
    EXPECT_EQ(world, nullptr);
}

// The scanner's own profiles as the build generates them, named by the framework's lists.
class ScannerProfiles : public ::testing::Test {
protected:
    void SetUp() override {
        FSRef ref{};
        ASSERT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(FV_FRAMEWORK_RSRC), &ref, nullptr),
                  noErr);
        ASSERT_EQ(FSOpenResourceFile(&ref, 0, nullptr, fsRdPerm, &resources_), noErr);
        // The opened file becomes the current one, where resource lookups start, so this has to
        // come before a test asks for the scanner's profiles.
        UseResFile(resources_);
    }
    void TearDown() override {
        CloseResFile(resources_);
        // The mode is set on the class and not on an object, so it would carry over into later
        // tests if it were not reset.
        CScanner::Set2ndDeviceMode(false);
    }

    ResFileRefNum resources_ = kResFileNotOpened;
    // Declared before homeEnv_, whose initialiser takes its path. Members are destroyed in
    // reverse, so the environment variable is put back before the folder object goes away.
    fv::test::TempDir home_;
    fv::test::ScopedEnv homeEnv_{"HOME", home_.path()};
    fv::test::ScopedEnv localEnv_{"FV_LOCAL_PROFILES_DIR", FV_PROFILES_BUILD_DIR};
};

TEST_F(ScannerProfiles, EachScanOpensItsOwnProfile) {
    // The three values of a setup are the second-scanner flag, the light path (0 for reflective, 1
    // for film) and the negative flag.
    struct Case {
        CMMScanSetup setup;
        const char* source;
    };
    const Case cases[] = {
        {{false, 0, false}, "Quelmora 7100K Reflective"},
        {{false, 0, true}, "Quelmora 7100K Reflective"}, // the negative flag is film's
        {{false, 1, true}, "Quelmora 7100K Negative"},
        {{false, 1, false}, "Quelmora 7100K Positive"},
        {{true, 0, false}, "Quelmora 7300K Reflective"},
        {{true, 1, true}, "Quelmora 7300K Negative"},
    };
    for (const Case& c : cases) {
        CMProfileRef src = nullptr, dst = nullptr;
        ASSERT_EQ(cmm_GetProfiles(&src, &dst, c.setup), 0) << c.source;
        EXPECT_EQ(Description(src), c.source);
        EXPECT_EQ(FileName(src), std::string(c.source) + ".icc");
        EXPECT_EQ(Description(dst), "sRGB IEC61966-2.1");
        CMAppleProfileHeader h{};
        ASSERT_EQ(CMGetProfileHeader(src, &h), noErr);
        EXPECT_EQ(h.cm2.profileClass, OSType('scnr'));
        // The major version sits in the top byte; the mask lets the minor version vary, so 2.1 and
        // 2.4 would both pass.
        EXPECT_EQ(h.cm2.profileVersion & 0xFF000000u, 0x02000000u);
        CMCloseProfile(src);
        CMCloseProfile(dst);
    }

    // Without a capability store: the flatbed of the selected configuration.
    CScanner::Set2ndDeviceMode(true);
    const CMMScanSetup now = CMMCurrentScanSetup();
    EXPECT_TRUE(now.secondScanner);
    EXPECT_EQ(now.lightPath, 0);
    CMProfileRef src = nullptr, dst = nullptr;
    // Without a setup argument the profiles follow the current state, here the second scanner with
    // light path 0.
    ASSERT_EQ(cmm_GetProfiles(&src, &dst), 0);
    EXPECT_EQ(Description(src), "Quelmora 7300K Reflective");
    CMCloseProfile(src);
    CMCloseProfile(dst);
}

TEST_F(ScannerProfiles, MissingFolderOrProfileIsReported) {
    // Both references start as a made-up non-null value, so the null checks after the failing call
    // show that it cleared them.
    CMProfileRef src = reinterpret_cast<CMProfileRef>(1), dst = src;
    {
        fv::test::ScopedEnv gone{"FV_LOCAL_PROFILES_DIR", home_ / "gone"};
        // A profiles folder that does not exist gives 1281; a folder that exists without the
        // wanted profile gives 1282 below.
        EXPECT_EQ(cmm_GetProfiles(&src, &dst, {}), 1281);
        EXPECT_EQ(src, nullptr);
        EXPECT_EQ(dst, nullptr);
    }
    fv::test::ScopedEnv empty{"FV_LOCAL_PROFILES_DIR", home_.path()};
    EXPECT_EQ(cmm_GetProfiles(&src, &dst, {}), 1282);
    EXPECT_EQ(src, nullptr);
    EXPECT_EQ(dst, nullptr);
}

// The emulator scans the chart's patches linearly (its scene holds their linear sRGB values);
// the flatbed calibration takes its white strip to the white targets 264, 258 and 250 (256 is
// full scale) and keeps black 256 units above the dark level over the 212 x 256 units the analog
// calibration spans; colour matching receives that with the 1.8 gamma. Matched from the
// scanner's profile to sRGB the patches come out as the chart's own sRGB values.
TEST_F(ScannerProfiles, ChartPatchesMatchToTheirSRGBValues) {
    namespace chart = fv::emulator::chart;
    CMProfileRef src = nullptr, dst = nullptr;
    ASSERT_EQ(cmm_GetProfiles(&src, &dst, {}), 0);
    CMWorldRef world = nullptr;
    ASSERT_EQ(NCWNewColorWorld(&world, src, dst), noErr);

    std::vector<chart::Srgb> want;
    for (const auto& patch : chart::kPatches)
        want.push_back(patch.srgb);
    // Two colours are added behind the chart's patches, a middle gray and a strong pink, so the
    // match is also tested away from the patches.
    want.push_back({128, 128, 128});
    want.push_back({250, 10, 128});
    constexpr double kTargets[3] = {264, 258, 250};
    constexpr double kSpan = 212.0 * 256.0;
    std::vector<uint16_t> pixels;
    for (const chart::Srgb& c : want) {
        const uint8_t values[3] = {c.r, c.g, c.b};
        for (size_t ch = 0; ch < 3; ++ch) {
            const double reflectance = chart::SrgbToLinear(values[ch]);
            // For a reflectance of 0.5 in red, (27136 + 256) / 54528 is 0.5023; times 264 * 256 /
            // 65535 that makes 0.5181, and the 1.8 gamma turns it into a sample of about 45480. A
            // reflectance of zero keeps 256 / 54528, so black stays above zero. The result has to
            // stay at or below 1 to fit the 16-bit sample.
            const double delivered =
                (reflectance * kSpan + 256.0) / (kSpan + 256.0) * kTargets[ch] * 256.0 / 65535.0;
            pixels.push_back(uint16_t(std::lround(65535.0 * std::pow(delivered, 1.0 / 1.8))));
        }
    }
    // The bitmap is a single row with one pixel for each wanted colour: three samples of two
    // bytes, 6 bytes or 48 bits a pixel.
    CMBitmap bitmap{reinterpret_cast<char*>(pixels.data()), long(want.size()), 1,
                    long(pixels.size() * 2), 48, cmRGB48LSpace, 0, 0};
    // Without a destination bitmap the match happens in place, so pixels holds sRGB values from
    // here on.
    ASSERT_EQ(CWMatchBitmap(world, &bitmap, nullptr, nullptr, nullptr), noErr);

    // dE2000 in Lab (D50) between what came out and the chart's values.
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    cmsHTRANSFORM to8 = cmsCreateTransform(srgb, TYPE_RGB_8, lab, TYPE_Lab_DBL,
                                           INTENT_RELATIVE_COLORIMETRIC, 0);
    // The wanted values have 8 bits and the matched ones 16. Both transforms share profiles and
    // intent, so the sample depth is their one difference.
    cmsHTRANSFORM to16 = cmsCreateTransform(srgb, TYPE_RGB_16, lab, TYPE_Lab_DBL,
                                            INTENT_RELATIVE_COLORIMETRIC, 0);
    double worst = 0;
    for (size_t i = 0; i < want.size(); ++i) {
        const uint8_t expected[3] = {want[i].r, want[i].g, want[i].b};
        cmsCIELab a{}, b{};
        cmsDoTransform(to8, expected, &a, 1);
        cmsDoTransform(to16, &pixels[3 * i], &b, 1);
        const double dE = cmsCIE2000DeltaE(&a, &b, 1, 1, 1);
        // The limit holds for each colour by itself, so one bad patch cannot hide in a good mean.
        EXPECT_LT(dE, 1.0) << "patch " << i;
        worst = std::max(worst, dE);
    }
    // The largest difference goes into the test report even when the test passes, which shows how
    // much room is left below the limit.
    RecordProperty("worst_dE2000", std::to_string(worst));
    cmsDeleteTransform(to8);
    cmsDeleteTransform(to16);
    cmsCloseProfile(srgb);
    cmsCloseProfile(lab);
    CWDisposeColorWorld(world);
    CMCloseProfile(src);
    CMCloseProfile(dst);
}
