#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/log/Log.h"

namespace testsupport {

// While alive, records every signpost interval as "begin <name>" and "end <name>", in order,
// and the subsystems they were logged under.
class SignpostRecorder {
public:
    SignpostRecorder() : sink_(std::make_shared<Sink>()) { previous_ = platform::log::setSignpostSink(sink_); }
    ~SignpostRecorder() { platform::log::setSignpostSink(previous_); }
    SignpostRecorder(const SignpostRecorder&) = delete;
    SignpostRecorder& operator=(const SignpostRecorder&) = delete;

    std::vector<std::string> events() const {
        std::lock_guard lock(sink_->mutex);
        return sink_->events;
    }
    std::vector<std::string> subsystems() const {
        std::lock_guard lock(sink_->mutex);
        return sink_->subsystems;
    }

private:
    struct Sink final : platform::log::SignpostSink {
        void begin(std::string_view subsystem, std::string_view name) override { record(subsystem, "begin ", name); }
        void end(std::string_view subsystem, std::string_view name) override { record(subsystem, "end ", name); }
        void record(std::string_view subsystem, const char* what, std::string_view name) {
            std::lock_guard lock(mutex);
            events.push_back(what + std::string(name));
            subsystems.emplace_back(subsystem);
        }
        mutable std::mutex mutex;
        std::vector<std::string> events;
        std::vector<std::string> subsystems;
    };

    std::shared_ptr<Sink> sink_;
    std::shared_ptr<platform::log::SignpostSink> previous_;
};

}  // namespace testsupport
