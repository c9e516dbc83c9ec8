#include "platform/desktop/PulseAudioServer.h"

#include <pulse/pulseaudio.h>

namespace platform::desktop {

namespace {

struct Query {
    pa_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    bool done = false;
    std::optional<std::string> defaultSource;
    std::optional<PulseAudioSource> source;

    ~Query() {
        if (context) {
            pa_context_disconnect(context);
            pa_context_unref(context);
        }
        if (loop) pa_mainloop_free(loop);
    }

    // Runs the loop until done or the deadline; false on timeout or failure.
    bool runUntilDone(std::chrono::steady_clock::time_point deadline) {
        while (!done) {
            auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            if (pa_mainloop_prepare(loop, int(left.count())) < 0 || pa_mainloop_poll(loop) < 0 || pa_mainloop_dispatch(loop) < 0)
                return false;
            auto state = pa_context_get_state(context);
            if (state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED) return false;
        }
        done = false;
        return true;
    }
};

}  // namespace

std::optional<PulseAudioSource> defaultPulseAudioSource(std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    Query query;
    query.loop = pa_mainloop_new();
    if (!query.loop) return std::nullopt;
    pa_proplist* properties = pa_proplist_new();
    pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, "Ravik");
    query.context = pa_context_new_with_proplist(pa_mainloop_get_api(query.loop), "Ravik", properties);
    pa_proplist_free(properties);
    if (!query.context) return std::nullopt;

    pa_context_set_state_callback(
        query.context,
        [](pa_context* context, void* user) {
            if (pa_context_get_state(context) == PA_CONTEXT_READY) static_cast<Query*>(user)->done = true;
        },
        &query);
    if (pa_context_connect(query.context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) return std::nullopt;
    if (!query.runUntilDone(deadline)) return std::nullopt;

    pa_operation* operation = pa_context_get_server_info(
        query.context,
        [](pa_context*, const pa_server_info* info, void* user) {
            auto* q = static_cast<Query*>(user);
            if (info && info->default_source_name && *info->default_source_name) q->defaultSource = info->default_source_name;
            q->done = true;
        },
        &query);
    if (!operation) return std::nullopt;
    bool answered = query.runUntilDone(deadline);
    pa_operation_unref(operation);
    if (!answered || !query.defaultSource) return std::nullopt;

    operation = pa_context_get_source_info_by_name(
        query.context, query.defaultSource->c_str(),
        [](pa_context*, const pa_source_info* info, int eol, void* user) {
            auto* q = static_cast<Query*>(user);
            if (info && !q->source) q->source = PulseAudioSource{info->name, info->sample_spec.rate, info->sample_spec.channels};
            if (eol) q->done = true;
        },
        &query);
    if (!operation) return std::nullopt;
    answered = query.runUntilDone(deadline);
    pa_operation_unref(operation);
    return answered ? query.source : std::nullopt;
}

}  // namespace platform::desktop
