#include "platform/desktop/ApplicationIdentities.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace platform::desktop {

namespace {

// Lower-case Linux identifiers and the identifiers they stand for.
constexpr std::array<std::pair<std::string_view, std::string_view>, 48> aliases{{
    // Terminals.
    {"gnome-terminal", "com.apple.Terminal"},
    {"gnome-terminal-server", "com.apple.Terminal"},
    {"org.gnome.terminal", "com.apple.Terminal"},
    {"org.gnome.console", "com.apple.Terminal"},
    {"kgx", "com.apple.Terminal"},
    {"konsole", "com.apple.Terminal"},
    {"org.kde.konsole", "com.apple.Terminal"},
    {"xfce4-terminal", "com.apple.Terminal"},
    {"xterm", "com.apple.Terminal"},
    {"uxterm", "com.apple.Terminal"},
    {"tilix", "com.apple.Terminal"},
    {"com.gexperts.tilix", "com.apple.Terminal"},
    {"terminator", "com.apple.Terminal"},
    {"alacritty", "com.apple.Terminal"},
    {"kitty", "net.kovidgoyal.kitty"},
    {"wezterm", "com.apple.Terminal"},
    {"org.wezfurlong.wezterm", "com.apple.Terminal"},
    {"com.mitchellh.ghostty", "com.mitchellh.ghostty"},
    // Editors.
    {"code", "com.microsoft.VSCode"},
    {"code-oss", "com.microsoft.VSCode"},
    {"vscodium", "com.microsoft.VSCode"},
    {"cursor", "com.todesktop.230313mzl4w4u92"},
    {"dev.zed.zed", "dev.zed.Zed"},
    {"zed", "dev.zed.Zed"},
    {"jetbrains-idea", "com.jetbrains.intellij"},
    {"jetbrains-idea-ce", "com.jetbrains.intellij"},
    {"jetbrains-pycharm", "com.jetbrains.pycharm"},
    {"jetbrains-pycharm-ce", "com.jetbrains.pycharm"},
    {"jetbrains-webstorm", "com.jetbrains.WebStorm"},
    {"sublime_text", "com.sublimetext.4"},
    // Chat.
    {"slack", "com.tinyspeck.slackmacgap"},
    {"discord", "com.hnc.Discord"},
    {"telegramdesktop", "ru.keepcoder.Telegram"},
    {"org.telegram.desktop", "ru.keepcoder.Telegram"},
    {"signal", "com.apple.MobileSMS"},
    // Writing.
    {"obsidian", "md.obsidian"},
    {"notion-app", "notion.id"},
    // Mail.
    {"thunderbird", "com.apple.mail"},
    {"org.mozilla.thunderbird", "com.apple.mail"},
    {"evolution", "com.apple.mail"},
    {"org.gnome.evolution", "com.apple.mail"},
    {"geary", "com.apple.mail"},
    {"org.gnome.geary", "com.apple.mail"},
    // The file manager and the desktop shell.
    {"org.gnome.nautilus", "com.apple.finder"},
    {"nautilus", "com.apple.finder"},
    {"dolphin", "com.apple.finder"},
    {"thunar", "com.apple.finder"},
    {"gnome-shell", "com.apple.dock"},
}};

}  // namespace

std::optional<std::string> applicationAlias(std::string_view linuxIdentifier) {
    std::string lower(linuxIdentifier);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    for (const auto& [linux, alias] : aliases)
        if (lower == linux) return std::string(alias);
    return std::nullopt;
}

std::vector<std::string_view> linuxIdentifiers(std::string_view identifier) {
    std::vector<std::string_view> found;
    for (const auto& [linux, alias] : aliases)
        if (alias == identifier) found.push_back(linux);
    return found;
}

}  // namespace platform::desktop
