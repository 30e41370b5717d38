// Calibration files: their names and layout, read back by hand; the letter each engine and
// resolution takes; whole-or-nothing writing; and the refusal of files that are short, long,
// damaged or foreign, which leaves the engine as it was and reads as "no calibration".
#include "driver/engine/CalibrationFile.h"
#include "driver/engine/CBookScan.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>

using namespace fv::driver;
using fv::test::ReadFile;
using fv::test::WriteFile;

namespace {

// Saves, loads and queries calibration files in a temporary configuration folder, and compares
// their bytes with values worked out by hand. The fixture fills one engine with a pattern in which
// channel and entry can be told apart; tests save it, then load into a second, fresh engine or ask
// for the status. The request's resolution and the film and infrared flags decide which letter's
// file is looked for, so a test sets those before it loads or asks. Later tests damage the file,
// cut a write short or tamper with the folder, and check that old data survives.
constexpr size_t kPlane = CShadingData::kPlaneEntries;

// The casts to uint8_t matter where char is signed: for 0xABCD the low byte 0xCD would otherwise
// extend to 0xFFCD and swamp the high byte.
uint16_t Le16(const std::string& bytes, size_t at) {
    return uint16_t(uint8_t(bytes[at]) | uint8_t(bytes[at + 1]) << 8);
}

class CalibrationFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (int c = 0; c < 3; ++c) {
            engine.m_AfeGain[c] = uint8_t(140 + c);
            engine.m_AfeOffset[c] = int16_t(90 + c);
            for (size_t i = 0; i < kPlane; ++i) {
                // Channel and entry both show in the value: channel 2, entry 77 is 40000 + 2000 +
                // 77 = 42077. The dark planes work alike with smaller steps.
                engine.m_WhiteShading.Plane(c)[i] = uint16_t(40000 + c * 1000 + i % 100);
                engine.m_DarkShading.Plane(c)[i] = uint16_t(1500 + c * 10 + i % 5);
            }
            // Must follow the loop, which also fills this entry. The pattern would leave 40003
            // there, far above the 4096 that the refusal test expects to be rejected as a target.
            engine.m_WhiteShading.Plane(c)[CShadingData::kTargetEntry] =
                uint16_t(engine.m_WhiteTail[c]);
        }
    }

    std::string Folder() const { return config / kCalibrationFolderName; }
    std::string File(char letter) const { return Folder() + "/" + CalibrationFileName(letter); }

    uint8_t Status() {
        // Starts at a value that is neither 0 (usable file) nor 2 (none), so a call that leaves
        // the state unwritten is noticed.
        uint8_t state = 0xEE;
        EXPECT_TRUE(engine.GetCalibrationStatus(&state));
        return state;
    }

    // The engine's request at a resolution, reloading the file before a scan.
    void Request(uint16_t resolution) {
        ScanParameterFields f;
        f.xResolution = f.yResolution = resolution;
        f.width = f.height = 240;
        f.colorMode = 4;
        f.bitsPerPixel = 24;
        f.reloadShading = 1;
        WriteScanParameter(f, engine.m_ScanParameter);
    }

    // The order of these members counts: the folder must exist before the environment variable can
    // point to it, and it is removed only after the engine and the variable's scope have ended.
    fv::test::TempDir config;
    fv::test::ScopedEnv configEnv{"XDG_CONFIG_HOME", config.path()};
    CBookScan engine;
};

} // namespace

