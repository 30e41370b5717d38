// Reading the text cells of the setting tables: tokens separated by runs of commas,
// underscores and spaces, keys and values alternating and taken by position (the key texts are
// not compared). Numbers follow the C library's atoi and atof rules in the C locale, whatever
// locale the host process runs in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace fv::driver {

// The leading integer of `text` as atoi reads it (white space, a sign, digits); 0 when there
// is none. Values beyond 32 bits saturate.
int32_t ParseInteger(std::string_view text);
// The leading decimal of `text` as atof reads it in the C locale; 0.0 when there is none.
double ParseDecimal(std::string_view text);

// One row, parsed on a private copy of its cell (up to the first NUL within `width` bytes).
class SettingTextRow {
public:
    SettingTextRow(const char* cell, size_t width);

    // The next token, empty when the row has run out.
    std::string_view NextToken();
    bool AtEnd();
    // Skips one key and reads the value after it; a missing value reads as 0.
    int32_t IntegerAfterKey();
    double DecimalAfterKey();

private:
    std::string text_;
    size_t position_ = 0;
};

} // namespace fv::driver
