#include "platform/desktop/XdgAutostartLoginItem.h"

#include <unistd.h>

#include <QCoreApplication>
#include <cerrno>
#include <system_error>

#include "platform/desktop/DesktopLog.h"
#include "platform/desktop/LoginItemError.h"
#include "platform/sys/FileIO.h"
#include "platform/sys/StandardPaths.h"

namespace platform::desktop {

namespace fs = std::filesystem;

namespace {

constexpr const char* logCategory = "LoginItem";
constexpr const char* mainGroup = "[Desktop Entry]";

void logProblem(const std::string& message) {
    logDesktop(platform::log::OsLogType::error, logCategory, message);
}

std::string_view trimmed(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

// The program as one argument of Exec: quoted, with the characters a quoted
// argument reserves and the percent sign of field codes escaped.
std::string execArgument(const fs::path& program) {
    std::string argument = "\"";
    for (char c : program.string()) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && c != '\t' && c != '\n' && c != '\r') || byte == 0x7f) throw LoginItemError::unrepresentableProgram(program);
        if (c == '"' || c == '`' || c == '$' || c == '\\') argument += '\\';
        if (c == '%') argument += '%';
        argument += c;
    }
    return argument + "\"";
}

// The string escapes of desktop-entry values, applied after the quoting.
std::string escapedValue(std::string_view value) {
    std::string escaped;
    for (char c : value) {
        switch (c) {
            case '\\':
                escaped += "\\\\";
                break;
            case '\n':
                escaped += "\\n";
                break;
            case '\t':
                escaped += "\\t";
                break;
            case '\r':
                escaped += "\\r";
                break;
            default:
                escaped += c;
        }
    }
    return escaped;
}

}  // namespace

fs::path XdgAutostartLoginItem::defaultFolder() {
    return platform::sys::configHome() / "autostart";
}

fs::path XdgAutostartLoginItem::runningProgram() {
    std::error_code error;
    fs::path program = fs::read_symlink("/proc/self/exe", error);
    // A program replaced on disk since it started reads as "<path> (deleted)".
    if (!error && fs::exists(program, error)) return program;
    return QCoreApplication::applicationFilePath().toStdString();
}

XdgAutostartLoginItem::XdgAutostartLoginItem(fs::path program, fs::path folder)
    : program_(std::move(program)), folder_(std::move(folder)) {}

std::string XdgAutostartLoginItem::desktopEntry(const fs::path& program) {
    if (!program.is_absolute()) throw LoginItemError::unrepresentableProgram(program);
    return std::string(mainGroup) +
           "\n"
           "Type=Application\n"
           "Name=Ravik\n"
           "Exec=" +
           escapedValue(execArgument(program)) +
           "\n"
           "X-GNOME-Autostart-enabled=true\n";
}

bool XdgAutostartLoginItem::isHidden(std::string_view entry) {
    bool inMainGroup = false;
    bool hidden = false;
    while (!entry.empty()) {
        const std::size_t end = entry.find('\n');
        std::string_view line = entry.substr(0, end);
        entry.remove_prefix(end == std::string_view::npos ? entry.size() : end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        line = trimmed(line);
        if (line.empty() || line.front() == '#') continue;
        if (line.front() == '[') {
            inMainGroup = line == mainGroup;
            continue;
        }
        const std::size_t equals = line.find('=');
        if (!inMainGroup || equals == std::string_view::npos) continue;
        // A key given twice takes its last value.
        if (trimmed(line.substr(0, equals)) == "Hidden") hidden = trimmed(line.substr(equals + 1)) == "true";
    }
    return hidden;
}

LoginItemStatus XdgAutostartLoginItem::status() {
    const fs::path path = entryPath();
    std::error_code error;
    const fs::file_status file = fs::status(path, error);
    if (!fs::exists(file)) {
        if (error && error != std::errc::no_such_file_or_directory) logProblem("Cannot examine " + path.string() + ": " + error.message());
        return LoginItemStatus::notRegistered;
    }
    // Opening anything else (a pipe, a device) could block or never end.
    if (!fs::is_regular_file(file)) {
        logProblem(path.string() + " is not a file");
        return LoginItemStatus::notRegistered;
    }
    try {
        const auto entry = platform::sys::readFile(path, maximumEntrySize);
        if (!entry) {
            logProblem(path.string() + " is too large for an autostart entry");
            return LoginItemStatus::notRegistered;
        }
        return isHidden(*entry) ? LoginItemStatus::notRegistered : LoginItemStatus::enabled;
    } catch (const platform::Error& failure) {
        logProblem(failure.description());
        return LoginItemStatus::notRegistered;
    }
}

void XdgAutostartLoginItem::registerItem() {
    platform::sys::writeFileAtomically(entryPath(), desktopEntry(program_), 0644);
}

void XdgAutostartLoginItem::unregisterItem() {
    const fs::path path = entryPath();
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) throw platform::SystemError::fromErrno(errno, "Could not remove", path);
}

}  // namespace platform::desktop
