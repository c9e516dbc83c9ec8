#include "korvane/asr/parakeet/slidingwindow/customvocabulary/VocabularyRescorer.h"

#include "platform/sys/Error.h"

namespace korvane {

std::shared_ptr<VocabularyRescorer> VocabularyRescorer::create(std::shared_ptr<CtcKeywordSpotter>, const CustomVocabularyContext&,
                                                               const Config&, const std::optional<std::filesystem::path>&) {
    // No CTC tokenizer exists in this build, so no rescorer can be made.
    throw platform::Error("Vocabulary rescoring is not available: no CTC tokenizer");
}

}  // namespace korvane
