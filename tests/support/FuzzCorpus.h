#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace testsupport {

// Runs a fuzz harness (compiled into the test under its own name) on every input of its committed
// corpus, fuzz/corpus/<name>: the seeds and every input that once found a defect. Fails the test
// when the corpus is missing or empty; a finding fails it by crashing.
void replayFuzzCorpus(const std::string& name, int (*harness)(const std::uint8_t*, std::size_t));

}  // namespace testsupport
