#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string_view>
#include <vector>

#include "korvane/shared/AppLogger.h"
#include "korvane/tts/magpie/MagpieTypes.h"

namespace platform::ml {
class Model;
class MultiArray;
}  // namespace platform::ml

namespace korvane {

class MagpieKvCache;
class MagpieModelStore;
class MagpieTokenizer;
struct MagpieTokenizedText;

// Text, or ready-made token ids, to 22050 Hz mono samples. A text is cut into chunks; each chunk's
// codes are generated on the calling thread while the previous chunk is decoded by the codec on a
// background thread, and the chunks are joined with silent pauses and normalised once. Calls run
// one at a time; every codec job ends before its call returns or throws.
class MagpieSynthesizer {
public:
    // The codes of one chunk with the time its stages took.
    struct ChunkFrames {
        // numCodebooks rows; row c holds codebook c's code of every kept frame.
        std::vector<std::vector<std::int32_t>> codebookRows;
        int numFrames = 0;
        bool finishedOnEos = false;
        double textEncoderSeconds = 0;
        double prefillSeconds = 0;
        double arLoopSeconds = 0;
        double decoderStepSeconds = 0;
        double samplerSeconds = 0;
    };

    // The clock behind every time it measures and logs.
    struct Dependencies {
        std::function<std::chrono::steady_clock::time_point()> now;
    };

    // No store or no tokenizer is MagpieError::notInitialized.
    MagpieSynthesizer(std::shared_ptr<MagpieModelStore> store, std::shared_ptr<MagpieTokenizer> tokenizer, Dependencies dependencies = {});
    ~MagpieSynthesizer();
    MagpieSynthesizer(const MagpieSynthesizer&) = delete;
    MagpieSynthesizer& operator=(const MagpieSynthesizer&) = delete;

    // Throws MagpieError (notInitialized when the store has not loaded, invalidSpeakerIndex,
    // inferenceFailed) and the tokenizer's, the models' and the codec's errors unchanged.
    MagpieSynthesisResult synthesize(std::string_view text, MagpieSpeaker speaker, MagpieLanguage language,
                                     const MagpieSynthesisOptions& options);
    // The ids padded and synthesized as one chunk; their language is not read.
    MagpieSynthesisResult synthesize(const MagpiePhonemeTokens& phonemes, MagpieSpeaker speaker, const MagpieSynthesisOptions& options);
    // One chunk, decoded on the calling thread.
    MagpieSynthesisResult synthesize(const MagpieTokenizedText& tokenized, MagpieSpeaker speaker, const MagpieSynthesisOptions& options);
    // Runs every model once on "." (16 frames, one decoder pass per step); the audio is dropped.
    void warmup();

    // The codes of one chunk: text encoder, prefill, then one decoder step and one sampling per
    // frame until an end-of-sequence token, options.maxSteps (a negative value counts as 0) or a
    // full decoder cache.
    ChunkFrames synthesizeFrames(const MagpieTokenizedText& tokenized, MagpieSpeaker speaker, const MagpieSynthesisOptions& options);

    const std::shared_ptr<MagpieTokenizer>& tokenizer() const { return tokenizer_; }
    const std::shared_ptr<MagpieModelStore>& store() const { return store_; }

    // The options of warmup(): temperature 1, top-k 1, 16 steps, end of sequence banned before
    // frame 32, no guidance, seed 0, no normalisation, no IPA spans.
    static MagpieSynthesisOptions warmupOptions();
    // Scales the samples so that the largest magnitude is 0.9; silence stays as it is.
    static void peakNormalize(std::span<float> samples);

private:
    MagpieSynthesisResult synthesizeChunk(const MagpieTokenizedText& tokenized, MagpieSpeaker speaker,
                                          const MagpieSynthesisOptions& options);
    ChunkFrames generateFrames(const MagpieTokenizedText& tokenized, MagpieSpeaker speaker, const MagpieSynthesisOptions& options);
    // One branch of the decoder (conditional, or unconditional for guidance): its text encoder
    // output and mask, its cache and the backing its hidden state is written into.
    struct DecoderBranch {
        const platform::ml::MultiArray& encoderOutput;
        const platform::ml::MultiArray& encoderMask;
        MagpieKvCache& cache;
        const platform::ml::MultiArray& hiddenBacking;
    };
    // The decoder's hidden state as dModel floats. A rejected output backing turns the cache's
    // backings off for good and computes the step by copying.
    std::vector<float> runDecoderStep(const platform::ml::MultiArray& audioEmbed, const DecoderBranch& branch, std::int64_t dModel,
                                      const platform::ml::Model& model) const;
    double secondsSince(std::chrono::steady_clock::time_point start) const;

    AppLogger logger_{"MagpieSynthesizer"};
    std::mutex mutex_;
    const std::shared_ptr<MagpieModelStore> store_;
    const std::shared_ptr<MagpieTokenizer> tokenizer_;
    Dependencies dependencies_;
};

}  // namespace korvane
