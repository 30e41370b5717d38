// Where a window's controls lie against each other: a visible control outside the frame of the
// view that holds it is cut off or drawn over its neighbours; two visible siblings of which one
// is a control and whose frames meet draw one over the other.
#pragma once

#include "classlib/LPane.h"

#include <string>
#include <vector>

class LView;

namespace fv::screens {

struct GeometryFault {
    const LPane* pane = nullptr;
    const LPane* other = nullptr; // the view it leaves, or the sibling it lies over
    bool outside = false;
    std::string Describe() const;
};

// The faults of every visible pane under `root`, in the order of the pane tree.
std::vector<GeometryFault> FindGeometryFaults(const LView* root);
// How many visible controls the tree holds.
int CountVisibleControls(const LView* root);
// A pane id as its four characters when they are printable, otherwise as a number.
std::string PaneIdText(PaneIDT id);

} // namespace fv::screens
