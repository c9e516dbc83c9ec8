#include "korvane/asr/parakeet/streaming/StreamingModelVariant.h"

#include <array>

#include "korvane/asr/parakeet/streaming/eou/StreamingEouAsrManager.h"
#include "korvane/asr/parakeet/streaming/nemotron/StreamingNemotronAsrManager.h"

namespace korvane {

namespace {

struct Entry {
    StreamingModelVariant variant;
    const char* rawValue;
    const char* displayName;
    Repo repo;
    std::optional<StreamingChunkSize> eouChunkSize;
    std::optional<NemotronChunkSize> nemotronChunkSize;
};

constexpr int eouDebounceMs = 1280;

const std::array<Entry, 5>& entries() {
    static const std::array<Entry, 5> table{{
        {StreamingModelVariant::parakeetEou160ms, "parakeet-eou-160ms", "Parakeet EOU 120M (160ms)", Repo::parakeetEou160,
         StreamingChunkSize::ms160, std::nullopt},
        {StreamingModelVariant::parakeetEou320ms, "parakeet-eou-320ms", "Parakeet EOU 120M (320ms)", Repo::parakeetEou320,
         StreamingChunkSize::ms320, std::nullopt},
        {StreamingModelVariant::parakeetEou1280ms, "parakeet-eou-1280ms", "Parakeet EOU 120M (1280ms)", Repo::parakeetEou1280,
         StreamingChunkSize::ms1280, std::nullopt},
        {StreamingModelVariant::nemotron560ms, "nemotron-560ms", "Nemotron 0.6B (560ms)", Repo::nemotronStreaming560, std::nullopt,
         NemotronChunkSize::ms560},
        {StreamingModelVariant::nemotron1120ms, "nemotron-1120ms", "Nemotron 0.6B (1120ms)", Repo::nemotronStreaming1120, std::nullopt,
         NemotronChunkSize::ms1120},
    }};
    return table;
}

const Entry& entry(StreamingModelVariant variant) {
    return entries()[static_cast<std::size_t>(variant)];
}

constexpr std::array<StreamingModelVariant, 5> allVariants{StreamingModelVariant::parakeetEou160ms, StreamingModelVariant::parakeetEou320ms,
                                                           StreamingModelVariant::parakeetEou1280ms, StreamingModelVariant::nemotron560ms,
                                                           StreamingModelVariant::nemotron1120ms};

}  // namespace

std::span<const StreamingModelVariant> allStreamingModelVariants() {
    return allVariants;
}

std::string rawValue(StreamingModelVariant variant) {
    return entry(variant).rawValue;
}

std::optional<StreamingModelVariant> streamingModelVariantFromRawValue(std::string_view rawValue) {
    for (const auto& e : entries())
        if (rawValue == e.rawValue) return e.variant;
    return std::nullopt;
}

std::string displayName(StreamingModelVariant variant) {
    return entry(variant).displayName;
}

Repo repo(StreamingModelVariant variant) {
    return entry(variant).repo;
}

StreamingEngineFamily engineFamily(StreamingModelVariant variant) {
    return entry(variant).eouChunkSize ? StreamingEngineFamily::parakeetEou : StreamingEngineFamily::nemotron;
}

std::optional<StreamingChunkSize> eouChunkSize(StreamingModelVariant variant) {
    return entry(variant).eouChunkSize;
}

std::optional<NemotronChunkSize> nemotronChunkSize(StreamingModelVariant variant) {
    return entry(variant).nemotronChunkSize;
}

std::string rawValue(StreamingEngineFamily family) {
    return family == StreamingEngineFamily::parakeetEou ? "parakeet-eou" : "nemotron";
}

std::unique_ptr<StreamingAsrManager> createManager(StreamingModelVariant variant,
                                                   std::optional<platform::ml::ModelConfiguration> configuration) {
    const platform::ml::ModelConfiguration chosen = configuration.value_or(platform::ml::ModelConfiguration{});
    const Entry& e = entry(variant);
    if (e.nemotronChunkSize) return std::make_unique<StreamingNemotronAsrManager>(chosen, e.nemotronChunkSize);
    return std::make_unique<StreamingEouAsrManager>(chosen, *e.eouChunkSize, eouDebounceMs, false);
}

}  // namespace korvane
