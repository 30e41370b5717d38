/*
 * Tests reading and writing tone-analysis data: threshold and binarization values kept as text
 * lines, gamma correction of thresholds, gamma tables, and a binary store holding an information
 * record followed by gammas. The text tests write a file into a preferences folder, call the
 * reader, and compare both its return code and the values left behind, because a failed threshold
 * read still delivers what came before the fault. The store tests save, load and delete through
 * the library and check the resulting file directly. The gamma tests work on memory alone and so
 * do without the fixture.
 */
#include "core/params/ToneDataFiles.h"
#include "FrameworkFixture.h"
#include "classlib/LException.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr const char* kThresholdFile = "QVR7731 Threshold.txt";
constexpr const char* kOverrideFile = "QVR7731 Threshold Override.txt";
constexpr const char* kBinalizeFile = "QVR7731 Binarization.txt";
constexpr const char* kStadFile = "Quelmora 7100K Auto Tone Data";

// The terminator follows every value, the last one included, so {"1", "2"} becomes "1\r2\r".
std::string Lines(const std::vector<std::string>& values, const char* end = "\r") {
    std::string text;
    for (const std::string& v : values)
        text += v + end;
    return text;
}

class AnalysisFiles : public fv::test::FrameworkFixture {
protected:
    void Write(const std::string& folder, const char* name, const std::string& text) {
        fs::create_directories(folder);
        fv::test::WriteFile(folder + "/" + name, text);
    }
    void WriteThreshold(const std::string& text) { Write(LocalPrefs(), kThresholdFile, text); }
    // The bytes start as 0xEE so that a zero in the result must have been written by the reader
    // rather than left over. They are widened to int, which lets them be compared with, and
    // printed as, plain numbers.
    std::vector<int> Threshold(short expected) {
        STHRESHOLD_DATA data;
        std::memset(data.value, 0xEE, sizeof data.value);
        EXPECT_EQ(GetFileThreshold(data), expected);
        return std::vector<int>(data.value, data.value + 12);
    }
};

const std::vector<std::string> kTwelve = {"1", "2", "3", "4",  "5",  "6",
                                          "7", "8", "9", "10", "11", "12"};

} // namespace

TEST_F(AnalysisFiles, ThresholdFileWithOptionalOverride) {
    std::vector<std::string> values = kTwelve;
    values[0] = "300"; // stored modulo 256
    // A negative number is accepted here and wraps to 254, whereas "-1" as the fourth value is
    // refused in MalformedValuesAreRefused.
    values[1] = "-2";
    WriteThreshold(Lines(values));
    EXPECT_EQ(Threshold(0), (std::vector<int>{44, 254, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));

    // The four override values replace indexes 2 to 5; the two before them and the six after still
    // come from the threshold file.
    Write(UserPrefs(), kOverrideFile, Lines({"40", "50", "60", "70"}));
    EXPECT_EQ(Threshold(0), (std::vector<int>{44, 254, 40, 50, 60, 70, 7, 8, 9, 10, 11, 12}));

    // A faulty override still answers 0 and keeps what it managed to read.
    Write(UserPrefs(), kOverrideFile, Lines({"41", "51", "x"}));
    // Indexes 4 and 5 are back to 5 and 6, not the 60 and 70 of the previous override: each call
    // starts again from the threshold file, and the "x" ends the override after two values.
    EXPECT_EQ(Threshold(0), (std::vector<int>{44, 254, 41, 51, 5, 6, 7, 8, 9, 10, 11, 12}));
}

TEST_F(AnalysisFiles, ThresholdFileFailuresKeepWhatWasRead) {
    EXPECT_EQ(Threshold(fnfErr), std::vector<int>(12, 0)) << "no file: zeros";

    std::vector<std::string> eleven(kTwelve.begin(), kTwelve.end() - 1);
    WriteThreshold(Lines(eleven));
    EXPECT_EQ(Threshold(fnfErr), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0}));

    // Lines ended by line feeds alone are one malformed line.
    WriteThreshold(Lines(kTwelve, "\n"));
    EXPECT_EQ(Threshold(fnfErr), std::vector<int>(12, 0));

    // Carriage return and line feed pairs read well.
    WriteThreshold(Lines(kTwelve, "\r\n"));
    EXPECT_EQ(Threshold(0), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));

    // Only 255 bytes are read: a number cut by the limit is missing, not read short.
    std::vector<std::string> padded = kTwelve;
    // The padding places the last number across the limit. The first line takes 231 bytes, the
    // values 2 to 9 take 16 and "10" and "11" take 6, so "123" starts at offset 253. Offsets 0 to
    // 254 are read, which leaves "12" inside and "3" outside; a short read would show up as 12
    // instead of 0.
    padded[0] = "1" + std::string(229, ' ');
    padded[11] = "123";
    const std::string text = Lines(padded);
    ASSERT_EQ(text.find("123"), 253u);
    WriteThreshold(text);
    EXPECT_EQ(Threshold(fnfErr), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0}));
}

