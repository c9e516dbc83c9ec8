#include "korvane/shared/AudioSourceFactory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <limits>
#include <optional>

#include "korvane/shared/AudioConverter.h"
#include "korvane/shared/FiniteAudio.h"
#include "platform/audio/AudioFile.h"
#include "platform/audio/PcmConverter.h"
#include "platform/sys/FileDescriptor.h"
#include "platform/sys/StandardPaths.h"
#include "platform/sys/Uuid.h"
#include "platform/text/NumberFormat.h"

namespace korvane {

using platform::audio::AudioFile;
using platform::audio::AudioFormat;
using platform::audio::PcmBuffer;
using platform::audio::PcmConverter;

AudioSourceError::AudioSourceError(std::string message)
    : platform::Error("Processing failed: " + message), message_(std::move(message)) {}

AudioSourceError AudioSourceError::processingFailed(std::string message) { return AudioSourceError(std::move(message)); }

AudioSourceError AudioSourceError::failedToAllocateBuffer(std::string_view kind, std::int64_t requestedFrames) {
    std::string lower(kind);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return processingFailed("Failed to allocate " + lower + " buffer (" + std::to_string(requestedFrames) + " frames)");
}

namespace {

constexpr std::uint32_t kInputFrames = 16384;
// Resamplers may round the length up by a few samples; more than this is a fault.
constexpr double kOutputSlack = 64;

// A file for the samples that no name leads to, so that the system takes it back whenever the
// process ends, however it ends: made without a name in the temporary folder where its file system
// can, else made at `name` and unlinked at once.
platform::sys::FileDescriptor makeNamelessFile(const std::filesystem::path& name) {
    platform::sys::FileDescriptor fd(::open(name.parent_path().c_str(), O_TMPFILE | O_RDWR | O_EXCL | O_CLOEXEC, 0600));
    if (fd.get() >= 0) return fd;
    fd = platform::sys::FileDescriptor(::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (fd.get() < 0 || ::unlink(name.c_str()) != 0)
        throw AudioSourceError::processingFailed("Failed to create temporary audio buffer at " + name.string());
    return fd;
}

void writeAll(int fd, const float* samples, std::size_t count) {
    const char* bytes = reinterpret_cast<const char*>(samples);
    std::size_t left = count * sizeof(float);
    while (left > 0) {
        const ssize_t written = ::write(fd, bytes, left);
        if (written < 0) {
            if (errno == EINTR) continue;
            throw platform::SystemError::fromErrno(errno, "write");
        }
        bytes += written;
        left -= static_cast<std::size_t>(written);
    }
}

}  // namespace

std::filesystem::path AudioSourceFactory::makeTemporaryURL() {
    return platform::sys::temporaryDirectory() / ("korvane-streaming-" + platform::sys::Uuid::random().string() + ".raw");
}

AudioSourceFactory::Result AudioSourceFactory::makeDiskBackedSource(const std::filesystem::path& url,
                                                                    int targetSampleRate) const {
    const auto start = std::chrono::steady_clock::now();
    try {
        AudioFile audioFile = AudioFile::openForReading(url);
        const AudioFormat source = audioFile.processingFormat();
        const auto target = AudioFormat::standard(static_cast<double>(targetSampleRate), 1);
        if (!target) throw std::invalid_argument("makeDiskBackedSource needs a positive sample rate");
        // Before the temporary file: a rate far below the target would fill the disk.
        AudioConverter::requireConvertibleRate(source.sampleRate, target->sampleRate);

        const std::filesystem::path temporary = makeTemporaryURL();
        platform::sys::FileDescriptor handle = makeNamelessFile(temporary);

        auto converter = PcmConverter::make(source, *target);
        if (!converter)
            throw AudioSourceError::processingFailed("Unsupported audio format " + source.description() +
                                                     "; failed to create converter");
        logger_.debug("Streaming conversion " + platform::text::shortestDescription(source.sampleRate) + "Hz×" +
                      std::to_string(source.channelCount) + "ch → " +
                      platform::text::shortestDescription(target->sampleRate) + "Hz×" +
                      std::to_string(target->channelCount) + "ch");

        std::int64_t written = 0;
        try {
            written = streamConvert(audioFile, *converter, handle.get());
        } catch (const std::exception& error) {
            logger_.error("Streaming conversion failed before file mapping: " + platform::describe(error));
            throw;
        }
        if (::fsync(handle.get()) != 0) throw platform::SystemError::fromErrno(errno, "synchronize", temporary);

        struct stat status {};
        if (::fstat(handle.get(), &status) != 0) throw platform::SystemError::fromErrno(errno, "stat", temporary);
        logger_.debug("Streaming audio temp file size=" + std::to_string(status.st_size) + " bytes");
        logger_.debug("Streaming audio total samples=" + std::to_string(written));

        // The mapping keeps the file for as long as a copy of the source lives.
        DiskBackedAudioSampleSource sampleSource(DiskBackedAudioSampleSource::MappedData::read(handle.get(), temporary), {});
        if (::close(handle.release()) != 0) throw platform::SystemError::fromErrno(errno, "close", temporary);
        if (sampleSource.sampleCount() != written)
            logger_.warning("Mapped sample count mismatch (reported=" + std::to_string(sampleSource.sampleCount()) +
                            ", tracked=" + std::to_string(written) + "); continuing");
        const double loadDuration = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        return {std::move(sampleSource), loadDuration};
    } catch (const AudioSourceError&) {
        throw;
    } catch (const AudioConverterError&) {
        throw;
    } catch (const NonFiniteAudioError&) {
        throw;
    } catch (const std::exception& error) {
        const std::string text = "Streaming audio source creation failed: " + platform::describe(error);
        logger_.error(text);
        throw AudioSourceError::processingFailed(text);
    }
}

std::int64_t AudioSourceFactory::streamConvert(AudioFile& audioFile, PcmConverter& converter, int fileDescriptor) const {
    auto input = PcmBuffer::make(audioFile.processingFormat(), kInputFrames);
    if (!input) throw AudioSourceError::failedToAllocateBuffer("Input", kInputFrames);
    // The converter's own rates, which it was allowed to convert between.
    const double inputRate = converter.inputFormat().sampleRate, outputRate = converter.outputFormat().sampleRate;
    const double wanted = std::ceil(outputRate * kInputFrames / inputRate);
    const auto requested = static_cast<std::int64_t>(std::min(wanted, 9.0e18));
    std::optional<PcmBuffer> output;
    if (wanted <= static_cast<double>(std::numeric_limits<std::uint32_t>::max()))
        output = PcmBuffer::make(converter.outputFormat(), std::max<std::uint32_t>(1024, static_cast<std::uint32_t>(wanted)));
    if (!output) throw AudioSourceError::failedToAllocateBuffer("Output", requested);

    bool inputFinished = false;
    std::optional<std::string> readError;
    std::int64_t framesRead = 0;
    const PcmConverter::InputBlock supply = [&](std::uint32_t) {
        if (inputFinished) return PcmConverter::Input{PcmConverter::InputStatus::endOfStream, nullptr};
        const std::int64_t remaining = audioFile.length() - audioFile.framePosition();
        if (remaining > 0) {
            const auto first = static_cast<std::size_t>(audioFile.framePosition());
            try {
                audioFile.read(*input, static_cast<std::uint32_t>(std::min<std::int64_t>(kInputFrames, remaining)));
            } catch (const std::exception& error) {
                readError = platform::describe(error);
                input->setFrameLength(0);
            }
            // The file's own samples, checked block by block as they are read: conversion would
            // move a bad sample's index and spread or scale it.
            requireFiniteFrames(*input, first);
            framesRead += input->frameLength();
        } else {
            input->setFrameLength(0);
        }
        if (input->frameLength() > 0) return PcmConverter::Input{PcmConverter::InputStatus::haveData, &*input};
        inputFinished = true;
        return PcmConverter::Input{PcmConverter::InputStatus::endOfStream, nullptr};
    };

    std::int64_t count = 0;
    for (;;) {
        output->setFrameLength(0);
        const auto result = converter.convert(*output, supply);
        if (result.error) throw AudioSourceError::processingFailed("Audio conversion failed: " + result.error->description());
        if (readError) throw AudioSourceError::processingFailed("Failed while reading audio: " + *readError);
        // The output never outgrows what was read, whatever the converter does: it goes to disk.
        if (static_cast<double>(count + output->frameLength()) >
            std::ceil(outputRate * static_cast<double>(framesRead) / inputRate) + kOutputSlack)
            throw AudioSourceError::processingFailed(
                "Audio conversion failed: The conversion produced more samples than its input allows.");
        if (output->frameLength() > 0) {
            const float* channel = output->floatChannelData(0);
            if (!channel) throw AudioSourceError::processingFailed("Missing channel data during conversion");
            writeAll(fileDescriptor, channel, output->frameLength());
            count += output->frameLength();
        }
        if (result.status == PcmConverter::OutputStatus::endOfStream) return count;
    }
}

}  // namespace korvane
