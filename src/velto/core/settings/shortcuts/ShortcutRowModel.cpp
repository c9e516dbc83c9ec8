#include "velto/core/settings/shortcuts/ShortcutRowModel.h"

#include "velto/core/CharacterClasses.h"

namespace velto {

namespace {
std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out += separator;
        out += parts[i];
    }
    return out;
}
}  // namespace

std::string ShortcutRowModel::phraseSummary(const std::vector<std::string>& phrases) {
    return joined(phrases, " \u00B7 ");
}

std::string ShortcutRowModel::draftText(const std::vector<std::string>& phrases) {
    return joined(phrases, ", ");
}

std::vector<std::string> ShortcutRowModel::committedPhrases(std::string_view draft, const std::vector<std::string>& current) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (start <= draft.size()) {
        std::size_t comma = draft.find(',', start);
        if (comma == std::string_view::npos) comma = draft.size();
        std::string piece = CharacterClasses::trimmed(draft.substr(start, comma - start), CharacterClasses::isWhitespaceOrNewline);
        if (!piece.empty()) pieces.push_back(std::move(piece));
        start = comma + 1;
    }
    return pieces.empty() ? current : pieces;
}

std::optional<std::string> ShortcutRowModel::hitsBadgeText(std::int64_t hits) {
    if (hits < 1) return std::nullopt;
    return std::to_string(hits) + "\u00D7";
}

SpokenShortcut ShortcutRowModel::withPreset(SpokenShortcut shortcut, const KeystrokePreset& preset) {
    shortcut.keycode = preset.keycode;
    shortcut.modifiers = preset.modifiers;
    shortcut.displayName = preset.displayName;
    return shortcut;
}

}  // namespace velto
