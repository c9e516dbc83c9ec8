#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velto/core/KeystrokePreset.h"
#include "velto/core/SpokenShortcut.h"

namespace velto {

// What a shortcut row shows and the records it hands back, without widgets.
struct ShortcutRowModel {
    // The phrases in the row's one-line summary.
    static std::string phraseSummary(const std::vector<std::string>& phrases);
    // The editor's text when it opens.
    static std::string draftText(const std::vector<std::string>& phrases);
    // The phrases a draft commits: comma-separated pieces, trimmed, empty
    // ones dropped, in typed order with case and repeats; a draft without any
    // piece keeps `current`.
    static std::vector<std::string> committedPhrases(std::string_view draft, const std::vector<std::string>& current);
    // The hit badge's text; nothing for no hits.
    static std::optional<std::string> hitsBadgeText(std::int64_t hits);
    // The shortcut with the preset's key stroke.
    static SpokenShortcut withPreset(SpokenShortcut shortcut, const KeystrokePreset& preset);
};

}  // namespace velto
