/*
 * Checks the reader that turns a film settings text file into the process-wide CapsParameter
 * record. Most tests pass a text to Load, expect 0 for an accepted file or 1 for a refused one,
 * and then inspect the record through P(). Values persist from one read to the next, so a test
 * that needs a blank record assigns a fresh one first. The cases cover the known keys, sections
 * with a fixed number of lines, read limits, damaged or endless input and the locale.
 */
#include "FilmPreview.h"

#include "imaging/regions/film/CapsParameter.h"
#include "support/TestEnvironment.h"
#include "toolbox/Files.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <thread>
#include <memory>
#include <string>

namespace {

class FilmSettings : public ::testing::Test {
protected:
    // The record outlives each test, so it is blanked on both sides: nothing leaks in from an
    // earlier test or out to a later one.
    void SetUp() override { CAPS2_GetParam() = CapsParameter{}; }
    void TearDown() override { CAPS2_GetParam() = CapsParameter{}; }
    int Load(const std::string& text) { return fv::test::LoadFilmSettings(text); }
    CapsParameter& P() { return CAPS2_GetParam(); }
};

// Every key of the file, as the settings format lists them.
const char* const kLineKeys[] = {
    "Scanner",
    "Debug_flag",
    "FilmGuideNumber",
    "FilmGuideRectNo.x",
    "FilmGuideRectNo.y",
    "FilmGuideRectNo.r",
    "FilmGuideRectNo.b",
    "FilmGuideTHNo",
    "FilmGuideRect.x",
    "FilmGuideRect.y",
    "FilmGuideRect.r",
    "FilmGuideRect.b",
    "FilmGuideTH",
    "FilmGuide2Rect.x",
    "FilmGuide2Rect.y",
    "FilmGuide2Rect.r",
    "FilmGuide2Rect.b",
    "FilmGuide2TH",
    "MountFAULuminance",
    "MountLengthX",
    "MountLengthY",
    "Film4X5.left",
    "Film4X5.top",
    "Film4X5.right",
    "Film4X5.bottom",
    "Blowne4X5SET.left",
    "Blowne4X5SET.top",
    "Blowne4X5SET.right",
    "Blowne4X5SET.bottom",
    "SleeveFilmguideMaxDiff",
    "SleeveFilmguideXadjust",
    "SleeveFilmguideYadjust",
    "SleeveFilmguideLuminanceX",
    "SleeveFilmguideLuminanceY",
    "SleeveFilmguideRangeX",
    "SleeveFilmguideRangeY",
    "SleeveFilmguideBottom",
    "SleeveFilmguideRatio",
    "SleeveFilmGuideBlackMylar",
    "PosDividerParamStartRatio",
    "PosDividerParamEndRatio",
    "PosDividerParamNonBinarizeTh",
    "PosDividerParamDifference",
    "NegDividerParamStartRatio",
    "NegDividerParamEndRatio",
    "NegDividerParamNonBinarizeTh",
    "NegDividerParamDifference",
    "EstimateNPR",
    "EstimateNPG",
    "EstimateNPB",
    "EstimateWidth",
    "EstimateLength",
    "DetectLength",
    "DetectLuminance",
    "DetectN_Diff",
    "DetectN_Min",
    "DetectN_Ratio1",
    "DetectN_Ratio2",
    "DetectN_Ratio3",
    "DetectP_Diff",
    "DetectP_Min",
    "DetectP_Ratio1",
    "DetectP_Ratio2",
    "DetectP_Ratio3",
    "MountSleeveSnakesMinDiff",
    "MountSleeveSnakesXrange",
    "MountSleeveSnakesYrange",
    "MountSleeveSnakesLeftAdjust",
    "MountSleeveSnakesRightAdjust",
    "MountSleeveSnakesTopAdjust",
    "MountSleeveSnakesBottomAdjust",
    "NegaSleeveSnakesMinDiff",
    "NegaSleeveSnakesRatioX",
    "NegaSleeveSnakesRatioY",
    "NegaSleeveSnakesXrange",
    "NegaSleeveSnakesYrange",
    "NegaSleeveSnakesLeftAdjust",
    "NegaSleeveSnakesRightAdjust",
    "NegaSleeveSnakesTopAdjust",
    "NegaSleeveSnakesBottomAdjust",
    "PosiSleeveSnakesMaxDiff",
    "PosiSleeveSnakesXrange",
    "PosiSleeveSnakesYrange",
    "PosiSleeveSnakesLeftAdjust",
    "PosiSleeveSnakesRightAdjust",
    "PosiSleeveSnakesTopAdjust",
    "PosiSleeveSnakesBottomAdjust",
    "BlowneNegSleeveSnakesMinDiff",
    "BlowneNegSleeveSnakesRatioX",
    "BlowneNegSleeveSnakesRatioY",
    "BlowneNegSleeveSnakesXrange",
    "BlowneNegSleeveSnakesYrange",
    "BlowneNegSleeveSnakesLeftAdjust",
    "BlowneNegSleeveSnakesRightAdjust",
    "BlowneNegSleeveSnakesTopAdjust",
    "BlowneNegSleeveSnakesBottomAdjust",
    "BlownePosSleeveSnakesMaxDiff",
    "BlownePosSleeveSnakesXrange",
    "BlownePosSleeveSnakesYrange",
    "BlownePosSleeveSnakesLeftAdjust",
    "BlownePosSleeveSnakesRightAdjust",
    "BlownePosSleeveSnakesTopAdjust",
    "BlownePosSleeveSnakesBottomAdjust",
    "NegaSleeveSnakesPanoLength",
    "NegaSleeveSnakesPanoMean",
    "NegaSleeveSnakesPanoSigma",
    "NegaSleeveSnakesPanoRangeS",
    "NegaSleeveSnakesPanoRangeE",
};
const char* const kLengthNames[] = {"Sleeve35Full", "Sleeve35Half", "Blowne45",
                                    "Blowne60",     "Blowne70",     "Blowne80",
                                    "Blowne90",     "Blowne120",    "Film4X5"};
// A section is a count line followed by a fixed number of lines for each entry, which the reader
// consumes whatever they hold. Here lines equals the number of keys of one entry.
const struct {
    const char* count;
    int lines;
    std::vector<const char*> keys;
} kSections[] = {
    {"DebugNumber",
     6,
     {"DebugRect.x", "DebugRect.y", "DebugRect.r", "DebugRect.b", "DebugType1", "DebugType3"}},
    {"MountNumber", 2, {"Mount.x", "Mount.y"}},
    {"SleeveNumber", 4, {"Sleeve.left", "Sleeve.top", "Sleeve.right", "Sleeve.bottom"}},
    {"BlowneNumber", 4, {"Blowne.left", "Blowne.top", "Blowne.right", "Blowne.bottom"}},
};
// These keys carry a byte count on their own line and the bytes, in hexadecimal, on the next one.
const char* const kGuideKeys[] = {"FilmGuideSleeve135", "FilmGuideMount135", "FilmGuideSleeve120",
                                  "FilmGuideLarge"};

// True when a field other than the format codes (which every read sets) is no longer zero.
bool Changed(const CapsParameter& p) {
    // The format codes are cleared in a copy, so that the live record is not altered by the check.
    // Film4X5Length needs no clearing because its code is 0 after a read anyway.
    auto copy = std::make_unique<CapsParameter>(p);
    for (FilmLength* l :
         {&copy->Sleeve35Full, &copy->Sleeve35Half, &copy->Blowne45, &copy->Blowne60,
          &copy->Blowne70, &copy->Blowne80, &copy->Blowne90, &copy->Blowne120})
        l->film_format = 0;
    const auto blank = std::make_unique<CapsParameter>();
    // Comparing the whole record, not chosen fields, catches a value stored in an unexpected place
    // too.
    return std::memcmp(copy.get(), blank.get(), sizeof(CapsParameter)) != 0;
}

TEST_F(FilmSettings, EveryKeyOfTheFormatIsRead) {
    std::vector<std::string> files;
    // The value must not be 0, or a stored setting would look the same as one that was ignored.
    for (const char* key : kLineKeys)
        files.push_back(std::string(key) + " = 7\n");
    for (const char* name : kLengthNames)
        for (const char* suffix : {".film_min_length", ".film_max_length", ".film_length"})
            files.push_back(std::string(name) + suffix + " = 7\n");
    for (const auto& s : kSections) {
        // With a count of 1 the entry's lines must all be there, since a file that ends inside a
        // section is refused. Blank lines fill the places: six for DebugNumber, for example.
        // Below, the key takes one of them, hence lines - 1.
        files.push_back(std::string(s.count) + " = 1\n" + std::string(size_t(s.lines), '\n'));
        for (const char* key : s.keys)
            files.push_back(std::string(s.count) + " = 1\n" + key + " = 7\n" +
                            std::string(size_t(s.lines - 1), '\n'));
    }
    for (const char* key : kGuideKeys)
        files.push_back(std::string(key) + " = 1\n07\n");
    // 108 line keys, 9 * 3 = 27 length keys, 4 section counts with 6 + 2 + 4 + 4 = 16 section
    // keys, and 4 guide keys make 159. A key added to a table must be added to this sum.
    ASSERT_EQ(files.size(), 159u);
    for (const std::string& text : files) {
        P() = CapsParameter{};
        ASSERT_EQ(Load(text), 0) << text;
        EXPECT_TRUE(Changed(P())) << text;
        P() = CapsParameter{};
        std::string lower = text;
        // Keys are case-sensitive, and an unknown key is skipped without an error, so the read
        // returns 0 but stores nothing. In the section files it is the count key that changes,
        // which leaves the entry lines outside any section, where they are ignored too.
        lower[0] = char(lower[0] + ('a' - 'A'));
        EXPECT_EQ(Load(lower), 0) << lower;
        EXPECT_FALSE(Changed(P())) << lower;
    }
}

TEST_F(FilmSettings, LinesSectionsAndTemplates) {
    struct SCase {
        const char* text;
        int32_t scanner;
    };
    // The equals sign is optional, only the first number after the key counts, and a key without a
    // value is accepted and ignored. When a key is repeated the last one wins, and the final line
    // needs no newline.
    const SCase lines[] = {
        {"Scanner = 1234\n", 1234}, {"Scanner=1234\n", 1234}, {"Scanner\t1234 99\r\n", 1234},
        {"scanner = 1234\n", 0},    {"#Scanner = 1234\n", 0}, {" #Scanner = 1234\n", 0},
        {"Scanner\n", 0},           {"Scanner = +12\n", 12},  {"Scanner = 1\nScanner = -2", -2},
    };
    for (const SCase& c : lines) {
        P() = CapsParameter{};
        ASSERT_EQ(Load(c.text), 0) << c.text;
        EXPECT_EQ(P().Scanner, c.scanner) << c.text;
    }

    P() = CapsParameter{};
    // Two sleeves take exactly eight lines after the count, comment included, so the ninth,
    // "Sleeve.left = 9", falls outside the section. Ordinary keys are recognised again from there
    // on.
    ASSERT_EQ(
        Load("SleeveNumber = 2\nSleeve.left = 1\nSleeve.top = 2\n# Sleeve.right = 3\nSleeve.bottom "
             "= 4\n"
             "Sleeve.left = 5\nSleeve.top=6\nSleeve.right=7\nSleeve.bottom=8\nSleeve.left = 9\n"
             "FilmGuideSleeve135 = 3\n0a 14 ff\nMountSleeveSnakesMinDiff = 1500\nDebug_flag = 1\n"),
        0);
    const CapsParameter& p = P();
    EXPECT_EQ(p.SleeveNumber, 2);
    EXPECT_EQ(p.Sleeve[0].left, 1);
    EXPECT_EQ(p.Sleeve[0].top, 2);
    EXPECT_EQ(p.Sleeve[0].right, 0); // the comment is one of the entry's lines
    EXPECT_EQ(p.Sleeve[0].bottom, 4);
    EXPECT_EQ(p.Sleeve[1].left, 5);
    EXPECT_EQ(p.Sleeve[1].bottom, 8);
    EXPECT_EQ(p.Sleeve[2].left, 0); // a section key after the section stores nothing
    // The bytes are hexadecimal: 0a is 10, 14 is 20 and ff is 255.
    EXPECT_EQ(p.FilmGuide[0][0], 10);
    EXPECT_EQ(p.FilmGuide[0][1], 20);
    EXPECT_EQ(p.FilmGuide[0][2], 255);
    EXPECT_EQ(p.FilmGuideLength[0], 3);
    // The key says MinDiff, but its value is stored in MaxDiff; MinDiff stays 0.
    EXPECT_EQ(p.MountSleeveSnakes.MaxDiff, 1500.0);
    EXPECT_EQ(p.MountSleeveSnakes.MinDiff, 0);
    EXPECT_EQ(p.Debug_flag, 1);
    const int32_t formats[] = {
        p.Sleeve35Full.film_format, p.Sleeve35Half.film_format, p.Blowne45.film_format,
        p.Blowne60.film_format,     p.Blowne70.film_format,     p.Blowne80.film_format,
        p.Blowne90.film_format,     p.Blowne120.film_format,    p.Film4X5Length.film_format};
    // Same order as the list above. A read sets these codes even though the text names none of the
    // length keys.
    const int32_t expected[] = {0, 9, 2, 3, 4, 5, 6, 7, 0};
    for (size_t i = 0; i < 9; ++i)
        EXPECT_EQ(formats[i], expected[i]) << i;

    // A later file without those keys: the areas stay, Debug_flag does not.
    ASSERT_EQ(Load("Scanner = 3\n"), 0);
    // Debug_flag is cleared at the start of every read, unlike the other settings, which keep
    // their value until a file names them again.
    EXPECT_EQ(P().Debug_flag, 0);
    EXPECT_EQ(P().Sleeve[1].right, 7);
    EXPECT_EQ(P().Scanner, 3);
}

TEST_F(FilmSettings, LongLinesAreCutAtTheReadLimit) {
    // The first read takes 4095 characters, every later one 1023.
    ASSERT_EQ(Load(std::string(4090, ' ') + "Scanner = 5\n"), 0);
    EXPECT_EQ(P().Scanner, 0); // "Scan" ends the first read, "ner = 5" is a line of its own
    // The spaces fill the first read exactly, so the key starts the second read whole and is
    // recognised.
    ASSERT_EQ(Load(std::string(4095, ' ') + "Scanner = 5\n"), 0);
    EXPECT_EQ(P().Scanner, 5);
    // The leading newline uses up the longer first read, so the 1023 limit applies to the next
    // line. After 1020 spaces only three letters of the key fit, and Scanner keeps the 5 of the
    // previous load, as the record is not blanked in between.
    ASSERT_EQ(Load("\n" + std::string(1020, ' ') + "Scanner = 6\n"), 0);
    EXPECT_EQ(P().Scanner, 5);
    ASSERT_EQ(Load("\n" + std::string(1023, ' ') + "Scanner = 6\n"), 0);
    EXPECT_EQ(P().Scanner, 6);
}

TEST_F(FilmSettings, DamagedFilesAreRefusedAndChangeNothing) {
    // Numbers must be well formed to the end of the token: 12x is refused, although a second
    // number after a space is not. An integer key refuses 1500.0 even where the field is floating
    // point, and a guide table must have at least one byte and as many as it announces.
    const char* const refused[] = {
        "Scanner = 12x\n",
        "Scanner = 1.5\n",
        "Scanner = 99999999999\n",
        "SleeveFilmguideRatio = 0,8\n",
        "SleeveFilmguideRatio = nan\n",
        "SleeveFilmguideRatio = 1e999\n",
        "MountSleeveSnakesMinDiff = 1500.0\n",
        "SleeveNumber = 21\n",
        "SleeveNumber = -1\n",
        "MountNumber = 13\n",
        "DebugNumber = 61\n",
        "BlowneNumber = 1\nBlowne.left = 1\nBlowne.top = 2\n", // the file ends inside the section
        "SleeveNumber = 1\nSleeve.left = 1\nSleeve.top = x\n\n\n", // a malformed section value
        "FilmGuideLarge = 4097\n",
        "FilmGuideLarge = 0\n\n",
        "FilmGuideLarge = 3\n0a 14\n", // fewer bytes than counted
        "FilmGuideLarge = 3\n0a 14 -1\n",
        "FilmGuideLarge = 2\n0a zz\n",
        "FilmGuideLarge = 2\n",
    };
    // The one sleeve entry is complete: one key line and three blank ones make its four lines.
    const std::string good =
        "Scanner = 42\nSleeveNumber = 1\nSleeve.left = 3\n\n\n\nFilmGuideLarge = 2\n01 02\n";
    for (const char* text : refused) {
        P() = CapsParameter{};
        ASSERT_EQ(Load(good), 0);
        // These two are set by hand to tell apart what a refused read may touch: BlackMylar must
        // survive, while Debug_flag is cleared even when the file is refused, so the expected copy
        // has it at 0.
        P().Debug_flag = 1;
        P().BlackMylar[0] = 1;
        const auto before = std::make_unique<CapsParameter>(P());
        before->Debug_flag = 0;
        // The valid first line would show a reader that stores as it goes: Scanner must still be
        // 42, not 7, when a later line is refused.
        EXPECT_EQ(Load(std::string("Scanner = 7\n") + text), 1) << text;
        EXPECT_EQ(std::memcmp(before.get(), &P(), sizeof(CapsParameter)), 0) << text;
    }
    // A missing file is refused the same way.
    const auto before = std::make_unique<CapsParameter>(P());
    FSSpec spec{};
    spec.name[0] = 0;
    EXPECT_EQ(CAPS2_Initialize(&spec), 1);
    // No correction for Debug_flag is needed here, because the last refused read already left it
    // at 0.
    EXPECT_EQ(std::memcmp(before.get(), &P(), sizeof(CapsParameter)), 0);
}

// A settings file that is a link to /dev/zero, a named pipe nobody writes or a 200 MB single
// line is refused at once, the record untouched: never read for ever, never waited on. Each
// is read in a child that must end within ten seconds.
TEST_F(FilmSettings, APipeADeviceOrAHugeFileIsRefusedWithoutWaiting) {
    const std::string good = "Scanner = 42\n";
    ASSERT_EQ(Load(good), 0);
    const auto before = std::make_unique<CapsParameter>(P());
    fv::test::TempDir dir;
    const std::string path = dir / "QVR7731 Frame Search.txt";
    const struct {
        const char* what;
        // The functions return void because ASSERT_EQ needs that. A failed assertion leaves only
        // the function itself, not the test that called it.
        void (*make)(const std::string&);
    } cases[] = {
        {"a link to /dev/zero",
         [](const std::string& p) { ASSERT_EQ(0, symlink("/dev/zero", p.c_str())); }},
        {"a named pipe", [](const std::string& p) { ASSERT_EQ(0, mkfifo(p.c_str(), 0600)); }},
        {"a 200 MB single line",
         [](const std::string& p) {
             fv::test::WriteFile(p, "Scanner = 7 ");
             // 200 << 20 is 209715200 bytes. The file is extended without writing them, and since
             // no newline follows the valid setting at its start, it is all one line.
             ASSERT_EQ(0, truncate(p.c_str(), 200 << 20)); // the rest reads as NUL bytes
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // symlink and mkfifo fail if the path exists, so the previous case's file has to go first.
        // Removing a link does not touch its target, and the failure on the first pass does not
        // matter.
        std::remove(path.c_str());
        c.make(path);
        FSRef ref{};
        FSSpec spec{};
        ASSERT_EQ(noErr, FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), &ref, nullptr));
        ASSERT_EQ(noErr, FSGetCatalogInfo(&ref, 0, nullptr, nullptr, &spec, nullptr));
        // Opening a pipe for reading can block until a writer appears, and a read in this process
        // could not be stopped from outside. The child has its own copy of the record and of the
        // expected bytes, so it makes the comparison itself.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const int code = CAPS2_Initialize(&spec);
            const bool same = std::memcmp(before.get(), &P(), sizeof(CapsParameter)) == 0;
            // Only the exit status reaches the parent, so the two checks are folded into it. _exit
            // skips destructors and exit handlers, which must run in the parent alone.
            _exit(code == 1 && same ? 0 : 1);
        }
        int status = 0;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // WNOHANG returns 0 while the child is still running, so the loop polls every 10 ms and
        // can watch the deadline.
        while (waitpid(child, &status, WNOHANG) != child) {
            if (std::chrono::steady_clock::now() >= until) {
                kill(child, SIGKILL);
                // This wait may block, since the killed child is about to end, and it reaps the
                // process. The status then reports a signal, so the check after the loop fails as
                // well.
                waitpid(child, &status, 0);
                ADD_FAILURE() << "still reading after ten seconds";
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "not refused";
    }
}

TEST_F(FilmSettings, NumbersReadTheSameInADecimalCommaLocale) {
    // The locale has to stay in force during Load, so the object lives to the end of the test.
    fv::test::ScopedDecimalCommaLocale locale;
    if (!locale.active())
        GTEST_SKIP() << "no decimal-comma locale installed";
    ASSERT_EQ(Load("SleeveFilmguideRatio = 0.75\nNegaSleeveSnakesPanoSigma = 1.5e3\n"), 0);
    // 0.75 has an exact binary form, so plain equality is enough. A parser that followed the
    // locale would stop at the point.
    EXPECT_EQ(P().SleeveFilmguideRatio, 0.75);
    EXPECT_EQ(P().NegaSleeveSnakesPano.Sigma, 1500.0);
}

} // namespace
