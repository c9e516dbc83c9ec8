#include "support/FuzzCorpus.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/sys/FileIO.h"

namespace testsupport {

void replayFuzzCorpus(const std::string& name, int (*harness)(const std::uint8_t*, std::size_t)) {
    namespace fs = std::filesystem;
    const char* data = std::getenv("KORVANE_TEST_DATA");
    ASSERT_NE(data, nullptr);
    const fs::path corpus = fs::path(data).parent_path().parent_path() / "fuzz/corpus" / name;
    ASSERT_TRUE(fs::is_directory(corpus)) << corpus;
    int inputs = 0;
    for (const auto& entry : fs::directory_iterator(corpus)) {
        SCOPED_TRACE(entry.path().filename().string());
        const std::string bytes = platform::sys::readFile(entry.path());
        harness(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        ++inputs;
    }
    EXPECT_GT(inputs, 0);
}

}  // namespace testsupport
