#include "korvane/asr/parakeet/slidingwindow/customvocabulary/CtcModels.h"

#include "korvane/shared/MLModelConfigurationUtils.h"

namespace korvane {

Repo repo(CtcModelVariant variant) {
    return variant == CtcModelVariant::ctc110m ? Repo::parakeetCtc110m : Repo::parakeetCtc06b;
}

std::filesystem::path CtcModels::defaultCacheDirectory(CtcModelVariant variant) {
    return MLModelConfigurationUtils::defaultModelsDirectory(repo(variant));
}

}  // namespace korvane
