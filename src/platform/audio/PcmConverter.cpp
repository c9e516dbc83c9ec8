#include "platform/audio/PcmConverter.h"

#include <fmt/format.h>
#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace platform::audio {

namespace {

constexpr const char* kDomain = "AudioConverter";
// soxr is an order of magnitude slower when handed one huge block, so input is
// fed in pieces of this many frames.
constexpr std::uint32_t kBlockFrames = 16384;
constexpr std::size_t kDrainFrames = 4096;

struct SoxrDeleter {
    void operator()(soxr_t soxr) const { soxr_delete(soxr); }
};
using SoxrHandle = std::unique_ptr<std::remove_pointer_t<soxr_t>, SoxrDeleter>;

platform::SystemError converterError(long code, const std::string& text) {
    return platform::SystemError(kDomain, code, text);
}

}  // namespace

struct PcmConverter::State {
    AudioFormat from;
    AudioFormat to;
    double ratio = 1.0;
    SoxrHandle soxr;  // absent when the rates are equal
    std::vector<std::vector<float>> inputChannels;
    std::vector<std::vector<float>> pending;  // converted, not yet delivered; one per output channel
    std::size_t pendingStart = 0;
    const PcmBuffer* current = nullptr;  // the supply's buffer being read
    std::uint32_t currentOffset = 0;
    bool inputEnded = false;

    std::size_t pendingFrames() const { return pending[0].size() - pendingStart; }

    // Room for `frames` more pending frames; returns where they go.
    std::vector<float*> grow(std::size_t frames) {
        std::vector<float*> out;
        for (auto& channel : pending) {
            const std::size_t old = channel.size();
            channel.resize(old + frames);
            out.push_back(channel.data() + old);
        }
        return out;
    }

    void shrink(std::size_t unused) {
        for (auto& channel : pending) channel.resize(channel.size() - unused);
    }

    void compact() {
        if (pendingStart == 0) return;
        if (pendingStart == pending[0].size()) {
            for (auto& channel : pending) channel.clear();
        } else if (pendingStart >= kBlockFrames) {
            for (auto& channel : pending) channel.erase(channel.begin(), channel.begin() + static_cast<std::ptrdiff_t>(pendingStart));
        } else {
            return;
        }
        pendingStart = 0;
    }

    void resample(const float* const* channels, std::size_t frames) {
        std::size_t consumed = 0;
        while (consumed < frames) {
            const std::size_t room = static_cast<std::size_t>(std::ceil(static_cast<double>(frames - consumed) * ratio)) + 64;
            std::vector<float*> out = grow(room);
            std::vector<const float*> in;
            for (std::uint32_t c = 0; c < to.channelCount; ++c) in.push_back(channels[c] + consumed);
            std::size_t used = 0, made = 0;
            soxr_error_t error = soxr_process(soxr.get(), in.data(), frames - consumed, &used, out.data(), room, &made);
            shrink(room - made);
            if (error) throw converterError(1, std::string("Sample-rate conversion failed: ") + error);
            if (used == 0 && made == 0) throw converterError(1, "Sample-rate conversion made no progress");
            consumed += used;
        }
    }

    void drain() {
        if (!soxr) return;
        for (;;) {
            std::vector<float*> out = grow(kDrainFrames);
            std::size_t made = 0;
            soxr_error_t error = soxr_process(soxr.get(), nullptr, 0, nullptr, out.data(), kDrainFrames, &made);
            shrink(kDrainFrames - made);
            if (error) throw converterError(1, std::string("Sample-rate conversion failed: ") + error);
            if (made == 0) return;
        }
    }

    // Converts the next block of the current input buffer into pending.
    void consumeBlock() {
        const PcmBuffer& buffer = *current;
        const std::uint32_t offset = currentOffset;
        const std::uint32_t frames = std::min(kBlockFrames, buffer.frameLength() - offset);
        currentOffset += frames;
        std::vector<const float*> mapped(to.channelCount);
        if (to.channelCount == 1 && from.channelCount > 1) {
            buffer.mixToMono(inputChannels[0].data(), frames, offset);
            mapped[0] = inputChannels[0].data();
        } else {
            for (std::uint32_t c = 0; c < from.channelCount; ++c)
                buffer.copyChannel(c, inputChannels[c].data(), frames, offset);
            // Same count: channel to channel; one input channel feeds them all.
            for (std::uint32_t c = 0; c < to.channelCount; ++c)
                mapped[c] = inputChannels[from.channelCount == to.channelCount ? c : 0].data();
        }
        if (soxr) {
            resample(mapped.data(), frames);
        } else {
            std::vector<float*> out = grow(frames);
            for (std::uint32_t c = 0; c < to.channelCount; ++c) std::copy_n(mapped[c], frames, out[c]);
        }
    }
};

