#include "korvane/tts/pockettts/pipeline/PocketTtsModelStore.h"

#include <system_error>

#include "korvane/ModelNames.h"
#include "korvane/tts/pockettts/PocketTTSError.h"
#include "korvane/tts/pockettts/assets/PocketTtsConstantsBundle.h"
#include "korvane/tts/pockettts/assets/PocketTtsConstantsLoader.h"
#include "korvane/tts/pockettts/assets/PocketTtsResourceDownloader.h"
#include "korvane/tts/pockettts/pipeline/PocketTtsSynthesizer+Models.h"
#include "korvane/tts/pockettts/pipeline/PocketTtsVoiceCloner.h"
#include "platform/ml/Model.h"
#include "platform/text/NumberFormat.h"

namespace korvane {

namespace fs = std::filesystem;
namespace names = ModelNames::PocketTTS;

namespace {

constexpr const char* encoderNotLoaded = "Mimi encoder not loaded. Call loadMimiEncoderIfNeeded() first.";

platform::ml::ModelConfiguration cpuAndGPU() {
    platform::ml::ModelConfiguration configuration;
    configuration.computeUnits = platform::ml::ComputeUnits::cpuAndGPU;
    return configuration;
}

}  // namespace

// repoDir is the language pack's folder.
struct PocketTtsModelStore::Loaded : PocketTtsSynthesizer::SynthesisModels {};

PocketTtsModelStore::PocketTtsModelStore(PocketTtsLanguage language, std::optional<fs::path> directory, PocketTtsPrecision precision,
                                         Dependencies dependencies)
    : language_(language), directory_(std::move(directory)), precision_(precision), dependencies_(std::move(dependencies)) {
    if (!dependencies_.now) dependencies_.now = [] { return std::chrono::steady_clock::now(); };
}

PocketTtsModelStore::~PocketTtsModelStore() = default;

void PocketTtsModelStore::loadIfNeeded(std::stop_token stop) {
    std::lock_guard lock(mutex_);
    if (loaded_) return;
    auto pack = std::make_unique<Loaded>();
    pack->repoDir = PocketTtsResourceDownloader::ensureModels(language_, directory_, precision_, {}, std::move(stop));

    logger_.info("Loading PocketTTS CoreML models (language=" + std::string(rawValue(language_)) +
                 ", precision=" + std::string(name(precision_)) + ")...");
    const auto configuration = cpuAndGPU();
    const auto start = dependencies_.now();
    const auto load = [&](std::string_view file) {
        Model model = platform::ml::Model::load(pack->repoDir / file, configuration);
        logger_.info("Loaded " + std::string(file));
        return model;
    };
    pack->condStep = load(names::condStepFile);
    pack->flowlmStep = load(names::flowlmStepFile(precision_));
    pack->flowDecoder = load(names::flowDecoderFile);
    pack->mimiDecoder = load(names::mimiDecoderFile);

    const int layers = transformerLayers(language_);
    pack->condLayerKeys = PocketTtsLayerKeys::discover(*pack->condStep, PocketTtsLayerKeys::ModelKind::cond, layers, "cond_step");
    pack->flowlmLayerKeys = PocketTtsLayerKeys::discover(*pack->flowlmStep, PocketTtsLayerKeys::ModelKind::flowlm, layers, "flowlm_step");
    pack->mimiKeys = PocketTtsMimiKeys::discover(*pack->mimiDecoder);
    const std::chrono::duration<double> elapsed = dependencies_.now() - start;
    logger_.info("All PocketTTS models loaded in " + platform::text::formatFixed(elapsed.count(), 2) + "s");

    pack->constants = std::make_shared<const PocketTtsConstantsBundle>(PocketTtsConstantsLoader::load(pack->repoDir));
    logger_.info("PocketTTS constants loaded");
    loaded_ = std::move(pack);
}

const PocketTtsModelStore::Loaded& PocketTtsModelStore::loaded(const char* missingText) const {
    if (!loaded_) throw PocketTTSError::modelNotFound(missingText);
    return *loaded_;
}

std::shared_ptr<const PocketTtsConstantsBundle> PocketTtsModelStore::constants() const {
    std::lock_guard lock(mutex_);
    return loaded("PocketTTS constants not loaded").constants;
}

PocketTtsModelStore::Model PocketTtsModelStore::condStep() const {
    std::lock_guard lock(mutex_);
    return loaded("PocketTTS cond_step model not loaded").condStep;
}

PocketTtsModelStore::Model PocketTtsModelStore::flowlmStep() const {
    std::lock_guard lock(mutex_);
    return loaded("PocketTTS flowlm_step model not loaded").flowlmStep;
}

PocketTtsModelStore::Model PocketTtsModelStore::flowDecoder() const {
    std::lock_guard lock(mutex_);
    return loaded("PocketTTS flow_decoder model not loaded").flowDecoder;
}

PocketTtsModelStore::Model PocketTtsModelStore::mimiDecoder() const {
    std::lock_guard lock(mutex_);
    return loaded("PocketTTS mimi_decoder model not loaded").mimiDecoder;
}

PocketTtsLayerKeys PocketTtsModelStore::condStepLayerKeys() const {
    std::lock_guard lock(mutex_);
    return loaded("PocketTTS cond_step layer keys not discovered").condLayerKeys;
}

PocketTtsLayerKeys PocketTtsModelStore::flowLMStepLayerKeys() const {
    std::lock_guard lock(mutex_);
    return loaded("PocketTTS flowlm_step layer keys not discovered").flowlmLayerKeys;
}

PocketTtsMimiKeys PocketTtsModelStore::mimiDecoderKeys() const {
    std::lock_guard lock(mutex_);
    return loaded("PocketTTS mimi_decoder keys not discovered").mimiKeys;
}

fs::path PocketTtsModelStore::repoDir() const {
    std::lock_guard lock(mutex_);
    return loaded("PocketTTS repository not loaded").repoDir;
}

std::shared_ptr<const PocketTtsVoiceData> PocketTtsModelStore::voiceData(const std::string& voice, std::stop_token stop) {
    std::lock_guard lock(mutex_);
    if (const auto found = voiceCache_.find(voice); found != voiceCache_.end()) return found->second;
    const fs::path& root = loaded("PocketTTS repository not loaded").repoDir;
    auto data =
        std::make_shared<const PocketTtsVoiceData>(PocketTtsResourceDownloader::ensureVoice(voice, language_, root, std::move(stop)));
    voiceCache_.emplace(voice, data);
    return data;
}

void PocketTtsModelStore::loadMimiEncoderIfNeeded(std::stop_token stop) {
    std::lock_guard lock(mutex_);
    if (mimiEncoder_) return;
    const fs::path encoder = PocketTtsResourceDownloader::ensureMimiEncoder(directory_, std::move(stop));
    logger_.info("Loading Mimi encoder for voice cloning...");
    const auto start = dependencies_.now();
    mimiEncoder_ = platform::ml::Model::load(encoder, cpuAndGPU());
    const std::chrono::duration<double> elapsed = dependencies_.now() - start;
    logger_.info("Mimi encoder loaded in " + platform::text::formatFixed(elapsed.count(), 2) + "s");
}

PocketTtsModelStore::Model PocketTtsModelStore::encoderOrThrow() const {
    if (!mimiEncoder_) throw PocketTTSError::modelNotFound(encoderNotLoaded);
    return mimiEncoder_;
}

PocketTtsModelStore::Model PocketTtsModelStore::mimiEncoder() const {
    std::lock_guard lock(mutex_);
    return encoderOrThrow();
}

bool PocketTtsModelStore::isMimiEncoderAvailable() const {
    std::lock_guard lock(mutex_);
    if (!loaded_) return false;
    // The pack folder is <repository>/v2/<language>; the encoder sits in the repository folder.
    std::error_code ec;
    return fs::exists(loaded_->repoDir.parent_path().parent_path() / names::mimiEncoderFile, ec);
}

PocketTtsVoiceData PocketTtsModelStore::cloneVoice(const fs::path& recording) {
    std::lock_guard lock(mutex_);
    return PocketTtsVoiceCloner::cloneVoice(recording, *encoderOrThrow());
}

PocketTtsVoiceData PocketTtsModelStore::cloneVoice(std::span<const float> samples) {
    std::lock_guard lock(mutex_);
    return PocketTtsVoiceCloner::cloneVoice(samples, *encoderOrThrow());
}

}  // namespace korvane
