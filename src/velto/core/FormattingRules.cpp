#include "velto/core/FormattingRules.h"

#include <algorithm>
#include <array>
#include <nlohmann/json.hpp>

#include "platform/desktop/ApplicationIdentities.h"
#include "platform/text/Unicode.h"
#include "velto/core/CharacterClasses.h"
#include "velto/core/JsonCoding.h"
#include "velto/core/TextPattern.h"

namespace velto {

namespace {
using nlohmann::json;
using nlohmann::ordered_json;
using Rules = FormattingProfile::Rules;

constexpr const char* fallbackId = "default";

// The rule switches with their keys, in the file's (sorted) key order.
constexpr std::array<std::pair<const char*, bool Rules::*>, 6> ruleKeys{{
    {"addTrailingPunctuation", &Rules::addTrailingPunctuation},
    {"capitalizeSentences", &Rules::capitalizeSentences},
    {"newlineCommands", &Rules::newlineCommands},
    {"preserveTokens", &Rules::preserveTokens},
    {"smartQuotes", &Rules::smartQuotes},
    {"stripFillers", &Rules::stripFillers},
}};

std::optional<Rules> decodeRules(const json& object) {
    if (!object.is_object()) return std::nullopt;
    Rules rules;
    for (auto [key, field] : ruleKeys) {
        auto* value = JsonCoding::member(object, key);
        auto flag = value ? JsonCoding::boolean(*value) : std::nullopt;
        if (!flag) return std::nullopt;
        rules.*field = *flag;
    }
    return rules;
}

std::optional<FormattingProfile> decodeEntry(const json& element) {
    auto text = [&](const char* key) {
        auto* value = JsonCoding::member(element, key);
        return value ? JsonCoding::string(*value) : std::nullopt;
    };
    auto id = text("id"), name = text("name"), symbol = text("symbol");
    auto* bundleIdsValue = JsonCoding::member(element, "bundleIds");
    auto bundleIds = bundleIdsValue ? JsonCoding::strings(*bundleIdsValue) : std::nullopt;
    auto* rulesValue = JsonCoding::member(element, "rules");
    auto rules = rulesValue ? decodeRules(*rulesValue) : std::nullopt;
    if (!id || !name || !symbol || !bundleIds || !rules) return std::nullopt;
    return FormattingProfile{std::move(*id), std::move(*name), std::move(*symbol), std::move(*bundleIds), *rules};
}

ordered_json encode(const std::vector<FormattingProfile>& profiles) {
    auto document = ordered_json::array();
    for (const auto& profile : profiles) {
        ordered_json rules = ordered_json::object();
        for (auto [key, field] : ruleKeys) rules[key] = profile.rules.*field;
        document.push_back(
            {{"bundleIds", profile.bundleIds}, {"id", profile.id}, {"name", profile.name}, {"rules", rules}, {"symbol", profile.symbol}});
    }
    return document;
}

// --- the text pipeline ---

std::string stripFillers(const std::string& text) {
    static const auto fillers = TextPattern::compile(u"(?i)(?<![\\p{L}\\p{N}_])(um+|uh+|like, |you know, )(?![\\p{L}\\p{N}_])");
    if (!fillers) return text;
    auto removed = platform::text::toUtf8(fillers->replacingMatches(platform::text::toUtf16(text), u""));
    // One left-to-right pass over pairs: four spaces become two, three become two.
    std::string collapsed;
    collapsed.reserve(removed.size());
    for (std::size_t i = 0; i < removed.size(); ++i) {
        collapsed.push_back(removed[i]);
        if (removed[i] == ' ' && i + 1 < removed.size() && removed[i + 1] == ' ') ++i;
    }
    return CharacterClasses::trimmed(collapsed, CharacterClasses::isSpaceOrTab);
}

std::string applyNewlineCommands(const std::string& text) {
    static const auto paragraph = TextPattern::compile(u"(?i)\\bnew paragraph\\b");
    static const auto line = TextPattern::compile(u"(?i)\\bnew line\\b");
    auto u16 = platform::text::toUtf16(text);
    if (paragraph) u16 = paragraph->replacingMatches(u16, u"\n\n");
    if (line) u16 = line->replacingMatches(u16, u"\n");
    return platform::text::toUtf8(u16);
}

bool startsWithLetter(const std::string& cluster) {
    return CharacterClasses::isLetter(CharacterClasses::firstCodePoint(cluster));
}
bool startsWithDigit(const std::string& cluster) {
    return CharacterClasses::isDecimalDigit(CharacterClasses::firstCodePoint(cluster));
}

std::string smartenQuotes(const std::string& text) {
    auto clusters = platform::text::graphemeClusters(text);
    bool doubleOpens = true, singleOpens = true;
    std::string out;
    out.reserve(text.size() + text.size() / 4);
    for (std::size_t i = 0; i < clusters.size(); ++i) {
        const auto& c = clusters[i];
        if (c == "\"") {
            out += doubleOpens ? "\u201C" : "\u201D";
            doubleOpens = !doubleOpens;
        } else if (c == "'") {
            // An apostrophe inside a word ("don't") is not a quotation mark and
            // leaves the alternation of the real ones alone.
            bool insideWord = i > 0 && i + 1 < clusters.size() && startsWithLetter(clusters[i - 1]) && startsWithLetter(clusters[i + 1]);
            if (insideWord) {
                out += "\u2019";
            } else {
                out += singleOpens ? "\u2018" : "\u2019";
                singleOpens = !singleOpens;
            }
        } else {
            out += c;
        }
    }
    std::string dashed;
    dashed.reserve(out.size());
    for (std::size_t i = 0; i < out.size();) {
        if (out.compare(i, 4, " -- ") == 0) {
            dashed += "\u2014";
            i += 4;
        } else {
            dashed.push_back(out[i++]);
        }
    }
    return dashed;
}

std::string capitalizeSentences(const std::string& text) {
    if (text.empty()) return text;
    auto clusters = platform::text::graphemeClusters(text);
    bool capitalizeNext = true;
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < clusters.size(); ++i) {
        const auto& c = clusters[i];
        if (startsWithLetter(c)) {
            out += capitalizeNext ? platform::text::uppercased(c) : c;
            capitalizeNext = false;
            continue;
        }
        out += c;
        if (c == ".") {
            // A decimal point ("3.5") does not end a sentence.
            bool decimalPoint = i > 0 && i + 1 < clusters.size() && startsWithDigit(clusters[i - 1]) && startsWithDigit(clusters[i + 1]);
            if (!decimalPoint) capitalizeNext = true;
        } else if (c == "!" || c == "?" || c == "\n") {
            capitalizeNext = true;
        }
    }
    return out;
}

bool asksAQuestion(const std::string& trimmed) {
    // The question words must stand alone ("however" is no question); the
    // other prefixes end in a space, so they are whole words already.
    static constexpr std::array<std::string_view, 6> words{"who", "what", "when", "where", "why", "how"};
    static constexpr std::array<std::string_view, 10> prefixes{"is ",  "are ",   "do ",    "does ",   "did ",
                                                               "can ", "could ", "would ", "should ", "will "};
    auto lower = platform::text::lowercased(trimmed);
    for (auto word : words) {
        if (!lower.starts_with(word)) continue;
        auto rest = std::string_view(lower).substr(word.size());
        if (rest.empty() || !CharacterClasses::isWordCharacter(CharacterClasses::firstCodePoint(rest))) return true;
    }
    for (auto prefix : prefixes)
        if (lower.starts_with(prefix)) return true;
    return false;
}

std::string addTrailingPunctuation(const std::string& text) {
    auto trimmed = CharacterClasses::trimmed(text, CharacterClasses::isSpaceOrTab);
    if (trimmed.empty()) return text;
    auto clusters = platform::text::graphemeClusters(trimmed);
    const auto& last = clusters.back();
    if (last == "." || last == "!" || last == "?") return text;
    return trimmed + (asksAQuestion(trimmed) ? "?" : ".");
}

FormattingProfile profileRow(std::string id, std::string name, std::string symbol, Rules rules, std::vector<std::string> bundleIds) {
    return {std::move(id), std::move(name), std::move(symbol), std::move(bundleIds), rules};
}
}  // namespace

