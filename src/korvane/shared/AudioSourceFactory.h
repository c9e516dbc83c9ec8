#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "korvane/shared/AppLogger.h"
#include "korvane/shared/AudioSampleSource.h"
#include "platform/sys/Error.h"

namespace platform::audio {
class AudioFile;
class PcmConverter;
}  // namespace platform::audio

namespace korvane {

class AudioSourceError : public platform::Error {
public:
    enum class Kind { processingFailed };

    // "Processing failed: " + message
    static AudioSourceError processingFailed(std::string message);
    // "Failed to allocate <kind in lower case> buffer (<frames> frames)"
    static AudioSourceError failedToAllocateBuffer(std::string_view kind, std::int64_t requestedFrames);

    Kind kind() const { return Kind::processingFailed; }
    const std::string& message() const { return message_; }

private:
    explicit AudioSourceError(std::string message);
    std::string message_;
};

// Streams an audio file of any readable format through the converter into a
// temporary file of mono float samples, block by block, and maps it. The file
// has no name (the source's fileURL is empty): the system takes it back when the
// source's last copy goes, or the process ends, whatever ends it.
class AudioSourceFactory {
public:
    struct Result {
        DiskBackedAudioSampleSource source;
        double loadDuration;  // wall-clock seconds of the whole operation
    };

    AudioSourceFactory() : logger_("AudioSourceFactory") {}

    // Throws AudioSourceError; NonFiniteAudioError naming the first frame of the file
    // holding a NaN, infinite or far too large sample; or, before anything is written, the
    // AudioConverterError of a file whose rate is too low or too high to resample. The
    // temporary file is made in the temporary folder without a name where its file system
    // can, else with mode 0600 under makeTemporaryURL()'s name, unlinked at once.
    Result makeDiskBackedSource(const std::filesystem::path& url, int targetSampleRate) const;

    // "korvane-streaming-<UUID>.raw" in the temporary folder; nothing is created.
    static std::filesystem::path makeTemporaryURL();
    // Converts the whole file, writing channel 0 of every output block to the
    // descriptor; returns the number of samples written. A block read from the file
    // holding a NaN, an infinity or a far too large sample stops it with
    // NonFiniteAudioError, before conversion; output beyond the frames read times the
    // converter's ratio of rates (and a few samples) stops it with AudioSourceError.
    std::int64_t streamConvert(platform::audio::AudioFile& audioFile, platform::audio::PcmConverter& converter,
                               int fileDescriptor) const;

private:
    AppLogger logger_;
};

}  // namespace korvane
