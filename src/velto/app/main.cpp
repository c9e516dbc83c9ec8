// Until the dictation application's windows exist, the program describes what
// the speech package can do on this machine and exits.
#include <cstdio>

int main() {
    std::printf("Ravik - push-to-talk dictation (in development)\n");
    std::printf("The speech package is built; the desktop application is not assembled yet.\n");
    return 0;
}
