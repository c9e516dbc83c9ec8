#include "platform/log/Log.h"

#include <syslog.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

namespace platform::log {

namespace {
class SyslogSink final : public OsLogSink {
public:
    bool isEnabled(OsLogType type) const override { return type != OsLogType::debug && type != OsLogType::info; }
    void write(const OsLogEntry& entry) override {
        int priority = LOG_NOTICE;
        if (entry.type == OsLogType::error) priority = LOG_ERR;
        if (entry.type == OsLogType::fault) priority = LOG_CRIT;
        ::syslog(LOG_USER | priority, "[%s:%s] %s", entry.subsystem.c_str(), entry.category.c_str(), entry.message.c_str());
    }
};

std::mutex& stateMutex() {
    static std::mutex m;
    return m;
}

std::shared_ptr<OsLogSink>& currentOsLogSink() {
    static std::shared_ptr<OsLogSink> sink = std::make_shared<SyslogSink>();
    return sink;
}

StandardErrorWriter& currentStandardErrorWriter() {
    static StandardErrorWriter writer;
    return writer;
}

std::shared_ptr<SignpostSink>& currentSignpostSink() {
    static std::shared_ptr<SignpostSink> sink;
    return sink;
}

bool writeFd(int fd, std::string_view bytes, std::string& errorText) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            errorText = std::strerror(errno);
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}
}  // namespace

std::shared_ptr<OsLogSink> osLogSink() {
    std::lock_guard lock(stateMutex());
    return currentOsLogSink();
}

std::shared_ptr<OsLogSink> setOsLogSink(std::shared_ptr<OsLogSink> sink) {
    std::lock_guard lock(stateMutex());
    auto previous = currentOsLogSink();
    currentOsLogSink() = sink ? std::move(sink) : std::make_shared<SyslogSink>();
    return previous;
}

bool writeToStandardError(std::string_view bytes, std::string& errorText) {
    StandardErrorWriter writer;
    {
        std::lock_guard lock(stateMutex());
        writer = currentStandardErrorWriter();
    }
    if (writer) return writer(bytes, errorText);
    return writeFd(STDERR_FILENO, bytes, errorText);
}

StandardErrorWriter setStandardErrorWriter(StandardErrorWriter writer) {
    std::lock_guard lock(stateMutex());
    auto previous = std::move(currentStandardErrorWriter());
    currentStandardErrorWriter() = std::move(writer);
    return previous;
}

void writeToStandardOutput(std::string_view bytes) {
    std::string ignored;
    writeFd(STDOUT_FILENO, bytes, ignored);
}

std::shared_ptr<SignpostSink> setSignpostSink(std::shared_ptr<SignpostSink> sink) {
    std::lock_guard lock(stateMutex());
    auto previous = std::move(currentSignpostSink());
    currentSignpostSink() = std::move(sink);
    return previous;
}

SignpostInterval::SignpostInterval(std::string subsystem, std::string name)
    : subsystem_(std::move(subsystem)), name_(std::move(name)) {
    {
        std::lock_guard lock(stateMutex());
        sink_ = currentSignpostSink();
    }
    if (sink_) sink_->begin(subsystem_, name_);
}

SignpostInterval::~SignpostInterval() {
    if (sink_) sink_->end(subsystem_, name_);
}

}  // namespace platform::log
