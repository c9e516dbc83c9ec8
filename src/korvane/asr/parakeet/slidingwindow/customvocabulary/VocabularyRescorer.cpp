#include "korvane/asr/parakeet/slidingwindow/customvocabulary/VocabularyRescorer.h"

#include "platform/sys/Error.h"

namespace korvane {

std::shared_ptr<VocabularyRescorer> VocabularyRescorer::create(std::shared_ptr<CtcKeywordSpotter>, const CustomVocabularyContext&,
                                                               const Config&, const std::optional<std::filesystem::path>&) {
    throw platform::Error("Vocabulary rescoring is not available in this build");
}

}  // namespace korvane
