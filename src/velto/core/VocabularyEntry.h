#pragma once

#include <cstdint>
#include <string>

#include "platform/sys/Uuid.h"

namespace velto {

// One correction: a heard form and the written form that replaces it.
struct VocabularyEntry {
    platform::sys::Uuid id;
    std::string from;  // matched literally
    std::string to;    // inserted literally
    bool caseSensitive = false;
    bool wholeWord = true;  // a match may not touch a letter, digit or underscore
    std::int64_t hits = 0;  // replacements made so far

    bool operator==(const VocabularyEntry&) const = default;
};

}  // namespace velto
