#include "FakeStreamingManager.h"

#include <algorithm>

#include "platform/sys/Error.h"

namespace enginetest {

std::vector<std::string> FakeStreamingManager::journal() const {
    std::lock_guard lock(mutex_);
    return journal_;
}

std::vector<platform::audio::PcmBuffer> FakeStreamingManager::appended() const {
    std::lock_guard lock(mutex_);
    return appended_;
}

int FakeStreamingManager::count(const std::string& call) const {
    std::lock_guard lock(mutex_);
    return int(std::count(journal_.begin(), journal_.end(), call));
}

void FakeStreamingManager::waitForProcessCalls(int calls) const {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return processCalls_ >= calls; });
}

void FakeStreamingManager::record(std::string call) {
    std::lock_guard lock(mutex_);
    journal_.push_back(std::move(call));
}

void FakeStreamingManager::loadModels(std::stop_token) {
    record("load");
    if (loadError) std::rethrow_exception(loadError);
}

void FakeStreamingManager::appendAudio(const platform::audio::PcmBuffer& buffer) {
    std::lock_guard lock(mutex_);
    journal_.push_back("append " + std::to_string(buffer.frameLength()));
    if (appendFailures.count(++appendCalls_)) throw platform::Error("append failure " + std::to_string(appendCalls_));
    appended_.push_back(buffer);
}

void FakeStreamingManager::processBufferedAudio() {
    int call = 0;
    {
        std::lock_guard lock(mutex_);
        journal_.push_back("process");
        call = ++processCalls_;
    }
    changed_.notify_all();
    if (processGate.valid()) processGate.wait();
    std::lock_guard lock(mutex_);
    if (processFailures.count(call)) throw platform::Error("process failure " + std::to_string(call));
    ++successes_;
}

std::string FakeStreamingManager::finish() {
    record("finish");
    if (finishError) std::rethrow_exception(finishError);
    return finalText;
}

std::string FakeStreamingManager::getPartialTranscript() const {
    std::lock_guard lock(mutex_);
    if (successes_ == 0 || transcripts.empty()) return {};
    return transcripts[std::min<std::size_t>(successes_, transcripts.size()) - 1];
}

}  // namespace enginetest
