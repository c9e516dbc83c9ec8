// The fuzz harness of the model's outputs, compiled in under its own name, replays its committed
// corpus: every seed and every input that once found a defect.
#include <gtest/gtest.h>

#include "support/FuzzCorpus.h"

#define LLVMFuzzerTestOneInput fuzzSortformerOutputs
#include "../../../../fuzz/SortformerOutputsFuzz.cpp"
#undef LLVMFuzzerTestOneInput

TEST(SortformerFuzzCorpus, ModelOutputs) {
    testsupport::replayFuzzCorpus("SortformerOutputs", fuzzSortformerOutputs);
}
