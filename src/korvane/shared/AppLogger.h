#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace korvane {

// The package's logger: one per component, named by its category. Every message
// goes to the unified log; warnings, errors and faults are also written to
// standard error as "[HH:mm:ss.SSS] [TAG] [Korvane.<category>] <message>".
class AppLogger {
public:
    enum class Level : int { debug = 0, info = 1, notice = 2, warning = 3, error = 4, fault = 5 };

    // Level from its raw value; anything outside 0...5 gives nothing.
    static std::optional<Level> level(int rawValue);
    // The tag of the standard-error line: DEBUG, INFO, NOTICE, WARN, ERROR, FAULT.
    static std::string_view tag(Level level);

    // Process-wide subsystem for loggers made without one ("com.tessaly").
    static std::string defaultSubsystem();
    static void setDefaultSubsystem(std::string subsystem);

    explicit AppLogger(std::string category);
    AppLogger(std::string subsystem, std::string category);

    const std::string& subsystem() const { return subsystem_; }
    const std::string& category() const { return category_; }

    void debug(std::string_view message) const { log(Level::debug, message); }
    void info(std::string_view message) const { log(Level::info, message); }
    void notice(std::string_view message) const { log(Level::notice, message); }
    void warning(std::string_view message) const { log(Level::warning, message); }
    void error(std::string_view message) const { log(Level::error, message); }
    void fault(std::string_view message) const { log(Level::fault, message); }

    void log(Level level, std::string_view message) const;

    // Writes only the standard-error line.
    static void logToConsoleSynchronously(Level level, std::string_view category, std::string_view message);

private:
    std::string subsystem_;
    std::string category_;
};

}  // namespace korvane
