#pragma once

// The vector instruction sets the matrix products (Gemm.h) and the vector math (VectorMath.h)
// are built for. The best one the CPU has is used; every set gives the same results bit for
// bit, so the choice only changes speed.
namespace platform::dsp {

// avx2: AVX2 with FMA and F16C. avx512: AVX-512 F and DQ besides. Each also needs the operating
// system to keep the registers' wider state.
enum class InstructionSet { portable, avx2, avx512 };

InstructionSet activeInstructionSet();
bool instructionSetAvailable(InstructionSet set);
// For tests and benchmarks: makes later calls use `set`; false when the CPU lacks it. Matrices
// packed under another choice must not be used afterwards.
bool useInstructionSet(InstructionSet set);

// Of three kernel sets, the one for the active instruction set. Only the chosen set's maker is
// called: a set's table is built by code compiled for its instruction set, which faults on a CPU
// without it. A maker may return null (the set is not built for this processor's architecture).
template <typename Set>
const Set& activeKernels(const Set* (*portable)(), const Set* (*avx2)(), const Set* (*avx512)()) {
    const Set* chosen = nullptr;
    switch (activeInstructionSet()) {
        case InstructionSet::avx512:
            chosen = avx512();
            break;
        case InstructionSet::avx2:
            chosen = avx2();
            break;
        case InstructionSet::portable:
            break;
    }
    return chosen ? *chosen : *portable();
}

}  // namespace platform::dsp
