#include "korvane/asr/parakeet/slidingwindow/customvocabulary/CustomVocabularyTerm.h"

#include "platform/text/Unicode.h"

namespace korvane {

CustomVocabularyTerm::CustomVocabularyTerm(std::string text, std::optional<float> weight, std::optional<std::vector<std::string>> aliases,
                                           std::optional<std::vector<int>> tokenIds, std::optional<std::vector<int>> ctcTokenIds)
    : text_(std::move(text)),
      weight_(weight),
      aliases_(std::move(aliases)),
      tokenIds_(std::move(tokenIds)),
      ctcTokenIds_(std::move(ctcTokenIds)),
      textLowercased_(platform::text::lowercased(text_)) {}

}  // namespace korvane
