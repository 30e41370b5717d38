// A small window shown for the length of an operation: made from its layout when the object
// is made, closed when it goes.
#pragma once

#include "toolbox/QuickDrawTypes.h"

class LWindow;

// The window kind of the framework's own windows.
constexpr short kFrameworkWindowKind = 19999;

class ShowDlog {
public:
    // *err is 0, or -108 when the window could not be made. With `show` the window is shown,
    // activated and drawn at once.
    ShowDlog(short layout, short* err, unsigned char show);
    virtual ~ShowDlog();
    ShowDlog(const ShowDlog&) = delete;
    ShowDlog& operator=(const ShowDlog&) = delete;

    LWindow* GetWindow() const { return mWindow; }

protected:
    // The window while it is still open (the user may have closed it meanwhile).
    LWindow* LiveWindow() const;

    GrafPtr mSavedPort = nullptr;
    short mLayout = 0;
    LWindow* mWindow = nullptr;
};
