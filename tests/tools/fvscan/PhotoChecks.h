// Checks of the photos the source hands over from the emulated glass with three tilted prints:
// each print found once, upright and without the lid around it (support/PhotoCheck.h measures
// one photo).
#pragma once

#include "emulator/PhotoScene.h"
#include "support/PhotoCheck.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace fv::test::photos {

// Each file is one print at `dpi`, upright within half a degree and with a border of at most 2
// pixels a side; every print is found once. Which file holds which print is the source's choice.
inline void ExpectThePrints(const std::vector<std::string>& files, double dpi,
                            const std::string& messages) {
    namespace scene = fv::emulator::photos;
    ASSERT_EQ(files.size(), scene::kPrints.size()) << messages;
    std::vector<bool> matched(scene::kPrints.size(), false);
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        Picture p;
        ASSERT_TRUE(ReadPicture(file, p)) << messages;
        size_t print = scene::kPrints.size();
        for (size_t k = 0; k < scene::kPrints.size(); ++k) {
            const double w = scene::kPrints[k].width * dpi / scene::kInch;
            const double h = scene::kPrints[k].height * dpi / scene::kInch;
            if (!matched[k] && std::fabs(p.width - w) <= 6 && std::fabs(p.height - h) <= 6)
                print = k;
        }
        ASSERT_LT(print, scene::kPrints.size()) << p.width << " x " << p.height;
        matched[print] = true;
        EXPECT_LT(std::fabs(BandTurnDegrees(p)), 0.5);
        EXPECT_LE(BorderLines(p, true, false), 2u);
        EXPECT_LE(BorderLines(p, true, true), 2u);
        EXPECT_LE(BorderLines(p, false, false), 2u);
        EXPECT_LE(BorderLines(p, false, true), 2u);
    }
}

// Each file is one of `prints` at `dpi`, each print in one file: cut out inside the print on
// every side, straightened and without the lid or the glass's frame at its edges (CheckPhoto).
inline void ExpectEachPrintCutInside(const std::vector<std::string>& files,
                                     std::span<const fv::emulator::photos::Print> prints,
                                     double dpi, const std::string& messages) {
    ASSERT_EQ(files.size(), prints.size()) << messages;
    std::vector<bool> matched(prints.size(), false);
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        Picture p;
        ASSERT_TRUE(ReadPicture(file, p)) << messages;
        Measures m;
        const std::vector<std::string> faults = CheckPhoto(p, prints, dpi, m);
        EXPECT_TRUE(faults.empty()) << testing::PrintToString(faults);
        if (m.print < prints.size()) {
            EXPECT_FALSE(matched[m.print]) << "print " << m.print + 1 << " twice";
            matched[m.print] = true;
        }
    }
}

} // namespace fv::test::photos
