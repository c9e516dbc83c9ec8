#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Cuts a text into chunks of at most `maxLen` characters (grapheme clusters; one of more than
// Supertonic3Constants::longestCharacter scalars counts as one per that many): at paragraph
// breaks first, then at sentence ends (not after the usual abbreviations), then at commas (which
// are dropped there), then at blanks. A single word longer than the limit is never cut. Invalid
// UTF-8 is read as U+FFFD.
namespace korvane::Supertonic3TextChunker {

std::vector<std::string> chunk(std::string_view text, std::int64_t maxLen);

// The sentences of a text, each with the whitespace after its end mark.
std::vector<std::string> splitSentences(std::string_view text);

}  // namespace korvane::Supertonic3TextChunker
