#include "platform/dsp/Memory.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace platform::dsp {

namespace {

constexpr std::size_t hugePage = std::size_t{2} << 20;

// The sizes of the blocks mapped for large requests, by address (freeLarge is given only that).
struct Mappings {
    std::mutex mutex;
    std::unordered_map<void*, std::size_t> sizes;
};

Mappings& mappings() {
    static auto* m = new Mappings();  // never destroyed: blocks may be freed during static destruction
    return *m;
}

// A block of its own pages, 2 MB aligned: fresh from the system, so it is zero already and costs
// nothing until a page is first touched (an arena whose values mostly live elsewhere, say).
void* mapHuge(std::size_t bytes) {
    const std::size_t span = bytes + hugePage;
    if (span < bytes) return nullptr;
    void* mapped = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t aligned = (start + hugePage - 1) / hugePage * hugePage;
    if (aligned > start) munmap(mapped, aligned - start);
    const std::uintptr_t end = start + span, used = aligned + bytes;
    if (end > used) munmap(reinterpret_cast<void*>(used), end - used);
    void* p = reinterpret_cast<void*>(aligned);
    // Advice only: without transparent huge pages the memory is simply used as it is.
    madvise(p, bytes, MADV_HUGEPAGE);
    auto& m = mappings();
    try {
        std::lock_guard lock(m.mutex);
        m.sizes.emplace(p, bytes);
    } catch (...) {
        munmap(p, bytes);
        return nullptr;
    }
    return p;
}

}  // namespace

void* allocateLarge(std::size_t bytes, bool zeroed) {
    if (bytes >= hugePage) {
        const std::size_t rounded = (bytes + hugePage - 1) / hugePage * hugePage;
        return rounded < bytes ? nullptr : mapHuge(rounded);
    }
    const std::size_t rounded = ((bytes == 0 ? 1 : bytes) + 63) / 64 * 64;
    void* p = nullptr;
    if (posix_memalign(&p, 64, rounded) != 0) return nullptr;
    if (zeroed) std::memset(p, 0, rounded);
    return p;
}

void freeLarge(void* p) {
    if (!p) return;
    auto& m = mappings();
    std::size_t bytes = 0;
    {
        std::lock_guard lock(m.mutex);
        if (auto it = m.sizes.find(p); it != m.sizes.end()) {
            bytes = it->second;
            m.sizes.erase(it);
        }
    }
    if (bytes > 0) {
        munmap(p, bytes);
    } else {
        std::free(p);
    }
}

}  // namespace platform::dsp
