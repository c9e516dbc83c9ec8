#include "platform/desktop/PulseAudioSourceMonitor.h"

#include <pulse/pulseaudio.h>

#include <QMetaObject>
#include <QObject>
#include <condition_variable>
#include <mutex>
#include <utility>

#include "platform/desktop/PulseAudioConnection.h"

namespace platform::desktop {

// Everything but the constructor's wait and the answer's reading runs on the
// loop's thread, or under its lock.
struct PulseAudioSourceMonitor::Connection {
    std::function<void()> changed;
    std::chrono::milliseconds retry{};
    std::chrono::milliseconds deadline{};
    QObject receiver;  // on the owner's thread: the change notices go there
    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    pa_time_event* retryEvent = nullptr;
    pa_time_event* watchEvent = nullptr;
    bool waiting = false;      // for the server to finish connecting or to answer a question
    bool established = false;  // the context got through to the server

    mutable std::mutex mutex;
    std::condition_variable answeredSignal;
    std::optional<PulseAudioSourceReading> answer;

    pa_mainloop_api* api() const { return pa_threaded_mainloop_get_api(loop); }

    void connect() {
        beginWaiting();
        pa_proplist* properties = pa_proplist_new();
        pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, "Ravik");
        context = pa_context_new_with_proplist(api(), "Ravik", properties);
        pa_proplist_free(properties);
        if (!context) return lost(false);
        pa_context_set_state_callback(
            context, [](pa_context* c, void* self) { static_cast<Connection*>(self)->stateChanged(c); }, this);
        if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) lost(false);
    }

    void stateChanged(pa_context* c) {
        const pa_context_state_t state = pa_context_get_state(c);
        if (state == PA_CONTEXT_READY) {
            established = true;
            pa_context_set_subscribe_callback(
                c, [](pa_context*, pa_subscription_event_type_t, uint32_t, void* self) { static_cast<Connection*>(self)->query(); },
                this);
            const auto mask = pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SERVER | PA_SUBSCRIPTION_MASK_SOURCE);
            if (pa_operation* operation = pa_context_subscribe(c, mask, nullptr, nullptr)) pa_operation_unref(operation);
            query();
        } else if (state == PA_CONTEXT_AUTHORIZING) {
            // The server has just taken the connection. Connecting began
            // earlier, perhaps before it listened, and could take long on a
            // busy machine: its first answer gets a whole deadline from now.
            watchLater();
        } else if (state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED) {
            lost(std::exchange(established, false));
        }
    }

    // The server changed its sources or its default, or it is time to see
    // whether it still answers: ask again.
    void query() {
        if (!context) return;
        beginWaiting();
        pa_operation* operation = pa_context_get_server_info(
            context,
            [](pa_context* c, const pa_server_info* info, void* user) {
                auto* self = static_cast<Connection*>(user);
                if (!info) return self->failed(c);
                if (!info->default_source_name || !*info->default_source_name) return self->answered({});
                pa_operation* source = pa_context_get_source_info_by_name(
                    c, info->default_source_name,
                    [](pa_context* c, const pa_source_info* info, int eol, void* user) {
                        auto* self = static_cast<Connection*>(user);
                        if (eol < 0) self->failed(c);  // named, but gone
                        if (info) self->answered({PulseAudioSource{info->name, info->sample_spec.rate, info->sample_spec.channels}});
                    },
                    self);
                if (source) pa_operation_unref(source);
            },
            this);
        if (operation) pa_operation_unref(operation);
    }

    // Each wait gets a whole `deadline` before the watch judges it.
    void beginWaiting() {
        if (!std::exchange(waiting, true)) watchLater();
    }

    // Every `deadline`: an answer still missing means the server does not
    // answer; else ask again, since a stalled server announces nothing.
    void watch() {
        if (waiting)
            publish({std::nullopt, PulseAudioSourceReading::Server::notAnswering});
        else if (context && pa_context_get_state(context) == PA_CONTEXT_READY)
            query();
        watchLater();
    }

    void watchLater() {
        timeval when{};
        pa_timeval_add(pa_gettimeofday(&when), pa_usec_t(std::chrono::microseconds(deadline).count()));
        if (watchEvent) return api()->time_restart(watchEvent, &when);
        watchEvent = api()->time_new(
            api(), &when, [](pa_mainloop_api*, pa_time_event*, const timeval*, void* user) { static_cast<Connection*>(user)->watch(); },
            this);
    }

    // No server, or the connection to it was lost: a new connection later.
    // Right after losing one that was up, so that what is left (no server,
    // or one started again) shows at once, and nothing is said until then; a
    // failed attempt is said and the next comes after `retry`, so a server
    // that does not run costs one attempt per turn. A context that failed
    // cannot connect again; it goes when the retry comes, outside its own
    // callback.
    void lost(bool wasEstablished) {
        if (wasEstablished)
            waiting = false;  // for nothing any more
        else
            failed(context);
        if (retryEvent) return;
        timeval when{};
        pa_gettimeofday(&when);
        if (!wasEstablished) pa_timeval_add(&when, pa_usec_t(std::chrono::microseconds(retry).count()));
        retryEvent = api()->time_new(
            api(), &when,
            [](pa_mainloop_api* api, pa_time_event* event, const timeval*, void* user) {
                auto* self = static_cast<Connection*>(user);
                api->time_free(event);
                self->retryEvent = nullptr;
                self->dropContext();
                self->connect();
            },
            this);
    }

    void dropContext() {
        if (!context) return;
        pa_context_set_state_callback(context, nullptr, nullptr);
        pa_context_set_subscribe_callback(context, nullptr, nullptr);
        pa_context_disconnect(context);
        pa_context_unref(context);
        context = nullptr;
    }

    // A question or the connection failed. The library gives up on a server
    // that does not answer only after a long timeout of its own; that is
    // still no answer.
    void failed(pa_context* c) { answered({std::nullopt, serverAfterFailure(c)}); }

    void answered(PulseAudioSourceReading reading) {
        waiting = false;
        publish(std::move(reading));
    }

    void publish(PulseAudioSourceReading reading) {
        bool differs = false;
        {
            std::lock_guard lock(mutex);
            differs = answer != reading;
            answer = std::move(reading);
        }
        answeredSignal.notify_all();
        if (differs) QMetaObject::invokeMethod(&receiver, [this] { changed(); }, Qt::QueuedConnection);
    }
};

