#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

// The process's log: a stand-in for the platform's unified log (entries with a
// subsystem, a category and a type) and the synchronous standard-error writer.
// Tests replace either with a capturing sink (tests/support/CapturingLog.h).
namespace platform::log {

enum class OsLogType { debug, info, defaultType, error, fault };

struct OsLogEntry {
    std::string subsystem;
    std::string category;
    OsLogType type;
    std::string message;
};

class OsLogSink {
public:
    virtual ~OsLogSink() = default;
    virtual bool isEnabled(OsLogType type) const = 0;
    virtual void write(const OsLogEntry& entry) = 0;
};

// The installed unified-log sink. The default one keeps debug and info off and
// hands the other types to syslog.
std::shared_ptr<OsLogSink> osLogSink();
// Installs a sink (nullptr restores the default); returns the previous one.
std::shared_ptr<OsLogSink> setOsLogSink(std::shared_ptr<OsLogSink> sink);

// Writes the bytes to standard error in one synchronous call. On failure returns
// false and sets errorText to the cause.
using StandardErrorWriter = std::function<bool(std::string_view bytes, std::string& errorText)>;
bool writeToStandardError(std::string_view bytes, std::string& errorText);
// Replaces the writer (an empty function restores the real one); returns the previous one.
StandardErrorWriter setStandardErrorWriter(StandardErrorWriter writer);

// Writes the bytes to standard output (used only when standard error fails).
void writeToStandardOutput(std::string_view bytes);

// Signposts: intervals named for profiling. They cost nothing unless a sink is installed.
class SignpostSink {
public:
    virtual ~SignpostSink() = default;
    virtual void begin(std::string_view subsystem, std::string_view name) = 0;
    virtual void end(std::string_view subsystem, std::string_view name) = 0;
};
std::shared_ptr<SignpostSink> setSignpostSink(std::shared_ptr<SignpostSink> sink);

class SignpostInterval {
public:
    SignpostInterval(std::string subsystem, std::string name);
    ~SignpostInterval();
    SignpostInterval(const SignpostInterval&) = delete;
    SignpostInterval& operator=(const SignpostInterval&) = delete;

private:
    std::string subsystem_;
    std::string name_;
    std::shared_ptr<SignpostSink> sink_;
};

}  // namespace platform::log
