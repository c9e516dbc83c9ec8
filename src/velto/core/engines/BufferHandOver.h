#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/audio/PcmBuffer.h"

namespace velto {

// Hands copies of PCM buffers from one producing thread (the audio thread) to
// one consuming thread, in order and without bound. The producer never takes a
// lock or waits: a copy goes into a buffer the consumer has finished with when
// one of the same format and size is free, so a steady stream allocates
// nothing. The consumer spins briefly before it sleeps, so a busy stream is
// handed over without waking it each time.
class BufferHandOver {
public:
    // Up to about a millisecond of polling before the consumer sleeps.
    static constexpr int standardSpins = 1 << 14;

    explicit BufferHandOver(int spinsBeforeSleeping = standardSpins) : spinsBeforeSleeping_(spinsBeforeSleeping) {}
    ~BufferHandOver();
    BufferHandOver(const BufferHandOver&) = delete;
    BufferHandOver& operator=(const BufferHandOver&) = delete;

    // Producer: queues a copy of the buffer's valid frames. False, and nothing
    // queued, for an empty buffer, when memory runs out or once closed.
    bool push(const platform::audio::PcmBuffer& buffer);
    // Either side: accepts nothing more and wakes the consumer; what is queued
    // can still be taken.
    void close();
    // Consumer: the next buffer, waiting for one; nothing once closed and
    // empty. It stays valid until the next call.
    const platform::audio::PcmBuffer* next();

    // The buffer's valid frames in a buffer of exactly that capacity, whatever
    // its sample type and layout; nothing for an empty buffer or when memory
    // runs out.
    static std::optional<platform::audio::PcmBuffer> copyOf(const platform::audio::PcmBuffer& buffer);

private:
    struct Node {
        std::optional<platform::audio::PcmBuffer> buffer;
        std::atomic<Node*> next{nullptr};
    };

    // Producer side.
    Node* takeFreeNode(const platform::audio::PcmBuffer& like);
    // Consumer side: the node may be reused by the producer once handed back.
    void recycle(Node* node);
    void handBack();
    void wake();

    // Each side's own fields and each shared flag on a cache line of its own,
    // so that the consumer's polling never takes a line the producer writes.
    static constexpr std::size_t line = 64;
    const int spinsBeforeSleeping_;
    // The consumer's: its current node (whose `next` is the oldest queued
    // buffer) and nodes it has finished with, handed back in batches.
    alignas(line) Node* head_ = new Node;
    Node* finished_ = nullptr;
    int finishedCount_ = 0;
    // The producer's: the newest node and the handed-back nodes it holds.
    alignas(line) Node* tail_ = head_;
    Node* spare_ = nullptr;
    alignas(line) std::atomic<Node*> recycled_{nullptr};
    alignas(line) std::atomic<std::uint32_t> signal_{0};
    alignas(line) std::atomic<bool> sleeping_{false};
    alignas(line) std::atomic<bool> closed_{false};
};

}  // namespace velto
