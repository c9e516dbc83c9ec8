#include "platform/dsp/InstructionSet.h"

#include <atomic>

#if defined(__x86_64__)
#include <cpuid.h>
#endif

namespace platform::dsp {

namespace {

struct Support {
    bool avx2 = false;
    bool avx512 = false;
};

// Everything the kernels of a set are compiled for (TargetRegion.h, HalfFloatKernels.cpp): the
// processor's feature bits, and the operating system's consent (XCR0) to keep the wider
// registers across context switches, without which their instructions fault too.
Support detect() {
    Support support;
#if defined(__x86_64__)
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return support;
    const unsigned leaf1 = ecx;
    // XGETBV itself faults unless the system has enabled it.
    if ((leaf1 & bit_OSXSAVE) == 0) return support;
    unsigned xcr0 = 0, xcr0High = 0;
    __asm__("xgetbv" : "=a"(xcr0), "=d"(xcr0High) : "c"(0));
    if (!__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx)) return support;
    constexpr unsigned ymmState = 0x6;   // SSE and the upper halves of ymm
    constexpr unsigned zmmState = 0xE0;  // opmask, the upper halves of zmm0-15, zmm16-31
    constexpr unsigned avx2Leaf1 = bit_AVX | bit_FMA | bit_F16C;
    support.avx2 = (xcr0 & ymmState) == ymmState && (leaf1 & avx2Leaf1) == avx2Leaf1 && (ebx & bit_AVX2) != 0;
    support.avx512 = support.avx2 && (xcr0 & zmmState) == zmmState && (ebx & bit_AVX512F) != 0 && (ebx & bit_AVX512DQ) != 0;
#endif
    return support;
}

bool cpuHas(InstructionSet set) {
    static const Support support = detect();
    switch (set) {
        case InstructionSet::avx512:
            return support.avx512;
        case InstructionSet::avx2:
            return support.avx2;
        case InstructionSet::portable:
            return true;
    }
    return false;
}

InstructionSet best() {
    for (InstructionSet set : {InstructionSet::avx512, InstructionSet::avx2}) {
        if (cpuHas(set)) return set;
    }
    return InstructionSet::portable;
}

std::atomic<InstructionSet>& chosen() {
    static std::atomic<InstructionSet> set{best()};
    return set;
}

}  // namespace

InstructionSet activeInstructionSet() {
    return chosen().load(std::memory_order_relaxed);
}
bool instructionSetAvailable(InstructionSet set) {
    return cpuHas(set);
}
bool useInstructionSet(InstructionSet set) {
    if (!cpuHas(set)) return false;
    chosen().store(set, std::memory_order_relaxed);
    return true;
}

}  // namespace platform::dsp
