#include <cstdio>
#include <cstring>

// The button monitor's polling, device hand-over and application launch are not in this
// version yet; the program answers its version so that installers can check it.
int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
        std::puts("QVLR7731_ButtonManager 1.0.0");
        return 0;
    }
    std::fputs("QVLR7731_ButtonManager: the button monitor is not available in this version\n",
               stderr);
    return 2;
}
