#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/log/Log.h"

namespace testsupport {

// While alive, captures every unified-log entry (all types enabled unless
// told otherwise) and every standard-error line instead of printing them.
class CapturingLog {
public:
    explicit CapturingLog(bool debugEnabled = true);
    ~CapturingLog();
    CapturingLog(const CapturingLog&) = delete;
    CapturingLog& operator=(const CapturingLog&) = delete;

    std::vector<platform::log::OsLogEntry> entries() const;
    std::vector<std::string> stderrLines() const;  // each with its trailing newline
    std::vector<std::string> messages() const;     // the unified-log messages only
    bool contains(const std::string& fragment) const;  // in any entry or line
    // A unified-log entry of exactly this text.
    bool hasMessage(const std::string& message) const;
    void clear();
    // Makes the standard-error writer fail with this text from now on.
    void failStandardError(std::string errorText);

    struct State;  // shared with the installed sink and writer

private:
    std::shared_ptr<State> state_;
    std::shared_ptr<platform::log::OsLogSink> previousSink_;
    platform::log::StandardErrorWriter previousWriter_;
};

}  // namespace testsupport
