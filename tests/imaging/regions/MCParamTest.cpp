/*
 * Checks how a settings text becomes the shared record behind MC_GetParam, and how FSp_fopen opens
 * a file from a folder and a name. Load writes a text to a temporary file and reads it back
 * through LoadMultiCropSettings, which returns 0 on success and 1 for a missing file. Reading
 * changes only the fields whose keys occur in the text, so values add up over several files and
 * the tests clear the record wherever they need a fresh start.
 */
#include "RegionTestSupport.h"

#include "imaging/regions/MCParam.h"
#include "imaging/regions/SettingsFile.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <string>

namespace {

class MultiCropSettings : public ::testing::Test {
protected:
    int Load(const std::string& text) {
        const std::string path = dir_ / "settings.txt";
        fv::test::WriteFile(path, text);
        return fv::test::LoadMultiCropSettings(path);
    }
    // With a zeroed record, a 0 after loading means that no line matched the key.
    void SetUp() override { MC_GetParam() = MC_PARAM{}; }
    void TearDown() override { MC_GetParam() = MC_PARAM{}; }
    fv::test::TempDir dir_;
};

struct SLineCase {
    const char* text;
    int32_t noiseS;
};

TEST_F(MultiCropSettings, KeysMatchWholeAndSeparatorsRunTogether) {
    // Blanks, tabs and equal signs all separate, in any mixture. A number ends at the first
    // character that does not belong to it, so -7x gives -7, and one too large for 32 bits stops
    // at 2147483647.
    const SLineCase cases[] = {
        {"NoiseS = 40\n", 40},
        {"NoiseS=40\n", 40},
        {"NoiseS\t40\r\n", 40},
        {"  NoiseS ==\t 40   \n", 40},
        {"noises = 40\n", 0},
        {"NoiseS_x = 40\n", 0},
        {"Noise = 40\n", 0},
        {"#NoiseS = 40\n", 0},
        {" #NoiseS = 40\n", 0},
        {"NoiseS = 40 50\n", 40},
        {"NoiseS\n", 0},
        {"NoiseS = -7x\n", -7},
        {"NoiseS = 99999999999\n", 2147483647},
        {"NoiseS = 1\nNoiseS = 2", 2}, // the last occurrence wins, even without a line end
    };
    for (const SLineCase& c : cases) {
        // Needed for each case, because loading does not reset fields and an earlier 40 would hide
        // a key that failed to match.
        MC_GetParam() = MC_PARAM{};
        EXPECT_EQ(Load(c.text), 0);
        EXPECT_EQ(MC_GetParam().NoiseS, c.noiseS) << c.text;
    }
}

TEST_F(MultiCropSettings, ValuesConvertAsIntegersOrRealsWhateverTheLocale) {
    // A locale with a decimal comma must not change how the file is read.
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    // Copied at once, since the next setlocale call may overwrite the string that the pointer
    // refers to.
    const std::string saved = old ? old : "C";
    // If this locale is not installed, the call changes nothing and the values are read under the
    // current one.
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    // Integer fields drop the fraction, 12.9 becoming 12, and text that is no number gives 0.
    // Infinity is not accepted as a real and also gives 0.
    ASSERT_EQ(Load("MinAngle = 80.5\nMaxAngle=1e2\nMinLength = 12.9\nNgPaper = abc\n"
                   "MaxDiff = .25\nWhiteTh = inf\nBasisResolution = +75\n"),
              0);
    std::setlocale(LC_NUMERIC, saved.c_str());
    const MC_PARAM& p = MC_GetParam();
    EXPECT_DOUBLE_EQ(p.MinAngle, 80.5);
    EXPECT_DOUBLE_EQ(p.MaxAngle, 100.0);
    EXPECT_EQ(p.MinLength, 12);
    EXPECT_EQ(p.NgPaper, 0);
    EXPECT_DOUBLE_EQ(p.MaxDiff, 0.25);
    EXPECT_DOUBLE_EQ(p.WhiteTh, 0.0);
    EXPECT_EQ(p.BasisResolution, 75);
}

TEST_F(MultiCropSettings, LongLinesSplitAndValuesSurviveLaterFiles) {
    // 1023 characters per read: the rest of a long line is read as a line of its own.
    ASSERT_EQ(Load(std::string(1023, ' ') + "MinLength = 17\n"), 0);
    EXPECT_EQ(MC_GetParam().MinLength, 17);
    // The y characters fill the first read exactly, so the second begins with the key; the blank
    // after 11 keeps the z padding out of the value.
    std::string line = std::string(1023, 'y') + "NoiseS=11 ";
    line += std::string(1500 - line.size(), 'z') + "\n";
    ASSERT_EQ(Load(line), 0);
    EXPECT_EQ(MC_GetParam().NoiseS, 11); // the second part of the line is a line of its own
    // 5 + 1018 = 1023 characters, so the first read ends just before the S.
    ASSERT_EQ(Load("Noise" + std::string(1018, ' ') + "S = 9\n"), 0);
    EXPECT_EQ(MC_GetParam().NoiseS, 11); // a key cut in two matches nothing
    ASSERT_EQ(Load("MinLength = 5\n"), 0);
    EXPECT_EQ(MC_GetParam().NoiseS, 11); // kept across files
    EXPECT_EQ(MC_GetParam().MinLength, 5);

    // A copy, because MC_GetParam refers to the live record and comparing that with itself would
    // prove nothing.
    const MC_PARAM before = MC_GetParam();
    EXPECT_EQ(fv::test::LoadMultiCropSettings(dir_ / "missing.txt"), 1);
    EXPECT_EQ(MC_GetParam().NoiseS, before.NoiseS);
    EXPECT_EQ(Load(""), 0);
}

TEST_F(MultiCropSettings, TheShippedFileSetsEveryKey) {
    MC_GetParam() = MC_PARAM{};
    ASSERT_EQ(fv::test::LoadMultiCropSettings(fv::test::MultiCropSettingsPath()), 0);
    const MC_PARAM& p = MC_GetParam();
    EXPECT_EQ(p.BasisResolution, 75);
    EXPECT_GT(p.MaxAngle, p.MinAngle);
    EXPECT_GT(p.Trimming_wf_start, 0);
    EXPECT_GT(p.ImagePreprocessing_defth, 0);
}

TEST(FSpFopen, JoinsTheFolderPathAndTheNameOnly) {
    fv::test::TempDir dir;
    fv::test::WriteFile(dir / "a.txt", "hello");
    FSRef ref{};
    FSSpec spec{};
    const std::string path = dir / "a.txt";
    ASSERT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), &ref, nullptr), noErr);
    ASSERT_EQ(FSGetCatalogInfo(&ref, 0, nullptr, nullptr, &spec, nullptr), noErr);
    FILE* f = FSp_fopen(&spec, "rt");
    ASSERT_NE(f, nullptr);
    std::fclose(f);

    // A writing mode creates the file; names that would leave the folder are refused.
    const struct {
        const char* name;
        bool opens;
    } names[] = {{"new.txt", true}, {"../escape.txt", false}, {"..", false}, {"", false}};
    for (const auto& n : names) {
        FSSpec other = spec;
        // The name is a Pascal string: byte 0 holds the length and the characters follow without a
        // terminator. The folder stays that of the copied spec.
        other.name[0] = uint8_t(std::strlen(n.name));
        std::memcpy(other.name + 1, n.name, other.name[0]);
        FILE* g = FSp_fopen(&other, "wt");
        EXPECT_EQ(g != nullptr, n.opens) << n.name;
        if (g)
            std::fclose(g);
    }
    EXPECT_EQ(fv::test::ReadFile(dir / "new.txt"), "");
}

} // namespace
