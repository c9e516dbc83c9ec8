#include "SlidingWindowFixture.h"

#include <algorithm>

#include "korvane/asr/parakeet/tdt/TdtFakeModels.h"
#include "korvane/shared/AudioFixtures.h"
#include "korvane/shared/MLModelConfigurationUtils.h"
#include "platform/ml/FunctionModel.h"
#include "support/ml/TdtProgramModels.h"

namespace slidingwindowtest {

using platform::ml::MultiArrayDataType;

const std::map<int, std::string>& vocabulary() {
    static const std::map<int, std::string> pieces{{1, "\u2581one"},  {2, "\u2581two"},  {3, "\u2581three"},
                                                   {4, "\u2581four"}, {5, "\u2581five"}, {6, "\u2581six"}};
    return pieces;
}

void code(std::vector<float>& stream, std::size_t windowStart, int frame, int token, int turn, float probability) {
    const std::size_t at = windowStart + static_cast<std::size_t>(frame) * 1280;
    stream.at(at) = static_cast<float>(token);
    stream.at(at + 1) = probability;
    stream.at(at + 2) = 1;  // duration class 1: one frame on
    stream.at(at + 3) = static_cast<float>(turn);
}

std::vector<Update> drain(const korvane::SlidingWindowAsrManager::UpdateStream& updates) {
    std::stop_source stopped;
    stopped.request_stop();
    std::vector<Update> all;
    while (auto update = updates.next(stopped.get_token())) all.push_back(std::move(*update));
    return all;
}

void push(korvane::SlidingWindowAsrManager& manager, const std::vector<float>& stream, std::size_t from, std::size_t to) {
    for (std::size_t start = from; start < to; start += second) {
        const std::size_t end = std::min(to, start + second);
        manager.streamAudio(audiofixtures::buffer(
            {std::vector<float>(stream.begin() + static_cast<std::ptrdiff_t>(start), stream.begin() + static_cast<std::ptrdiff_t>(end))},
            16000));
    }
}

korvane::SlidingWindowAsrConfig streamingWithThreshold(double threshold) {
    auto config = korvane::SlidingWindowAsrConfig::streaming();
    config.confirmationThreshold = threshold;
    return config;
}

SlidingWindowTest::SlidingWindowTest() {
    const auto set = tdttest::writeCodedModelSet(folder.path(), vocabulary());
    models_ = korvane::AsrModels::load(set, korvane::MLModelConfigurationUtils::defaultConfiguration(platform::ml::ComputeUnits::cpuOnly),
                                       korvane::AsrModelVersion::v3, korvane::ParakeetEncoderPrecision::int8);

    // Any window length reaches the recorder; the program itself still takes 240000 samples only.
    platform::ml::ModelDescription description;
    description.inputs = {tdttest::arrayFeature("audio_signal", MultiArrayDataType::float32, {1, std::nullopt}),
                          tdttest::arrayFeature("audio_length", MultiArrayDataType::int32, {1})};
    description.outputs = {tdttest::arrayFeature("mel", MultiArrayDataType::float32, {1, 188, 1024}),
                           tdttest::arrayFeature("mel_length", MultiArrayDataType::int32, {1})};
    models_.preprocessor = std::make_shared<platform::ml::FunctionModel>(
        description,
        [program = models_.preprocessor, seen = preprocessor](const platform::ml::FeatureProvider& input, platform::ml::ModelState*) {
            std::function<void(std::size_t)> hook;
            std::size_t call;
            {
                std::lock_guard lock(seen->mutex);
                call = seen->calls.size();
                seen->calls.push_back({input.multiArray("audio_signal").count(), static_cast<int>(input.multiArray("audio_length")[0])});
                hook = seen->hook;
            }
            if (hook) hook(call);
            return program->predict(input);
        });
}

std::unique_ptr<korvane::SlidingWindowAsrManager> SlidingWindowTest::makeManager(const korvane::SlidingWindowAsrConfig& config,
                                                                                 korvane::VocabularyBoostingTools tools) {
    auto manager = std::make_unique<korvane::SlidingWindowAsrManager>(config, clock, std::move(tools));
    manager->loadModels(models_);
    return manager;
}

std::vector<std::string> SlidingWindowTest::managerLines() const {
    std::vector<std::string> lines;
    for (const auto& entry : log.entries()) {
        if (entry.category == "SlidingWindowASR") lines.push_back(entry.message);
    }
    return lines;
}

bool SlidingWindowTest::logged(const std::string& line) const {
    const auto lines = managerLines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

}  // namespace slidingwindowtest