std::optional<platform::SystemError> PcmConverter::refusedRate(double sourceRate, double targetRate) {
    if (sourceRate == targetRate) return std::nullopt;
    // Written so that NaN is refused too.
    if (!(sourceRate >= minimumSourceRate))
        return converterError(
            -50, fmt::format("The sample rate {} Hz is below the lowest supported rate of {} Hz.", sourceRate, minimumSourceRate));
    for (const double rate : {sourceRate, targetRate}) {
        if (rate > maximumRate)
            return converterError(-50, fmt::format("The sample rate {} Hz is above the highest supported rate of {} Hz.", rate, maximumRate));
    }
    return std::nullopt;
}

std::optional<PcmConverter> PcmConverter::make(const AudioFormat& from, const AudioFormat& to) {
    if (!from.isValid() || !to.isValid()) return std::nullopt;
    if (auto refused = refusedRate(from.sampleRate, to.sampleRate)) throw std::move(*refused);
    if (to.channelCount != from.channelCount && to.channelCount != 1 && from.channelCount != 1) return std::nullopt;
    auto state = std::make_unique<State>();
    state->from = from;
    state->to = to;
    state->ratio = to.sampleRate / from.sampleRate;
    if (from.sampleRate != to.sampleRate) {
        soxr_error_t error = nullptr;
        const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_S, SOXR_FLOAT32_S);
        const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_VHQ, 0);
        const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
        soxr_t soxr = soxr_create(from.sampleRate, to.sampleRate, to.channelCount, &error, &io, &quality, &runtime);
        if (error || !soxr) return std::nullopt;
        state->soxr.reset(soxr);
    }
    state->inputChannels.assign(from.channelCount, std::vector<float>(kBlockFrames));
    state->pending.resize(to.channelCount);
    return PcmConverter(std::move(state));
}

PcmConverter::PcmConverter(std::unique_ptr<State> state) : state_(std::move(state)) {}
PcmConverter::PcmConverter(PcmConverter&&) noexcept = default;
PcmConverter& PcmConverter::operator=(PcmConverter&&) noexcept = default;
PcmConverter::~PcmConverter() = default;

const AudioFormat& PcmConverter::inputFormat() const { return state_->from; }
const AudioFormat& PcmConverter::outputFormat() const { return state_->to; }

PcmConverter::Result PcmConverter::convert(PcmBuffer& output, const InputBlock& input) {
    State& s = *state_;
    if (output.format() != s.to)
        return {OutputStatus::error,
                converterError(2, "The output buffer (" + output.format().description() +
                                      ") does not have the converter's output format (" + s.to.description() + ")")};
    const std::uint32_t capacity = output.frameCapacity();
    std::uint32_t written = 0;
    output.setFrameLength(0);
    for (;;) {
        const auto count = static_cast<std::uint32_t>(std::min<std::size_t>(s.pendingFrames(), capacity - written));
        if (count > 0) {
            for (std::uint32_t c = 0; c < s.to.channelCount; ++c)
                output.assignChannel(c, s.pending[c].data() + s.pendingStart, count, written);
            s.pendingStart += count;
            written += count;
            output.setFrameLength(written);
            s.compact();
        }
        if (written == capacity) return {OutputStatus::haveData, std::nullopt};
        if (s.current && s.currentOffset < s.current->frameLength()) {
            try {
                s.consumeBlock();
            } catch (const platform::SystemError& error) {
                return {OutputStatus::error, error};
            }
            continue;
        }
        s.current = nullptr;
        if (s.inputEnded) return {OutputStatus::endOfStream, std::nullopt};

        const double wanted = std::ceil(static_cast<double>(capacity - written) / s.ratio);
        const Input next = input(static_cast<std::uint32_t>(std::clamp(wanted, 1.0, 4294967295.0)));
        try {
            switch (next.status) {
                case InputStatus::noDataNow: return {OutputStatus::inputRanDry, std::nullopt};
                case InputStatus::endOfStream:
                    s.inputEnded = true;
                    s.drain();
                    break;
                case InputStatus::haveData:
                    if (!next.buffer || next.buffer->format() != s.from)
                        return {OutputStatus::error,
                                converterError(2, "The input buffer does not have the converter's input format (" +
                                                      s.from.description() + ")")};
                    // An empty buffer cannot move the stream on; waiting is all there is.
                    if (next.buffer->frameLength() == 0) return {OutputStatus::inputRanDry, std::nullopt};
                    s.current = next.buffer;
                    s.currentOffset = 0;
                    break;
            }
        } catch (const platform::SystemError& error) {
            return {OutputStatus::error, error};
        }
    }
}

void PcmConverter::reset() {
    State& s = *state_;
    if (s.soxr) soxr_clear(s.soxr.get());
    for (auto& channel : s.pending) channel.clear();
    s.pendingStart = 0;
    s.current = nullptr;
    s.inputEnded = false;
}

}  // namespace platform::audio
