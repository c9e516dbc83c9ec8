// The fuzz harnesses of the Magpie readers, compiled in under their own names, replay their
// committed corpora: every seed and every input that once found a defect.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/sys/FileIO.h"
#include "support/CapturingLog.h"

#define LLVMFuzzerTestOneInput fuzzMagpiePhonemeTokenizer
#include "../../../../fuzz/MagpiePhonemeTokenizerFuzz.cpp"
#undef LLVMFuzzerTestOneInput
#define LLVMFuzzerTestOneInput fuzzMagpieMandarinTokenizer
#include "../../../../fuzz/MagpieMandarinTokenizerFuzz.cpp"
#undef LLVMFuzzerTestOneInput
#define LLVMFuzzerTestOneInput fuzzMagpieText
#include "../../../../fuzz/MagpieTextFuzz.cpp"
#undef LLVMFuzzerTestOneInput

namespace {

namespace fs = std::filesystem;

void replay(const std::string& name, int (*harness)(const std::uint8_t*, std::size_t)) {
    const char* data = std::getenv("KORVANE_TEST_DATA");
    ASSERT_NE(data, nullptr);
    const fs::path corpus = fs::path(data).parent_path().parent_path() / "fuzz/corpus" / name;
    ASSERT_TRUE(fs::is_directory(corpus)) << corpus;
    testsupport::CapturingLog log;  // optional files the seeds break are warned about
    int inputs = 0;
    for (const auto& entry : fs::directory_iterator(corpus)) {
        SCOPED_TRACE(entry.path().filename().string());
        const std::string bytes = platform::sys::readFile(entry.path());
        harness(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        ++inputs;
    }
    EXPECT_GT(inputs, 0);
}

TEST(MagpieFuzzCorpus, PhonemeTokenizer) {
    replay("MagpiePhonemeTokenizer", fuzzMagpiePhonemeTokenizer);
}
TEST(MagpieFuzzCorpus, MandarinTokenizer) {
    replay("MagpieMandarinTokenizer", fuzzMagpieMandarinTokenizer);
}
TEST(MagpieFuzzCorpus, Text) {
    replay("MagpieText", fuzzMagpieText);
}

}  // namespace
