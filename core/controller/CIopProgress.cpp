#include "core/controller/CIop.h"

#include "toolbox/MacErrors.h"

// Placeholders until scan progress is built.
void CIop::SetProgress(long) {}
void* CIop::GetScanDlog() { return nullptr; }