const FormattingProfile& FormattingRules::defaultFallback() {
    static const FormattingProfile fallback = profileRow(fallbackId, "Everywhere else", "globe", {true, true, true, true, true, false}, {});
    return fallback;
}

const std::vector<FormattingProfile>& FormattingRules::defaults() {
    static const Rules code{false, false, false, false, true, true};
    static const Rules prose{true, true, true, true, true, false};
    static const std::vector<FormattingProfile> list{
        profileRow("code", "Code editors", "chevron.left.forwardslash.chevron.right", code,
                   {"com.apple.dt.Xcode", "com.microsoft.VSCode", "com.todesktop.230313mzl4w4u92", "dev.zed.Zed", "com.jetbrains.intellij",
                    "com.jetbrains.pycharm", "com.jetbrains.WebStorm", "com.sublimetext.4"}),
        profileRow("terminal", "Terminals", "terminal", code,
                   {"com.apple.Terminal", "com.googlecode.iterm2", "com.mitchellh.ghostty", "dev.warp.Warp-Stable", "co.zeit.hyper",
                    "net.kovidgoyal.kitty"}),
        profileRow("chat", "Chat & messaging", "bubble.left.and.bubble.right", {false, false, false, true, true, false},
                   {"com.tinyspeck.slackmacgap", "com.apple.MobileSMS", "com.hnc.Discord", "ru.keepcoder.Telegram",
                    "com.facebook.archon.developerID"}),
        profileRow("writing", "Long-form writing", "doc.text", prose,
                   {"notion.id", "com.apple.Notes", "md.obsidian", "com.ulyssesapp.mac", "com.bear-writer"}),
        profileRow("mail", "Mail", "envelope", prose, {"com.apple.mail", "com.superhuman.electron", "com.readdle.smartemail-Mac"}),
        defaultFallback(),
    };
    return list;
}

