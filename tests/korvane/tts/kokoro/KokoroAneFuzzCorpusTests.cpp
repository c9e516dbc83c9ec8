// The fuzz harnesses of the Kokoro readers, compiled in under their own names, replay their
// committed corpora.
#include <gtest/gtest.h>

#include "support/FuzzCorpus.h"

#define LLVMFuzzerTestOneInput fuzzKokoroAneVocab
#include "../../../../fuzz/KokoroAneVocabFuzz.cpp"
#undef LLVMFuzzerTestOneInput
#define LLVMFuzzerTestOneInput fuzzKokoroAneVoicePack
#include "../../../../fuzz/KokoroAneVoicePackFuzz.cpp"
#undef LLVMFuzzerTestOneInput

TEST(KokoroAneFuzzCorpus, Vocab) {
    testsupport::replayFuzzCorpus("KokoroAneVocab", fuzzKokoroAneVocab);
}
TEST(KokoroAneFuzzCorpus, VoicePack) {
    testsupport::replayFuzzCorpus("KokoroAneVoicePack", fuzzKokoroAneVoicePack);
}
