#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "platform/audio/AudioFormat.h"
#include "platform/audio/PcmBuffer.h"

namespace platform::audio {

// An audio file on disk, read or written in blocks of frames. Failures throw
// platform::SystemError (domain "AudioFile") with the file's path.
class AudioFile {
public:
    // Any container and encoding the audio file library understands.
    static AudioFile openForReading(const std::filesystem::path& path);
    // Creates or replaces a file; the container follows the extension (".wav",
    // ".caf", ".aif", ".aiff"), the samples take the format's type, rate and
    // channel count.
    static AudioFile createForWriting(const std::filesystem::path& path, const AudioFormat& format);

    AudioFile(AudioFile&&) noexcept;
    AudioFile& operator=(AudioFile&&) noexcept;
    ~AudioFile();

    const std::filesystem::path& path() const { return path_; }
    // The samples as stored (always interleaved).
    const AudioFormat& fileFormat() const { return fileFormat_; }
    // 32-bit float, one plane per channel, at the file's rate and channel count.
    const AudioFormat& processingFormat() const { return processingFormat_; }
    // Frames in the file (so far, when writing).
    std::int64_t length() const { return length_; }
    std::int64_t framePosition() const { return position_; }

    // Reads up to frameCount frames (at most the buffer's capacity) from the
    // current position; the buffer's frame length becomes the number read, 0 at
    // the end. The buffer must have the file's rate and channel count; its
    // sample type and layout are free.
    void read(PcmBuffer& buffer, std::uint32_t frameCount);
    void read(PcmBuffer& buffer) { read(buffer, buffer.frameCapacity()); }

    // Appends the buffer's valid frames (same rate and channel count as the file).
    void write(const PcmBuffer& buffer);

    // Finishes the file; reading or writing afterwards throws. The destructor
    // closes too, but cannot report a failure.
    void close();

private:
    struct Handle;
    AudioFile(std::filesystem::path path, std::unique_ptr<Handle> handle, AudioFormat fileFormat, std::int64_t length);
    void requireOpen() const;
    void requireMatchingBuffer(const PcmBuffer& buffer) const;
    void writeInterleaved(const std::byte* source, std::uint32_t frames);

    std::filesystem::path path_;
    std::unique_ptr<Handle> handle_;
    AudioFormat fileFormat_;
    AudioFormat processingFormat_;
    std::int64_t length_ = 0;
    std::int64_t position_ = 0;
    // Staging for layouts and sample types the file does not store as they
    // come; kept between calls so blocks of a steady size allocate nothing.
    std::vector<std::byte> scratch_;
    std::optional<PcmBuffer> staging_;
    std::vector<float> channel_;
};

}  // namespace platform::audio
