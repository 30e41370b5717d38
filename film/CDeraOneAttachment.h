// The infrared dust-removal step of the final-scan thread. The model device attaches one to
// its scan thread, which owns it. Until film scanning takes its phases over, it lets the
// thread do its own work in every phase.
#pragma once

#include "classlib/LAttachment.h"

class CScanner;

class CDeraOneAttachment : public LAttachment {
public:
    explicit CDeraOneAttachment(CScanner* scanner) : mScanner(scanner) {}
    CScanner* GetScanner() const { return mScanner; }

protected:
    void ExecuteSelf(MessageT, void*) override {}

private:
    CScanner* mScanner;
};
