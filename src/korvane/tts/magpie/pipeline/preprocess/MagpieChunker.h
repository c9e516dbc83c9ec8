#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "korvane/tts/magpie/MagpieLanguage.h"

namespace korvane {

// One piece of a text synthesized on its own.
struct MagpieTextChunk {
    std::string text;  // trimmed
    int estimatedCodes = 0;
    // Silence to put after the chunk.
    int pauseAfterMs = 0;

    bool operator==(const MagpieTextChunk&) const = default;
};

// Cuts a text into chunks whose estimated length fits one decoder run: sentences (ICU's rules for
// the language), short neighbours merged, long pieces split at clause punctuation, then at English
// conjunctions, then at white space. Lengths are estimated from the character count alone; a
// character of more than 32 scalars (a long run of combining marks) counts as one per 32 of them.
class MagpieChunker {
public:
    MagpieChunker() = delete;

    static constexpr int maxCodesPerChunk = 220;
    static constexpr int mergeBelowCodes = 30;
    // Two pieces that are both long are merged only up to three quarters of the maximum.
    static constexpr int mergeLongLimit = 165;
    static constexpr int pauseSentenceMs = 250;
    static constexpr int pauseClauseMs = 80;
    static constexpr int pauseDefaultMs = 100;

    // Possibly empty; never fails.
    static std::vector<MagpieTextChunk> chunk(std::string_view text, MagpieLanguage language);

    // Codes per user-perceived character: 3.0 for Vietnamese, 7.0 for Mandarin and Hindi, 2.3
    // for the others.
    static double codesPerCharacter(MagpieLanguage language);
    // ceil(factor × characters).
    static int estimatedCodes(std::string_view text, MagpieLanguage language);
    // The sentence rules' BCP 47 tag: "en", "es", "de", "fr", "it", "vi", "zh-Hans", "hi".
    static std::string_view sentenceLanguageTag(MagpieLanguage language);
    // By the last character: sentence punctuation 250 ms, clause punctuation 80 ms, else (and for
    // an empty text) 100 ms.
    static int pauseAfter(std::string_view text);
};

}  // namespace korvane
