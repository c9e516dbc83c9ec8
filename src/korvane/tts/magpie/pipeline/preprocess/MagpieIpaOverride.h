#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace korvane {

// IPA tokens written between vertical bars inside ordinary text, separated by white space:
// "say |h ə l oʊ| now".
class MagpieIpaOverride {
public:
    MagpieIpaOverride() = delete;

    struct Segment {
        enum class Kind { text, ipa };

        static Segment text(std::string content) { return {Kind::text, std::move(content), {}}; }
        static Segment ipa(std::vector<std::string> tokens) { return {Kind::ipa, {}, std::move(tokens)}; }

        Kind kind = Kind::text;
        std::string content;              // text: as written, spaces and punctuation kept
        std::vector<std::string> tokens;  // ipa: never empty
        bool operator==(const Segment&) const = default;
    };

    // Plain and IPA segments in order. An empty bar pair gives nothing; a bar that is never
    // closed is kept, with the rest of the text, as text. Never fails.
    static std::vector<Segment> segment(std::string_view text);
};

}  // namespace korvane
