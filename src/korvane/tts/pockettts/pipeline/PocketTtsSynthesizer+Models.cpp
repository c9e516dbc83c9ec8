#include <utility>

#include "korvane/tts/pockettts/PocketTTSError.h"
#include "korvane/tts/pockettts/pipeline/PocketTtsSynthesizer+Models.h"

namespace korvane::PocketTtsSynthesizer {

void requireLoaded(const SynthesisModels& models) {
    const std::pair<bool, const char*> pieces[] = {
        {models.constants != nullptr, "PocketTTS constants not loaded"},
        {models.condStep != nullptr, "PocketTTS cond_step model not loaded"},
        {models.flowlmStep != nullptr, "PocketTTS flowlm_step model not loaded"},
        {models.flowDecoder != nullptr, "PocketTTS flow_decoder model not loaded"},
        {models.mimiDecoder != nullptr, "PocketTTS mimi_decoder model not loaded"},
        {!models.repoDir.empty(), "PocketTTS repository not loaded"},
    };
    for (const auto& [present, missing] : pieces)
        if (!present) throw PocketTTSError::modelNotFound(missing);
}

}  // namespace korvane::PocketTtsSynthesizer
