#include "korvane/diarizer/sortformer/SortformerFeatureLoader.h"

#include <algorithm>

#include "korvane/diarizer/sortformer/SortformerConfig.h"
#include "korvane/shared/AudioMelSpectrogram.h"

namespace korvane {

namespace {
constexpr float logFloor = 5.9604645e-8f;  // 2^-24
}

std::unique_ptr<AudioMelSpectrogram> SortformerFeatureLoader::makeMelSpectrogram() {
    return std::make_unique<AudioMelSpectrogram>(AudioMelSpectrogram::Parameters{.sampleRate = 16000,
                                                                                  .nMels = 128,
                                                                                  .nFFT = 512,
                                                                                  .hopLength = 160,
                                                                                  .winLength = 400,
                                                                                  .preemph = 0.97f,
                                                                                  .padTo = 1,
                                                                                  .logFloor = logFloor,
                                                                                  .logFloorMode = AudioMelSpectrogram::LogFloorMode::additive,
                                                                                  .windowPeriodic = false});
}

SortformerFeatureLoader::SortformerFeatureLoader(const SortformerConfig& config, std::span<const float> audio)
    : lc_(std::int64_t{config.chunkLeftContext} * config.subsamplingFactor),
      rc_(std::int64_t{config.chunkRightContext} * config.subsamplingFactor),
      chunkLen_(config.coreFrames()),
      melFeatures_(config.melFeatures) {
    auto features = makeMelSpectrogram()->computeFlatTransposed(audio, 0.0f, AudioMelSpectrogram::PaddingMode::center);
    featSeq_ = std::move(features.mel);
    featLength_ = features.melLength;
    featSeqLength_ = features.numFrames;
    numChunks_ = std::max<std::int64_t>(0, (featLength_ - rc_) / chunkLen_);
}

std::optional<SortformerFeatureLoader::Chunk> SortformerFeatureLoader::next() {
    endFeat_ = std::min(featLength_, startFeat_ + chunkLen_);
    if (startFeat_ >= endFeat_ || endFeat_ + rc_ > featLength_) return std::nullopt;
    const std::int64_t leftOffset = std::min(startFeat_, lc_);
    const std::int64_t first = startFeat_ - leftOffset;
    const std::int64_t last = endFeat_ + rc_;
    Chunk chunk;
    chunk.chunkFeatures.assign(featSeq_.begin() + first * melFeatures_, featSeq_.begin() + last * melFeatures_);
    chunk.chunkLength = std::max<std::int64_t>(0, std::min(last - first, featSeqLength_ - startFeat_ + leftOffset));
    chunk.leftOffset = leftOffset;
    chunk.rightOffset = rc_;
    startFeat_ = endFeat_;
    return chunk;
}

}  // namespace korvane
