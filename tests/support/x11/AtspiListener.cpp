// An assistive technology at its smallest, as a screen reader, an on-screen
// keyboard or a magnifier starts: it registers for the windows' activations on
// the accessibility bus, says "listening" once the registry has it, and
// listens until it is stopped. A toolkit's accessibility bridge then hands
// each key event to the registry before its application sees it.
//
// With "--keys <keysyms>" it also listens to every key, as a screen reader
// does (every modifier mask, presses and releases, synchronously, free to
// consume), prints "press <keysym>" or "release <keysym>" for each, and
// consumes the keys given (decimal X key symbols separated by commas; 0
// consumes none). With "--slow <milliseconds>" after them it answers each key
// that late, as a busy screen reader does.
#include <atspi/atspi.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

void seen(AtspiEvent* event, void*) {
    g_boxed_free(ATSPI_TYPE_EVENT, event);
}

std::vector<guint> consumed;
unsigned slowMilliseconds = 0;

gboolean heard(AtspiDeviceEvent* stroke, void*) {
    std::printf("%s %u\n", stroke->type == ATSPI_KEY_PRESSED_EVENT ? "press" : "release", stroke->id);
    std::fflush(stdout);
    if (slowMilliseconds) usleep(slowMilliseconds * 1000);
    gboolean consume = false;
    for (guint key : consumed) consume = consume || (key != 0 && stroke->id == key);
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
    const bool keys = argc >= 3 && std::strcmp(argv[1], "--keys") == 0;
    if (keys)
        for (const char* at = argv[2]; *at; at += *at == ',') {
            char* end = nullptr;
            consumed.push_back(guint(std::strtoul(at, &end, 10)));
            if (end == at) break;
            at = end;
        }
    if (argc == 5 && std::strcmp(argv[3], "--slow") == 0) slowMilliseconds = unsigned(std::strtoul(argv[4], nullptr, 10));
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
