#include "korvane/vad/VadManager.h"

#include <algorithm>
#include <cctype>

#include "korvane/ModelNames.h"
#include "korvane/shared/FiniteAudio.h"
#include "korvane/shared/SystemInfo.h"
#include "platform/ml/DictionaryFeatureProvider.h"
#include "platform/ml/Model.h"
#include "platform/sys/StandardPaths.h"
#include "platform/text/NumberFormat.h"

namespace korvane {

namespace fs = std::filesystem;
using platform::ml::MultiArray;
using platform::ml::MultiArrayDataType;

namespace {

constexpr std::size_t audioInputLength = VadState::contextLength + VadManager::chunkSize;

std::string lowercased(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The output named `candidate`, else the first whose name contains it (ignoring case); only a
// multi-array counts.
std::optional<MultiArray> featureValue(const platform::ml::FeatureProvider& provider, const std::string& candidate) {
    if (auto exact = provider.featureValue(candidate)) return exact->multiArrayValue();
    const std::string wanted = lowercased(candidate);
    for (const auto& name : provider.featureNames()) {
        if (lowercased(name).find(wanted) == std::string::npos) continue;
        auto value = provider.featureValue(name);
        return value ? value->multiArrayValue() : std::nullopt;
    }
    return std::nullopt;
}

// An output too short to hold what is read from it counts as missing.
MultiArray requireOutput(const platform::ml::FeatureProvider& provider, const std::string& candidate, std::size_t minimumCount,
                         const AppLogger& logger, const char* logText, const char* errorText) {
    auto array = featureValue(provider, candidate);
    if (!array || array->count() < minimumCount) {
        logger.error(logText);
        throw VadError::modelProcessingFailed(errorText);
    }
    return *array;
}

std::vector<float> leadingValues(const MultiArray& array, std::size_t count) {
    std::vector<float> values(count);
    for (std::size_t i = 0; i < count; ++i) values[i] = static_cast<float>(array.value(i));
    return values;
}

void fill(const MultiArray& destination, std::size_t offset, std::span<const float> source, std::size_t limit) {
    float* out = destination.data<float>();
    std::copy_n(source.begin(), std::min(source.size(), limit), out + offset);
}

}  // namespace

VadManager::VadManager(VadConfig config, const ProgressHandler& progressHandler, std::stop_token stop)
    : logger_("VadManager"), config_(config) {
    const auto start = std::chrono::steady_clock::now();
    loadUnifiedModel(std::nullopt, progressHandler, stop);
    logInitialized(start);
}

VadManager::VadManager(VadConfig config, const fs::path& modelDirectory, const ProgressHandler& progressHandler, std::stop_token stop)
    : logger_("VadManager"), config_(config) {
    const auto start = std::chrono::steady_clock::now();
    loadUnifiedModel(modelDirectory, progressHandler, stop);
    logInitialized(start);
}

VadManager::VadManager(VadConfig config, std::shared_ptr<const platform::ml::Model> vadModel)
    : logger_("VadManager"), config_(config), vadModel_(std::move(vadModel)) {
    logger_.info("VAD initialized with provided model");
}

void VadManager::logInitialized(std::chrono::steady_clock::time_point start) const {
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    logger_.info("VAD system initialized in " + platform::text::formatFixed(seconds, 2) + "s");
}

bool VadManager::isAvailable() const {
    std::lock_guard lock(mutex_);
    return vadModel_ != nullptr;
}

void VadManager::loadUnifiedModel(const std::optional<fs::path>& baseDirectory, const ProgressHandler& progressHandler,
                                  std::stop_token stop) {
    const fs::path base = baseDirectory ? *baseDirectory : platform::sys::dataHome() / "Korvane";
    SystemInfo::logOnce(DownloadUtils::logger());
    const auto& required = ModelNames::VAD::requiredModels();
    auto models = DownloadUtils::loadModels(Repo::vad, std::vector<std::string>(required.begin(), required.end()), base / "Models",
                                            config_.computeUnits, {.progressHandler = progressHandler}, stop);
    auto found = models.find(std::string(ModelNames::VAD::sileroVadFile));
    if (found == models.end() || !found->second) {
        logger_.error("Failed to load VAD model from downloaded models");
        throw VadError::modelLoadingFailed();
    }
    vadModel_ = found->second;
    logger_.info("VAD model loaded successfully");
}

std::vector<VadResult> VadManager::process(const fs::path& audioFile) {
    return process(std::span<const float>(audioConverter_.resampleAudioFile(audioFile)));
}

std::vector<VadResult> VadManager::process(const platform::audio::PcmBuffer& buffer) {
    return process(std::span<const float>(audioConverter_.resampleBuffer(buffer)));
}

std::vector<VadResult> VadManager::process(std::span<const float> samples) {
    requireFiniteAudio(samples);
    std::lock_guard lock(mutex_);
    return processAudioSamples(samples);
}

std::vector<VadResult> VadManager::processAudioSamples(std::span<const float> samples) {
    std::vector<VadResult> results;
    results.reserve((samples.size() + chunkSize - 1) / chunkSize);
    VadState state = VadState::initial();
    for (std::size_t start = 0; start < samples.size(); start += chunkSize) {
        results.push_back(processChunkLocked(samples.subspan(start, std::min(chunkSize, samples.size() - start)), state));
        state = results.back().outputState;
    }
    return results;
}

VadResult VadManager::processChunk(std::span<const float> chunk, const std::optional<VadState>& inputState) {
    requireFiniteAudio(chunk);
    std::lock_guard lock(mutex_);
    return processChunkLocked(chunk, inputState ? *inputState : VadState::initial());
}

VadResult VadManager::processChunkLocked(std::span<const float> chunk, const VadState& state) {
    if (!vadModel_) throw VadError::notInitialized();
    const auto start = std::chrono::steady_clock::now();

    std::vector<float> normalized(chunkSize, chunk.empty() ? 0.0f : chunk.back());
    std::copy_n(chunk.begin(), std::min(chunk.size(), chunkSize), normalized.begin());
    std::vector<float> context(normalized.end() - VadState::contextLength, normalized.end());

    auto [probability, states] = processUnifiedModel(normalized, state, *vadModel_);
    VadResult result;
    result.probability = probability;
    result.isVoiceActive = probability >= config_.defaultThreshold;
    result.processingTime = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    result.outputState = VadState{std::move(states.first), std::move(states.second), std::move(context)};
    return result;
}

std::pair<float, std::pair<std::vector<float>, std::vector<float>>> VadManager::processUnifiedModel(std::span<const float> chunk,
                                                                                                    const VadState& state,
                                                                                                    const platform::ml::Model& model) {
    try {
        const auto f32 = MultiArrayDataType::float32;
        MultiArray audio = memoryOptimizer_.getPooledBuffer("vad_audio_input", {1, audioInputLength}, f32);
        MultiArray hidden = memoryOptimizer_.getPooledBuffer("vad_hidden_state", {1, VadState::stateSize}, f32);
        MultiArray cell = memoryOptimizer_.getPooledBuffer("vad_cell_state", {1, VadState::stateSize}, f32);
        std::fill_n(audio.data<float>(), audioInputLength, 0.0f);
        std::fill_n(hidden.data<float>(), VadState::stateSize, 0.0f);
        std::fill_n(cell.data<float>(), VadState::stateSize, 0.0f);
        fill(audio, 0, state.context, VadState::contextLength);
        fill(audio, VadState::contextLength, chunk, chunkSize);
        fill(hidden, 0, state.hiddenState, VadState::stateSize);
        fill(cell, 0, state.cellState, VadState::stateSize);

        platform::ml::DictionaryFeatureProvider input({{"audio_input", audio}, {"hidden_state", hidden}, {"cell_state", cell}});
        auto output = model.predict(input);
        MultiArray probability = requireOutput(output, "vad_output", 1, logger_, "No vad output found", "No VAD output");
        MultiArray newHidden = requireOutput(output, "new_hidden_state", VadState::stateSize, logger_, "No new hidden state output found",
                                             "No new hidden state output");
        MultiArray newCell = requireOutput(output, "new_cell_state", VadState::stateSize, logger_, "No new cell state output found",
                                           "No new cell state output");
        return {static_cast<float>(probability.value(0)),
                {leadingValues(newHidden, VadState::stateSize), leadingValues(newCell, VadState::stateSize)}};
    } catch (const std::exception& error) {
        const std::string text = platform::describe(error);
        logger_.error("Model processing failed: " + text);
        throw VadError::modelProcessingFailed(text);
    }
}

}  // namespace korvane
