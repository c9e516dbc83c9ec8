#include "korvane/shared/AppLogger.h"

#include <time.h>

#include <chrono>
#include <cstdio>
#include <mutex>

#include "platform/log/Log.h"

namespace korvane {

namespace {
std::mutex& subsystemMutex() {
    static std::mutex m;
    return m;
}

std::string& subsystemStorage() {
    static std::string s = "com.tessaly";
    return s;
}

platform::log::OsLogType osLogType(AppLogger::Level level) {
    using T = platform::log::OsLogType;
    switch (level) {
        case AppLogger::Level::debug: return T::debug;
        case AppLogger::Level::info: return T::info;
        case AppLogger::Level::notice: return T::defaultType;
        case AppLogger::Level::warning: return T::error;
        case AppLogger::Level::error: return T::error;
        case AppLogger::Level::fault: return T::fault;
    }
    return T::defaultType;
}

std::string currentTimeText() {
    auto now = std::chrono::system_clock::now();
    auto seconds = std::chrono::system_clock::to_time_t(now);
    auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local{};
    ::localtime_r(&seconds, &local);
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d.%03d", local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(millis));
    return buffer;
}
}  // namespace

std::optional<AppLogger::Level> AppLogger::level(int rawValue) {
    if (rawValue < 0 || rawValue > 5) return std::nullopt;
    return static_cast<Level>(rawValue);
}

std::string_view AppLogger::tag(Level level) {
    switch (level) {
        case Level::debug: return "DEBUG";
        case Level::info: return "INFO";
        case Level::notice: return "NOTICE";
        case Level::warning: return "WARN";
        case Level::error: return "ERROR";
        case Level::fault: return "FAULT";
    }
    return "INFO";
}

std::string AppLogger::defaultSubsystem() {
    std::lock_guard lock(subsystemMutex());
    return subsystemStorage();
}

void AppLogger::setDefaultSubsystem(std::string subsystem) {
    std::lock_guard lock(subsystemMutex());
    subsystemStorage() = std::move(subsystem);
}

AppLogger::AppLogger(std::string category) : AppLogger(defaultSubsystem(), std::move(category)) {}

AppLogger::AppLogger(std::string subsystem, std::string category)
    : subsystem_(std::move(subsystem)), category_(std::move(category)) {}

void AppLogger::log(Level level, std::string_view message) const {
    auto type = osLogType(level);
    if (auto sink = platform::log::osLogSink(); sink && sink->isEnabled(type))
        sink->write({subsystem_, category_, type, std::string(message)});
    if (level == Level::warning || level == Level::error || level == Level::fault)
        logToConsoleSynchronously(level, category_, message);
}

void AppLogger::logToConsoleSynchronously(Level level, std::string_view category, std::string_view message) {
    std::string line;
    line.reserve(message.size() + category.size() + 40);
    line += '[';
    line += currentTimeText();
    line += "] [";
    line += tag(level);
    line += "] [Korvane.";
    line += category;
    line += "] ";
    line += message;
    line += '\n';
    std::string failure;
    if (!platform::log::writeToStandardError(line, failure))
        platform::log::writeToStandardOutput("Failed to write to stderr: " + failure + "\n");
}

}  // namespace korvane
