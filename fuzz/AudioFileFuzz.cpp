// Links: korvane
//
// Audio files from outside (any container and encoding the audio library reads). The first byte
// picks the path: even, the package's converter turns the file into 16 kHz mono; odd, the file
// is read block by block into a buffer of one of the sample layouts. Then every file is streamed
// into a disk-backed source, as long recordings are. The rest is the file.
#include <algorithm>
#include <cmath>

#include "FuzzSupport.h"
#include "korvane/shared/AudioConverter.h"
#include "korvane/shared/AudioSourceFactory.h"
#include "platform/audio/AudioFile.h"
#include "platform/audio/PcmConverter.h"
#include "platform/sys/Error.h"
#include "platform/sys/StandardPaths.h"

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

// The temporary file holds no more than the file's frames at 16 kHz, from a rate no lower than
// the converter accepts, and nothing is left behind on any path.
void streamToDisk(const std::filesystem::path& path) {
    try {
        const auto made = korvane::AudioSourceFactory().makeDiskBackedSource(path, 16000);
        made.source.cleanup();
        const AudioFile file = AudioFile::openForReading(path);
        const double rate = std::max(file.processingFormat().sampleRate, platform::audio::PcmConverter::minimumSourceRate);
        const double bound = std::ceil(16000 / rate * static_cast<double>(file.length())) + 64;
        FUZZ_CHECK(static_cast<double>(made.source.sampleCount()) <= bound);
    } catch (const platform::Error& error) {
        fuzzsupport::expected(error);
    }
    FUZZ_CHECK(std::filesystem::is_empty(platform::sys::temporaryDirectory()));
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
    streamToDisk(path);
    return 0;
}
