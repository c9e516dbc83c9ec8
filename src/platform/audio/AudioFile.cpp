#include "platform/audio/AudioFile.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "platform/sys/Error.h"

namespace platform::audio {

namespace {

constexpr const char* kDomain = "AudioFile";

struct SndfileCloser {
    void operator()(SNDFILE* file) const {
        if (file) sf_close(file);
    }
};

// "The audio file “<path>” <what>"
platform::SystemError fileError(long code, const std::string& what, const std::filesystem::path& path) {
    return platform::SystemError(kDomain, code, "The audio file “" + path.string() + "” " + what, path);
}

CommonFormat storedFormat(int subtype) {
    switch (subtype) {
        case SF_FORMAT_PCM_S8:
        case SF_FORMAT_PCM_U8:
        case SF_FORMAT_PCM_16: return CommonFormat::int16;
        case SF_FORMAT_PCM_24:
        case SF_FORMAT_PCM_32: return CommonFormat::int32;
        case SF_FORMAT_DOUBLE: return CommonFormat::float64;
        default: return CommonFormat::float32;  // float and every compressed encoding
    }
}

int subtypeFor(CommonFormat format) {
    switch (format) {
        case CommonFormat::float32: return SF_FORMAT_FLOAT;
        case CommonFormat::float64: return SF_FORMAT_DOUBLE;
        case CommonFormat::int16: return SF_FORMAT_PCM_16;
        case CommonFormat::int32: return SF_FORMAT_PCM_32;
    }
    return SF_FORMAT_FLOAT;
}

int containerFor(const std::filesystem::path& path) {
    std::string extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension == ".wav") return SF_FORMAT_WAV;
    if (extension == ".caf") return SF_FORMAT_CAF;
    if (extension == ".aif" || extension == ".aiff") return SF_FORMAT_AIFF;
    return 0;
}

// Moves samples between one interleaved plane and separate channel planes
// without changing their type.
template <class T>
void deinterleaveAs(const std::byte* from, PcmBuffer& to, std::uint32_t frames, std::uint32_t channels) {
    const T* source = reinterpret_cast<const T*>(from);
    for (std::uint32_t c = 0; c < channels; ++c) {
        T* plane = reinterpret_cast<T*>(to.planeData(c));
        for (std::uint32_t i = 0; i < frames; ++i) plane[i] = source[static_cast<std::size_t>(i) * channels + c];
    }
}

void deinterleave(const std::byte* from, PcmBuffer& to, std::uint32_t frames) {
    const std::uint32_t channels = to.format().channelCount;
    switch (bytesPerSample(to.format().commonFormat)) {
        case 2: deinterleaveAs<std::int16_t>(from, to, frames, channels); break;
        case 8: deinterleaveAs<std::int64_t>(from, to, frames, channels); break;
        default: deinterleaveAs<std::int32_t>(from, to, frames, channels); break;
    }
}

template <class T>
void interleaveAs(const PcmBuffer& from, std::uint32_t firstFrame, std::uint32_t frames, std::byte* to) {
    const std::uint32_t channels = from.format().channelCount;
    T* target = reinterpret_cast<T*>(to);
    for (std::uint32_t c = 0; c < channels; ++c) {
        const T* plane = reinterpret_cast<const T*>(from.planeData(c)) + firstFrame;
        for (std::uint32_t i = 0; i < frames; ++i) target[static_cast<std::size_t>(i) * channels + c] = plane[i];
    }
}

void interleave(const PcmBuffer& from, std::uint32_t firstFrame, std::uint32_t frames, std::byte* to) {
    switch (bytesPerSample(from.format().commonFormat)) {
        case 2: interleaveAs<std::int16_t>(from, firstFrame, frames, to); break;
        case 8: interleaveAs<std::int64_t>(from, firstFrame, frames, to); break;
        default: interleaveAs<std::int32_t>(from, firstFrame, frames, to); break;
    }
}

bool isSinglePlane(const AudioFormat& format) { return format.interleaved || format.channelCount == 1; }

}  // namespace

