/*
 * Splits table cells into tokens and turns tokens into numbers without the locale-dependent C
 * routines. A row copies its cell once and moves a single cursor forward through the copy, so each
 * read consumes text and the order of calls decides which value comes out. The number parsers keep
 * no state and give zero for text that holds no number.
 */
#include "driver/asic/SettingText.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>

namespace fv::driver {
namespace {

bool IsSeparator(char c) {
    return c == ',' || c == '_' || c == ' ';
}

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string_view SkipSpace(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && IsSpace(text[i]))
        ++i;
    return text.substr(i);
}

} // namespace

int32_t ParseInteger(std::string_view text) {
    text = SkipSpace(text);
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    // The limit is 2147483648, the magnitude of the lowest 32-bit value. Clamping after each digit
    // keeps the 64-bit sum from overflowing on long digit runs; "2147483648" gives 2147483647, and
    // with a minus it gives -2147483648.
    constexpr int64_t kLimit = int64_t(std::numeric_limits<int32_t>::max()) + 1;
    int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            break;
        value = std::min<int64_t>(value * 10 + (c - '0'), kLimit);
    }
    if (negative)
        return int32_t(-value);
    return int32_t(std::min<int64_t>(value, kLimit - 1));
}

double ParseDecimal(std::string_view text) {
    text = SkipSpace(text);
    // from_chars takes a leading minus but no plus.
    if (!text.empty() && text[0] == '+') {
        text.remove_prefix(1);
        // Without this test "+-5" would read as -5, since from_chars accepts the minus.
        if (!text.empty() && text[0] == '-')
            return 0.0;
    }
    double value = 0.0;
    auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    return result.ec == std::errc() ? value : 0.0;
}

SettingTextRow::SettingTextRow(const char* cell, size_t width)
    : text_(cell ? std::string(cell, strnlen(cell, width)) : std::string()) {}

std::string_view SettingTextRow::NextToken() {
    while (position_ < text_.size() && IsSeparator(text_[position_]))
        ++position_;
    size_t start = position_;
    while (position_ < text_.size() && !IsSeparator(text_[position_]))
        ++position_;
    // The view points into text_, so it must not outlive the row.
    return std::string_view(text_).substr(start, position_ - start);
}

bool SettingTextRow::AtEnd() {
    while (position_ < text_.size() && IsSeparator(text_[position_]))
        ++position_;
    return position_ >= text_.size();
}

int32_t SettingTextRow::IntegerAfterKey() {
    NextToken();
    return ParseInteger(NextToken());
}

double SettingTextRow::DecimalAfterKey() {
    NextToken();
    return ParseDecimal(NextToken());
}

} // namespace fv::driver
