// An assistive technology at its smallest, as a screen reader, an on-screen
// keyboard or a magnifier starts: it registers for the windows' activations on
// the accessibility bus, says "listening" once the registry has it, and
// listens until it is stopped. A toolkit's accessibility bridge then hands
// each key event to the registry before its application sees it.
#include <atspi/atspi.h>

#include <cstdio>

namespace {

void seen(AtspiEvent* event, void*) {
    g_boxed_free(ATSPI_TYPE_EVENT, event);
}

}  // namespace

int main() {
    if (atspi_init() < 0) {
        std::fprintf(stderr, "atspi_listener: no accessibility bus\n");
        return 1;
    }
    AtspiEventListener* listener = atspi_event_listener_new(seen, nullptr, nullptr);
    GError* error = nullptr;
    if (!atspi_event_listener_register(listener, "window:activate", &error)) {
        std::fprintf(stderr, "atspi_listener: cannot listen: %s\n", error ? error->message : "no reason given");
        return 1;
    }
    std::printf("listening\n");
    std::fflush(stdout);
    atspi_event_main();
    return 0;
}
