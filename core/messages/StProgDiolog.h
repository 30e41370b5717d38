// A progress window: a bar and a percentage, updated as an operation advances.
#pragma once

#include "core/messages/ShowDlog.h"

class StProgDiolog : public ShowDlog {
public:
    // With both a pane id and a title, that pane is hidden and the window takes the title.
    StProgDiolog(short layout, short* err, long hiddenPane, const unsigned char* title,
                 unsigned char show);
    ~StProgDiolog() override = default;

    // Handles one pending event, then shows done × 100 / total percent (0 for a total of 0 or
    // a negative count).
    virtual void SetProgress(long done, unsigned long total);
    // Redraws the window at once.
    virtual void UpdatePort();
};
