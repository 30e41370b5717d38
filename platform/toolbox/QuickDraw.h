// QuickDraw: everything of the drawing layer in one include.
#pragma once

#include "toolbox/QuickDrawCopyBits.h"
#include "toolbox/QuickDrawDevices.h"
#include "toolbox/QuickDrawDrawing.h"
#include "toolbox/QuickDrawGWorlds.h"
#include "toolbox/QuickDrawGeometry.h"
#include "toolbox/QuickDrawPictures.h"
#include "toolbox/QuickDrawPorts.h"
#include "toolbox/QuickDrawRegions.h"
#include "toolbox/QuickDrawText.h"
#include "toolbox/QuickDrawTypes.h"
