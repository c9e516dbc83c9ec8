#include "platform/desktop/JsonFileUserDefaults.h"

#include <QByteArray>
#include <chrono>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "platform/desktop/JsonEntriesFile.h"
#include "platform/log/Log.h"
#include "platform/sys/Error.h"
#include "platform/sys/StandardPaths.h"

namespace platform::desktop {

namespace {
using nlohmann::json;

void logError(const std::string& message) {
    auto sink = platform::log::osLogSink();
    if (sink->isEnabled(platform::log::OsLogType::error)) sink->write({"Velto", "UserDefaults", platform::log::OsLogType::error, message});
}

std::string base64(const UserDefaultsValue::Bytes& bytes) {
    auto encoded = QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())).toBase64();
    return encoded.toStdString();
}

std::optional<UserDefaultsValue::Bytes> fromBase64(const std::string& text) {
    auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromStdString(text), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return std::nullopt;
    return UserDefaultsValue::Bytes(decoded.decoded.begin(), decoded.decoded.end());
}

// JSON has no NaN or infinities, so those doubles are written as text.
json realToJson(double value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    return value;
}

std::optional<double> realFromJson(const json& value) {
    if (value.is_number()) return value.get<double>();
    if (value == "nan") return std::numeric_limits<double>::quiet_NaN();
    if (value == "inf") return std::numeric_limits<double>::infinity();
    if (value == "-inf") return -std::numeric_limits<double>::infinity();
    return std::nullopt;
}

json toJson(const UserDefaultsValue& value) {
    using Type = UserDefaultsValue::Type;
    switch (value.type()) {
        case Type::data:
            return {{"data", base64(*value.asData())}};
        case Type::string:
            return {{"string", *value.asString()}};
        case Type::boolean:
            return {{"bool", *value.asBoolean()}};
        case Type::integer:
            return {{"integer", *value.asInteger()}};
        case Type::real:
            return {{"real", realToJson(*value.asReal())}};
    }
    return nullptr;
}

// One entry is an object with exactly one member: its type tag and the value.
std::optional<UserDefaultsValue> fromJson(const json& entry) {
    if (!entry.is_object() || entry.size() != 1) return std::nullopt;
    // Not a structured binding over items().begin(): that binds to a temporary that is gone
    // before the first use.
    const auto member = entry.begin();
    const std::string& tag = member.key();
    const json& value = member.value();
    if (tag == "data" && value.is_string()) {
        if (auto bytes = fromBase64(value.get<std::string>())) return UserDefaultsValue::data(std::move(*bytes));
    } else if (tag == "string" && value.is_string()) {
        return UserDefaultsValue::string(value.get<std::string>());
    } else if (tag == "bool" && value.is_boolean()) {
        return UserDefaultsValue::boolean(value.get<bool>());
    } else if (tag == "integer" && value.is_number_integer()) {
        if (value.is_number_unsigned() && value.get<std::uint64_t>() > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
            return std::nullopt;
        return UserDefaultsValue::integer(value.get<std::int64_t>());
    } else if (tag == "real") {
        if (auto real = realFromJson(value)) return UserDefaultsValue::real(*real);
    }
    return std::nullopt;
}

std::string encode(const InMemoryUserDefaults::Values& values) {
    json document = json::object();
    for (const auto& [key, value] : values) document[key] = toJson(value);
    // Text that is not UTF-8 cannot be written as JSON; it is replaced rather
    // than losing every other setting.
    return document.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

std::int64_t systemUnixSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}
}  // namespace

std::filesystem::path JsonFileUserDefaults::defaultPath() {
    return platform::sys::configHome() / "Velto" / "defaults.json";
}

JsonFileUserDefaults::JsonFileUserDefaults(std::filesystem::path path, UnixClock clock, QObject* parent)
    : JsonFileUserDefaults(path, load(path, clock ? clock : systemUnixSeconds), parent) {}

JsonFileUserDefaults::JsonFileUserDefaults(std::filesystem::path path, Loaded loaded, QObject* parent)
    : InMemoryUserDefaults(std::move(loaded.values), parent), path_(std::move(path)), persistent_(loaded.persistent) {
    // The readable entries of a damaged file are written over it at once, so they survive a run
    // that changes nothing and the damage is not met again.
    if (loaded.rewrite) save(snapshot());
}

JsonFileUserDefaults::Loaded JsonFileUserDefaults::load(const std::filesystem::path& path, const UnixClock& clock) {
    Values values;
    // A setting's value is its tagged form, {"bool": true}: nothing nests within it.
    JsonEntriesFile file(path, JsonEntriesFile::Shape::object, {maxFileBytes, 1}, "UserDefaults");
    const auto loaded = file.load(
        [&](const std::string& key, const json& entry) {
            auto value = fromJson(entry);
            // A key written twice keeps its last value, as the parser does.
            if (value) values.insert_or_assign(key, std::move(*value));
            return value.has_value();
        },
        clock, [&] { return encode(values).size() <= maxFileBytes; });
    if (!JsonEntriesFile::holdsEntries(loaded)) values.clear();
    return {std::move(values), JsonEntriesFile::mayWrite(loaded), JsonEntriesFile::repaired(loaded)};
}

bool JsonFileUserDefaults::accept(const Values& values) {
    return !persistent_ || save(values);
}

bool JsonFileUserDefaults::save(const Values& values) const {
    const std::string text = encode(values);
    if (text.size() > maxFileBytes) {
        logError("Not saving settings: " + path_.string() + " would take " + std::to_string(text.size()) + " bytes, above the limit of " +
                 std::to_string(maxFileBytes) + " at which it is read; the file is left as it was");
        return false;
    }
    try {
        JsonEntriesFile::write(path_, text, "UserDefaults");
    } catch (const platform::SystemError& error) {
        logError("Cannot save settings: " + error.description());
    }
    return true;
}

}  // namespace platform::desktop
