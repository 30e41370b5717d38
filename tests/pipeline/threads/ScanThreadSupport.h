// The scan thread's tests: the harness and the surroundings of a final scan (parameter file,
// framework resources) shared with the final chain's tests.
#pragma once

#include "../finalchain/ScanEnvironment.h"
#include "ScanThreadHarness.h"
