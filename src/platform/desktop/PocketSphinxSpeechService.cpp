#include "platform/desktop/PocketSphinxSpeechService.h"

#include <atomic>
#include <functional>
#include <list>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

#include "platform/audio/AudioFile.h"
#include "platform/desktop/PocketSphinxDecoder.h"
#include "platform/desktop/SpeechAudioConverter.h"

namespace platform::desktop {

namespace {
using platform::audio::AudioFile;
using platform::audio::PcmBuffer;

// The threads of running recognitions; finished ones are joined as new ones
// start, the rest when the service goes.
class WorkerThreads {
public:
    WorkerThreads() = default;
    WorkerThreads(const WorkerThreads&) = delete;
    WorkerThreads& operator=(const WorkerThreads&) = delete;
    ~WorkerThreads() {
        // A handler may drop the last reference on its own thread, which
        // cannot wait for itself; it touches nothing of ours any more.
        for (auto& worker : workers_)
            if (worker.thread.get_id() == std::this_thread::get_id()) worker.thread.detach();
    }

    std::stop_source start(std::function<void(std::stop_token)> work) {
        std::list<Worker> finished;
        std::lock_guard lock(mutex_);
        for (auto it = workers_.begin(); it != workers_.end();) {
            auto next = std::next(it);
            if (it->done->load()) finished.splice(finished.end(), workers_, it);
            it = next;
        }
        auto done = std::make_shared<std::atomic<bool>>(false);
        workers_.push_back({std::jthread([work = std::move(work), done](std::stop_token stop) {
                                work(stop);
                                done->store(true);
                            }),
                            done});
        return workers_.back().thread.get_stop_source();
    }

private:
    struct Worker {
        std::jthread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::mutex mutex_;
    std::list<Worker> workers_;  // declared last: destroyed (stopped and joined) first
};

class Task : public SpeechRecognitionTask {
public:
    void cancel() override { stop.request_stop(); }
    bool isCancelled() const override { return stop.stop_requested(); }
    std::stop_source stop{std::nostopstate};
};

// One utterance, reporting changed hypotheses as partial results. The
// decoder is borrowed with the first audio, so that unreadable or empty audio
// never waits for a model to load; it goes back to the pool at the end unless
// something failed on the way.
class Utterance {
public:
    Utterance(PocketSphinxDecoderPool& pool, const SpeechResultHandler& handler, bool reportPartials)
        : pool_(pool), handler_(handler), reportPartials_(reportPartials) {}
    Utterance(const Utterance&) = delete;
    Utterance& operator=(const Utterance&) = delete;
    ~Utterance() {
        if (decoder_ && !failed_) pool_.release(std::move(decoder_));
    }

    void feed(const PcmBuffer& buffer) {
        samples_.clear();
        guarded([&] { converter_.convert(buffer, samples_); });
        if (samples_.empty()) return;
        process();
        if (!reportPartials_) return;
        std::string text = guarded([&] { return decoder_->hypothesis(); });
        if (text.empty() || text == lastPartial_) return;
        lastPartial_ = text;
        handler_(SpeechRecognitionResult{std::move(text), false}, std::nullopt);
    }

    std::string finish() {
        samples_.clear();
        guarded([&] { converter_.finish(samples_); });
        if (!samples_.empty()) process();
        if (!decoder_) return {};
        return guarded([&] {
            decoder_->endUtterance();
            return decoder_->hypothesis();
        });
    }

    void abandon() {
        if (!decoder_) return;
        try {
            decoder_->endUtterance();
        } catch (const SpeechRecognitionError&) {
            failed_ = true;  // the outcome is the cancellation all the same
        }
    }

private:
    void process() {
        guarded([&] {
            if (!decoder_) {
                decoder_ = pool_.acquire();
                decoder_->startUtterance();
            }
            decoder_->process(samples_);
        });
    }

    // A decoder that failed half-way is in no state to be lent again.
    template <class Work>
    auto guarded(Work&& work) -> decltype(work()) {
        try {
            return work();
        } catch (...) {
            failed_ = true;
            throw;
        }
    }

    PocketSphinxDecoderPool& pool_;
    const SpeechResultHandler& handler_;
    bool reportPartials_;
    std::unique_ptr<PocketSphinxDecoder> decoder_;
    bool failed_ = false;
    SpeechAudioConverter converter_;
    std::vector<std::int16_t> samples_;
    std::string lastPartial_;
};

// Feeds the utterance until the audio ends; false when stopped first.
using AudioSource = std::function<bool(Utterance&, std::stop_token)>;

}  // namespace

struct PocketSphinxSpeechService::Shared {
    explicit Shared(std::filesystem::path folder) : model{std::move(folder)}, decoders(model) {}