PulseAudioSourceMonitor::PulseAudioSourceMonitor(std::function<void()> changed, std::chrono::milliseconds retry,
                                                 std::chrono::milliseconds firstAnswer, std::chrono::milliseconds deadline)
    : connection_(std::make_unique<Connection>()) {
    Connection& c = *connection_;
    c.changed = std::move(changed);
    c.retry = retry;
    c.deadline = deadline;
    c.loop = pa_threaded_mainloop_new();
    if (!c.loop) return;
    pa_threaded_mainloop_set_name(c.loop, "ravik-sources");
    if (pa_threaded_mainloop_start(c.loop) < 0) {
        pa_threaded_mainloop_free(c.loop);
        c.loop = nullptr;
        return;
    }
    pa_threaded_mainloop_lock(c.loop);
    c.connect();
    c.watchLater();
    pa_threaded_mainloop_unlock(c.loop);
    if (firstAnswer.count() <= 0) return;
    std::unique_lock lock(c.mutex);
    c.answeredSignal.wait_for(lock, firstAnswer, [&c] { return c.answer.has_value(); });
}

PulseAudioSourceMonitor::~PulseAudioSourceMonitor() {
    Connection& c = *connection_;
    if (!c.loop) return;
    pa_threaded_mainloop_lock(c.loop);
    c.dropContext();
    if (c.retryEvent) c.api()->time_free(c.retryEvent);
    if (c.watchEvent) c.api()->time_free(c.watchEvent);
    c.retryEvent = c.watchEvent = nullptr;
    pa_threaded_mainloop_unlock(c.loop);
    pa_threaded_mainloop_stop(c.loop);
    pa_threaded_mainloop_free(c.loop);
}

std::optional<PulseAudioSourceReading> PulseAudioSourceMonitor::reading() const {
    std::lock_guard lock(connection_->mutex);
    return connection_->answer;
}

}  // namespace platform::desktop