TEST_F(AnalysisFiles, MalformedValuesAreRefused) {
    // The fault sits at index 3, so the three values before it are kept and the valid ones after
    // it are never reached. 2147483648 is one more than a 32-bit int can hold.
    const char* bad[] = {"-1", "12a", "", " ", "+", "1 2", "2147483648", "0x10"};
    for (const char* value : bad) {
        std::vector<std::string> values = kTwelve;
        values[3] = value;
        WriteThreshold(Lines(values));
        EXPECT_EQ(Threshold(fnfErr), (std::vector<int>{1, 2, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0}))
            << "'" << value << "'";
    }
    // Blanks on either side and a leading plus sign are tolerated, unlike a blank between digits
    // or a sign with no digits.
    const char* good[] = {" 4", "+4", "\t4 "};
    for (const char* value : good) {
        std::vector<std::string> values = kTwelve;
        values[3] = value;
        WriteThreshold(Lines(values));
        EXPECT_EQ(Threshold(0)[3], 4) << "'" << value << "'";
    }
}

// The cursor is passed by reference and moves to the next line on each call. The last line needs
// no terminator; reading it sets the cursor to null, and a call with that null cursor throws
// fnfErr.
TEST_F(AnalysisFiles, GetStrToValueWalksTheLines) {
    char text[] = "12\r-7\r5";
    char* cursor = text;
    EXPECT_EQ(GetStrToValue(cursor), 12);
    EXPECT_EQ(GetStrToValue(cursor), -7);
    EXPECT_EQ(GetStrToValue(cursor), 5);
    EXPECT_EQ(cursor, nullptr);
    try {
        GetStrToValue(cursor);
        FAIL() << "no line left";
    } catch (const LException& e) {
        EXPECT_EQ(e.GetErrorCode(), fnfErr);
    }
}

TEST_F(AnalysisFiles, BinarizationFile) {
    SBinalizeThrData data;
    EXPECT_EQ(GetBinalizeData(data), fnfErr);
    Write(LocalPrefs(), kBinalizeFile,
          Lines({"-5", "0", "2147483647", "-2147483648", "5", "6", "7", "8", "9"}));
    // The user's folder is not looked at while the local one exists.
    Write(UserPrefs(), kBinalizeFile, Lines({"1", "1", "1", "1", "1", "1", "1", "1", "1"}));
    // A failure must stop the test here, since the record was never initialised and its values
    // mean something only after a successful read.
    ASSERT_EQ(GetBinalizeData(data), 0);
    // The lowest value is written as a subtraction because 2147483648 does not fit an int before
    // the minus sign is applied.
    const int32_t expected[9] = {-5, 0, 2147483647, -2147483647 - 1, 5, 6, 7, 8, 9};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(data.value[i], expected[i]) << i;
}

TEST(GammaThreshold, CorrectsLevelsTwoToTen) {
    STHRESHOLD_DATA data;
    for (int i = 0; i < 12; ++i)
        data.value[i] = 128;
    STHRESHOLD_DATA same = data;
    Create_GammaThreshold(same, 1.0);
    EXPECT_EQ(std::memcmp(same.value, data.value, 12), 0);

    // 255 * (128 / 255)^(1 / 1.8) is about 173.9, and dropping the fraction gives 173. Indexes 0,
    // 1 and 11 must stay at 128.
    Create_GammaThreshold(data, 1.8);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(data.value[i], (i >= 2 && i <= 10) ? 173 : 128) << i;

    // This copy still holds 128 throughout, as a gamma of 1.0 changed nothing; zero and negative
    // gammas must leave it that way too.
    STHRESHOLD_DATA untouched = same;
    Create_GammaThreshold(untouched, 0.0);
    Create_GammaThreshold(untouched, -1.0);
    EXPECT_EQ(std::memcmp(untouched.value, same.value, 12), 0);
}

TEST(GammaTable, BuildsCurvesAndRefusesBadArguments) {
    std::vector<unsigned short> table(0x10000, 0);
    ASSERT_EQ(Create_GammaTable(table.data(), 256, 256, 1.0), 0);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(table[i], i);
    ASSERT_EQ(Create_GammaTable(table.data(), 4096, 65536, 2.2), 0);
    EXPECT_EQ(table[0], 0);
    EXPECT_EQ(table[4095], 65535);
    // The position is index / (width - 1), the result is scaled to height - 1, and the cast drops
    // the fraction.
    EXPECT_EQ(table[2048], unsigned(std::pow(2048.0 / 4095.0, 1 / 2.2) * 65535.0));

    // The marker value lets the final count prove that no refused call wrote even one entry.
    std::fill(table.begin(), table.end(), 0x1234);
    struct Case {
        unsigned short* table;
        long width;
        long height;
        double gamma;
    };
    // The sizes just past 0x10000 matter because the table has exactly that many entries. NAN
    // needs its own case: every ordered comparison with it is false, so a check for "too small or
    // too large" alone would let it through.
    const Case refused[] = {
        {nullptr, 256, 256, 1.0},          {table.data(), 1, 256, 1.0},
        {table.data(), 0, 256, 1.0},       {table.data(), 0x10001, 256, 1.0},
        {table.data(), 256, 0x10001, 1.0}, {table.data(), 256, 0, 1.0},
        {table.data(), 256, 256, 10.5},    {table.data(), 256, 256, -0.1},
        {table.data(), 256, 256, NAN},
    };
    for (const Case& c : refused)
        EXPECT_EQ(Create_GammaTable(c.table, c.width, c.height, c.gamma), paramErr)
            << c.width << " " << c.height << " " << c.gamma;
    EXPECT_EQ(std::count(table.begin(), table.end(), 0x1234), 0x10000) << "left alone";
}

