// A small loadable module that the bundle tests place in bundles of their own.
extern "C" __attribute__((visibility("default"))) int FVTestModuleAnswer() {
    return 42;
}
extern "C" __attribute__((visibility("default"))) const int FVTestModuleValue = 7;
