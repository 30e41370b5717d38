// The error code of the LException a call throws, 0 when it throws none.
#pragma once

#include "classlib/LException.h"

namespace fv::test {

template <typename F>
ExceptionCode CodeOf(F&& f) {
    try {
        f();
    } catch (const LException& e) {
        return e.GetErrorCode();
    }
    return 0;
}

} // namespace fv::test
