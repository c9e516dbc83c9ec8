#pragma once

#include <optional>
#include <string>
#include <utility>

namespace platform::desktop {

// What running a script gave.
struct AppleScriptResult {
    enum class Status {
        notCreated,  // the source could not even be taken in
        failed,      // compiling or running it reported an error
        succeeded,
    };
    struct ErrorInfo {
        std::string message;
        int number = 0;
        bool operator==(const ErrorInfo&) const = default;
    };

    Status status = Status::succeeded;
    std::optional<std::string> stringValue;  // succeeded: the result's text form, if it has one
    ErrorInfo error;                         // failed only

    static AppleScriptResult notCreated() { return {Status::notCreated, std::nullopt, {}}; }
    static AppleScriptResult failed(std::string message, int number) {
        return {Status::failed, std::nullopt, {std::move(message), number}};
    }
    static AppleScriptResult succeeded(std::optional<std::string> value = std::nullopt) {
        return {Status::succeeded, std::move(value), {}};
    }
};

// Compiles and runs a script synchronously on the calling thread.
class AppleScriptRunner {
public:
    virtual ~AppleScriptRunner() = default;
    virtual AppleScriptResult execute(const std::string& source) = 0;
};

}  // namespace platform::desktop
