/*
 * Holds booleans and numbers as immutable objects and converts numbers between memory formats.
 * CFNumberCreate widens its input to int64_t or double and remembers the requested type;
 * CFNumberGetValue narrows it again, clamping integers and reporting whether the value survived.
 * LayoutOf drives both directions by giving each type's size and kind. Equality rests on
 * CFNumberCompare, so it goes by value and not by stored type, and Hash has to follow the same
 * idea.
 */
#include "cf/CFNumber.h"

#include "cf/CFRuntime.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

namespace {

// How a number type is stored in memory.
struct Layout {
    bool isFloat;
    bool isSigned;
    CFIndex size;
};

// A type outside the list answers false and leaves layout unset, so callers must test the result
// before reading it.
bool LayoutOf(CFNumberType type, Layout& layout) {
    switch (type) {
    case kCFNumberSInt8Type:
    case kCFNumberCharType:
        layout = {false, true, 1};
        return true;
    case kCFNumberSInt16Type:
    case kCFNumberShortType:
        layout = {false, true, 2};
        return true;
    case kCFNumberSInt32Type:
    case kCFNumberIntType:
        layout = {false, true, 4};
        return true;
    case kCFNumberSInt64Type:
    case kCFNumberLongLongType:
        layout = {false, true, 8};
        return true;
    case kCFNumberLongType:
    case kCFNumberCFIndexType:
        // The width of long differs between platforms, so it is taken from the compiler.
        layout = {false, true, static_cast<CFIndex>(sizeof(long))};
        return true;
    case kCFNumberFloat32Type:
    case kCFNumberFloatType:
        layout = {true, true, 4};
        return true;
    case kCFNumberFloat64Type:
    case kCFNumberDoubleType:
        layout = {true, true, 8};
        return true;
    }
    return false;
}

template <class T>
T Load(const void* p) {
    T v;
    // Copying the bytes works for an unaligned pointer too, where a direct read through a cast
    // pointer might not.
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <class T>
void Store(void* p, T v) {
    std::memcpy(p, &v, sizeof v);
}

// Integer limits of a signed integer of `size` bytes.
int64_t MinOf(CFIndex size) {
    // One byte gives -(1 << 7) = -128. Eight bytes take the constant, because 1 << 63 does not fit
    // in int64_t.
    return size >= 8 ? INT64_MIN : -(int64_t(1) << (size * 8 - 1));
}
int64_t MaxOf(CFIndex size) {
    // One byte gives (1 << 7) - 1 = 127.
    return size >= 8 ? INT64_MAX : (int64_t(1) << (size * 8 - 1)) - 1;
}

} // namespace

struct __CFBoolean final : fv::cf::Object {
    explicit __CFBoolean(bool v) : Object(CFBooleanGetTypeID()), value(v) { MakeImmortal(); }
    const bool value;
};

struct __CFNumber final : fv::cf::Object {
    __CFNumber(CFNumberType t, bool f, int64_t i, double d)
        : Object(CFNumberGetTypeID()), type(t), isFloat(f), integer(i), real(d) {}

    bool Equals(const Object& other) const override {
        return CFNumberCompare(this, static_cast<const __CFNumber*>(&other), nullptr) ==
               kCFCompareEqualTo;
    }
    CFHashCode Hash() const override {
        // Whole reals hash as integers, so 3.0 and 3, which compare equal, share a hash. The bound
        // keeps the cast below within int64_t; fractions, NaN and infinities hash as doubles.
        if (isFloat && !(real == std::trunc(real) && std::fabs(real) < 9.2e18))
            return std::hash<double>{}(real);
        return std::hash<int64_t>{}(isFloat ? static_cast<int64_t>(real) : integer);
    }

