#include "velto/core/engines/BufferHandOver.h"

#include <cstring>
#include <new>
#include <thread>

namespace velto {

using platform::audio::PcmBuffer;

namespace {

// Finished nodes go back to the producer a few at a time.
constexpr int recycleBatch = 4;

inline void relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
}

// The source's valid frames into a buffer of its format holding exactly that many.
void copyValidFrames(const PcmBuffer& source, PcmBuffer& target) {
    target.setFrameLength(source.frameLength());
    const std::size_t bytes = target.planeByteCount();
    for (std::uint32_t plane = 0; plane < source.format().planeCount(); ++plane)
        std::memcpy(target.planeData(plane), source.planeData(plane), bytes);
}

}  // namespace

std::optional<PcmBuffer> BufferHandOver::copyOf(const PcmBuffer& buffer) {
    const std::uint32_t frames = buffer.frameLength();
    if (frames == 0) return std::nullopt;
    try {
        // A full buffer, the usual case, is copied whole without zeroing first.
        if (buffer.frameCapacity() == frames) return buffer;
        PcmBuffer copy(buffer.format(), frames);
        copyValidFrames(buffer, copy);
        return copy;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

BufferHandOver::~BufferHandOver() {
    // Queued, spare, handed-back and finished nodes are all chained through `next`.
    for (Node* chain : {head_, spare_, recycled_.load(), finished_}) {
        while (chain) {
            Node* following = chain->next.load(std::memory_order_relaxed);
            delete chain;
            chain = following;
        }
    }
}

BufferHandOver::Node* BufferHandOver::takeFreeNode(const PcmBuffer& like) {
    if (!spare_) spare_ = recycled_.exchange(nullptr, std::memory_order_acquire);
    Node* node = spare_;
    if (!node) return nullptr;
    spare_ = node->next.load(std::memory_order_relaxed);
    node->next.store(nullptr, std::memory_order_relaxed);
    // A buffer of another shape is given up; the next push makes a new one.
    if (!node->buffer || node->buffer->format() != like.format() || node->buffer->frameCapacity() != like.frameLength()) {
        delete node;
        return nullptr;
    }
    return node;
}

bool BufferHandOver::push(const PcmBuffer& buffer) {
    const std::uint32_t frames = buffer.frameLength();
    if (frames == 0 || closed_.load(std::memory_order_acquire)) return false;
    Node* node = takeFreeNode(buffer);
    if (node) {
        copyValidFrames(buffer, *node->buffer);
    } else {
        auto copy = copyOf(buffer);
        if (!copy) return false;
        node = new (std::nothrow) Node;
        if (!node) return false;
        node->buffer = std::move(copy);
    }
    tail_->next.store(node, std::memory_order_release);
    tail_ = node;
    wake();
    return true;
}

void BufferHandOver::wake() {
    signal_.fetch_add(1, std::memory_order_seq_cst);
    if (sleeping_.load(std::memory_order_seq_cst)) signal_.notify_one();
}

void BufferHandOver::close() {
    closed_.store(true, std::memory_order_seq_cst);
    wake();
}

void BufferHandOver::recycle(Node* node) {
    node->next.store(finished_, std::memory_order_relaxed);
    finished_ = node;
    if (++finishedCount_ == recycleBatch) handBack();
}

void BufferHandOver::handBack() {
    if (!finished_) return;
    Node* last = finished_;
    while (Node* following = last->next.load(std::memory_order_relaxed)) last = following;
    Node* top = recycled_.load(std::memory_order_relaxed);
    do {
        last->next.store(top, std::memory_order_relaxed);
    } while (!recycled_.compare_exchange_weak(top, finished_, std::memory_order_release, std::memory_order_relaxed));
    finished_ = nullptr;
    finishedCount_ = 0;
}

const PcmBuffer* BufferHandOver::next() {
    for (int spins = 0;; ++spins) {
        if (Node* following = head_->next.load(std::memory_order_seq_cst)) {
            Node* done = head_;
            head_ = following;
            recycle(done);
            return &*following->buffer;
        }
        if (closed_.load(std::memory_order_seq_cst)) {
            // A buffer queued just before the close is still delivered.
            if (head_->next.load(std::memory_order_seq_cst)) continue;
            return nullptr;
        }
        if (spins < spinsBeforeSleeping_) {
            relax();
            continue;
        }
        handBack();  // the producer may reuse them while this side sleeps
        const std::uint32_t seen = signal_.load(std::memory_order_seq_cst);
        sleeping_.store(true, std::memory_order_seq_cst);
        if (!head_->next.load(std::memory_order_seq_cst) && !closed_.load(std::memory_order_seq_cst)) signal_.wait(seen);
        sleeping_.store(false, std::memory_order_relaxed);
        spins = 0;
    }
}

}  // namespace velto
