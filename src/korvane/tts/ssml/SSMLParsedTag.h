#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <variant>

namespace korvane {

// One recognised SSML element.
struct SSMLParsedTag {
    struct Phoneme {
        std::string alphabet;  // "ipa" when the element names none
        std::string ph;
        std::string content;
        bool operator==(const Phoneme&) const = default;
    };
    struct Sub {
        std::string alias;
        std::string content;
        bool operator==(const Sub&) const = default;
    };
    struct SayAs {
        std::string interpretAs;
        std::optional<std::string> format;
        std::string content;
        bool operator==(const SayAs&) const = default;
    };
    using TagType = std::variant<Phoneme, Sub, SayAs>;

    // Bytes [start, end) of the UTF-8 text, from the "<" of the start tag to the ">" of the end tag.
    struct Range {
        std::size_t start = 0;
        std::size_t end = 0;
        bool operator==(const Range&) const = default;
    };

    TagType type;
    Range range;

    bool operator==(const SSMLParsedTag&) const = default;
};

}  // namespace korvane
