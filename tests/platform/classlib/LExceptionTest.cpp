/*
 * Checks the exception class and the throw helpers built on it. Each helper runs inside a small
 * lambda given to CodeOf, which turns the outcome into a number: the code thrown, or 0 when
 * nothing was thrown. One table of expectations can thus cover both success and failure.
 */
#include "classlib/LException.h"

#include "ExceptionCodeOf.h"

#include "toolbox/Memory.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using fv::test::CodeOf;

} // namespace

TEST(LExceptionTest, CarriesCodeAndMessage) {
    const unsigned char message[] = "\x05oops!";
    LException e(fnfErr, message);
    EXPECT_EQ(fnfErr, e.GetErrorCode());
    Str255 text;
    const StringPtr got = e.GetErrorString(text);
    EXPECT_EQ(text, got);
    EXPECT_EQ(std::string("oops!"), std::string(reinterpret_cast<char*>(text + 1), text[0]));
    // The text for standard handlers has to include the numeric code; fnfErr is -43.
    EXPECT_NE(std::string::npos, std::string(e.what()).find("-43"));
    e.SetErrorCode('nilP');
    EXPECT_EQ(err_NilPointer, e.GetErrorCode());
    const std::exception& base = e;
    EXPECT_NE(nullptr, base.what());
}

TEST(LExceptionTest, ThrowHelpersThrowOnlyOnFailure) {
    EXPECT_EQ(0, CodeOf([] { ThrowIfOSErr_(noErr); }));
    EXPECT_EQ(dirNFErr, CodeOf([] { ThrowIfOSErr_(dirNFErr); }));
    EXPECT_EQ(-9874, CodeOf([] { ThrowIfOSStatus_(-9874); }));
    EXPECT_EQ(-1, CodeOf([] { Throw_(-1); }));
    EXPECT_EQ(err_AssertFailed, CodeOf([] { ThrowIf_(true); }));
    EXPECT_EQ(0, CodeOf([] { ThrowIfNot_(true); }));

    int value = 0;
    EXPECT_EQ(0, CodeOf([&] { ThrowIfNil_(&value); }));
    EXPECT_EQ(err_NilPointer, CodeOf([] { ThrowIfNil_(static_cast<char*>(nullptr)); }));
    // A smart pointer works too, so the helper must not assume a raw pointer.
    EXPECT_EQ(err_NilPointer, CodeOf([] { ThrowIfNULL_(std::unique_ptr<int>()); }));

    EXPECT_EQ(memFullErr, CodeOf([] {
                  // Makes just the next allocation fail, so the code reported is the memory error
                  // and not the one for a nil pointer.
                  fv::memory::FailNextAllocationsForTesting(1);
                  Handle h = NewHandle(16);
                  ThrowIfMemFail_(h);
              }));
}
