// Icons: icon families of a resource file registered as shared icon references, and icon
// suites loaded by id; both plotted into the current port at any size.
//
// A family is the set of icon resources that share one id: 'ICN#' (32 x 32, one bit, with
// its mask), 'icl8' (32 x 32, 256 colours), 'ics#' and 'ics8' (16 x 16). A family needs at
// least one mask ('ICN#' or 'ics#'); the colour members are optional (without them the
// one-bit image is drawn). Plotting takes the member nearest the rectangle's size (the larger
// one on a tie), scales it to the rectangle and draws it through its mask. Transforms:
// kTransformDisabled lightens the icon halfway to white, kTransformSelected darkens it by a
// third.
#pragma once

#include "toolbox/MacTypes.h"
#include "toolbox/QuickDrawTypes.h"
#include "toolbox/Resources.h"

struct OpaqueIconRef;
using IconRef = OpaqueIconRef*;

using IconTransformType = SInt16;
enum : IconTransformType {
    kTransformNone = 0x0000,
    kTransformDisabled = 0x0001,
    kTransformSelected = 0x4000,
};
using IconAlignmentType = SInt16;
enum : IconAlignmentType { kAlignNone = 0x00 };
using IconServicesUsageFlags = UInt32;
enum : IconServicesUsageFlags { kIconServicesNormalUsageFlag = 0 };
using IconSelectorValue = UInt32;
enum : IconSelectorValue { kSelectorAllAvailableData = 0xFFFFFFFF };

// Registers family `resID` of the open resource file `file` under (creator, iconType); a
// second registration of the same pair answers the first reference with one more count.
// resNotFound when the file has no mask of that id.
OSErr RegisterIconRefFromResourceFile(OSType creator, OSType iconType, ResFileRefNum file,
                                      SInt16 resID, IconRef* theIconRef);
// Drops one registration count; the reference lives while counts or acquisitions remain.
OSErr UnregisterIconRef(OSType creator, OSType iconType);
// The registered reference (with one more acquisition) or noSuchIconErr.
OSErr GetIconRef(SInt16 vRefNum, OSType creator, OSType iconType, IconRef* theIconRef);
OSErr AcquireIconRef(IconRef theIconRef);
OSErr ReleaseIconRef(IconRef theIconRef);
OSErr PlotIconRef(const Rect* theRect, IconAlignmentType align, IconTransformType transform,
                  IconServicesUsageFlags theIconServicesUsageFlags, IconRef theIconRef);

// An icon suite: family `theResID` of the current resource chain, owned by the caller.
OSErr GetIconSuite(Handle* theIconSuite, SInt16 theResID, IconSelectorValue selector);
OSErr PlotIconSuite(const Rect* theRect, IconAlignmentType align, IconTransformType transform,
                    Handle theIconSuite);
OSErr DisposeIconSuite(Handle theIconSuite, Boolean disposeData);

constexpr OSErr noSuchIconErr = -2582;
