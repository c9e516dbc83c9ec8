#pragma once

#include <cstddef>

// Memory for large numeric arrays (packed weights, the model runtime's arenas): 64-byte aligned,
// and from 2 MB up mapped on its own, aligned to 2 MB and marked for the kernel's huge pages,
// which spares the products walking them most page faults and address-translation misses; such
// memory is zero from the start and takes no room until it is touched.
namespace platform::dsp {

// nullptr when the memory cannot be had. `zeroed` clears it.
void* allocateLarge(std::size_t bytes, bool zeroed = false);
void freeLarge(void* p);

}  // namespace platform::dsp
