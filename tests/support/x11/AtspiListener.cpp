// An assistive technology at its smallest, as a screen reader, an on-screen
// keyboard or a magnifier starts: it registers for the windows' activations on
// the accessibility bus, says "listening" once the registry has it, and
// listens until it is stopped. A toolkit's accessibility bridge then hands
// each key event to the registry before its application sees it.
//
// With "--keys <keysym>" it also listens to every key, as a screen reader
// does (every modifier mask, presses and releases, synchronously, free to
// consume), prints "press <keysym>" or "release <keysym>" for each, and
// consumes the key given (a decimal X key symbol; 0 consumes none).
#include <atspi/atspi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void seen(AtspiEvent* event, void*) {
    g_boxed_free(ATSPI_TYPE_EVENT, event);
}

guint consumed = 0;

gboolean heard(AtspiDeviceEvent* stroke, void*) {
    std::printf("%s %u\n", stroke->type == ATSPI_KEY_PRESSED_EVENT ? "press" : "release", stroke->id);
    std::fflush(stdout);
    const gboolean consume = consumed != 0 && stroke->id == consumed;
    g_boxed_free(ATSPI_TYPE_DEVICE_EVENT, stroke);
    return consume;
}

// The registry keeps a listener it answers false for (it grabs no keys for
// one that is not global): only an error says it was not taken.
bool listenToKeys(GError** error) {
    AtspiDeviceListener* keys = atspi_device_listener_new(heard, nullptr, nullptr);
    const AtspiKeyEventMask types = (1 << ATSPI_KEY_PRESSED_EVENT) | (1 << ATSPI_KEY_RELEASED_EVENT);
    const auto sync = AtspiKeyListenerSyncType(ATSPI_KEYLISTENER_SYNCHRONOUS | ATSPI_KEYLISTENER_CANCONSUME);
    for (AtspiKeyMaskType mask = 0; mask < 256 && !*error; ++mask) atspi_register_keystroke_listener(keys, nullptr, mask, types, sync, error);
    return !*error;
}

}  // namespace

int main(int argc, char** argv) {
    const bool keys = argc == 3 && std::strcmp(argv[1], "--keys") == 0;
    if (keys) consumed = guint(std::strtoul(argv[2], nullptr, 10));
    if (atspi_init() < 0) {
        std::fprintf(stderr, "atspi_listener: no accessibility bus\n");
        return 1;
    }
    AtspiEventListener* listener = atspi_event_listener_new(seen, nullptr, nullptr);
    GError* error = nullptr;
    if (!atspi_event_listener_register(listener, "window:activate", &error) || (keys && !listenToKeys(&error))) {
        std::fprintf(stderr, "atspi_listener: cannot listen: %s\n", error ? error->message : "no reason given");
        return 1;
    }
    std::printf("listening\n");
    std::fflush(stdout);
    atspi_event_main();
    return 0;
}
