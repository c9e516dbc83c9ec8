#include "korvane/diarizer/lseend/LSEENDFeatureProvider.h"

#include <algorithm>

#include "korvane/shared/AudioConverter.h"
#include "korvane/shared/AudioMelSpectrogram.h"

namespace korvane {

namespace {

const LSEENDMetadata& validated(const LSEENDMetadata& metadata) {
    metadata.validate();
    return metadata;
}

std::vector<float> decoderMaskOf(const LSEENDMetadata& m) {
    std::vector<float> mask(static_cast<std::size_t>(m.convDelay), 0.0f);
    mask.resize(static_cast<std::size_t>(m.convDelay + m.chunkSize), 1.0f);
    return mask;
}

StreamingChunkQueue freshAudioQueue(const LSEENDMetadata& m) {
    return StreamingChunkQueue(m.hopLength * m.subsampling * m.chunkSize, m.nFFT() / 2, m.nFFT() / 2 - m.hopLength, 1);
}

StreamingChunkQueue freshMelQueue(const LSEENDMetadata& m) {
    return StreamingChunkQueue(m.subsampling * m.chunkSize, m.contextSize, m.contextSize - m.subsampling + 1, m.nMels);
}

}  // namespace

LSEENDFeatureProvider::LSEENDFeatureProvider(const LSEENDMetadata& metadata, std::optional<Snapshot> restoringFrom)
    : metadata_(validated(metadata)),
      decoderMask_(decoderMaskOf(metadata)),
      flushSampleCount_(metadata.hopLength * (metadata.contextSize + metadata.convDelay * metadata.subsampling) + metadata.nFFT() / 2),
      chunkFrames_(metadata.chunkSize),
      nMels_(metadata.nMels),
      melSpectrogram_(std::make_unique<AudioMelSpectrogram>(AudioMelSpectrogram::Parameters{
          .sampleRate = static_cast<int>(metadata.sampleRate),
          .nMels = static_cast<int>(metadata.nMels),
          .nFFT = static_cast<int>(metadata.nFFT()),
          .hopLength = static_cast<int>(metadata.hopLength),
          .winLength = static_cast<int>(metadata.winLength),
          .preemph = 0.0f,
          .padTo = 1,
          .logFloor = 1e-10f,
          .logFloorMode = AudioMelSpectrogram::LogFloorMode::clamped,
          .windowPeriodic = true})),
      converter_(std::make_unique<AudioConverter>(static_cast<double>(metadata.sampleRate))),
      melQueue_(freshMelQueue(metadata)),
      audioQueue_(freshAudioQueue(metadata)),
      cmnMean_(static_cast<std::size_t>(metadata.nMels), 0.0f) {
    if (restoringFrom) {
        melQueue_ = std::move(restoringFrom->melQueue);
        audioQueue_ = std::move(restoringFrom->audioQueue);
        cmnMean_ = std::move(restoringFrom->cmnMean);
        cmnCount_ = restoringFrom->cmnCount;
        decoderMaskEnd_ = restoringFrom->decoderMaskEnd;
        input_ = std::make_unique<LSEENDInput>(metadata, std::move(restoringFrom->state));
    } else {
        input_ = std::make_unique<LSEENDInput>(metadata);
    }
}

LSEENDFeatureProvider::~LSEENDFeatureProvider() = default;

std::int64_t LSEENDFeatureProvider::readyChunks() const {
    std::lock_guard hold(lock_);
    return melQueue_.readyChunks();
}

void LSEENDFeatureProvider::enqueueAudio(std::span<const float> samples, std::optional<double> sampleRate, bool eagerPreprocessing) {
    std::lock_guard hold(lock_);
    if (sampleRate && !samples.empty() && *sampleRate != converter_->targetFormat().sampleRate) {
        audioQueue_.append(converter_->resample(samples, *sampleRate));
    } else {
        audioQueue_.append(samples);
    }
    if (eagerPreprocessing) computeFeatures();
}

std::int64_t LSEENDFeatureProvider::enqueueAudioFile(const std::filesystem::path& file) {
    // The converter refuses a bad sample of the file by its index there.
    const std::vector<float> samples = converter_->resampleAudioFile(file);
    std::lock_guard hold(lock_);
    audioQueue_.append(samples);
    computeFeatures();
    return static_cast<std::int64_t>(samples.size());
}

void LSEENDFeatureProvider::drainRightContextWithSilence(bool flush) {
    std::lock_guard hold(lock_);
    audioQueue_.append(std::vector<float>(static_cast<std::size_t>(flushSampleCount_), 0.0f));
    const std::int64_t chunk = audioQueue_.chunkFloats();
    const std::int64_t r = std::max<std::int64_t>(0, audioQueue_.unreadFloats() - audioQueue_.contextFloats()) % chunk;
    audioQueue_.append(std::vector<float>(static_cast<std::size_t>((chunk - r) % chunk), 0.0f));
    if (flush) computeFeatures();
}

LSEENDInput* LSEENDFeatureProvider::emitNextChunk() {
    std::lock_guard hold(lock_);
    computeFeatures();
    const auto window = melQueue_.popNextChunk();
    if (!window) return nullptr;
    const auto maskCount = static_cast<std::int64_t>(decoderMask_.size());
    const std::int64_t end = std::min(maskCount, decoderMaskEnd_ + chunkFrames_);
    decoderMaskEnd_ = end;
    const std::span<const float> mask(decoderMask_.data() + (end - chunkFrames_), static_cast<std::size_t>(chunkFrames_));
    input_->loadInputs(*window, mask, std::min(chunkFrames_, maskCount - end));
    return input_.get();
}

LSEENDFeatureProvider::Snapshot LSEENDFeatureProvider::takeSnapshot() const {
    std::lock_guard hold(lock_);
    return Snapshot{input_->state().copy(), melQueue_, audioQueue_, cmnMean_, cmnCount_, decoderMaskEnd_};
}

void LSEENDFeatureProvider::rollback(Snapshot snapshot, bool keepingState) {
    std::lock_guard hold(lock_);
    if (!keepingState) input_->setState(std::move(snapshot.state));
    melQueue_ = std::move(snapshot.melQueue);
    audioQueue_ = std::move(snapshot.audioQueue);
    cmnMean_ = std::move(snapshot.cmnMean);
    cmnCount_ = snapshot.cmnCount;
    decoderMaskEnd_ = snapshot.decoderMaskEnd;
}

void LSEENDFeatureProvider::reset() {
    std::lock_guard hold(lock_);
    std::fill(cmnMean_.begin(), cmnMean_.end(), 0.0f);
    cmnCount_ = 0;
    decoderMaskEnd_ = 0;
    melQueue_.reset();
    audioQueue_.reset();
    input_->resetState();
}

StreamingChunkQueue LSEENDFeatureProvider::audioQueue() const {
    std::lock_guard hold(lock_);
    return audioQueue_;
}

StreamingChunkQueue LSEENDFeatureProvider::melQueue() const {
    std::lock_guard hold(lock_);
    return melQueue_;
}

void LSEENDFeatureProvider::computeFeatures() {
    const auto samples = audioQueue_.popAllChunks();
    if (!samples) return;
    auto result = melSpectrogram_->computeFlatTransposed(*samples, 0.0f, AudioMelSpectrogram::PaddingMode::prePadded);
    const auto bands = static_cast<std::size_t>(nMels_);
    const std::size_t frames = static_cast<std::size_t>(std::max(result.melLength, 0));
    float* values = result.mel.data();
    for (std::size_t i = 0; i < frames * bands; ++i) values[i] *= log10Scale_;
    for (std::size_t f = 0; f < frames; ++f) {
        float* frame = values + f * bands;
        ++cmnCount_;
        const float weight = 1.0f / static_cast<float>(cmnCount_);
        for (std::size_t b = 0; b < bands; ++b) {
            cmnMean_[b] += (frame[b] - cmnMean_[b]) * weight;
            frame[b] -= cmnMean_[b];
        }
    }
    melQueue_.append(std::span<const float>(values, frames * bands));
}

}  // namespace korvane
