#include "platform/desktop/DesktopApplicationLauncher.h"

#include <QProcess>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/sys/Environment.h"
#include "platform/sys/StandardPaths.h"

namespace platform::desktop {

namespace {
namespace fs = std::filesystem;

std::vector<fs::path> applicationFolders() {
    std::vector<fs::path> folders{platform::sys::dataHome() / "applications"};
    auto dirs = platform::sys::environmentValue("XDG_DATA_DIRS");
    std::string list = dirs && !dirs->empty() ? *dirs : "/usr/local/share/:/usr/share/";
    std::size_t start = 0;
    while (start <= list.size()) {
        auto end = list.find(':', start);
        if (end == std::string::npos) end = list.size();
        fs::path folder(list.substr(start, end - start));
        if (folder.is_absolute()) folders.push_back(folder / "applications");
        start = end + 1;
    }
    return folders;
}

struct DesktopEntry {
    std::string name;
    bool application = false;
    bool hidden = false;
};

DesktopEntry readEntry(const fs::path& file) {
    DesktopEntry entry;
    std::ifstream in(file);
    std::string line;
    bool inMainGroup = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.starts_with('[')) {
            inMainGroup = line == "[Desktop Entry]";
            continue;
        }
        if (!inMainGroup) continue;
        auto equals = line.find('=');
        if (equals == std::string::npos) continue;
        auto key = line.substr(0, equals), value = line.substr(equals + 1);
        while (!key.empty() && key.back() == ' ') key.pop_back();
        while (!value.empty() && value.front() == ' ') value.erase(0, 1);
        if (key == "Name") entry.name = value;
        if (key == "Type") entry.application = value == "Application";
        if (key == "Hidden" || key == "NoDisplay") entry.hidden = entry.hidden || value == "true";
    }
    return entry;
}

std::string idFromName(const std::string& name) {
    std::string id;
    for (unsigned char c : name) id.push_back(c == ' ' ? '-' : static_cast<char>(std::tolower(c)));
    return id;
}

bool startDetached(const QString& program, const QStringList& arguments) {
    return QProcess::startDetached(program, arguments);
}
}  // namespace

std::optional<std::string> DesktopApplicationLauncher::desktopEntryId(const std::string& name) {
    if (name.empty()) return std::nullopt;
    auto wantedId = idFromName(name);
    for (const auto& folder : applicationFolders()) {
        std::error_code error;
        if (!fs::is_directory(folder, error)) continue;
        std::vector<fs::path> files;
        for (fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, error), end; !error && it != end;
             it.increment(error))
            if (it->path().extension() == ".desktop") files.push_back(it->path());
        std::sort(files.begin(), files.end());
        for (const auto& file : files) {
            auto relative = fs::relative(file, folder, error).replace_extension().string();
            std::replace(relative.begin(), relative.end(), '/', '-');
            // An id that looks like an option would be read as one by the launcher.
            if (relative.empty() || relative.front() == '-') continue;
            auto entry = readEntry(file);
            if (entry.application && !entry.hidden && (entry.name == name || relative == wantedId)) return relative;
        }
    }
    return std::nullopt;
}

bool DesktopApplicationLauncher::activateApplication(const std::string& name) {
    if (auto id = desktopEntryId(name); id && startDetached(QStringLiteral("gtk-launch"), {QString::fromStdString(*id)})) return true;
    // Desktops without an entry named "Terminal" still have a terminal emulator.
    if (name == "Terminal") return startDetached(QStringLiteral("x-terminal-emulator"), {});
    return false;
}

bool DesktopApplicationLauncher::runInTerminal(const std::vector<std::string>& arguments) {
    if (arguments.empty()) return false;
    QStringList list{QStringLiteral("-e")};
    for (const auto& argument : arguments) list << QString::fromStdString(argument);
    return startDetached(QStringLiteral("x-terminal-emulator"), list);
}

}  // namespace platform::desktop
