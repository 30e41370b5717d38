// Expecting a CTwException with a given return and condition code.
#pragma once

#include "core/twain/CTwException.h"

#include <gtest/gtest.h>

template <class F>
void ExpectTwException(F&& f, TW_UINT16 result, TW_UINT16 condition) {
    try {
        f();
        ADD_FAILURE() << "no CTwException";
    } catch (const CTwException& e) {
        EXPECT_EQ(e.GetResult(), result);
        EXPECT_EQ(e.GetCondition(), condition);
    }
}
