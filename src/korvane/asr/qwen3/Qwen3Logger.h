#pragma once

#include <string>
#include <string_view>

namespace korvane {

// The Qwen3 components write to the unified log only, under the subsystem "Korvane" and their
// type's name, and never to standard error.
class Qwen3Logger {
public:
    explicit Qwen3Logger(std::string category) : category_(std::move(category)) {}

    void debug(std::string_view message) const;
    void info(std::string_view message) const;
    void error(std::string_view message) const;
    // Whether debug lines are kept, so callers can skip building them.
    bool debugEnabled() const;

private:
    std::string category_;
};

}  // namespace korvane
