#include "korvane/asr/parakeet/slidingwindow/customvocabulary/CtcKeywordSpotter.h"

namespace korvane {

std::shared_ptr<CtcKeywordSpotter> CtcKeywordSpotter::make(const CtcModels&, int) {
    return nullptr;
}

}  // namespace korvane