struct AudioFile::Handle {
    std::unique_ptr<SNDFILE, SndfileCloser> file;
};

AudioFile::AudioFile(std::filesystem::path path, std::unique_ptr<Handle> handle, AudioFormat fileFormat,
                     std::int64_t length)
    : path_(std::move(path)),
      handle_(std::move(handle)),
      fileFormat_(fileFormat),
      processingFormat_{CommonFormat::float32, fileFormat.sampleRate, fileFormat.channelCount, false},
      length_(length) {}

AudioFile::AudioFile(AudioFile&&) noexcept = default;
AudioFile& AudioFile::operator=(AudioFile&&) noexcept = default;
AudioFile::~AudioFile() = default;

AudioFile AudioFile::openForReading(const std::filesystem::path& path) {
    SF_INFO info{};
    SNDFILE* raw = sf_open(path.c_str(), SFM_READ, &info);
    if (!raw) {
        const int code = sf_error(nullptr);
        throw fileError(code, std::string("could not be opened: ") + sf_strerror(nullptr), path);
    }
    auto handle = std::make_unique<Handle>();
    handle->file.reset(raw);
    auto format = AudioFormat::make(storedFormat(info.format & SF_FORMAT_SUBMASK), static_cast<double>(info.samplerate),
                                    static_cast<std::uint32_t>(std::max(info.channels, 0)), true);
    if (!format) throw fileError(SF_ERR_UNRECOGNISED_FORMAT, "has an unsupported rate or channel count.", path);
    return AudioFile(path, std::move(handle), *format, std::max<sf_count_t>(info.frames, 0));
}

AudioFile AudioFile::createForWriting(const std::filesystem::path& path, const AudioFormat& format) {
    const int container = containerFor(path);
    if (!container) throw fileError(SF_ERR_UNRECOGNISED_FORMAT, "has an extension without an audio container.", path);
    if (!format.isValid()) throw fileError(SF_ERR_UNSUPPORTED_ENCODING, "cannot hold " + format.description() + ".", path);
    SF_INFO info{};
    info.samplerate = static_cast<int>(std::lround(format.sampleRate));
    info.channels = static_cast<int>(format.channelCount);
    info.format = container | subtypeFor(format.commonFormat);
    SNDFILE* raw = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!raw) {
        const int code = sf_error(nullptr);
        throw fileError(code, std::string("could not be created: ") + sf_strerror(nullptr), path);
    }
    auto handle = std::make_unique<Handle>();
    handle->file.reset(raw);
    AudioFormat stored{format.commonFormat, static_cast<double>(info.samplerate), format.channelCount, true};
    return AudioFile(path, std::move(handle), stored, 0);
}

void AudioFile::requireOpen() const {
    if (!handle_ || !handle_->file) throw fileError(SF_ERR_UNSUPPORTED_ENCODING, "is closed.", path_);
}

void AudioFile::requireMatchingBuffer(const PcmBuffer& buffer) const {
    const AudioFormat& f = buffer.format();
    if (f.channelCount != fileFormat_.channelCount || f.sampleRate != fileFormat_.sampleRate)
        throw fileError(SF_ERR_UNSUPPORTED_ENCODING,
                        "(" + fileFormat_.description() + ") does not take a buffer of " + f.description() + ".", path_);
}

