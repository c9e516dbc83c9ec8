#include "velto/core/Vocabulary.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <numeric>

#include "platform/text/Unicode.h"
#include "velto/core/HitCount.h"
#include "velto/core/JsonCoding.h"
#include "velto/core/TextPattern.h"

namespace velto {

namespace {
using nlohmann::json;
using nlohmann::ordered_json;

std::optional<VocabularyEntry> decodeEntry(const json& element) {
    auto read = [&](const char* key, auto reader) {
        auto* value = JsonCoding::member(element, key);
        return value ? reader(*value) : std::nullopt;
    };
    auto from = read("from", JsonCoding::string);
    auto to = read("to", JsonCoding::string);
    if (!from || !to) return std::nullopt;
    // Every other field falls back to its default when missing or mistyped.
    auto idText = read("id", JsonCoding::string);
    auto id = idText ? platform::sys::Uuid::parse(*idText) : std::nullopt;
    return VocabularyEntry{id ? *id : platform::sys::Uuid::random(), std::move(*from), std::move(*to),
                       read("caseSensitive", JsonCoding::boolean).value_or(false),
                       read("wholeWord", JsonCoding::boolean).value_or(true), read("hits", JsonCoding::integer).value_or(0)};
}

ordered_json encode(const std::vector<VocabularyEntry>& entries) {
    auto document = ordered_json::array();
    for (const auto& entry : entries)
        document.push_back({{"caseSensitive", entry.caseSensitive},
                            {"from", entry.from},
                            {"hits", entry.hits},
                            {"id", entry.id.string()},
                            {"to", entry.to},
                            {"wholeWord", entry.wholeWord}});
    return document;
}

VocabularyEntry builtIn(std::string from, std::string to) {
    return {platform::sys::Uuid::random(), std::move(from), std::move(to), false, true, 0};
}
}  // namespace

const std::vector<VocabularyEntry>& Vocabulary::defaults() {
    static const std::vector<VocabularyEntry> list{
        builtIn("aye pee eye", "API"),         builtIn("kubernetes", "Kubernetes"), builtIn("nest jay ess", "NestJS"),
        builtIn("next jay ess", "Next.js"),    builtIn("ts config", "tsconfig"),    builtIn("type script", "TypeScript"),
        builtIn("java script", "JavaScript"),  builtIn("swift UI", "SwiftUI"),      builtIn("kor vane", "Korvane"),
        builtIn("parakeet", "Parakeet"),       builtIn("core M L", "CoreML"),       builtIn("post gres", "Postgres"),
        builtIn("react query", "React Query"), builtIn("git hub", "GitHub"),
    };
    return list;
}

Vocabulary::Vocabulary(WallClock clock, QObject* parent) : QObject(parent), file_(fileName, "Vocabulary", maxFileBytes) {
    auto loaded = file_.loadList(entries_, decodeEntry, clock, encode);
    if (!StoreFile::holdsEntries(loaded)) entries_ = defaults();
    if (StoreFile::mayWriteReplacement(loaded)) save();
}

void Vocabulary::setEntries(std::vector<VocabularyEntry> entries) {
    entries_ = std::move(entries);
    emit entriesChanged();
}

void Vocabulary::save() {
    file_.write(encode(entries_));
}

bool Vocabulary::update(const VocabularyEntry& entry) {
    return file_.update(entries_, entry, encode, [this] { emit entriesChanged(); });
}

bool Vocabulary::add(const VocabularyEntry& entry) {
    return file_.add(entries_, entry, encode, [this] { emit entriesChanged(); });
}

bool Vocabulary::remove(const platform::sys::Uuid& id) {
    return file_.remove(entries_, id, encode, [this] { emit entriesChanged(); });
}

void Vocabulary::restoreDefaults() {
    setEntries(defaults());
    save();
}

std::string Vocabulary::apply(std::string_view input) {
    if (entries_.empty()) return std::string(input);

    // Longest heard form first, so a phrase is replaced before the shorter
    // phrases inside it; equal lengths keep the user's order.
    std::vector<std::size_t> lengths;
    lengths.reserve(entries_.size());
    for (const auto& entry : entries_) lengths.push_back(platform::text::graphemeClusters(entry.from).size());
    std::vector<std::size_t> order(entries_.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return lengths[a] > lengths[b]; });

    auto text = platform::text::toUtf16(input);
    std::vector<VocabularyEntry> counted;  // the list with the new counts, from the first replacement
    for (auto position : order) {
        const auto& entry = entries_[position];
        if (entry.from.empty()) continue;
        auto literal = TextPattern::literal(platform::text::toUtf16(entry.from), !entry.caseSensitive);
        auto pattern = TextPattern::compile(entry.wholeWord ? TextPattern::wholeWord(literal) : literal);
        if (!pattern) continue;
        auto matches = pattern->matches(text);
        if (matches.empty()) continue;
        text = TextPattern::replacing(text, matches, platform::text::toUtf16(entry.to));
        if (counted.empty()) counted = entries_;
        counted[position].hits = saturatingAdd(counted[position].hits, static_cast<std::int64_t>(matches.size()));
    }
    // Counts that would make the file too large to read back are not kept: the
    // dictation goes on with its text.
    if (!counted.empty()) file_.replace(entries_, std::move(counted), encode, [this] { emit entriesChanged(); });
    return platform::text::toUtf8(text);
}

}  // namespace velto
