/*
 * Checks how the profile capabilities get their records: by default, from a list of installed
 * profiles, and by choice. The fixture points the profile search at generated scanner profiles and
 * an empty home, so the results do not depend on the machine's user. The tests then call the
 * default, listing and choosing functions and read the outcome back from the capability store
 * through Record. Refused calls must leave the records as they were.
 */
#include "core/controller/ProfileCapabilities.h"
#include "core/twain/CapHandlers.h"
#include "pipeline/device/CScanner.h"

#include "CapHandlersTestSupport.h"
#include "support/TestEnvironment.h"

#include <algorithm>
#include <string>

using namespace fv::test;

namespace {

std::string Text(const unsigned char* pascal) {
    return std::string(reinterpret_cast<const char*>(pascal + 1), pascal[0]);
}

// Fills in the file name and leaves everything else zero, to show that a name alone identifies a
// profile. The name must fit the field, since its length is kept in one byte and the copy has no
// bound.
SCMMProfInfo NamedOnly(const std::string& fileName) {
    SCMMProfInfo info{};
    info.fileName[0] = uint8_t(fileName.size());
    std::memcpy(info.fileName + 1, fileName.data(), fileName.size());
    return info;
}

// The id must belong to a profile record, as the pointer is used unchecked. A caller that needs
// the contents after a later change has to copy them.
const SCMMProfInfo& Record(uint32_t id) {
    return *static_cast<const SCMMProfInfo*>(CCapMgr::GetCapPtr(id));
}

std::vector<std::string> Descriptions(const std::vector<SCMMProfInfo>& profiles) {
    std::vector<std::string> names;
    for (const SCMMProfInfo& p : profiles)
        names.push_back(Text(p.description));
    return names;
}

// The scanner's generated profiles installed in the local profiles folder, the user's own
// folders empty, and the framework's driver-file names at hand.
class ProfileCapabilitiesTest : public CapStoreTest {
protected:
    // The device mode belongs to the class, not to an object, so the second model would otherwise
    // stay chosen for the next test.
    void TearDown() override { CScanner::Set2ndDeviceMode(false); }

