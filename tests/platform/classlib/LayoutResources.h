// Puts a layout stream into the current resource file as a 'PPob' resource, for tests that
// build windows and panels from layouts by id.
#pragma once

#include "classlib/PP_Types.h"
#include "platform/toolbox/UiTestSupport.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace fv::test {

inline void AddLayout(ResIDT id, const std::vector<uint8_t>& bytes) {
    Handle h = NewHandle(Size(bytes.size()));
    ASSERT_NE(h, nullptr);
    std::copy(bytes.begin(), bytes.end(), reinterpret_cast<uint8_t*>(*h));
    AddResource(h, 'PPob', id, PStr(""));
    ASSERT_EQ(ResError(), noErr);
}

} // namespace fv::test
