#include "platform/dsp/Memory.h"

#include <sys/mman.h>

#include <cstdlib>
#include <cstring>

namespace platform::dsp {

namespace {
constexpr std::size_t hugePage = std::size_t{2} << 20;
}

void* allocateLarge(std::size_t bytes, bool zeroed) {
    const bool huge = bytes >= hugePage;
    const std::size_t alignment = huge ? hugePage : 64;
    const std::size_t rounded = ((bytes == 0 ? 1 : bytes) + alignment - 1) / alignment * alignment;
    if (rounded < bytes) return nullptr;
    void* p = nullptr;
    if (posix_memalign(&p, alignment, rounded) != 0) return nullptr;
    // Advice only: without transparent huge pages the memory is simply used as it is.
    if (huge) madvise(p, rounded, MADV_HUGEPAGE);
    if (zeroed) std::memset(p, 0, rounded);
    return p;
}

void freeLarge(void* p) {
    std::free(p);
}

}  // namespace platform::dsp
