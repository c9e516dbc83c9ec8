#include "velto/core/ActionRegistry.h"

#include <nlohmann/json.hpp>

#include "platform/text/Unicode.h"
#include "velto/core/CharacterClasses.h"
#include "velto/core/JsonCoding.h"

namespace velto {

namespace {
using nlohmann::json;
using nlohmann::ordered_json;

std::optional<Action> decodeEntry(const json& element) {
    auto* phrasesValue = JsonCoding::member(element, "phrases");
    auto* typeValue = JsonCoding::member(element, "type");
    auto* bodyValue = JsonCoding::member(element, "body");
    if (!phrasesValue || !typeValue || !bodyValue) return std::nullopt;
    auto phrases = JsonCoding::strings(*phrasesValue);
    auto typeText = JsonCoding::string(*typeValue);
    auto type = typeText ? actionTypeFromRawValue(*typeText) : std::nullopt;
    auto body = JsonCoding::string(*bodyValue);
    if (!phrases || !type || !body) return std::nullopt;

    std::optional<platform::sys::Uuid> id;
    if (auto* idValue = JsonCoding::member(element, "id"))
        if (auto text = JsonCoding::string(*idValue)) id = platform::sys::Uuid::parse(*text);
    return Action{id ? *id : platform::sys::Uuid::random(), std::move(*phrases), *type, std::move(*body)};
}

ordered_json encode(const std::vector<Action>& actions) {
    auto document = ordered_json::array();
    for (const auto& action : actions)
        document.push_back(
            {{"body", action.body}, {"id", action.id.string()}, {"phrases", action.phrases}, {"type", std::string(rawValue(action.type))}});
    return document;
}

bool isTrimmedPunctuation(char32_t c) {
    return c == U'.' || c == U',' || c == U'!' || c == U'?' || c == U':' || c == U';';
}

std::string normalized(std::string_view text) {
    auto lower = platform::text::lowercased(text);
    return CharacterClasses::trimmed(CharacterClasses::trimmed(lower, CharacterClasses::isWhitespaceOrNewline), isTrimmedPunctuation);
}

Action builtIn(std::vector<std::string> phrases, std::string body) {
    return {platform::sys::Uuid::random(), std::move(phrases), ActionType::applescript, std::move(body)};
}
}  // namespace

std::string_view rawValue(ActionType type) {
    switch (type) {
        case ActionType::applescript:
            return "applescript";
        case ActionType::shell:
            return "shell";
        case ActionType::url:
            return "url";
    }
    return "applescript";
}

std::optional<ActionType> actionTypeFromRawValue(std::string_view raw) {
    for (auto type : allActionTypes)
        if (rawValue(type) == raw) return type;
    return std::nullopt;
}

const std::vector<Action>& ActionRegistry::defaults() {
    static const std::vector<Action> list{
        builtIn({"open claude code", "open claude code terminal", "launch claude code", "open claude"},
                "tell application \"Terminal\"\n    activate\n    do script \"claude\"\nend tell"),
        builtIn({"open codex", "launch codex", "start codex"},
                "tell application \"Terminal\"\n    activate\n    do script \"codex\"\nend tell"),
        builtIn({"open terminal", "new terminal"}, "tell application \"Terminal\" to activate"),
        builtIn({"open chrome", "launch chrome"}, "tell application \"Google Chrome\" to activate"),
    };
    return list;
}

ActionRegistry::ActionRegistry(WallClock clock, QObject* parent) : QObject(parent), file_(fileName, "ActionRegistry", maxFileBytes) {
    auto loaded = file_.loadList(actions_, decodeEntry, clock, encode);
    if (!StoreFile::holdsEntries(loaded)) actions_ = defaults();
    if (StoreFile::mayWriteReplacement(loaded)) save();
}

void ActionRegistry::setActions(std::vector<Action> actions) {
    actions_ = std::move(actions);
    emit actionsChanged();
}

void ActionRegistry::save() {
    file_.write(encode(actions_));
}

bool ActionRegistry::update(const Action& action) {
    return file_.update(actions_, action, encode, [this] { emit actionsChanged(); });
}

bool ActionRegistry::add(const Action& action) {
    return file_.add(actions_, action, encode, [this] { emit actionsChanged(); });
}

bool ActionRegistry::remove(const platform::sys::Uuid& id) {
    return file_.remove(actions_, id, encode, [this] { emit actionsChanged(); });
}

void ActionRegistry::restoreDefaults() {
    setActions(defaults());
    save();
}

std::optional<Action> ActionRegistry::match(std::string_view text) const {
    auto input = normalized(text);
    for (const auto& action : actions_)
        for (const auto& phrase : action.phrases)
            if (platform::text::canonicallyEquivalent(normalized(phrase), input)) return action;
    return std::nullopt;
}

}  // namespace velto
