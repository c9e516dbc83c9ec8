#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/dsp/InstructionSet.h"

using platform::dsp::InstructionSet;

namespace {

std::string nameOf(InstructionSet set) {
    switch (set) {
        case InstructionSet::portable:
            return "portable";
        case InstructionSet::avx2:
            return "avx2";
        case InstructionSet::avx512:
            return "avx512";
    }
    return "?";
}

}  // namespace

// The tests run under an emulated processor name the set its check must choose there.
TEST(InstructionSet, TheWidestSetTheProcessorRunsIsChosen) {
    const InstructionSet chosen = platform::dsp::activeInstructionSet();
    EXPECT_TRUE(platform::dsp::instructionSetAvailable(chosen));
    EXPECT_TRUE(platform::dsp::instructionSetAvailable(InstructionSet::portable));
    if (platform::dsp::instructionSetAvailable(InstructionSet::avx512)) {
        EXPECT_TRUE(platform::dsp::instructionSetAvailable(InstructionSet::avx2));
        EXPECT_EQ(chosen, InstructionSet::avx512);
    }
    if (const char* expected = std::getenv("RAVIK_EXPECTED_INSTRUCTION_SET")) {
        EXPECT_EQ(nameOf(chosen), expected);
    }
}
