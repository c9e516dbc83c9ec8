#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

// Speaks `text` into a WAV file (22050 Hz mono) with espeak-ng, given extra options such as
// {"-v", "en-us", "-s", "160"}. Throws std::runtime_error when espeak-ng is missing or fails.
void speakToWav(const std::string& text, const std::filesystem::path& output, const std::vector<std::string>& options = {});

}  // namespace testsupport
