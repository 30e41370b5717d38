// A plain nesting counter, and the guard that holds it raised for a scope. The framework's
// disabling guards (alerts, retries, redraws, recalculations) and the user counts of shared
// objects are built on it. Only cooperative threads touch it, so it is not atomic.
#pragma once

#include <cstdint>

class CRefCount {
public:
    void Clear() { mCount = 0; }
    int32_t AddRef() { return ++mCount; }
    int32_t Release() { return --mCount; }
    int32_t Get() const { return mCount; }

private:
    int32_t mCount = 0;
};

// Raises the counter for the scope; at its end lowers it again, and clears it when it fell
// below 1, so that a counter some direct caller already cleared does not go negative.
class StDisableOpr {
public:
    explicit StDisableOpr(CRefCount* counter) : mCounter(counter) {
        if (mCounter)
            mCounter->AddRef();
    }
    ~StDisableOpr() {
        if (mCounter && mCounter->Release() < 1)
            mCounter->Clear();
    }
    StDisableOpr(const StDisableOpr&) = delete;
    StDisableOpr& operator=(const StDisableOpr&) = delete;

private:
    CRefCount* mCounter;
};
