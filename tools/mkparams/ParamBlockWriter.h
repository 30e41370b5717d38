// Parameter-block files from their readable description. The description is a list of files
// and the blocks inside them, one statement a line ('#' starts a comment):
//
//   file NAME SIZE                    a file of SIZE bytes, zero where no block is placed
//   masking OFFSET SCALE C1 ... C27   a masking set: 27 coefficients, then the scale
//   masking OFFSET identity SCALE     the identity set: SCALE on the diagonal terms
//   gamma OFFSET CHANNELS GAMMA       CHANNELS tables of 65536 entries,
//                                     entry i = trunc((i / 65535)^(1 / GAMMA) × 65535)
//   curve OFFSET COUNT X1 Y1 ...      a 128-byte curve-point block: the count, a zero word and
//                                     COUNT (at most 15) pairs
//   parameter-file NAME               the image-processing parameter file
//
// NAME is a quoted string; numbers are decimal or 0x hexadecimal. Masking sets and gamma
// tables are big-endian 16-bit values; curve-point blocks are read in place by the system and
// are written little-endian 32-bit, the byte order of the machines it runs on.
#pragma once

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace fv::mkparams {

struct DriverData {
    std::string paramFileName;
    std::map<std::string, std::vector<uint8_t>> files; // by name, in the order of the names
};

// A description error, with its line number in the message.
class DescriptionError : public std::runtime_error {
public:
    DescriptionError(int line, const std::string& what)
        : std::runtime_error("line " + std::to_string(line) + ": " + what) {}
};

// Throws DescriptionError for a malformed statement, a block outside its file, a block
// before any file, or a file named twice.
DriverData ParseDriverData(const std::string& text);

} // namespace fv::mkparams
