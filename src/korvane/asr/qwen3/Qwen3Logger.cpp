#include "korvane/asr/qwen3/Qwen3Logger.h"

#include "platform/log/Log.h"

namespace korvane {

namespace {

void write(platform::log::OsLogType type, const std::string& category, std::string_view message) {
    if (auto sink = platform::log::osLogSink(); sink && sink->isEnabled(type))
        sink->write({"Korvane", category, type, std::string(message)});
}

}  // namespace

void Qwen3Logger::debug(std::string_view message) const {
    write(platform::log::OsLogType::debug, category_, message);
}

void Qwen3Logger::info(std::string_view message) const {
    write(platform::log::OsLogType::info, category_, message);
}

void Qwen3Logger::error(std::string_view message) const {
    write(platform::log::OsLogType::error, category_, message);
}

bool Qwen3Logger::debugEnabled() const {
    auto sink = platform::log::osLogSink();
    return sink && sink->isEnabled(platform::log::OsLogType::debug);
}

}  // namespace korvane
