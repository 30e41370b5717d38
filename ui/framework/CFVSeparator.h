// A separator line: a pane that draws a one-pixel groove across its frame, horizontal when the
// frame is wider than tall, vertical otherwise.
#pragma once

#include "classlib/LPane.h"

class CFVSeparator : public LPane {
public:
    static constexpr ClassIDT class_ID = 'FVsp';

    explicit CFVSeparator(const SPaneInfo& inPaneInfo);
    explicit CFVSeparator(LStream* inStream);

protected:
    void DrawSelf() override;
};
