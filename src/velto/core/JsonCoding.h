#pragma once

#include <cstddef>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

namespace velto {

// The JSON form of the application's files, and the typed reads their decoders
// share. The layout is the platform encoder's pretty print: two spaces per
// level, "key" : value, slashes unescaped, no newline at the end.
class JsonCoding {
public:
    JsonCoding() = delete;

    // Nothing when the document holds a number JSON cannot carry (NaN, infinity).
    static std::optional<std::string> prettyPrinted(const nlohmann::ordered_json& document);
    // The pretty print of an array cut to its first elements, as many as keep the text within
    // maxBytes (possibly none), and how many that is. Of the others only the first is printed, to
    // measure it.
    struct Leading {
        std::string text;
        std::size_t count = 0;
    };
    static std::optional<Leading> prettyPrintedLeading(const nlohmann::ordered_json& array, std::size_t maxBytes);

    // The member of an object, or null when absent.
    static const nlohmann::json* member(const nlohmann::json& object, const char* key);

    // Typed values; nothing when the value has another type. An integer may be
    // written as an integral number ("3.0"); it must fit 64 signed bits.
    static std::optional<std::int64_t> integer(const nlohmann::json& value);
    static std::optional<std::string> string(const nlohmann::json& value);
    static std::optional<bool> boolean(const nlohmann::json& value);
    static std::optional<std::vector<std::string>> strings(const nlohmann::json& value);
};

}  // namespace velto
