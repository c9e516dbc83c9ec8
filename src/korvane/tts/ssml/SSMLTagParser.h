#pragma once

#include <string_view>
#include <vector>

#include "korvane/tts/ssml/SSMLParsedTag.h"

namespace korvane::SSMLTagParser {

// The phoneme, sub and say-as elements of the text (names in any case), last element first. An
// element needs its attribute (ph, alias, interpret-as) and content without "<"; anything else
// is not an element here. Ranges count bytes of the text; a text that is not valid UTF-8 is read
// with each broken sequence as U+FFFD, and the ranges count bytes of that repaired text. Never
// fails; safe from several threads.
std::vector<SSMLParsedTag> parse(std::string_view text);

}  // namespace korvane::SSMLTagParser
