// The fuzz harnesses of the PocketTTS readers, compiled in under their own names, replay their
// committed corpora: every seed and every input that once found a defect.
#include <gtest/gtest.h>

#include "support/FuzzCorpus.h"

#define LLVMFuzzerTestOneInput fuzzSentencePieceModel
#include "../../../../fuzz/SentencePieceModelFuzz.cpp"
#undef LLVMFuzzerTestOneInput
#define LLVMFuzzerTestOneInput fuzzPocketTtsVoiceFile
#include "../../../../fuzz/PocketTtsVoiceFileFuzz.cpp"
#undef LLVMFuzzerTestOneInput
#define LLVMFuzzerTestOneInput fuzzPocketTtsConstants
#include "../../../../fuzz/PocketTtsConstantsFuzz.cpp"
#undef LLVMFuzzerTestOneInput
#define LLVMFuzzerTestOneInput fuzzPocketTtsMimiInitialState
#include "../../../../fuzz/PocketTtsMimiInitialStateFuzz.cpp"
#undef LLVMFuzzerTestOneInput
#define LLVMFuzzerTestOneInput fuzzPocketTtsClonedVoice
#include "../../../../fuzz/PocketTtsClonedVoiceFuzz.cpp"
#undef LLVMFuzzerTestOneInput

namespace {

using testsupport::replayFuzzCorpus;

TEST(PocketTtsFuzzCorpus, SentencePieceModel) {
    replayFuzzCorpus("SentencePieceModel", fuzzSentencePieceModel);
}
TEST(PocketTtsFuzzCorpus, VoiceFile) {
    replayFuzzCorpus("PocketTtsVoiceFile", fuzzPocketTtsVoiceFile);
}
TEST(PocketTtsFuzzCorpus, Constants) {
    replayFuzzCorpus("PocketTtsConstants", fuzzPocketTtsConstants);
}
TEST(PocketTtsFuzzCorpus, MimiInitialState) {
    replayFuzzCorpus("PocketTtsMimiInitialState", fuzzPocketTtsMimiInitialState);
}
TEST(PocketTtsFuzzCorpus, ClonedVoice) {
    replayFuzzCorpus("PocketTtsClonedVoice", fuzzPocketTtsClonedVoice);
}

}  // namespace
