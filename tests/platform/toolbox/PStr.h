// A Pascal string made from a C++ string, for the calls that take Str255 arguments: one type
// for every toolbox test, so that the tests' files can share a translation unit.
#pragma once

#include "toolbox/MacTypes.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <string_view>

namespace fv::test {

// The bytes as they are, cut at 255.
class PStr {
public:
    explicit PStr(std::string_view bytes) {
        const size_t n = std::min<size_t>(bytes.size(), 255);
        data_[0] = static_cast<unsigned char>(n);
        if (n)
            std::memcpy(data_.data() + 1, bytes.data(), n);
    }
    operator const unsigned char*() const { return data_.data(); }
    unsigned char* data() { return data_.data(); }
    std::string str() const {
        return std::string(reinterpret_cast<const char*>(data_.data() + 1), data_[0]);
    }

private:
    std::array<unsigned char, 256> data_{};
};

} // namespace fv::test
