#include "platform/dsp/InstructionSet.h"

#include <atomic>

namespace platform::dsp {

namespace {

bool cpuHas(InstructionSet set) {
#if defined(__x86_64__)
    switch (set) {
        case InstructionSet::avx512:
            return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx2") &&
                   __builtin_cpu_supports("fma");
        case InstructionSet::avx2:
            return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
        case InstructionSet::portable:
            return true;
    }
    return false;
#else
    return set == InstructionSet::portable;
#endif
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
