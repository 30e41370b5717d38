// A progress bar: shows its value within its range, or an indeterminate bar.
//
// Layout description, after the control pane's: the indeterminate flag (one byte).
#pragma once

#include "classlib/LControlPane.h"

class LProgressBar : public LControlPane {
public:
    static constexpr ClassIDT class_ID = 'pbar';

    LProgressBar(const SPaneInfo& inPaneInfo, SInt32 inValue, SInt32 inMinValue, SInt32 inMaxValue,
                 Boolean inIndeterminate = false);
    explicit LProgressBar(LStream* inStream);

    Boolean IsIndeterminate() const { return mIndeterminate; }
    void SetIndeterminateFlag(Boolean inIndeterminate);

private:
    Boolean mIndeterminate = false;
};
