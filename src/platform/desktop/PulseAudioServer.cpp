#include "platform/desktop/PulseAudioServer.h"

#include <pulse/pulseaudio.h>

#include <utility>

#include "platform/desktop/PulseAudioConnection.h"

namespace platform::desktop {

PulseAudioConnection::PulseAudioConnection() {
    loop_ = pa_mainloop_new();
    if (!loop_) return;
    pa_proplist* properties = pa_proplist_new();
    pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, "Ravik");
    context_ = pa_context_new_with_proplist(pa_mainloop_get_api(loop_), "Ravik", properties);
    pa_proplist_free(properties);
}

PulseAudioConnection::~PulseAudioConnection() {
    if (context_) {
        pa_context_disconnect(context_);
        pa_context_unref(context_);
    }
    if (loop_) pa_mainloop_free(loop_);
}

PulseAudioConnection::Outcome PulseAudioConnection::connect(Deadline deadline) {
    if (!context_) return Outcome::failed;
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) return failure();
    return runUntil([this] { return pa_context_get_state(context_) == PA_CONTEXT_READY; }, deadline);
}

PulseAudioConnection::Outcome PulseAudioConnection::runUntil(const std::function<bool()>& done, Deadline deadline) {
    while (!done()) {
        auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return Outcome::timedOut;
        if (pa_mainloop_prepare(loop_, int(left.count())) < 0 || pa_mainloop_poll(loop_) < 0 || pa_mainloop_dispatch(loop_) < 0)
            return Outcome::failed;
        auto state = pa_context_get_state(context_);
        if (state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED) return failure();
    }
    return Outcome::done;
}

PulseAudioConnection::Outcome PulseAudioConnection::failure() const {
    const auto server = serverAfterFailure(context_);
    if (server == PulseAudioSourceReading::Server::notRunning) return Outcome::notRunning;
    if (server == PulseAudioSourceReading::Server::notAnswering) return Outcome::timedOut;
    return Outcome::failed;
}

PulseAudioSourceReading::Server serverAfterFailure(pa_context* context) {
    const int error = context ? pa_context_errno(context) : PA_OK;
    if (error == PA_ERR_CONNECTIONREFUSED || error == PA_ERR_CONNECTIONTERMINATED) return PulseAudioSourceReading::Server::notRunning;
    if (error == PA_ERR_TIMEOUT) return PulseAudioSourceReading::Server::notAnswering;
    return PulseAudioSourceReading::Server::answered;
}

PulseAudioSourceReading defaultPulseAudioSource(std::chrono::milliseconds timeout) {
    using Outcome = PulseAudioConnection::Outcome;
    auto deadline = std::chrono::steady_clock::now() + timeout;
    PulseAudioConnection connection;
    auto ended = [&connection](Outcome outcome) {
        const auto server = outcome == Outcome::timedOut ? PulseAudioSourceReading::Server::notAnswering : serverAfterFailure(connection.context());
        return PulseAudioSourceReading{std::nullopt, server};
    };
    if (auto outcome = connection.connect(deadline); outcome != Outcome::done) return ended(outcome);

    // What the two questions' callbacks hand back.
    struct Answers {
        bool done = false;
        std::optional<std::string> defaultSource;
        std::optional<PulseAudioSource> source;
    } answers;
    auto answered = [&answers] { return std::exchange(answers.done, false); };

    pa_operation* operation = pa_context_get_server_info(
        connection.context(),
        [](pa_context*, const pa_server_info* info, void* user) {
            auto* a = static_cast<Answers*>(user);
            if (info && info->default_source_name && *info->default_source_name) a->defaultSource = info->default_source_name;
            a->done = true;
        },
        &answers);
    if (!operation) return {};
    auto outcome = connection.runUntil(answered, deadline);
    pa_operation_unref(operation);
    if (outcome != Outcome::done) return ended(outcome);
    if (!answers.defaultSource) return {};

    operation = pa_context_get_source_info_by_name(
        connection.context(), answers.defaultSource->c_str(),
        [](pa_context*, const pa_source_info* info, int eol, void* user) {
            auto* a = static_cast<Answers*>(user);
            if (info && !a->source) a->source = PulseAudioSource{info->name, info->sample_spec.rate, info->sample_spec.channels};
            if (eol) a->done = true;
        },
        &answers);
    if (!operation) return {};
    outcome = connection.runUntil(answered, deadline);
    pa_operation_unref(operation);
    if (outcome != Outcome::done) return ended(outcome);
    return {answers.source};
}

}  // namespace platform::desktop
