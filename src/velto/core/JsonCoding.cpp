#include "velto/core/JsonCoding.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <string_view>

#include "platform/text/NumberFormat.h"

namespace velto {

namespace {
using nlohmann::json;
using nlohmann::ordered_json;

void indent(std::string& out, int depth) {
    out.append(static_cast<std::size_t>(depth) * 2, ' ');
}

void appendString(std::string& out, const std::string& text) {
    // Printable ASCII but for the quote and the backslash goes out as it is:
    // most texts, and a store writes every one of them at each edit.
    if (std::ranges::all_of(text, [](char c) { return c >= 0x20 && c < 0x7F && c != '"' && c != '\\'; })) {
        out += '"';
        out += text;
        out += '"';
        return;
    }
    // nlohmann escapes exactly the characters the platform encoder escapes, in
    // the same form, and never escapes "/". Invalid UTF-8 cannot be written as
    // JSON; it is replaced rather than losing the whole file.
    out += json(text).dump(-1, ' ', false, json::error_handler_t::replace);
}

// The platform writes a double as its shortest description without a ".0" tail.
bool appendDouble(std::string& out, double value) {
    if (!std::isfinite(value)) return false;
    auto text = platform::text::shortestDescription(value);
    if (text.size() > 2 && text.ends_with(".0")) text.resize(text.size() - 2);
    out += text;
    return true;
}

bool append(std::string& out, const ordered_json& value, int depth) {
    switch (value.type()) {
        case json::value_t::object:
        case json::value_t::array: {
            bool isObject = value.is_object();
            // Empty collections keep the newlines too ("[\n\n]"), as the platform prints them.
            out += isObject ? "{\n" : "[\n";
            bool first = true;
            for (auto it = value.begin(); it != value.end(); ++it) {
                if (!first) out += ",\n";
                first = false;
                indent(out, depth + 1);
                if (isObject) {
                    appendString(out, it.key());
                    out += " : ";
                }
                if (!append(out, *it, depth + 1)) return false;
            }
            out += "\n";
            indent(out, depth);
            out += isObject ? "}" : "]";
            return true;
        }
        case json::value_t::string:
            appendString(out, value.get_ref<const std::string&>());
            return true;
        case json::value_t::number_float:
            return appendDouble(out, value.get<double>());
        case json::value_t::discarded:
            return false;
        default:  // null, booleans and integers print the same everywhere
            out += value.dump();
            return true;
    }
}
}  // namespace

std::optional<std::string> JsonCoding::prettyPrinted(const ordered_json& document) {
    std::string out;
    if (!append(out, document, 0)) return std::nullopt;
    return out;
}

std::optional<JsonCoding::Leading> JsonCoding::prettyPrintedLeading(const ordered_json& array, std::size_t maxBytes) {
    // Laid out as append lays out an array: an element's text does not depend on its neighbours.
    constexpr std::string_view end = "\n]";
    Leading leading{"[\n", 0};
    for (const auto& element : array) {
        const std::size_t before = leading.text.size();
        if (leading.count > 0) leading.text += ",\n";
        indent(leading.text, 1);
        if (!append(leading.text, element, 1)) return std::nullopt;
        if (leading.text.size() + end.size() > maxBytes) {
            leading.text.resize(before);
            break;
        }
        ++leading.count;
    }
    leading.text += end;
    return leading;
}

const json* JsonCoding::member(const json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

std::optional<std::int64_t> JsonCoding::integer(const json& value) {
    constexpr auto max = std::numeric_limits<std::int64_t>::max();
    if (value.is_number_unsigned()) {
        auto v = value.get<std::uint64_t>();
        if (v > static_cast<std::uint64_t>(max)) return std::nullopt;
        return static_cast<std::int64_t>(v);
    }
    if (value.is_number_integer()) return value.get<std::int64_t>();
    if (value.is_number_float()) {
        double v = value.get<double>();
        // 2^63 itself does not fit; every double below it that is integral does.
        if (!std::isfinite(v) || v != std::trunc(v) || v < -9223372036854775808.0 || v >= 9223372036854775808.0) return std::nullopt;
        return static_cast<std::int64_t>(v);
    }
    return std::nullopt;
}

std::optional<std::string> JsonCoding::string(const json& value) {
    if (!value.is_string()) return std::nullopt;
    return value.get<std::string>();
}

std::optional<bool> JsonCoding::boolean(const json& value) {
    if (!value.is_boolean()) return std::nullopt;
    return value.get<bool>();
}

std::optional<std::vector<std::string>> JsonCoding::strings(const json& value) {
    if (!value.is_array()) return std::nullopt;
    std::vector<std::string> out;
    out.reserve(value.size());
    for (const auto& element : value) {
        if (!element.is_string()) return std::nullopt;
        out.push_back(element.get<std::string>());
    }
    return out;
}

}  // namespace velto