TEST_F(CalibrationFileTest, LettersFollowTheEngineAndTheResolution) {
    struct Case {
        CalibrationEngine engine;
        int resolution;
        char letter;
        int32_t pixels;
    };
    // The letter sets the pixel count, and several resolutions may share one: 150 and 600 both
    // give A. An unlisted flatbed resolution such as 333 falls to C, the 2400 letter.
    const Case cases[] = {
        {CalibrationEngine::kFlatbed, 75, 'G', 5376},
        {CalibrationEngine::kFlatbed, 150, 'A', 5376},
        {CalibrationEngine::kFlatbed, 600, 'A', 5376},
        {CalibrationEngine::kFlatbed, 1200, 'B', 10752},
        {CalibrationEngine::kFlatbed, 2400, 'C', 21504},
        {CalibrationEngine::kFlatbed, 333, 'C', 21504},
        {CalibrationEngine::kFilm, 300, 'N', 5376},
        {CalibrationEngine::kFilm, 1200, 'M', 21504},
        {CalibrationEngine::kInfrared, 75, 'H', 5376},
        {CalibrationEngine::kInfrared, 300, 'D', 5376},
        {CalibrationEngine::kInfrared, 1200, 'E', 10752},
        {CalibrationEngine::kInfrared, 2400, 'F', 21504},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CalibrationLetter(c.engine, c.resolution), c.letter) << c.resolution;
        EXPECT_EQ(CalibrationPixelCount(c.letter), c.pixels) << c.letter;
    }
    // An unknown letter yields 0 pixels rather than some default count.
    EXPECT_EQ(CalibrationPixelCount('Z'), 0);
    EXPECT_EQ(CalibrationFileName('A'), "QVR7731A.shd");
}

