// The version of the deliverable this file is linked into, readable by whoever loads it.
extern "C" __attribute__((visibility("default"))) const char FV_BUNDLE_SYMBOL[] = "1.0.0";