TEST_F(AnalysisFiles, AutomaticToneDataStore) {
    std::vector<unsigned char> info(kStadInfoSize);
    // kStadGammaSize counts bytes, hence the halving for two-byte entries.
    std::vector<unsigned short> gamma(kStadGammaSize / 2);
    for (size_t i = 0; i < info.size(); ++i)
        info[i] = static_cast<unsigned char>(i * 7);
    for (size_t i = 0; i < gamma.size(); ++i)
        gamma[i] = static_cast<unsigned short>(i * 3);
    const std::string file = UserPrefs() + "/" + kStadFile;

    std::vector<unsigned char> infoBack(kStadInfoSize);
    std::vector<unsigned short> gammaBack(kStadGammaSize / 2);
    EXPECT_EQ(LoadStadData(infoBack.data(), nullptr), fnfErr);

    ASSERT_EQ(SaveStadData(info.data(), gamma.data()), 0);
    EXPECT_EQ(fs::file_size(file), uintmax_t(kStadInfoSize + kStadGammaSize));
    ASSERT_EQ(LoadStadData(infoBack.data(), gammaBack.data()), 0);
    EXPECT_EQ(infoBack, info);
    EXPECT_EQ(gammaBack, gamma);

    // Gammas alone keep the stored information record.
    std::vector<unsigned short> gamma2(gamma.rbegin(), gamma.rend());
    ASSERT_EQ(SaveStadData(nullptr, gamma2.data()), 0);
    ASSERT_EQ(LoadStadData(infoBack.data(), gammaBack.data()), 0);
    EXPECT_EQ(infoBack, info);
    EXPECT_EQ(gammaBack, gamma2);
    // Either pointer may be null on loading; the gammas are still found behind the record that is
    // skipped.
    ASSERT_EQ(LoadStadData(nullptr, gammaBack.data()), 0);
    EXPECT_EQ(gammaBack, gamma2);

    // Neither: the file is cut to the record, and a read of gammas then comes up short.
    ASSERT_EQ(SaveStadData(nullptr, nullptr), 0);
    EXPECT_EQ(fs::file_size(file), uintmax_t(kStadInfoSize));
    EXPECT_EQ(LoadStadData(infoBack.data(), nullptr), 0);
    EXPECT_EQ(LoadStadData(infoBack.data(), gammaBack.data()), -1);
    // A file too short for the record gives -1, distinct from the fnfErr of a missing file, even
    // when only the gammas are asked for.
    fs::resize_file(file, 100);
    EXPECT_EQ(LoadStadData(infoBack.data(), nullptr), -1);
    EXPECT_EQ(LoadStadData(nullptr, gammaBack.data()), -1);

    DeleteStadData();
    EXPECT_FALSE(fs::exists(file));
    // Deleting when no file exists must be harmless.
    DeleteStadData();
}

TEST_F(AnalysisFiles, AutomaticToneDataIsWrittenBesideAndRenamedIntoPlace) {
    const std::string file = UserPrefs() + "/" + kStadFile;
    // A link planted at the name is replaced, never written through.
    const std::string target = UserPrefs() + "/elsewhere";
    fs::create_directories(UserPrefs());
    fs::permissions(UserPrefs(), fs::perms::owner_all);
    {
        std::ofstream out(target);
        out << "not yours";
    }
    fs::create_symlink(target, file);
    std::vector<unsigned char> info(kStadInfoSize, 0x5A);
    // With the mask cleared, the 0600 checked below can only come from the save itself. The mask
    // belongs to the whole process, so it is restored before the first assertion that could leave
    // the test.
    const mode_t savedMask = umask(0);
    const short saved = SaveStadData(info.data(), nullptr);
    umask(savedMask);
    ASSERT_EQ(saved, 0);
    EXPECT_FALSE(fs::is_symlink(file));
    std::ifstream in(target);
    std::string kept((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(kept, "not yours");
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    // 07777 drops the file type but keeps the set-id and sticky bits, so those must be clear as
    // well.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(fs::file_size(file), uintmax_t(kStadInfoSize));
    std::vector<unsigned char> back(kStadInfoSize);
    ASSERT_EQ(LoadStadData(back.data(), nullptr), 0);
    EXPECT_EQ(back, info);
    // Nothing half written is left beside it.
    for (const auto& entry : fs::directory_iterator(UserPrefs()))
        EXPECT_EQ(entry.path().filename().string().find("FVSave"), std::string::npos);
}
