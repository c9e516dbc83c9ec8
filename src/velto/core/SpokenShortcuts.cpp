#include "velto/core/SpokenShortcuts.h"

#include <algorithm>
#include <limits>
#include <nlohmann/json.hpp>

#include "platform/text/Unicode.h"
#include "velto/core/CharacterClasses.h"
#include "velto/core/HitCount.h"
#include "velto/core/HotkeyFormatter.h"
#include "velto/core/JsonCoding.h"
#include "velto/core/ModifierFlags.h"
#include "velto/core/TextPattern.h"

namespace velto {

// A plain key keeps its stored label ("Tab", "←"); with modifiers the label
// names the keys that are pressed here.
std::string SpokenShortcut::label() const {
    return modifiers == 0 ? displayName : HotkeyFormatter::strokeName(keycode, modifiers);
}

namespace {
using nlohmann::json;
using nlohmann::ordered_json;

// Flags are never negative; any other value reads as "no modifiers".
std::optional<std::uint64_t> modifierFlags(const json& value) {
    if (value.is_number_unsigned()) return value.get<std::uint64_t>();
    auto integer = JsonCoding::integer(value);
    if (!integer || *integer < 0) return std::nullopt;
    return static_cast<std::uint64_t>(*integer);
}

std::optional<SpokenShortcut> decodeEntry(const json& element) {
    auto read = [&](const char* key, auto reader) {
        auto* value = JsonCoding::member(element, key);
        return value ? reader(*value) : std::nullopt;
    };
    auto phrases = read("phrases", JsonCoding::strings);
    // A key code that cannot be posted is as unusable as a missing one.
    auto keycode = read("keycode", JsonCoding::integer);
    if (!phrases || !keycode || *keycode < 0 || *keycode > std::numeric_limits<std::uint16_t>::max()) return std::nullopt;

    auto idText = read("id", JsonCoding::string);
    auto id = idText ? platform::sys::Uuid::parse(*idText) : std::nullopt;
    auto modifiers = read("modifiers", modifierFlags).value_or(0);
    auto displayName = read("displayName", JsonCoding::string);
    return SpokenShortcut{.id = id ? *id : platform::sys::Uuid::random(),
                          .phrases = std::move(*phrases),
                          .keycode = static_cast<std::uint16_t>(*keycode),
                          .modifiers = modifiers,
                          .displayName = displayName ? std::move(*displayName) : HotkeyFormatter::strokeName(*keycode, modifiers),
                          .enabled = read("enabled", JsonCoding::boolean).value_or(true),
                          .hits = read("hits", JsonCoding::integer).value_or(0)};
}

ordered_json encode(const std::vector<SpokenShortcut>& shortcuts) {
    auto document = ordered_json::array();
    for (const auto& s : shortcuts)
        document.push_back({{"displayName", s.displayName},
                            {"enabled", s.enabled},
                            {"hits", s.hits},
                            {"id", s.id.string()},
                            {"keycode", s.keycode},
                            {"modifiers", s.modifiers},
                            {"phrases", s.phrases}});
    return document;
}

SpokenShortcut builtIn(std::vector<std::string> phrases, std::uint16_t keycode, std::uint64_t modifiers, std::string displayName) {
    return {platform::sys::Uuid::random(), std::move(phrases), keycode, modifiers, std::move(displayName), true, 0};
}

struct Hit {
    TextPattern::Range range;  // UTF-16 code units of the transcript
    std::size_t shortcutIndex;
    std::size_t phraseLength;  // user-perceived characters of the trimmed phrase
};
}  // namespace

const std::vector<SpokenShortcut>& SpokenShortcuts::defaults() {
    constexpr auto command = ModifierFlags::command;
    static const std::vector<SpokenShortcut> list{
        builtIn({"press tab", "tab key", "next field"}, 48, 0, "Tab"),
        builtIn({"press return", "press enter", "hit enter"}, 36, 0, "⏎"),
        builtIn({"press escape", "press esc", "escape key"}, 53, 0, "esc"),
        builtIn({"press space", "space bar"}, 49, 0, "Space"),
        builtIn({"press delete", "press backspace"}, 51, 0, "⌫"),
        builtIn({"select all"}, 0, command, "⌘ A"),
        builtIn({"press undo", "undo that"}, 6, command, "⌘ Z"),
        builtIn({"press redo"}, 6, command | ModifierFlags::shift, "⌘ ⇧ Z"),
        builtIn({"press save", "save file"}, 1, command, "⌘ S"),
        builtIn({"press find"}, 3, command, "⌘ F"),
    };
    return list;
}

SpokenShortcuts::SpokenShortcuts(WallClock clock, QObject* parent) : QObject(parent), file_(fileName, "SpokenShortcuts", maxFileBytes) {
    load(clock);
}

void SpokenShortcuts::load(const WallClock& clock) {
    auto loaded = file_.loadList(shortcuts_, decodeEntry, clock, encode);
    if (!StoreFile::holdsEntries(loaded)) shortcuts_ = defaults();
    if (StoreFile::mayWriteReplacement(loaded)) save();
}

void SpokenShortcuts::setShortcuts(std::vector<SpokenShortcut> shortcuts) {
    shortcuts_ = std::move(shortcuts);
    emit shortcutsChanged();
}

void SpokenShortcuts::save() {
    file_.write(encode(shortcuts_));
}

bool SpokenShortcuts::update(const SpokenShortcut& shortcut) {
    return file_.update(shortcuts_, shortcut, encode, [this] { emit shortcutsChanged(); });
}

bool SpokenShortcuts::add(const SpokenShortcut& shortcut) {
    return file_.add(shortcuts_, shortcut, encode, [this] { emit shortcutsChanged(); });
}

bool SpokenShortcuts::remove(const platform::sys::Uuid& id) {
    return file_.remove(shortcuts_, id, encode, [this] { emit shortcutsChanged(); });
}

void SpokenShortcuts::restoreDefaults() {
    setShortcuts(defaults());
    save();
}

std::vector<InjectionSegment> SpokenShortcuts::tokenize(std::string_view transcript) {
    if (transcript.empty()) return {};
    auto text = platform::text::toUtf16(transcript);
    auto wholeText = [&] { return std::vector<InjectionSegment>{InjectionSegment::text(std::string(transcript))}; };

    std::vector<Hit> hits;
    bool anyActive = false;
    for (const auto& shortcut : shortcuts_) {
        if (!shortcut.enabled || shortcut.phrases.empty()) continue;
        anyActive = true;
        auto index = static_cast<std::size_t>(
            std::find_if(shortcuts_.begin(), shortcuts_.end(), [&](const auto& s) { return s.id == shortcut.id; }) - shortcuts_.begin());
        for (const auto& phrase : shortcut.phrases) {
            auto trimmed = CharacterClasses::trimmed(phrase, CharacterClasses::isSpaceOrTab);
            if (trimmed.empty()) continue;
            auto pattern = TextPattern::compile(TextPattern::wholeWord(TextPattern::literal(platform::text::toUtf16(trimmed), true)));
            if (!pattern) continue;
            auto length = platform::text::graphemeClusters(trimmed).size();
            for (auto range : pattern->matches(text)) hits.push_back({range, index, length});
        }
    }
    if (!anyActive || hits.empty()) return wholeText();

    // Earliest first; at one start the longer phrase wins, then the order found.
    std::stable_sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) {
        if (a.range.start != b.range.start) return a.range.start < b.range.start;
        return a.phraseLength > b.phraseLength;
    });
    std::vector<Hit> kept;
    std::size_t lastEnd = 0;
    for (const auto& hit : hits) {
        if (hit.range.start < lastEnd) continue;
        kept.push_back(hit);
        lastEnd = hit.range.end;
    }

    std::vector<InjectionSegment> segments;
    auto counted = shortcuts_;
    std::size_t cursor = 0;
    for (const auto& hit : kept) {
        if (cursor < hit.range.start) {
            auto before = std::u16string_view(text).substr(cursor, hit.range.start - cursor);
            while (!before.empty() && before.back() == u' ') before.remove_suffix(1);
            if (!before.empty()) segments.push_back(InjectionSegment::text(platform::text::toUtf8(before)));
        }
        const auto& shortcut = shortcuts_[hit.shortcutIndex];
        segments.push_back(InjectionSegment::key(shortcut.keycode, shortcut.modifiers));
        counted[hit.shortcutIndex].hits = saturatingAdd(counted[hit.shortcutIndex].hits, 1);
        cursor = hit.range.end;
        if (cursor < text.size() && text[cursor] == u' ') ++cursor;  // only one space after a key stroke
    }
    if (cursor < text.size()) segments.push_back(InjectionSegment::text(platform::text::toUtf8(std::u16string_view(text).substr(cursor))));
    // Counts that would make the file too large to read back are not kept: the
    // dictation goes on with its segments.
    file_.replace(shortcuts_, std::move(counted), encode, [this] { emit shortcutsChanged(); });
    return segments;
}

std::string SpokenShortcuts::displayForm(const std::vector<InjectionSegment>& segments) {
    std::string out;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        if (i > 0) out += ' ';
        const auto& segment = segments[i];
        if (segment.isText())
            out += segment.text();
        else
            out += "[" + HotkeyFormatter::strokeName(segment.key().keycode, segment.key().modifiers) + "]";
    }
    return out;
}

}  // namespace velto