void AudioFile::read(PcmBuffer& buffer, std::uint32_t frameCount) {
    requireOpen();
    requireMatchingBuffer(buffer);
    const std::uint32_t wanted = std::min(frameCount, buffer.frameCapacity());
    const AudioFormat& f = buffer.format();
    std::byte* target = buffer.planeData(0);
    if (!isSinglePlane(f)) {
        scratch_.resize(static_cast<std::size_t>(wanted) * f.channelCount * bytesPerSample(f.commonFormat));
        target = scratch_.data();
    }
    SNDFILE* file = handle_->file.get();
    sf_count_t got = 0;
    switch (f.commonFormat) {
        case CommonFormat::float32: got = sf_readf_float(file, reinterpret_cast<float*>(target), wanted); break;
        case CommonFormat::float64: got = sf_readf_double(file, reinterpret_cast<double*>(target), wanted); break;
        case CommonFormat::int16: got = sf_readf_short(file, reinterpret_cast<short*>(target), wanted); break;
        case CommonFormat::int32: got = sf_readf_int(file, reinterpret_cast<int*>(target), wanted); break;
    }
    if (got < 0 || (got < static_cast<sf_count_t>(wanted) && sf_error(file) != SF_ERR_NO_ERROR))
        throw fileError(sf_error(file), std::string("could not be read: ") + sf_strerror(file), path_);
    const auto frames = static_cast<std::uint32_t>(got);
    if (!isSinglePlane(f)) deinterleave(scratch_.data(), buffer, frames);
    buffer.setFrameLength(frames);
    position_ += frames;
}

void AudioFile::write(const PcmBuffer& buffer) {
    requireOpen();
    requireMatchingBuffer(buffer);
    const std::uint32_t frames = buffer.frameLength();
    const AudioFormat& f = buffer.format();
    if (f.commonFormat == fileFormat_.commonFormat && isSinglePlane(f)) {
        writeInterleaved(buffer.planeData(0), frames);
        return;
    }
    // Anything else goes through a bounded interleaved staging block in the
    // file's own sample type, owned by the file and grown only when a longer
    // block comes, so a recording's steady stream of blocks allocates nothing.
    constexpr std::uint32_t kBlock = 65536;
    const std::uint32_t blockFrames = std::min(frames, kBlock);
    const bool converts = f.commonFormat != fileFormat_.commonFormat;
    std::byte* staged = nullptr;
    if (converts) {
        if (!staging_ || staging_->frameCapacity() < blockFrames) staging_.emplace(fileFormat_, blockFrames);
        if (channel_.size() < blockFrames) channel_.resize(blockFrames);
        staged = staging_->planeData(0);
    } else {
        const std::size_t bytes = static_cast<std::size_t>(blockFrames) * f.channelCount * bytesPerSample(f.commonFormat);
        if (scratch_.size() < bytes) scratch_.resize(bytes);
        staged = scratch_.data();
    }
    for (std::uint32_t offset = 0; offset < frames; offset += kBlock) {
        const std::uint32_t n = std::min(kBlock, frames - offset);
        if (converts) {
            for (std::uint32_t c = 0; c < f.channelCount; ++c) {
                buffer.copyChannel(c, channel_.data(), n, offset);
                staging_->assignChannel(c, channel_.data(), n);
            }
        } else {
            interleave(buffer, offset, n, staged);
        }
        writeInterleaved(staged, n);
    }
}

void AudioFile::writeInterleaved(const std::byte* source, std::uint32_t frames) {
    if (frames == 0) return;
    SNDFILE* file = handle_->file.get();
    sf_count_t put = 0;
    switch (fileFormat_.commonFormat) {
        case CommonFormat::float32: put = sf_writef_float(file, reinterpret_cast<const float*>(source), frames); break;
        case CommonFormat::float64: put = sf_writef_double(file, reinterpret_cast<const double*>(source), frames); break;
        case CommonFormat::int16: put = sf_writef_short(file, reinterpret_cast<const short*>(source), frames); break;
        case CommonFormat::int32: put = sf_writef_int(file, reinterpret_cast<const int*>(source), frames); break;
    }
    if (put != static_cast<sf_count_t>(frames))
        throw fileError(sf_error(file), std::string("could not be written: ") + sf_strerror(file), path_);
    position_ += frames;
    length_ += frames;
}

void AudioFile::close() {
    if (!handle_ || !handle_->file) return;
    const int code = sf_close(handle_->file.release());
    if (code != 0) throw fileError(code, std::string("could not be finished: ") + sf_error_number(code), path_);
}

}  // namespace platform::audio
