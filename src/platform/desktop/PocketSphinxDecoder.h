#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

struct ps_decoder_s;

namespace platform::desktop {

// The files of an en-US pocketsphinx model below one folder.
struct PocketSphinxModel {
    std::filesystem::path folder;

    std::filesystem::path acousticModel() const { return folder / "en-us"; }
    std::filesystem::path languageModel() const { return folder / "en-us.lm.bin"; }
    std::filesystem::path dictionary() const { return folder / "cmudict-en-us.dict"; }
    bool isInstalled() const;
};

// One decoder: 16 kHz mono 16-bit samples in, the best hypothesis out. Not
// thread-safe; one recognition uses it at a time. Failures throw
// SpeechRecognitionError.
class PocketSphinxDecoder {
public:
    static constexpr double sampleRate = 16000;

    explicit PocketSphinxDecoder(const PocketSphinxModel& model);
    ~PocketSphinxDecoder();
    PocketSphinxDecoder(const PocketSphinxDecoder&) = delete;
    PocketSphinxDecoder& operator=(const PocketSphinxDecoder&) = delete;

    void startUtterance();
    void process(std::span<const std::int16_t> samples);
    // The words recognised so far, separated by single spaces.
    std::string hypothesis();
    void endUtterance();

private:
    ps_decoder_s* decoder_ = nullptr;
    bool inUtterance_ = false;
};

// Loading a decoder takes most of a second and about 100 MB, so recognitions
// borrow one and give it back; one idle decoder is kept.
class PocketSphinxDecoderPool {
public:
    explicit PocketSphinxDecoderPool(PocketSphinxModel model) : model_(std::move(model)) {}

    std::unique_ptr<PocketSphinxDecoder> acquire();
    // Only a decoder outside an utterance may come back.
    void release(std::unique_ptr<PocketSphinxDecoder> decoder);

private:
    PocketSphinxModel model_;
    std::mutex mutex_;
    std::vector<std::unique_ptr<PocketSphinxDecoder>> idle_;
};

}  // namespace platform::desktop