    // Declared before homeEnv_, whose initializer reads its path.
    TempDir home_;
    ScopedEnv homeEnv_{"HOME", home_.path()};
    ScopedEnv dataEnv_{"XDG_DATA_HOME", std::nullopt};
    ScopedEnv localEnv_{"FV_LOCAL_PROFILES_DIR", FV_PROFILES_BUILD_DIR};
    StFrameworkResources resources_;
};

TEST_F(ProfileCapabilitiesTest, DefaultsAreTheModelsProfilesAndTheSystemsOutput) {
    struct Case {
        bool second;
        const char* model;
    };
    for (const Case& c : {Case{false, "Quelmora 7100K"}, Case{true, "Quelmora 7300K"}}) {
        // The mode decides which model's profiles become the defaults, so it is set before both
        // calls. The output profile is the same for either model.
        CScanner::Set2ndDeviceMode(c.second);
        ASSERT_EQ(SetDefaultProfiles(), 0);
        ASSERT_EQ(SetDefaultFilmProfiles(), 0);
        const std::string model = c.model;
        EXPECT_EQ(Text(Record(kCapInputProfileFlatbed).fileName), model + " Reflective.icc");
        EXPECT_EQ(Text(Record(kCapInputProfileFlatbed).description), model + " Reflective");
        EXPECT_EQ(Text(Record(kCapInputProfileNegative).description), model + " Negative");
        EXPECT_EQ(Text(Record(kCapInputProfilePositive).description), model + " Positive");
        EXPECT_EQ(Record(kCapInputProfileFlatbed).header.cm2.profileClass, OSType('scnr'));
        EXPECT_EQ(Text(Record(kCapOutputProfile).description), "sRGB IEC61966-2.1");
    }
}

TEST_F(ProfileCapabilitiesTest, AMissingScannerProfileFailsAndLeavesTheRecords) {
    TempDir empty;
    // Takes the place of the fixture's profile folder for this test, so that no scanner profile
    // can be found.
    ScopedEnv noProfiles{"FV_LOCAL_PROFILES_DIR", empty.path()};
    EXPECT_NE(SetDefaultProfiles(), 0);
    EXPECT_NE(SetDefaultFilmProfiles(), 0);
    // A name length of 0 shows that the record was never filled. The output record is included: a
    // failure over the scanner's profile must not leave it half done.
    for (uint32_t id : {kCapInputProfileFlatbed, kCapOutputProfile, kCapInputProfileNegative,
                        kCapInputProfilePositive})
        EXPECT_EQ(Record(id).fileName[0], 0) << std::hex << id;
}

TEST_F(ProfileCapabilitiesTest, EachRecordListsTheProfilesOfItsKind) {
    const std::vector<std::string> inputs = Descriptions(ListProfiles(kCapInputProfilePositive));
    // The list goes by kind, not by model or scan path, so the positive film record offers the
    // profiles of both scanners, reflective ones included.
    for (const char* model : {"Quelmora 7100K", "Quelmora 7300K"}) {
        for (const char* path : {" Reflective", " Negative", " Positive"}) {
            const std::string name = std::string(model) + path;
            EXPECT_NE(std::find(inputs.begin(), inputs.end(), name), inputs.end()) << name;
        }
    }
    EXPECT_EQ(std::find(inputs.begin(), inputs.end(), "sRGB IEC61966-2.1"), inputs.end());

    const std::vector<std::string> outputs = Descriptions(ListProfiles(kCapOutputProfile));
    EXPECT_NE(std::find(outputs.begin(), outputs.end(), "sRGB IEC61966-2.1"), outputs.end());
    EXPECT_EQ(std::find(outputs.begin(), outputs.end(), "Quelmora 7100K Reflective"),
              outputs.end());
    EXPECT_TRUE(ListProfiles(kCapColorMode).empty());
}

TEST_F(ProfileCapabilitiesTest, ChoosingTakesOnlyAnInstalledProfileOfTheRecordsKind) {
    ASSERT_EQ(SetDefaultProfiles(), 0);
    // A copy, because the choices below overwrite the record. It serves as a complete profile to
    // choose and as the measure for the last comparison.
    const SCMMProfInfo before = Record(kCapInputProfileFlatbed);
    struct Case {
        const char* what;
        uint32_t id;
        SCMMProfInfo profile;
        short result;
        const char* want; // the record's description afterwards
    };
    // The order matters, as the cases share one store: the first puts "Quelmora 7300K Positive" in
    // the flatbed record, and the refused ones after it must still find that there. The table
    // copies its profiles before the first choice is made. Where want is null there is no record
    // to look at.
    const Case cases[] = {
        {"by file name alone", kCapInputProfileFlatbed,
         NamedOnly("Quelmora 7300K Positive.icc"), 0, "Quelmora 7300K Positive"},
        {"not installed", kCapInputProfileFlatbed, NamedOnly("Elsewhere.icc"),
         kCMMErrOpenProfile, "Quelmora 7300K Positive"},
        {"a display profile as input", kCapInputProfileFlatbed, Record(kCapOutputProfile),
         kCMMErrOpenProfile, "Quelmora 7300K Positive"},
        {"a scanner profile as output", kCapOutputProfile, before, kCMMErrOpenProfile,
         "sRGB IEC61966-2.1"},
        {"the listed record", kCapInputProfileFlatbed, before, 0, "Quelmora 7100K Reflective"},
        {"not a profile record", kCapColorMode, before, short(paramErr), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ChooseProfile(c.id, c.profile), c.result);
        if (c.want) {
            EXPECT_EQ(Text(Record(c.id).description), c.want);
        }
    }
    // A record chosen is filled from the installed profile, header and all.
    EXPECT_EQ(std::memcmp(&Record(kCapInputProfileFlatbed), &before, sizeof before), 0);
}

} // namespace
