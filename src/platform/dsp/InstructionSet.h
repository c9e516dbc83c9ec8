#pragma once

// The vector instruction sets the matrix products (Gemm.h) and the vector math (VectorMath.h)
// are built for. The best one the CPU has is used; every set gives the same results bit for
// bit, so the choice only changes speed.
namespace platform::dsp {

enum class InstructionSet { portable, avx2, avx512 };

InstructionSet activeInstructionSet();
bool instructionSetAvailable(InstructionSet set);
// For tests and benchmarks: makes later calls use `set`; false when the CPU lacks it. Matrices
// packed under another choice must not be used afterwards.
bool useInstructionSet(InstructionSet set);

// Of three kernel sets, the one for the active instruction set (a wider one may be missing,
// when the program is not built for x86-64).
template <typename Set>
const Set& activeKernels(const Set* portable, const Set* avx2, const Set* avx512) {
    switch (activeInstructionSet()) {
        case InstructionSet::avx512:
            if (avx512) return *avx512;
            break;
        case InstructionSet::avx2:
            if (avx2) return *avx2;
            break;
        case InstructionSet::portable:
            break;
    }
    return *portable;
}

}  // namespace platform::dsp
