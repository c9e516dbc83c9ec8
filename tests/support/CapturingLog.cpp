#include "support/CapturingLog.h"

namespace testsupport {

struct CapturingLog::State {
    mutable std::mutex mutex;
    bool debugEnabled = true;
    std::vector<platform::log::OsLogEntry> entries;
    std::vector<std::string> lines;
    std::string failure;
};

namespace {
class Sink final : public platform::log::OsLogSink {
public:
    explicit Sink(std::shared_ptr<CapturingLog::State> s) : state(std::move(s)) {}
    bool isEnabled(platform::log::OsLogType type) const override;
    void write(const platform::log::OsLogEntry& entry) override;
    std::shared_ptr<CapturingLog::State> state;
};
}  // namespace

bool Sink::isEnabled(platform::log::OsLogType type) const {
    std::lock_guard lock(state->mutex);
    return state->debugEnabled || type != platform::log::OsLogType::debug;
}

void Sink::write(const platform::log::OsLogEntry& entry) {
    std::lock_guard lock(state->mutex);
    state->entries.push_back(entry);
}

CapturingLog::CapturingLog(bool debugEnabled) : state_(std::make_shared<State>()) {
    state_->debugEnabled = debugEnabled;
    previousSink_ = platform::log::setOsLogSink(std::make_shared<Sink>(state_));
    auto state = state_;
    previousWriter_ = platform::log::setStandardErrorWriter([state](std::string_view bytes, std::string& error) {
        std::lock_guard lock(state->mutex);
        if (!state->failure.empty()) {
            error = state->failure;
            return false;
        }
        state->lines.emplace_back(bytes);
        return true;
    });
}

CapturingLog::~CapturingLog() {
    platform::log::setOsLogSink(previousSink_);
    platform::log::setStandardErrorWriter(previousWriter_);
}

std::vector<platform::log::OsLogEntry> CapturingLog::entries() const {
    std::lock_guard lock(state_->mutex);
    return state_->entries;
}

std::vector<std::string> CapturingLog::stderrLines() const {
    std::lock_guard lock(state_->mutex);
    return state_->lines;
}

std::vector<std::string> CapturingLog::messages() const {
    std::lock_guard lock(state_->mutex);
    std::vector<std::string> out;
    for (auto& e : state_->entries) out.push_back(e.message);
    return out;
}

bool CapturingLog::contains(const std::string& fragment) const {
    std::lock_guard lock(state_->mutex);
    for (auto& e : state_->entries)
        if (e.message.find(fragment) != std::string::npos) return true;
    for (auto& l : state_->lines)
        if (l.find(fragment) != std::string::npos) return true;
    return false;
}

bool CapturingLog::hasMessage(const std::string& message) const {
    std::lock_guard lock(state_->mutex);
    for (auto& e : state_->entries)
        if (e.message == message) return true;
    return false;
}

void CapturingLog::clear() {
    std::lock_guard lock(state_->mutex);
    state_->entries.clear();
    state_->lines.clear();
}

void CapturingLog::failStandardError(std::string errorText) {
    std::lock_guard lock(state_->mutex);
    state_->failure = std::move(errorText);
}

}  // namespace testsupport
