#include "platform/desktop/FileAudioInput.h"

#include <chrono>

#include "platform/audio/AudioFile.h"
#include "platform/desktop/DesktopLog.h"

namespace platform::desktop {

using platform::audio::AudioFile;
using platform::audio::PcmBuffer;

FileAudioInput::FileAudioInput(std::filesystem::path file, double speed) : file_(std::move(file)), speed_(speed) {}

FileAudioInput::~FileAudioInput() { stop(); }

std::optional<platform::audio::AudioFormat> FileAudioInput::inputFormat() {
    try {
        return AudioFile::openForReading(file_).processingFormat();
    } catch (const std::exception& error) {
        logDesktop(platform::log::OsLogType::error, "AudioInput", "Cannot read " + file_.string() + ": " + error.what());
        return std::nullopt;
    }
}

void FileAudioInput::start(std::uint32_t bufferFrames, BufferHandler handler) {
    stop();
    auto file = std::make_shared<AudioFile>(AudioFile::openForReading(file_));
    if (bufferFrames == 0) bufferFrames = 1;
    stopping_ = false;
    finished_ = false;
    thread_ = std::thread([this, file, bufferFrames, handler = std::move(handler)] {
        PcmBuffer buffer(file->processingFormat(), bufferFrames);
        const auto begin = std::chrono::steady_clock::now();
        const double rate = file->processingFormat().sampleRate;
        std::int64_t delivered = 0;
        while (!stopping_) {
            try {
                file->read(buffer);
            } catch (const std::exception& error) {
                logDesktop(platform::log::OsLogType::error, "AudioInput", "Reading " + file_.string() + " failed: " + error.what());
                break;
            }
            if (buffer.frameLength() == 0) break;
            delivered += buffer.frameLength();
            if (speed_ > 0) {
                // A buffer is due once the time it covers has passed.
                auto due = begin + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                       std::chrono::duration<double>(double(delivered) / rate / speed_));
                while (!stopping_ && std::chrono::steady_clock::now() < due)
                    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(due - std::chrono::steady_clock::now(),
                                                                                              std::chrono::milliseconds(20)));
            }
            if (stopping_) break;
            handler(buffer);
        }
        if (!stopping_) finished_ = true;
    });
}

void FileAudioInput::stop() {
    stopping_ = true;
    if (thread_.joinable()) thread_.join();
}

}  // namespace platform::desktop
