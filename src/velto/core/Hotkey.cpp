#include "velto/core/Hotkey.h"

#include <limits>
#include <nlohmann/json.hpp>

#include "platform/desktop/UserDefaults.h"
#include "platform/log/Log.h"
#include "velto/core/HotkeyFormatter.h"

namespace velto {

namespace {
using nlohmann::json;

std::optional<Hotkey::Kind> kindFromRawValue(const json& value) {
    if (value == "modifierOnly") return Hotkey::Kind::modifierOnly;
    if (value == "keyCombo") return Hotkey::Kind::keyCombo;
    return std::nullopt;
}

const json* member(const json& object, const char* name) {
    auto it = object.find(name);
    return it == object.end() ? nullptr : &*it;
}
}  // namespace

std::string_view rawValue(Hotkey::Kind kind) {
    return kind == Hotkey::Kind::keyCombo ? "keyCombo" : "modifierOnly";
}

std::string Hotkey::label() const {
    return kind == Kind::modifierOnly ? HotkeyFormatter::keyName(keycode) : HotkeyFormatter::displayName(keycode, modifiers);
}

Hotkey Hotkey::pushToTalkDefault() {
    return {Kind::modifierOnly, 54, 0, "Right ⌘"};
}

std::optional<std::string> Hotkey::toJson() const {
    nlohmann::ordered_json object{{"kind", rawValue(kind)}, {"keycode", keycode}, {"modifiers", modifiers}, {"displayName", displayName}};
    try {
        return object.dump();
    } catch (const json::exception&) {
        return std::nullopt;
    }
}

std::optional<Hotkey> Hotkey::fromJson(std::string_view text) {
    auto object = json::parse(text, nullptr, false);
    if (!object.is_object()) return std::nullopt;
    auto* kind = member(object, "kind");
    auto* keycode = member(object, "keycode");
    auto* modifiers = member(object, "modifiers");
    auto* displayName = member(object, "displayName");
    if (!kind || !keycode || !modifiers || !displayName) return std::nullopt;

    auto parsedKind = kindFromRawValue(*kind);
    if (!parsedKind || !displayName->is_string()) return std::nullopt;
    // Non-negative integers parse as unsigned; the key code may be negative but
    // must fit a signed 64-bit integer, the flags must be non-negative.
    bool keycodeFits =
        keycode->is_number_integer() &&
        (!keycode->is_number_unsigned() || keycode->get<std::uint64_t>() <= std::uint64_t(std::numeric_limits<std::int64_t>::max()));
    if (!keycodeFits || !modifiers->is_number_unsigned()) return std::nullopt;
    return Hotkey{*parsedKind, keycode->get<std::int64_t>(), modifiers->get<std::uint64_t>(), displayName->get<std::string>()};
}

std::optional<Hotkey> decodeHotkey(const platform::desktop::UserDefaults& defaults, const std::string& key) {
    auto data = defaults.data(key);
    if (!data) return std::nullopt;
    return Hotkey::fromJson(std::string_view(reinterpret_cast<const char*>(data->data()), data->size()));
}

void encodeHotkey(platform::desktop::UserDefaults& defaults, const Hotkey& hotkey, const std::string& key) {
    auto json = hotkey.toJson();
    if (!json) {
        auto sink = platform::log::osLogSink();
        if (sink->isEnabled(platform::log::OsLogType::error))
            sink->write({"Velto", "Hotkey", platform::log::OsLogType::error, "Cannot encode the hotkey for " + key + "; nothing stored"});
        return;
    }
    defaults.setValue(key, platform::desktop::UserDefaultsValue::data(*json));
}

}  // namespace velto
