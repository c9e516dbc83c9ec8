#include "korvane/shared/ProgressEmitter.h"

namespace korvane {

ProgressEmitter::Stream ProgressEmitter::ensureSession() {
    std::lock_guard lock(mutex_);
    if (stream_) return *stream_;
    stream_.emplace();
    isActive_ = true;
    stream_->send(0.0);
    return *stream_;
}

void ProgressEmitter::report(double progress) {
    std::lock_guard lock(mutex_);
    if (!isActive_ || !stream_) return;
    if (progress <= 0) {
        progress = 0;
    } else if (progress > 1) {
        progress = 1;
    }
    stream_->send(progress);
}

void ProgressEmitter::finishSession() {
    std::lock_guard lock(mutex_);
    if (!isActive_) return;
    if (stream_) {
        stream_->send(1.0);
        stream_->finish();
    }
    stream_.reset();
    isActive_ = false;
}

void ProgressEmitter::failSession(std::exception_ptr error) {
    std::lock_guard lock(mutex_);
    if (stream_) stream_->fail(std::move(error));
    stream_.reset();
    isActive_ = false;
}

}  // namespace korvane
