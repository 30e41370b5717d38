// The CoreFoundation subset in one include.
#pragma once

#include "cf/CFArray.h"
#include "cf/CFBase.h"
#include "cf/CFBundle.h"
#include "cf/CFData.h"
#include "cf/CFDate.h"
#include "cf/CFDictionary.h"
#include "cf/CFNumber.h"
#include "cf/CFPropertyList.h"
#include "cf/CFString.h"
#include "cf/CFURL.h"
#include "cf/CFURLAccess.h"
#include "cf/CFUUID.h"