    const CFNumberType type;
    const bool isFloat;
    // Just one of integer and real carries the value, as isFloat tells; CFNumberCreate sets the
    // other to 0.
    const int64_t integer;
    const double real;
};

CFTypeID CFBooleanGetTypeID() {
    static const CFTypeID id = fv::cf::NewTypeID();
    return id;
}

// Building these during static initialization is fine for the type ID, since its function-local
// static is set on first call.
const CFBooleanRef kCFBooleanTrue = new __CFBoolean(true);
const CFBooleanRef kCFBooleanFalse = new __CFBoolean(false);

Boolean CFBooleanGetValue(CFBooleanRef boolean) {
    const __CFBoolean* b = fv::cf::As<__CFBoolean>(boolean);
    return b && b->value;
}

CFTypeID CFNumberGetTypeID() {
    static const CFTypeID id = fv::cf::NewTypeID();
    return id;
}

CFNumberRef CFNumberCreate(CFAllocatorRef, CFNumberType type, const void* valuePtr) {
    Layout layout;
    if (!valuePtr || !LayoutOf(type, layout))
        return nullptr;
    if (layout.isFloat) {
        // Every float fits a double exactly, so widening loses nothing.
        double d = layout.size == 4 ? Load<float>(valuePtr) : Load<double>(valuePtr);
        return new __CFNumber(type, true, 0, d);
    }
    int64_t i = 0;
    switch (layout.size) {
    case 1:
        // Loading through the signed type extends the sign: the byte 0xFF becomes -1.
        i = Load<int8_t>(valuePtr);
        break;
    case 2:
        i = Load<int16_t>(valuePtr);
        break;
    case 4:
        i = Load<int32_t>(valuePtr);
        break;
    default:
        i = Load<int64_t>(valuePtr);
        break;
    }
    return new __CFNumber(type, false, i, 0);
}

CFNumberType CFNumberGetType(CFNumberRef number) {
    const __CFNumber* n = fv::cf::As<__CFNumber>(number);
    return n ? n->type : kCFNumberSInt32Type;
}

CFIndex CFNumberGetByteSize(CFNumberRef number) {
    const __CFNumber* n = fv::cf::As<__CFNumber>(number);
    Layout layout;
    return n && LayoutOf(n->type, layout) ? layout.size : 0;
}

Boolean CFNumberIsFloatType(CFNumberRef number) {
    const __CFNumber* n = fv::cf::As<__CFNumber>(number);
    return n && n->isFloat;
}

Boolean CFNumberGetValue(CFNumberRef number, CFNumberType type, void* valuePtr) {
    const __CFNumber* n = fv::cf::As<__CFNumber>(number);
    Layout layout;
    // Nothing is written on this path; beyond it a value is stored even when the answer is false.
    if (!n || !valuePtr || !LayoutOf(type, layout))
        return false;
    if (layout.isFloat) {
        double d = n->isFloat ? n->real : static_cast<double>(n->integer);
        if (layout.size == 4) {
            Store<float>(valuePtr, static_cast<float>(d));
            return std::isnan(d) || static_cast<double>(static_cast<float>(d)) == d;
        }
        Store<double>(valuePtr, d);
        // An integer beyond 53 bits may round: 9007199254740993 is stored as 9007199254740992 and
        // the answer is false.
        return n->isFloat || static_cast<long double>(d) == static_cast<long double>(n->integer);
    }
    const int64_t lo = MinOf(layout.size);
    const int64_t hi = MaxOf(layout.size);
    int64_t v;
    bool exact = true;
    if (n->isFloat) {
        // long double holds every 64-bit integer exactly, so the range tests are exact.
        long double d = std::trunc(static_cast<long double>(n->real));
        // A dropped fraction makes the result inexact: -2.7 is stored as -2 and answers false.
        exact = d == n->real;
        // NaN fails both range tests below, so it must be caught before the cast; it is stored as
        // 0.
        if (std::isnan(d)) {
            v = 0;
            exact = false;
        } else if (d < lo) {
            v = lo;
            exact = false;
        } else if (d > hi) {
            v = hi;
            exact = false;
        } else {
            // Reached only within lo and hi, so the cast cannot overflow; infinities were clamped
            // above.
            v = static_cast<int64_t>(d);
        }
    } else {
        // Clamps instead of wrapping: 300 read as a one-byte integer stores 127 and answers false.
        v = n->integer < lo ? lo : n->integer > hi ? hi : n->integer;
        exact = v == n->integer;
    }
    switch (layout.size) {
    case 1:
        Store<int8_t>(valuePtr, static_cast<int8_t>(v));
        break;
    case 2:
        Store<int16_t>(valuePtr, static_cast<int16_t>(v));
        break;
    case 4:
        Store<int32_t>(valuePtr, static_cast<int32_t>(v));
        break;
    default:
        Store<int64_t>(valuePtr, v);
        break;
    }
    return exact;
}

CFComparisonResult CFNumberCompare(CFNumberRef a, CFNumberRef b, void*) {
    const __CFNumber* x = fv::cf::As<__CFNumber>(a);
    const __CFNumber* y = fv::cf::As<__CFNumber>(b);
    // Null sorts before any number, and two nulls are equal.
    if (!x || !y)
        return x ? kCFCompareGreaterThan : y ? kCFCompareLessThan : kCFCompareEqualTo;
    // Two integers are compared directly, without a floating conversion; a pair with at least one
    // real goes through long double.
    if (!x->isFloat && !y->isFloat) {
        if (x->integer == y->integer)
            return kCFCompareEqualTo;
        return x->integer < y->integer ? kCFCompareLessThan : kCFCompareGreaterThan;
    }
    long double dx = x->isFloat ? x->real : static_cast<long double>(x->integer);
    long double dy = y->isFloat ? y->real : static_cast<long double>(y->integer);
    if (dx == dy)
        return kCFCompareEqualTo;
    return dx < dy ? kCFCompareLessThan : kCFCompareGreaterThan;
}