TEST_F(CalibrationFileTest, SavedFilesHoldTheCodesAndPlanesLeastSignificantByteFirst) {
    // Two different bytes, so that a swapped byte order would show: 0x34 must come first, at
    // offset 9.
    engine.m_WhiteShading.Plane(0)[0] = 0x1234;
    engine.m_DarkShading.Plane(2)[21503] = 0xABCD;
    engine.m_AfeOffset[1] = 0x00FE;
    // The folder does not exist yet: saving creates it, private to the user.
    ASSERT_TRUE(engine.SaveCalibrationData(300));
    const std::string bytes = ReadFile(File('A'));
    // 3 gain bytes and 3 two-byte offset codes make 9; six planes of 21504 two-byte entries add
    // 258048.
    ASSERT_EQ(bytes.size(), 258057u);
    EXPECT_EQ(uint8_t(bytes[0]), 140);
    EXPECT_EQ(uint8_t(bytes[2]), 142);
    EXPECT_EQ(Le16(bytes, 3), 90);
    EXPECT_EQ(Le16(bytes, 5), 0x00FE);
    EXPECT_EQ(uint8_t(bytes[9]), 0x34);
    EXPECT_EQ(uint8_t(bytes[10]), 0x12);
    EXPECT_EQ(Le16(bytes, 9 + 2 * (kPlane + 7)), 41007);           // white G, entry 7
    EXPECT_EQ(Le16(bytes, 9 + 2 * (3 * kPlane - 1)), 250);         // white B target
    // The dark planes start after the header and three white planes: 9 + 2 * 3 * 21504 = 129033.
    EXPECT_EQ(Le16(bytes, 129033 + 2 * 3), 1503);                  // dark R, entry 3
    EXPECT_EQ(Le16(bytes, 129033 + 2 * (3 * kPlane - 1)), 0xABCD); // dark B, last entry
    struct stat st;
    ASSERT_EQ(stat(File('A').c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(stat(Folder().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(CalibrationFileTest, LoadingRestoresTheEngineWithTheLettersCounts) {
    ASSERT_TRUE(engine.SaveCalibrationData(300));
    CBookScan fresh;
    // Saved for 300 but requested at 600: both resolutions map to A, so the same file serves.
    Request(600);
    EXPECT_EQ(fresh.LoadCalibrationData(), 0u); // its request is still the start one (C)
    fresh.m_ScanParameter = engine.m_ScanParameter;
    ASSERT_EQ(fresh.LoadCalibrationData(), 1u);
    EXPECT_EQ(fresh.m_AfeGain[1], 141);
    EXPECT_EQ(fresh.m_AfeOffset[2], 92);
    EXPECT_EQ(fresh.m_WhiteShading.Plane(2)[77], 42077);
    // Channel 1, entry 21503: 1500 + 10 + 21503 % 5 = 1513.
    EXPECT_EQ(fresh.m_DarkShading.Plane(1)[21503], 1513);
    // The letter's count, not the 5350 a calibration of the class gives.
    EXPECT_EQ(fresh.m_WhiteShading.m_Count, 5376);
    EXPECT_EQ(fresh.m_DarkShading.m_DownloadCount, 5376);
    EXPECT_EQ(fresh.m_WhiteShading.m_Calibrated, 1);
}

TEST_F(CalibrationFileTest, StatusLooksForTheFileOfTheCurrentSetUp) {
    Request(600);
    EXPECT_EQ(Status(), 2);
    ASSERT_TRUE(engine.SaveCalibrationData(75));
    EXPECT_EQ(Status(), 2); // G is not A
    ASSERT_TRUE(engine.SaveCalibrationData(300));
    EXPECT_EQ(Status(), 0);

    // Film looks for M whatever the resolution; film with infrared for the infrared letter.
    engine.m_TPUParam.bytes[3] = 1;
    EXPECT_EQ(Status(), 2);
    // A's bytes are accepted under M because the layout holds no letter; the file name alone ties
    // the data to a set-up.
    WriteFile(File('M'), ReadFile(File('A')));
    EXPECT_EQ(Status(), 0);
    engine.m_TPUParam.bytes[5] = 1;
    EXPECT_EQ(Status(), 2);
    WriteFile(File('D'), ReadFile(File('A')));
    EXPECT_EQ(Status(), 0);

    EXPECT_TRUE(engine.RemoveAllTempFile());
    // The files go but the folder itself stays, otherwise is_empty would throw.
    EXPECT_TRUE(std::filesystem::is_empty(Folder()));
    EXPECT_FALSE(engine.GetCalibrationStatus(nullptr));
}

TEST_F(CalibrationFileTest, ShortDamagedOrForeignFilesAreRefused) {
    ASSERT_TRUE(engine.SaveCalibrationData(300));
    const std::string good = ReadFile(File('A'));
    auto patched = [&](size_t at, std::string bytes) {
        std::string s = good;
        // Replaces exactly as many bytes as it puts in, so the size stays right and only the
        // content can cause the refusal.
        s.replace(at, bytes.size(), bytes);
        return s;
    };
    // The explicit length is needed: built from the bare literal, the string would end at the
    // first NUL and the patch would change nothing.
    const std::string whiteRedTarget = std::string("\x00\x00", 2);
    struct Case {
        const char* name;
        std::function<void()> make;
    };
    // The patches aim just past what is allowed. Bytes 00 01 at offset 3 make the first offset
    // code 256, and FF FF at offset 7 makes the third one -1.
    const Case cases[] = {
        {"short", [&] { WriteFile(File('A'), good.substr(0, good.size() - 1)); }},
        {"long", [&] { WriteFile(File('A'), good + '\0'); }},
        {"empty", [&] { WriteFile(File('A'), ""); }},
        {"offset code past 255",
         [&] { WriteFile(File('A'), patched(3, std::string("\x00\x01", 2))); }},
        {"negative offset code", [&] { WriteFile(File('A'), patched(7, "\xFF\xFF")); }},
        {"zero white target",
         [&] { WriteFile(File('A'), patched(9 + 2 * (kPlane - 1), whiteRedTarget)); }},
        {"white target too large",
         [&] {
             // Entry 2 * kPlane - 1 is the green plane's target; bytes 00 10 read as 0x1000, which
             // is 4096.
             WriteFile(File('A'), patched(9 + 2 * (2 * kPlane - 1), std::string("\x00\x10", 2)));
         }},
        {"foreign", [&] { WriteFile(File('A'), "\x89PNG\r\n\x1a\n not a calibration"); }},
        {"a folder", [&] { std::filesystem::create_directory(File('A')); }},
    };
    Request(300);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the previous case first, since a directory cannot be created where a file still
        // stands.
        std::filesystem::remove_all(File('A'));
        c.make();
        CBookScan fresh;
        fresh.m_ScanParameter = engine.m_ScanParameter;
        // A marker: a load that copied the gains before it had checked the whole file would leave
        // 140 here.
        fresh.m_AfeGain[0] = 7;
        EXPECT_EQ(fresh.LoadCalibrationData(), 0u);
        EXPECT_EQ(fresh.m_AfeGain[0], 7);
        EXPECT_EQ(fresh.m_WhiteShading.Plane(0)[100], 0);
        EXPECT_EQ(fresh.m_WhiteShading.m_Count, 20400);
        EXPECT_EQ(fresh.m_WhiteShading.m_Calibrated, 0);
        EXPECT_EQ(Status(), 2);
    }
    // A new calibration's file replaces the refused one.
    std::filesystem::remove_all(File('A'));
    WriteFile(File('A'), good.substr(0, 100));
    ASSERT_TRUE(engine.SaveCalibrationData(300));
    EXPECT_EQ(Status(), 0);
}

TEST_F(CalibrationFileTest, AFailedWriteKeepsTheOlderFileWhole) {
    ASSERT_TRUE(engine.SaveCalibrationData(1200));
    const std::string before = ReadFile(File('B'));
    // Changes the very first byte of the next file, so even a barely started overwrite would
    // differ from the saved copy.
    engine.m_AfeGain[0] = 1;
    {
        // Less than the 258057 bytes of a file, so the write breaks off part way.
        fv::test::ScopedFileSizeLimit full(100000);
        EXPECT_EQ(engine.SaveCalibrationData(1200), 0u);
    }
    EXPECT_EQ(ReadFile(File('B')), before);
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(Folder()))
        ++files;
    EXPECT_EQ(files, 1u); // nothing left beside it

    // A configuration folder that cannot be made: nothing is written, and the result says so.
    fv::test::ScopedEnv blocked{"XDG_CONFIG_HOME", config / "file/below"};
    WriteFile(config / "file", "not a folder");
    EXPECT_EQ(engine.SaveCalibrationData(1200), 0u);
}

// The driver's folder is the user's alone: made private, and refused, with a message naming it
// and the reason, when someone else could plant files in it. A link planted at a file's name
// is replaced by the new file, never written through.
TEST_F(CalibrationFileTest, FilesGoOnlyToAFolderNoOneElseCanWriteTo) {
    ::umask(022);
    ASSERT_TRUE(engine.SaveCalibrationData(300));
    // Under the umask set above, a plainly created folder would come out as 0755; owner_all shows
    // that the mode is narrowed on purpose.
    EXPECT_EQ(std::filesystem::status(Folder()).permissions(), std::filesystem::perms::owner_all);

    const std::string victim = config / "victim";
    WriteFile(victim, "victim");
    std::filesystem::remove(File('A'));
    std::filesystem::create_symlink(victim, File('A'));
    ASSERT_TRUE(engine.SaveCalibrationData(300));
    EXPECT_EQ(ReadFile(victim), "victim");
    // symlink_status looks at the name itself; status would follow a link and report the victim as
    // a regular file.
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(File('A'))));
    EXPECT_EQ(ReadFile(File('A')).size(), kCalibrationFileBytes);

    struct Case {
        const char* what;
        std::function<void()> make;
        const char* reason;
    };
    const std::string elsewhere = config / "elsewhere";
    std::filesystem::create_directory(elsewhere);
    const Case cases[] = {
        {"a link", [&] { std::filesystem::create_directory_symlink(elsewhere, Folder()); },
         "symbolic link"},
        {"open to writers",
         [&] {
             std::filesystem::create_directory(Folder());
             std::filesystem::permissions(Folder(), std::filesystem::perms::all);
         },
         "other users can write"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // In the second round this name is the link left by the first; remove_all deletes the link
        // and not the folder it points to.
        std::filesystem::remove_all(Folder());
        c.make();
        testing::internal::CaptureStderr();
        EXPECT_EQ(engine.SaveCalibrationData(300), 0u);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find(Folder()), std::string::npos) << said;
        EXPECT_NE(said.find(c.reason), std::string::npos) << said;
        // For the link case this shows that the refusal came before anything was written through
        // it.
        EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
    }
}
