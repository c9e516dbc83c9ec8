#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "korvane/tts/supertonic3/Supertonic3LatentSampler.h"
#include "korvane/tts/supertonic3/Supertonic3ModelStore.h"
#include "korvane/tts/supertonic3/Supertonic3VoiceStyle.h"
#include "platform/ml/FunctionModel.h"

namespace supertonic3tests {

// A style of the real shapes: ttl values 0, 1, 2, … and dp values 0.5 each.
korvane::Supertonic3VoiceStyle realShapedStyle();

// The identity table for the first 0x3000 scalars: each scalar's id is its value.
std::vector<std::int64_t> identityIndexer();

// A source that hands out `values` in turn, round and round.
korvane::Supertonic3LatentSampler::UniformSource cycling(std::vector<float> values);

// Scripted stand-ins for the four models, recording what they are given. The duration predictor
// answers `durations`; the vector estimator adds 1 to its latent; the vocoder answers
// `wavLength(latent frames)` samples, sample i being i + 1.
struct FakeStages {
    std::vector<float> durations = {1.0f};
    std::vector<std::vector<float>> durationsPerCall;  // when not empty: the answer of each call in turn
    std::set<std::string> omitted;                     // output names left out
    platform::ml::MultiArrayDataType denoisedType = platform::ml::MultiArrayDataType::float32;
    std::size_t denoisedExtraFrames = 0;  // a wrong element count
    std::function<std::size_t(std::size_t frames)> wavLength = [](std::size_t frames) { return frames * 3072; };

    struct Calls {
        std::vector<std::vector<double>> textIds;              // per duration prediction
        std::vector<std::pair<double, double>> steps;          // current_step, total_step
        std::vector<platform::ml::MultiArray::Shape> latents;  // noisy_latent shapes per step
        std::vector<double> firstNoisy;                        // the first noisy latent
        std::vector<double> latentMask;
        std::vector<double> vocoderLatent;
        std::vector<double> styleTtlShape;
        int loads = 0;  // models loaded through dependencies()
    };
    mutable std::mutex mutex;
    mutable Calls calls;

    Calls recorded() const {
        std::lock_guard lock(mutex);
        return calls;
    }

    // The model of a bundle file name ("TextEncoder.mlmodelc", …).
    korvane::Supertonic3ModelStore::Model model(const std::string& fileName) const;

    // Store dependencies that load these models, finding the repository at `folder` when one is
    // given (else through the downloader).
    korvane::Supertonic3ModelStore::Dependencies dependencies(const std::optional<std::filesystem::path>& folder = std::nullopt) const;
};

// The six entries, as empty folders and files with the given tts.json and indexer texts.
void writeRepository(const std::filesystem::path& folder, const std::string& indexerJson = "[0, 1, 2]",
                     const std::string* ttsJson = nullptr);

}  // namespace supertonic3tests
