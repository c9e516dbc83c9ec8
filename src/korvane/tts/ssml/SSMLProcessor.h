#pragma once

#include <string_view>

#include "korvane/tts/ssml/SSMLProcessingResult.h"

namespace korvane::SSMLProcessor {

// The text with each sub element replaced by its alias, each say-as element by its interpretation
// and each phoneme element by its content, which gets an override. One pass: replacements are not
// searched again, and other markup stays as written. A text without "<" comes back unchanged;
// one that is not valid UTF-8 comes back with each broken sequence as U+FFFD. Never fails; safe
// from several threads.
SSMLProcessingResult process(std::string_view text);

}  // namespace korvane::SSMLProcessor
