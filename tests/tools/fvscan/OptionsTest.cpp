/*
 * Feeds argument lists to ParseOptions and checks the two things it gives back: an error text,
 * empty when the line is accepted, and the options read from it. Accepted lines are compared value
 * by value, including the defaults for what was not typed; refused lines need only have some error
 * text. Each parse is independent of the others, so the cases can stand in any order. The help and
 * version texts and the naming of a film frame's file are checked here too.
 */
#include "Options.h"
#include "FilmOptions.h"

#include "ExitStatus.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using fv::scan::ColorMode;
using fv::scan::Device;
using fv::scan::FileFormat;
using fv::scan::ParseOptions;

namespace {

// An accepted command line and what must come out of it, defaults included. A case that types only
// an output name still states 300, colour and 8 bits, so changing a default shows up here.
struct Good {
    std::vector<std::string> args;
    uint32_t resolution;
    ColorMode mode;
    uint16_t depth;
    FileFormat format;
    std::string output;
};

TEST(FvscanOptionsTest, GoodCommandLines) {
    // Between them the cases fix how values are derived. The format comes from the file name's
    // ending whatever its case (a.PNG is PNG), mode names ignore case as well, and the default
    // depth follows the mode: 8 bits for colour, but 1 for lineart when no --depth is typed.
    const Good cases[] = {
        {{"-o", "scan.tiff"}, 300, ColorMode::kColor, 8, FileFormat::kTiff, "scan.tiff"},
        {{"-o", "a.PNG"}, 300, ColorMode::kColor, 8, FileFormat::kPng, "a.PNG"},
        {{"--resolution", "600", "--mode", "Gray", "--depth", "16", "-o", "x.tif"},
         600,
         ColorMode::kGray,
         16,
         FileFormat::kTiff,
         "x.tif"},
        {{"--resolution=1200", "--mode=lineart", "--output=page.png"},
         1200,
         ColorMode::kLineart,
         1,
         FileFormat::kPng,
         "page.png"},
        // The format option wins over the name; the last of a repeated option counts.
        {{"--format", "png", "-o", "noext", "--depth", "8", "--depth", "16"},
         300,
         ColorMode::kColor,
         16,
         FileFormat::kPng,
         "noext"},
        {{"-oout.tiff", "--mode", "Color"},
         300,
         ColorMode::kColor,
         8,
         FileFormat::kTiff,
         "out.tiff"},
    };
    for (const Good& c : cases) {
        // The list starts with the first real argument; the program's name is not part of it.
        const auto result = ParseOptions(c.args);
        SCOPED_TRACE(c.args.front());
        // An assertion rather than an expectation: a refused line ends the test here, so the
        // options are compared only after a successful parse.
        ASSERT_EQ(result.error, "");
        EXPECT_EQ(result.options.resolution, c.resolution);
        EXPECT_EQ(result.options.mode, c.mode);
        EXPECT_EQ(result.options.depth, c.depth);
        EXPECT_EQ(result.options.format, c.format);
        EXPECT_EQ(result.options.output, c.output);
        EXPECT_FALSE(result.options.HasArea());
    }
}

TEST(FvscanOptionsTest, AreaDeviceAndFlags) {
    // A short option takes its value in three ways, all used here: as the next argument (-l 10.5),
    // attached (-t0) and after an equals sign (-y=35.25).
    const auto result =
        ParseOptions({"-l", "10.5", "-t0", "-x", "20", "-y=35.25", "--device", "usb",
                      "--data-source", "Quelmora 7100K", "--progress", "-o", "s.tif"});
    ASSERT_EQ(result.error, "");
    const auto& o = result.options;
    // The area's sides are optional values, so they are dereferenced only after the error check
    // above. A top of 0 is a side that was given, not one left out.
    EXPECT_DOUBLE_EQ(*o.left, 10.5);
    EXPECT_DOUBLE_EQ(*o.top, 0.0);
    EXPECT_DOUBLE_EQ(*o.width, 20.0);
    EXPECT_DOUBLE_EQ(*o.height, 35.25);
    EXPECT_TRUE(o.HasArea());
    EXPECT_EQ(o.device, Device::kUsb);
    EXPECT_EQ(o.dataSource, "Quelmora 7100K");
    // Naming a data source does not choose a light path: film stays unset until --source is typed.
    EXPECT_FALSE(o.film);
    EXPECT_TRUE(o.progress);
    // Colour matching is on by default in Color mode only.
    EXPECT_FALSE(o.colorMatching.has_value());
    // The field keeps only what the user typed, while the method of nearly the same name settles
    // the default from the mode. Here the field is unset and the method still answers true.
    EXPECT_TRUE(o.ColorMatching());
    EXPECT_TRUE(ParseOptions({"--color-matching", "-o", "s.tif"}).options.ColorMatching());
    EXPECT_TRUE(ParseOptions({"--colour-matching", "-o", "s.tif"}).options.ColorMatching());
    EXPECT_FALSE(ParseOptions({"--no-color-matching", "-o", "s.tif"}).options.ColorMatching());
    EXPECT_FALSE(ParseOptions({"--mode", "Gray", "-o", "s.tif"}).options.ColorMatching());
    EXPECT_EQ(ParseOptions({"-d", "usb", "-o", "s.tif"}).options.device, Device::kUsb);
    // Read as -d with the attached value "emulator", not as a bundle of one-letter flags.
    EXPECT_EQ(ParseOptions({"-demulator", "-o", "s.tif"}).options.device, Device::kEmulator);

    // Listing and help need no output file.
    EXPECT_EQ(ParseOptions({"--list-devices"}).error, "");
    EXPECT_TRUE(ParseOptions({"-L"}).options.listDevices);
    EXPECT_TRUE(ParseOptions({"--help"}).options.help);
    EXPECT_TRUE(ParseOptions({"--version"}).options.version);
    EXPECT_EQ(ParseOptions({"-A"}).error, "");
    EXPECT_TRUE(ParseOptions({"--all-options"}).options.allOptions);
    // Searching backwards from position 0 can match only at the very start, so this is a test for
    // the prefix.
    EXPECT_EQ(fv::scan::VersionText().rfind("fvscan ", 0), 0u);
}

// Millimetres are read as the nearest double, as a C library reads them: adding up the digits
// one by one would make 0.3 into 0.30000000000000004. Beyond a micrometre they are refused.
TEST(FvscanOptionsTest, DecimalsAreReadExactly) {
    for (const char* text : {"0.3", "215.9", "297.18", "0.001", "12.345", "7"}) {
        const auto result = ParseOptions({"-l", text, "-t", text, "-o", "s.tif"});
        ASSERT_EQ(result.error, "") << text;
        // Compared exactly on purpose. EXPECT_DOUBLE_EQ lets values differ by up to four steps of
        // a double, and 0.30000000000000004 is just one step from 0.3, so it would let that error
        // pass.
        EXPECT_EQ(*result.options.left, std::strtod(text, nullptr)) << text;
        EXPECT_EQ(*result.options.top, std::strtod(text, nullptr)) << text;
    }
    // Three decimals is the limit: 0.001 is taken above, 0.0001 is refused here rather than
    // rounded to zero.
    for (const char* text : {"0.0001", "215.90000000001", "1.23456789"})
        EXPECT_NE(ParseOptions({"-x", text, "-o", "s.tif"}).error, "") << text;
}

TEST(FvscanOptionsTest, BadCommandLines) {
    // Apart from the cases about the output itself, each line carries a good -o, so that a missing
    // output cannot be what gets it refused. Keep a new case right in everything but its one
    // mistake, since the loop below does not look at which error came back. The "--resolutionx"
    // case holds that a longer name is not taken for the option it begins with.
    const std::vector<std::vector<std::string>> cases = {
        {},                 // no output
        {"-o"},             // value missing
        {"-o", "scan.jpg"}, // format unknown from the name
        {"--format", "jpeg", "-o", "a.tif"},
        {"--resolution", "0", "-o", "a.tif"},
        {"--resolution", "-300", "-o", "a.tif"},
        {"--resolution", "40000", "-o", "a.tif"}, // beyond a fixed-point number
        {"--resolution", "300dpi", "-o", "a.tif"},
        {"--mode", "CMYK", "-o", "a.tif"},
        {"--depth", "12", "-o", "a.tif"},
        {"--mode", "Lineart", "--depth", "8", "-o", "a.tif"},
        {"--mode", "Gray", "--color-matching", "-o", "a.tif"}, // colour only
        {"-x", "0", "-o", "a.tif"},                            // an empty area
        {"-l", "-5", "-o", "a.tif"},
        {"-y", "1e3", "-o", "a.tif"},
        {"-y", "1.2.3", "-o", "a.tif"},
        {"-x", "20000", "-o", "a.tif"},
        {"--device", "network", "-o", "a.tif"},
        {"--bogus", "-o", "a.tif"},
        {"-o", "a.tif", "stray"},
        {"--resolutionx", "300", "-o", "a.tif"},
    };
    for (const auto& args : cases) {
        // The arguments are joined only to identify the case in a failure message.
        std::string line;
        for (const auto& a : args)
            line += a + " ";
        EXPECT_NE(ParseOptions(args).error, "") << line;
    }
}

// The film options: the light path by --source, one choice of frames, and the file names of
// --all-frames.
TEST(FvscanOptionsTest, FilmOptions) {
    using fv::scan::FilmSource;
    using fv::scan::FrameFileName;
    const auto negative =
        ParseOptions({"--source", "negative", "--all-frames", "--ir-clean", "-o", "scan-%d.tiff"});
    ASSERT_EQ(negative.error, "");
    EXPECT_EQ(negative.options.film, FilmSource::kNegative);
    EXPECT_TRUE(negative.options.allFrames);
    EXPECT_TRUE(negative.options.irClean);
    // The frame's number takes the place of %d in the name.
    EXPECT_EQ(FrameFileName(negative.options.output, 12), "scan-12.tiff");
    const auto frame = ParseOptions({"--source=Positive", "--frame=3", "-o", "f.png"});
    ASSERT_EQ(frame.error, "");
    EXPECT_EQ(frame.options.film, FilmSource::kPositive);
    EXPECT_EQ(frame.options.frame, 3u);
    EXPECT_TRUE(ParseOptions({"--source", "positive", "--index-sheet", "-o", "i.tif"})
                    .options.indexSheet);
    // Typing flatbed sets film to a value, unlike leaving --source out. Whether film was chosen
    // therefore has to be judged by the value, not by its presence: the list below refuses
    // --all-frames with flatbed.
    EXPECT_EQ(ParseOptions({"--source", "flatbed", "-o", "a.tif"}).options.film,
              FilmSource::kFlatbed);
    // A flatbed scan's name may hold a per cent sign.
    EXPECT_EQ(ParseOptions({"-o", "50%d.tif"}).error, "");

    // The rules behind these cases: --frame, --all-frames and --index-sheet exclude one another;
    // options for frames and --ir-clean need a film source; an area cannot be combined with film;
    // and the name for --all-frames holds exactly one %d and no other directive. Infrared cleaning
    // is also refused for an index sheet and in lineart.
    const std::vector<std::vector<std::string>> bad = {
        {"--source", "Quelmora 7100K", "-o", "a.tif"}, // the product name moved to --data-source
        {"--source", "-o", "a.tif"},
        {"--data-source", "", "-o", "a.tif"},
        {"--frame", "2", "-o", "a.tif"},                         // frames are film's
        {"--source", "flatbed", "--all-frames", "-o", "a%d.tif"}, // the same
        {"--ir-clean", "-o", "a.tif"},
        {"--source", "negative", "--frame", "0", "-o", "a.tif"},
        {"--source", "negative", "--frame", "x", "-o", "a.tif"},
        {"--source", "negative", "--frame", "2", "--all-frames", "-o", "a%d.tif"},
        {"--source", "negative", "--index-sheet", "--frame", "1", "-o", "a.tif"},
        {"--source", "negative", "--frame", "1", "-x", "10", "-o", "a.tif"},
        {"--source", "positive", "-l", "10", "-o", "a.tif"}, // the frames are the areas
        {"--source", "positive", "--transfer", "native", "-o", "a.tif"},
        {"--source", "negative", "--all-frames", "-o", "a.tif"},        // no %d
        {"--source", "negative", "--all-frames", "-o", "a%d-%d.tif"},   // two
        {"--source", "negative", "--all-frames", "-o", "a%s%d.tif"},    // another directive
        {"--source", "negative", "--index-sheet", "--ir-clean", "-o", "a.tif"},
        {"--source", "negative", "--mode", "Lineart", "--ir-clean", "-o", "a.tif"},
    };
    for (const auto& args : bad) {
        std::string line;
        for (const auto& a : args)
            line += a + " ";
        EXPECT_NE(ParseOptions(args).error, "") << line;
    }
    // Whole phrases are looked for, placeholders and choices included, so rewording an option's
    // entry in the help means changing this list too.
    for (const char* name : {"--source flatbed|positive|negative", "--frame N", "--all-frames",
                             "--index-sheet", "--ir-clean", "--data-source NAME"})
        EXPECT_NE(fv::scan::HelpText().find(name), std::string::npos) << name;
}

// --rotation: quarter turns only, and unset when not given (the source keeps its own).
TEST(FvscanOptionsTest, RotationTakesQuarterTurns) {
    EXPECT_FALSE(ParseOptions({"-o", "a.tif"}).options.rotation);
    // Zero is among the turns because a typed 0 must come back as a value, distinct from the unset
    // rotation checked above.
    for (uint16_t degrees : {0, 90, 180, 270}) {
        const auto result = ParseOptions({"--rotation", std::to_string(degrees), "-o", "a.tif"});
        ASSERT_EQ(result.error, "") << degrees;
        EXPECT_EQ(result.options.rotation, degrees);
    }
    EXPECT_EQ(ParseOptions({"--rotation=270", "-o", "a.tif"}).options.rotation, 270);
    // Angles are not brought into range: 360 does not become 0, nor -90 become 270. The text must
    // be a whole number too, so 90.0 is refused although it equals 90.
    for (const char* bad : {"45", "360", "-90", "90.0", "", "ninety"})
        EXPECT_NE(ParseOptions({"--rotation", bad, "-o", "a.tif"}).error, "") << bad;
    EXPECT_NE(ParseOptions({"-o", "a.tif", "--rotation"}).error, "");
    EXPECT_NE(fv::scan::HelpText().find("--rotation"), std::string::npos);
}

// One direction's resolution apart from the other: the direction not given keeps
// --resolution, whichever comes first.
TEST(FvscanOptionsTest, EachDirectionMayHaveItsOwnResolution) {
    // x and y are the resolutions in force after the fallback. In the third case --y-resolution 75
    // comes before --resolution 150 and the result is 150 by 75: the later general option does not
    // overwrite the direction already given.
    struct Case {
        std::vector<std::string> args;
        uint32_t x, y;
    } cases[] = {
        {{"-o", "a.tif"}, 300, 300},
        {{"--resolution", "150", "-o", "a.tif"}, 150, 150},
        {{"--y-resolution", "75", "--resolution", "150", "-o", "a.tif"}, 150, 75},
        {{"--x-resolution=600", "-o", "a.tif"}, 600, 300},
        {{"--x-resolution", "100", "--y-resolution", "200", "--resolution", "50", "-o", "a.tif"},
         100, 200},
    };
    for (const Case& c : cases) {
        const auto result = ParseOptions(c.args);
        SCOPED_TRACE(c.args.front());
        ASSERT_EQ(result.error, "");
        EXPECT_EQ(result.options.XResolution(), c.x);
        EXPECT_EQ(result.options.YResolution(), c.y);
    }
    // Each direction is held to the same limits as --resolution, so neither can be used to get
    // round them.
    for (const char* bad : {"0", "-1", "40000", "75dpi", ""}) {
        EXPECT_NE(ParseOptions({"--x-resolution", bad, "-o", "a.tif"}).error, "") << bad;
        EXPECT_NE(ParseOptions({"--y-resolution", bad, "-o", "a.tif"}).error, "") << bad;
    }
    EXPECT_NE(fv::scan::HelpText().find("--y-resolution"), std::string::npos);
}

TEST(FvscanOptionsTest, HelpListsEveryExitCode) {
    const std::string help = fv::scan::HelpText();
    // The line break and the spaces on both sides tie the match to an entry in the list of codes.
    // A bare "0" would also be found inside a number such as 300.
    for (int code : {0, 2, 3, 4, 5, 6, 7, 8, 9})
        EXPECT_NE(help.find("\n  " + std::to_string(code) + "  "), std::string::npos) << code;
    for (const char* option : {"--resolution", "--mode", "--depth", "-l MM", "-x MM", "--format",
                               "--list-devices", "--progress", "--device", "--color-matching"})
        EXPECT_NE(help.find(option), std::string::npos) << option;
}

} // namespace
