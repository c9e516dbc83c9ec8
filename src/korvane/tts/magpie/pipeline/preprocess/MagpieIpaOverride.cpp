#include "korvane/tts/magpie/pipeline/preprocess/MagpieIpaOverride.h"

#include <utility>

#include "platform/text/CharacterProperties.h"
#include "platform/text/Unicode.h"

namespace korvane {

namespace {

std::vector<std::string> whiteSpaceSeparated(const std::vector<std::string>& characters) {
    std::vector<std::string> pieces;
    std::string piece;
    for (const auto& character : characters) {
        if (!platform::text::isWhiteSpace(character)) {
            piece += character;
        } else if (!piece.empty()) {
            pieces.push_back(std::exchange(piece, {}));
        }
    }
    if (!piece.empty()) pieces.push_back(std::move(piece));
    return pieces;
}

}  // namespace

std::vector<MagpieIpaOverride::Segment> MagpieIpaOverride::segment(std::string_view text) {
    using Segment = MagpieIpaOverride::Segment;
    std::vector<Segment> segments;
    if (text.find('|') == std::string_view::npos) {
        if (!text.empty()) segments.push_back(Segment::text(std::string(text)));
        return segments;
    }
    // The characters since the last bar: joined for a text segment, split for an IPA one.
    std::vector<std::string> buffer;
    auto joined = [&] {
        std::string out;
        for (const auto& character : buffer) out += character;
        return out;
    };
    bool insideBars = false;
    for (auto& character : platform::text::graphemeClusters(text)) {
        if (character != "|") {
            buffer.push_back(std::move(character));
            continue;
        }
        if (insideBars) {
            auto tokens = whiteSpaceSeparated(buffer);
            if (!tokens.empty()) segments.push_back(Segment::ipa(std::move(tokens)));
        } else if (!buffer.empty()) {
            segments.push_back(Segment::text(joined()));
        }
        buffer.clear();
        insideBars = !insideBars;
    }
    if (insideBars)
        segments.push_back(Segment::text("|" + joined()));
    else if (!buffer.empty())
        segments.push_back(Segment::text(joined()));
    return segments;
}

}  // namespace korvane
