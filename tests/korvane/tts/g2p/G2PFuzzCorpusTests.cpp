// The fuzz harness of the G2P vocabulary reader, compiled in under its own name, replays its
// committed corpus.
#include <gtest/gtest.h>

#include "support/FuzzCorpus.h"

#define LLVMFuzzerTestOneInput fuzzG2PVocabulary
#include "../../../../fuzz/G2PVocabularyFuzz.cpp"
#undef LLVMFuzzerTestOneInput

TEST(G2PFuzzCorpus, Vocabulary) {
    testsupport::replayFuzzCorpus("G2PVocabulary", fuzzG2PVocabulary);
}