    // Runs one recognition to its end on this (worker) thread: partial results
    // as they come, then exactly one final result or error.
    void recognize(const AudioSource& source, const SpeechResultHandler& handler, bool reportPartials, std::stop_token stop) {
        std::optional<SpeechRecognitionError> failure;
        std::string text;
        try {
            // Closed before the handler runs, so whatever the handler starts
            // next finds the decoder back in the pool.
            Utterance utterance(decoders, handler, reportPartials);
            if (source(utterance, stop)) {
                text = utterance.finish();
            } else {
                failure = SpeechRecognitionError::cancelled();
                utterance.abandon();
            }
        } catch (const SpeechRecognitionError& error) {
            failure = error;
        } catch (const std::exception& error) {
            failure = SpeechRecognitionError::recognitionFailed(platform::describe(error));
        }
        if (failure) {
            handler(std::nullopt, failure);
        } else {
            handler(SpeechRecognitionResult{std::move(text), true}, std::nullopt);
        }
    }

    std::shared_ptr<SpeechRecognitionTask> start(AudioSource source, SpeechResultHandler handler, bool reportPartials) {
        auto task = std::make_shared<Task>();
        // The worker owns the handler, so whatever the handler holds is
        // released when the recognition ends.
        task->stop = workers.start([this, source = std::move(source), handler = std::move(handler), reportPartials](std::stop_token stop) {
            recognize(source, handler, reportPartials, stop);
        });
        return task;
    }

    PocketSphinxModel model;
    PocketSphinxDecoderPool decoders;
    WorkerThreads workers;  // last: its threads use the members above
};

namespace {

class PocketSphinxRecognizer : public SpeechRecognizer {
public:
    explicit PocketSphinxRecognizer(std::shared_ptr<PocketSphinxSpeechService::Shared> shared) : shared_(std::move(shared)) {}

    bool supportsOnDeviceRecognition() const override { return shared_->model.isInstalled(); }

    std::shared_ptr<SpeechRecognitionTask> recognitionTask(const SpeechURLRecognitionRequest& request,
                                                           SpeechResultHandler handler) override {
        AudioSource source = [url = request.url](Utterance& utterance, std::stop_token stop) {
            std::optional<AudioFile> file;
            try {
                file.emplace(AudioFile::openForReading(url));
            } catch (const platform::Error& error) {
                throw SpeechRecognitionError::audioUnreadable(error.description());
            }
            PcmBuffer block(file->processingFormat(), 4096);
            for (;;) {
                if (stop.stop_requested()) return false;
                try {
                    file->read(block);
                } catch (const platform::Error& error) {
                    throw SpeechRecognitionError::audioUnreadable(error.description());
                }
                if (block.frameLength() == 0) return true;
                utterance.feed(block);
            }
        };
        return shared_->start(std::move(source), std::move(handler), request.shouldReportPartialResults);
    }

    std::shared_ptr<SpeechRecognitionTask> recognitionTask(std::shared_ptr<SpeechAudioBufferRecognitionRequest> request,
                                                           SpeechResultHandler handler) override {
        const bool reportPartials = request->shouldReportPartialResults;
        AudioSource source = [request = std::move(request)](Utterance& utterance, std::stop_token stop) {
            for (;;) {
                auto audio = request->takeAudio(stop);
                for (const auto& buffer : audio.buffers) {
                    if (stop.stop_requested()) return false;
                    utterance.feed(buffer);
                }
                if (stop.stop_requested()) return false;
                if (audio.ended) return true;
            }
        };
        return shared_->start(std::move(source), std::move(handler), reportPartials);
    }

private:
    std::shared_ptr<PocketSphinxSpeechService::Shared> shared_;
};

}  // namespace

PocketSphinxSpeechService::PocketSphinxSpeechService(std::filesystem::path modelFolder)
    : shared_(std::make_shared<Shared>(std::move(modelFolder))) {}

PocketSphinxSpeechService::~PocketSphinxSpeechService() = default;

bool PocketSphinxSpeechService::isModelInstalled(const std::filesystem::path& modelFolder) {
    return PocketSphinxModel{modelFolder}.isInstalled();
}

SpeechAuthorizationStatus PocketSphinxSpeechService::authorizationStatus() {
    return shared_->model.isInstalled() ? SpeechAuthorizationStatus::authorized : SpeechAuthorizationStatus::denied;
}

void PocketSphinxSpeechService::requestAuthorization(std::function<void(SpeechAuthorizationStatus)> completion) {
    completion(authorizationStatus());
}

std::shared_ptr<SpeechRecognizer> PocketSphinxSpeechService::makeRecognizer(const std::string& localeIdentifier) {
    if (localeIdentifier != "en-US" && localeIdentifier != "en_US") return nullptr;
    return std::make_shared<PocketSphinxRecognizer>(shared_);
}

}  // namespace platform::desktop
