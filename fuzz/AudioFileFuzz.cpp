// Links: korvane
//
// Audio files from outside (any container and encoding the audio library reads). The first byte
// picks the path: even, the package's converter turns the file into 16 kHz mono; odd, the file
// is read block by block into a buffer of one of the sample layouts. The rest is the file.
#include <algorithm>

#include "FuzzSupport.h"
#include "korvane/shared/AudioConverter.h"
#include "platform/audio/AudioFile.h"
#include "platform/sys/Error.h"

namespace {

using platform::audio::AudioFile;
using platform::audio::AudioFormat;
using platform::audio::CommonFormat;

constexpr std::uint32_t blockFrames = 4096;
constexpr std::int64_t maximumFramesRead = 1 << 20;

void readWhole(const std::filesystem::path& path, std::uint8_t layout) {
    AudioFile file = AudioFile::openForReading(path);
    const AudioFormat& stored = file.fileFormat();
    const CommonFormat types[] = {CommonFormat::float32, CommonFormat::float64, CommonFormat::int16, CommonFormat::int32};
    auto format = AudioFormat::make(types[layout % 4], stored.sampleRate, stored.channelCount, (layout / 4) % 2 == 1);
    FUZZ_CHECK(format.has_value());
    auto buffer = platform::audio::PcmBuffer::make(*format, blockFrames);
    if (!buffer) return;
    std::int64_t total = 0;
    while (total < maximumFramesRead) {
        file.read(*buffer);
        FUZZ_CHECK(buffer->frameLength() <= blockFrames);
        if (buffer->frameLength() == 0) break;
        total += buffer->frameLength();
    }
    FUZZ_CHECK(file.framePosition() == total);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const auto path = fuzzsupport::freshFolder("audio") / "input";
    fuzzsupport::writeFile(path, fuzzsupport::text(data + 1, size - 1));
    try {
        if (data[0] % 2 == 0) {
            korvane::AudioConverter().resampleAudioFile(path);
        } else {
            readWhole(path, static_cast<std::uint8_t>(data[0] / 2));
        }
    } catch (const platform::Error& error) {
        // Files the library cannot read, and rates the converter refuses, are typed errors.
        fuzzsupport::expected(error);
    }
    return 0;
}
