#include "korvane/ModelNames.h"

#include <array>
#include <initializer_list>

#include "korvane/diarizer/sortformer/SortformerConfig.h"

namespace korvane::ModelNames {

namespace {

using NameSet = std::set<std::string>;

NameSet names(std::initializer_list<std::string_view> list) {
    NameSet set;
    for (auto name : list) set.emplace(name);
    return set;
}

NameSet joined(const NameSet& base, std::initializer_list<std::string_view> more) {
    NameSet set = base;
    for (auto name : more) set.emplace(name);
    return set;
}

}  // namespace

namespace Diarizer {
const NameSet& requiredModels() {
    static const NameSet set = names({segmentationFile, embeddingFile});
    return set;
}
}  // namespace Diarizer

namespace OfflineDiarizer {
const NameSet& requiredModels() {
    static const NameSet set = names({segmentationFile, fbankFile, embeddingFile, pldaRhoFile, pldaParameters});
    return set;
}
}  // namespace OfflineDiarizer

namespace ASR {
std::string vocabulary(Repo) {
    return std::string(vocabularyFile);
}

const NameSet& requiredModels() {
    static const NameSet set = names({preprocessorFile, encoderFile, decoderFile, jointFile});
    return set;
}

const NameSet& requiredModelsFused() {
    static const NameSet set = names({preprocessorFile, decoderFile, jointFile});
    return set;
}

NameSet requiredModelsV3(ParakeetEncoderPrecision precision) {
    return names({preprocessorFile, encoderFileName(precision), decoderFile, jointV3File});
}
}  // namespace ASR

namespace CTC {
const NameSet& requiredModels() {
    static const NameSet set = names({melSpectrogramPath, audioEncoderPath});
    return set;
}
}  // namespace CTC

namespace CTCZhCn {
const NameSet& requiredModels() {
    static const NameSet set = names({preprocessorFile, encoderFile, encoderFp32File, decoderFile});
    return set;
}
}  // namespace CTCZhCn

namespace TDTJa {
const NameSet& requiredModels() {
    static const NameSet set = names({preprocessorFile, encoderFile, decoderFile, jointFile});
    return set;
}
}  // namespace TDTJa

namespace VAD {
const NameSet& requiredModels() {
    static const NameSet set = names({sileroVadFile});
    return set;
}
}  // namespace VAD

namespace ParakeetEOU {
const NameSet& requiredModels() {
    static const NameSet set = names({encoderFile, decoderFile, jointFile, vocab});
    return set;
}
}  // namespace ParakeetEOU

namespace NemotronStreaming {
const NameSet& requiredModels() {
    static const NameSet set = names({preprocessorFile, encoderInt8File, decoderFile, jointFile, tokenizer, metadata});
    return set;
}
}  // namespace NemotronStreaming

namespace Sortformer {
namespace {
constexpr std::array<std::string_view, 6> bundleNames{"Sortformer_v2",           "Sortformer_v2.1",
                                                      "SortformerNvidiaLow_v2",  "SortformerNvidiaLow_v2.1",
                                                      "SortformerNvidiaHigh_v2", "SortformerNvidiaHigh_v2.1"};

constexpr std::array<Variant, 6> variants{Variant::fastV2,       Variant::fastV2_1,      Variant::balancedV2,
                                          Variant::balancedV2_1, Variant::highContextV2, Variant::highContextV2_1};
}  // namespace

std::span<const Variant> allVariants() {
    return variants;
}

std::string name(Variant variant) {
    return std::string(bundleNames[static_cast<std::size_t>(variant)]);
}

std::string fileName(Variant variant) {
    return name(variant) + ".mlmodelc";
}

SortformerConfig defaultConfiguration(Variant variant) {
    return SortformerConfig::preset(variant);
}

bool isCompatible(Variant variant, const SortformerConfig& config) {
    return defaultConfiguration(variant).isCompatible(config);
}

std::string bundle(Variant variant) {
    return fileName(variant);
}

std::optional<std::string> bundle(const SortformerConfig& config) {
    if (!config.modelVariant) return std::nullopt;
    return fileName(*config.modelVariant);
}

const NameSet& requiredModels() {
    static const NameSet set = [] {
        NameSet s;
        for (auto v : variants) s.insert(fileName(v));
        return s;
    }();
    return set;
}
}  // namespace Sortformer

namespace LSEEND {
namespace {
constexpr std::array<Variant, 4> variants{Variant::ami, Variant::callhome, Variant::dihard2, Variant::dihard3};
constexpr std::array<StepSize, 5> steps{StepSize::step100ms, StepSize::step200ms, StepSize::step300ms, StepSize::step400ms,
                                        StepSize::step500ms};

std::string_view label(Variant variant) {
    switch (variant) {
        case Variant::ami:
            return "ami";
        case Variant::callhome:
            return "ch";
        case Variant::dihard2:
            return "dih2";
        case Variant::dihard3:
            return "dih3";
    }
    return "dih3";
}
}  // namespace

std::span<const Variant> allVariants() {
    return variants;
}

std::string name(Variant variant) {
    return "ls_eend_" + std::string(label(variant));
}

std::string description(Variant variant) {
    return name(variant);
}

Repo repo(Variant variant) {
    switch (variant) {
        case Variant::ami:
            return Repo::lseendAmi;
        case Variant::callhome:
            return Repo::lseendCallHome;
        case Variant::dihard2:
            return Repo::lseendDihard2;
        case Variant::dihard3:
            return Repo::lseendDihard3;
    }
    return Repo::lseendDihard3;
}

std::string name(Variant variant, StepSize step) {
    return name(variant) + "_" + description(step);
}

// Each step size lives in its own folder named after the step.
std::string fileName(Variant variant, StepSize step) {
    return description(step) + "/" + name(variant, step) + ".mlmodelc";
}

std::span<const StepSize> allStepSizes() {
    return steps;
}

int rawValue(StepSize step) {
    return static_cast<int>(step);
}

std::optional<StepSize> stepSizeFromRawValue(int raw) {
    if (raw < 1 || raw > 5) return std::nullopt;
    return static_cast<StepSize>(raw);
}

std::string description(StepSize step) {
    return std::to_string(rawValue(step) * 100) + "ms";
}

const std::vector<std::string>& defaultBundle() {
    static const std::vector<std::string> list = bundle(defaultVariant, defaultStep);
    return list;
}

std::vector<std::string> bundle(Variant variant, StepSize step) {
    return {fileName(variant, step)};
}

const NameSet& requiredModels() {
    static const NameSet set = [] {
        NameSet s;
        for (auto v : variants)
            for (auto step : steps) s.insert(fileName(v, step));
        return s;
    }();
    return set;
}
}  // namespace LSEEND

namespace Qwen3ASR {
const NameSet& requiredModels() {
    static const NameSet set = names({audioEncoderFile, embeddingFile, decoderStatefulFile});
    return set;
}

const NameSet& requiredModelsFull() {
    static const NameSet set = names({audioEncoderFile, decoderStatefulFile, embeddingsFile});
    return set;
}
}  // namespace Qwen3ASR

namespace PocketTTS {
const NameSet& requiredModels() {
    static const NameSet set = requiredModels(PocketTtsPrecision::fp16);
    return set;
}

NameSet requiredModels(PocketTtsPrecision precision) {
    return names({condStepFile, flowlmStepFile(precision), flowDecoderFile, mimiDecoderFile, constantsBinDir});
}
}  // namespace PocketTTS

namespace Magpie {
const NameSet& requiredModels() {
    static const NameSet set = names({textEncoderFile, decoderStepFile, nanocodecDecoderV3File, constantsDir});
    return set;
}
}  // namespace Magpie

namespace StyleTTS2 {
const NameSet& requiredModels() {
    static const NameSet set = names({textEncoderFile, bertFile, refEncoderFile, fusedDiffusionSamplerFile, durationPredictorFile,
                                      fusedF0nHarSourceFile, decoderPreFile, decoderUpsampleFile});
    return set;
}

const NameSet& allModels() {
    static const NameSet set = joined(requiredModels(), {bertT64File, bertT128File, bertT256File, fusedDiffusionSamplerT64File,
                                                         fusedDiffusionSamplerT128File, fusedDiffusionSamplerT256File});
    return set;
}

NameSet bucketModels(int t) {
    switch (t) {
        case 64:
            return names({bertT64File, fusedDiffusionSamplerT64File});
        case 128:
            return names({bertT128File, fusedDiffusionSamplerT128File});
        case 256:
            return names({bertT256File, fusedDiffusionSamplerT256File});
        default:
            return {};
    }
}
}  // namespace StyleTTS2

namespace Supertonic3 {
const NameSet& requiredModels() {
    static const NameSet set = names({textEncoderFile, durationPredictorFile, vectorEstimatorFile, vocoderFile});
    return set;
}

const NameSet& requiredFiles() {
    static const NameSet set = joined(requiredModels(), {configFile, unicodeIndexerFile});
    return set;
}
}  // namespace Supertonic3

namespace MultilingualG2P {
const NameSet& requiredModels() {
    static const NameSet set = names({encoderFile, decoderFile});
    return set;
}
}  // namespace MultilingualG2P

namespace CohereTranscribe {
const NameSet& requiredModels() {
    static const NameSet set = names({encoderCompiledFile, decoderCacheExternalV2CompiledFile, vocab});
    return set;
}

const NameSet& requiredModelsLegacy() {
    static const NameSet set = names({encoderCompiledFile, decoderCacheExternalCompiledFile, vocab});
    return set;
}
}  // namespace CohereTranscribe

namespace G2P {
const NameSet& requiredModels() {
    static const NameSet set = names({encoderFile, decoderFile, vocabularyFile});
    return set;
}
}  // namespace G2P

namespace KokoroAne {
const NameSet& requiredCoreMLModels() {
    static const NameSet set = names({albert, postAlbert, alignment, prosody, noise, vocoder, tail});
    return set;
}

const NameSet& requiredModels() {
    static const NameSet set = joined(requiredCoreMLModels(), {vocab, defaultVoiceFile});
    return set;
}

const NameSet& requiredModelsZh() {
    static const NameSet set = joined(requiredCoreMLModels(), {vocab, defaultVoiceFileZh, g2pwModelZh});
    return set;
}
}  // namespace KokoroAne

NameSet getRequiredModelNames(Repo repo, std::optional<std::string_view> variant) {
    switch (repo) {
        case Repo::vad:
            return VAD::requiredModels();
        case Repo::parakeetV3:
            return ASR::requiredModelsV3(variant == "int4" ? ParakeetEncoderPrecision::int4 : ParakeetEncoderPrecision::int8);
        case Repo::parakeetV2:
            return ASR::requiredModels();
        case Repo::parakeetCtc110m:
        case Repo::parakeetCtc06b:
            return CTC::requiredModels();
        case Repo::parakeetCtcZhCn:
            return CTCZhCn::requiredModels();
        case Repo::parakeetJa:
            return TDTJa::requiredModels();
        case Repo::parakeetEou160:
        case Repo::parakeetEou320:
        case Repo::parakeetEou1280:
            return ParakeetEOU::requiredModels();
        case Repo::nemotronStreaming1120:
        case Repo::nemotronStreaming560:
        case Repo::nemotronStreaming160:
        case Repo::nemotronStreaming80:
            return NemotronStreaming::requiredModels();
        case Repo::diarizer:
            return variant == "offline" ? OfflineDiarizer::requiredModels() : Diarizer::requiredModels();
        case Repo::kokoro:
            return G2P::requiredModels();
        case Repo::kokoroAne:
            return KokoroAne::requiredModels();
        case Repo::kokoroAneZh:
            return KokoroAne::requiredModelsZh();
        // Callers pass a full bundle name, taken as it is.
        case Repo::sortformer:
            return variant ? NameSet{std::string(*variant)} : Sortformer::requiredModels();
        // Callers pass a bundle path without its extension.
        case Repo::lseendAmi:
        case Repo::lseendCallHome:
        case Repo::lseendDihard2:
        case Repo::lseendDihard3:
            return variant ? NameSet{std::string(*variant) + ".mlmodelc"} : LSEEND::requiredModels();
        case Repo::pocketTts:
            return PocketTTS::requiredModels();
        case Repo::qwen3Asr:
        case Repo::qwen3AsrInt8:
            return Qwen3ASR::requiredModelsFull();
        case Repo::multilingualG2p:
            return MultilingualG2P::requiredModels();
        case Repo::parakeetTdtCtc110m:
            return ASR::requiredModelsFused();
        case Repo::cohereTranscribeCoreml:
            return CohereTranscribe::requiredModels();
        case Repo::magpieTts:
            return Magpie::requiredModels();
        case Repo::styletts2:
            if (variant == "all") return StyleTTS2::allModels();
            if (variant == "t64") return StyleTTS2::bucketModels(64);
            if (variant == "t128") return StyleTTS2::bucketModels(128);
            if (variant == "t256") return StyleTTS2::bucketModels(256);
            return StyleTTS2::requiredModels();
        case Repo::supertonic3:
            return Supertonic3::requiredFiles();
    }
    return {};
}

}  // namespace korvane::ModelNames
