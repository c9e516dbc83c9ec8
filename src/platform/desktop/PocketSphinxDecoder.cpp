#include "platform/desktop/PocketSphinxDecoder.h"

#include <pocketsphinx.h>

#include <climits>

#include "platform/desktop/SpeechRecognitionError.h"

namespace platform::desktop {

namespace {
// Configuration parsing and the library's log file are process-wide state.
std::mutex& creationMutex() {
    static std::mutex mutex;
    return mutex;
}

constexpr std::size_t idleLimit = 1;
}  // namespace

bool PocketSphinxModel::isInstalled() const {
    std::error_code error;
    return std::filesystem::is_directory(acousticModel(), error) && std::filesystem::is_regular_file(languageModel(), error) &&
           std::filesystem::is_regular_file(dictionary(), error);
}

PocketSphinxDecoder::PocketSphinxDecoder(const PocketSphinxModel& model) {
    if (!model.isInstalled()) throw SpeechRecognitionError::modelUnavailable("no model in " + model.folder.string());
    const std::string hmm = model.acousticModel().string(), lm = model.languageModel().string(), dict = model.dictionary().string();
    std::lock_guard lock(creationMutex());
    // The library writes its progress chatter to its own log file, not ours.
    cmd_ln_t* config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.c_str(), "-lm", lm.c_str(), "-dict", dict.c_str(), "-logfn",
                                   "/dev/null", nullptr);
    if (!config) throw SpeechRecognitionError::modelUnavailable("the decoder configuration was refused");
    decoder_ = ps_init(config);
    cmd_ln_free_r(config);  // the decoder keeps its own reference
    if (!decoder_) throw SpeechRecognitionError::modelUnavailable("the model in " + model.folder.string() + " cannot be loaded");
}

PocketSphinxDecoder::~PocketSphinxDecoder() {
    if (inUtterance_) ps_end_utt(decoder_);
    ps_free(decoder_);
}

void PocketSphinxDecoder::startUtterance() {
    if (ps_start_utt(decoder_) < 0) throw SpeechRecognitionError::recognitionFailed("the decoder cannot start an utterance");
    inUtterance_ = true;
}

void PocketSphinxDecoder::process(std::span<const std::int16_t> samples) {
    while (!samples.empty()) {
        const std::size_t count = std::min<std::size_t>(samples.size(), INT_MAX / 2);
        if (ps_process_raw(decoder_, samples.data(), count, FALSE, FALSE) < 0)
            throw SpeechRecognitionError::recognitionFailed("the decoder rejected the audio");
        samples = samples.subspan(count);
    }
}

std::string PocketSphinxDecoder::hypothesis() {
    int32 score = 0;
    const char* text = ps_get_hyp(decoder_, &score);
    return text ? std::string(text) : std::string();
}

void PocketSphinxDecoder::endUtterance() {
    inUtterance_ = false;
    if (ps_end_utt(decoder_) < 0) throw SpeechRecognitionError::recognitionFailed("the decoder cannot end the utterance");
}

std::unique_ptr<PocketSphinxDecoder> PocketSphinxDecoderPool::acquire() {
    {
        std::lock_guard lock(mutex_);
        if (!idle_.empty()) {
            auto decoder = std::move(idle_.back());
            idle_.pop_back();
            return decoder;
        }
    }
    return std::make_unique<PocketSphinxDecoder>(model_);
}

void PocketSphinxDecoderPool::release(std::unique_ptr<PocketSphinxDecoder> decoder) {
    {
        std::lock_guard lock(mutex_);
        if (idle_.size() < idleLimit) {
            idle_.push_back(std::move(decoder));
            return;
        }
    }
    decoder.reset();  // freeing takes a while; not under the lock
}

}  // namespace platform::desktop
