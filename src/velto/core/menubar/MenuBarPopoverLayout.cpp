#include "velto/core/menubar/MenuBarPopoverLayout.h"

#include <QDateTime>
#include <QLocale>
#include <algorithm>
#include <cmath>

#include "velto/core/indicators/OverlayChrome.h"

namespace velto {

namespace {

std::string trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return std::string(text.substr(first, last - first + 1));
}

constexpr std::string_view middleDot = "\u00B7";

std::string twoDigits(long long value) {
    std::string digits = std::to_string(value);
    return digits.size() < 2 ? "0" + digits : digits;
}

}  // namespace

MenuBarBadgeStyle MenuBarPopoverLayout::badgeStyle(const MenuBarViewState::Phase& phase) {
    using Kind = MenuBarViewState::Phase::Kind;
    switch (phase.kind()) {
        case Kind::idle:
            return {"Ready", VeltoStyle::ok, VeltoStyle::ok.opacity(0.14)};
        case Kind::preparing:
            return {"Preparing", VeltoStyle::warn, VeltoStyle::warn.opacity(0.18)};
        case Kind::recording:
            return {"Recording", VeltoStyle::live, VeltoStyle::live.opacity(0.18)};
        case Kind::transcribing:
            return {"Transcribing", VeltoStyle::sonicAccent, VeltoStyle::sonicAccent.opacity(0.18)};
        case Kind::error:
            // The message itself is the tooltip's.
            return {"Needs setup", VeltoStyle::warn, VeltoStyle::warn.opacity(0.18)};
    }
    return {"Ready", VeltoStyle::ok, VeltoStyle::ok.opacity(0.14)};
}

std::vector<MenuBarPopoverRow> MenuBarPopoverLayout::menuRows(bool allGranted) {
    std::vector<MenuBarPopoverRow> rows;
    if (!allGranted)
        rows.push_back(
            {MenuBarPopoverAction::openOnboarding, "exclamationmark.shield.fill", "Setup permissions\u2026", "", VeltoStyle::warn, true});
    rows.push_back({MenuBarPopoverAction::openSettings, "slider.horizontal.3", "Settings\u2026", "Ctrl+,", VeltoStyle::fg2});
    rows.push_back({MenuBarPopoverAction::restart, "arrow.clockwise", "Restart Ravik", "Ctrl+R", VeltoStyle::fg2});
    rows.push_back({MenuBarPopoverAction::quit, "power", "Quit Ravik", "Ctrl+Q", VeltoStyle::fg2});
    return rows;
}

std::string MenuBarPopoverLayout::engineFamily(const std::string& engineName) {
    if (const auto open = engineName.find('('); open != std::string::npos) return trimmed(std::string_view(engineName).substr(0, open));
    if (const auto dot = engineName.find(middleDot); dot != std::string::npos) return trimmed(std::string_view(engineName).substr(0, dot));
    return engineName;
}

std::string MenuBarPopoverLayout::engineDetail(const std::string& engineName) {
    const auto open = engineName.find('(');
    if (open != std::string::npos && engineName.find(')') != std::string::npos) {
        // A ")" before the "(" bounds nothing: the first one after it closes.
        const auto close = engineName.find(')', open);
        return close == std::string::npos ? std::string() : engineName.substr(open + 1, close - open - 1);
    }
    if (const auto dot = engineName.find(middleDot); dot != std::string::npos)
        return trimmed(std::string_view(engineName).substr(dot + middleDot.size()));
    return "Local";
}

std::string MenuBarPopoverLayout::relativeTime(std::chrono::system_clock::time_point date, std::chrono::system_clock::time_point now) {
    const double seconds = std::chrono::duration<double>(now - date).count();
    if (seconds < 60) return "just now";
    if (seconds < 3600) return std::to_string(static_cast<long long>(seconds / 60)) + " min ago";
    if (seconds < 86400) return std::to_string(static_cast<long long>(seconds / 3600)) + " hr ago";
    const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count();
    return QLocale().toString(QDateTime::fromMSecsSinceEpoch(milliseconds), QLocale::ShortFormat).toStdString();
}

std::string MenuBarPopoverLayout::transcriptMeta(const TranscriptStore::Entry& entry) {
    // Whole seconds; the stored duration is outside input, so keep the
    // conversion defined for any finite value.
    const auto whole = static_cast<long long>(std::clamp(std::trunc(entry.duration), -1e15, 1e15));
    return entry.appName.value_or("-") + " \u00B7 " + std::to_string(whole / 60) + ":" + twoDigits(whole % 60);
}

Point MenuBarPopoverLayout::origin(Size size, std::optional<Rect> iconFrame, const ScreenProviding& screens) {
    if (!iconFrame) {
        const auto screen = OverlayChrome::screenUnder(screens.pointerLocation(), screens);
        if (!screen) return {};
        const Rect& visible = screen->visibleFrame;
        return {visible.maxX() - size.width - cornerInset, visible.maxY() - size.height - cornerInset};
    }
    Point origin{iconFrame->midX() - size.width / 2, iconFrame->y - size.height};
    const auto screen = OverlayChrome::screenUnder({iconFrame->midX(), iconFrame->y + iconFrame->height / 2}, screens);
    if (!screen) return origin;
    const Rect& visible = screen->visibleFrame;
    if (origin.y < visible.y) origin.y = iconFrame->maxY();  // a panel at the bottom: open upwards
    origin.x = std::max(visible.x, std::min(origin.x, visible.maxX() - size.width));
    origin.y = std::max(visible.y, std::min(origin.y, visible.maxY() - size.height));
    return origin;
}

}  // namespace velto
