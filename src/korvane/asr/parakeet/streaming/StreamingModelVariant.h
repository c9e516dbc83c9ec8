#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "korvane/Repo.h"
#include "korvane/asr/parakeet/streaming/eou/StreamingChunkSize.h"
#include "korvane/asr/parakeet/streaming/nemotron/NemotronStreamingConfig.h"
#include "platform/ml/ModelConfiguration.h"

namespace korvane {

class StreamingAsrManager;

// The streaming recognizers callers may choose, in the order they are offered.
enum class StreamingModelVariant { parakeetEou160ms, parakeetEou320ms, parakeetEou1280ms, nemotron560ms, nemotron1120ms };

// The variant's engine family (StreamingModelVariant.EngineFamily).
enum class StreamingEngineFamily { parakeetEou, nemotron };

std::span<const StreamingModelVariant> allStreamingModelVariants();
// "parakeet-eou-160ms", ..., "nemotron-1120ms".
std::string rawValue(StreamingModelVariant variant);
// Exactly one of the five raw values; anything else gives nothing.
std::optional<StreamingModelVariant> streamingModelVariantFromRawValue(std::string_view rawValue);
// "Parakeet EOU 120M (320ms)", "Nemotron 0.6B (1120ms)", ...
std::string displayName(StreamingModelVariant variant);
Repo repo(StreamingModelVariant variant);
StreamingEngineFamily engineFamily(StreamingModelVariant variant);
std::optional<StreamingChunkSize> eouChunkSize(StreamingModelVariant variant);
std::optional<NemotronChunkSize> nemotronChunkSize(StreamingModelVariant variant);

// "parakeet-eou", "nemotron".
std::string rawValue(StreamingEngineFamily family);

// A new, unloaded manager for the variant, with the given model configuration or a default
// one; the end-of-utterance managers debounce 1280 ms and collect no debug features. Loads
// nothing and cannot fail: loadModels() comes next.
std::unique_ptr<StreamingAsrManager> createManager(StreamingModelVariant variant,
                                                   std::optional<platform::ml::ModelConfiguration> configuration = std::nullopt);

}  // namespace korvane