FormattingRules::FormattingRules(FrontmostBundleId frontmostBundleId, WallClock clock, QObject* parent)
    : QObject(parent), file_(fileName, "FormattingRules", maxFileBytes), frontmostBundleId_(std::move(frontmostBundleId)) {
    load(clock);
}

namespace {
// Adds the fallback profile where the list lacks it; true when it did.
bool addFallback(std::vector<FormattingProfile>& profiles) {
    if (std::any_of(profiles.begin(), profiles.end(), [](const auto& p) { return p.id == fallbackId; })) return false;
    profiles.push_back(FormattingRules::defaultFallback());
    return true;
}
}  // namespace

void FormattingRules::load(const WallClock& clock) {
    // A repair writes what was read with the fallback it may lack.
    const auto written = [](std::vector<FormattingProfile> read) {
        addFallback(read);
        return encode(read);
    };
    auto loaded = file_.loadList(profiles_, decodeEntry, clock, written);
    if (!StoreFile::holdsEntries(loaded)) profiles_ = defaults();
    const bool withoutFallback = addFallback(profiles_);
    if (withoutFallback || StoreFile::mayWriteReplacement(loaded)) save();
}

void FormattingRules::setProfiles(std::vector<FormattingProfile> profiles) {
    profiles_ = std::move(profiles);
    emit profilesChanged();
}

void FormattingRules::save() {
    file_.write(encode(profiles_));
}

bool FormattingRules::update(const FormattingProfile& profile) {
    return file_.update(profiles_, profile, encode, [this] { emit profilesChanged(); });
}

void FormattingRules::restoreDefaults() {
    setProfiles(defaults());
    save();
}

FormattingProfile FormattingRules::profileForFrontmostApp() const {
    return profile(frontmostBundleId_ ? frontmostBundleId_() : std::nullopt);
}

FormattingProfile FormattingRules::profile(const std::optional<std::string>& bundleId) const {
    if (bundleId) {
        for (const auto& candidate : profiles_) {
            if (candidate.id == fallbackId) continue;
            if (std::find(candidate.bundleIds.begin(), candidate.bundleIds.end(), *bundleId) != candidate.bundleIds.end()) return candidate;
        }
        // A Linux program known by another name.
        if (auto alias = platform::desktop::applicationAlias(*bundleId)) {
            for (const auto& candidate : profiles_) {
                if (candidate.id == fallbackId) continue;
                if (std::find(candidate.bundleIds.begin(), candidate.bundleIds.end(), *alias) != candidate.bundleIds.end())
                    return candidate;
            }
        }
    }
    for (const auto& candidate : profiles_)
        if (candidate.id == fallbackId) return candidate;
    return defaultFallback();
}

std::string FormattingRules::apply(const Rules& rules, std::string_view input) {
    std::string text(input);
    if (rules.preserveTokens) return rules.newlineCommands ? applyNewlineCommands(text) : text;
    if (rules.stripFillers) text = stripFillers(text);
    if (rules.newlineCommands) text = applyNewlineCommands(text);
    if (rules.smartQuotes) text = smartenQuotes(text);
    if (rules.capitalizeSentences) text = capitalizeSentences(text);
    if (rules.addTrailingPunctuation) text = addTrailingPunctuation(text);
    return text;
}

}  // namespace velto
