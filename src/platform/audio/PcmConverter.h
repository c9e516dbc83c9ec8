#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "platform/audio/AudioFormat.h"
#include "platform/audio/PcmBuffer.h"
#include "platform/sys/Error.h"

namespace platform::audio {

// Converts a stream of PCM buffers from one format to another: sample type,
// layout, channels (a single output channel is the mean of all input channels;
// a single input channel feeds every output channel) and rate (very-high
// quality resampling). Input is pulled from a supply as output is asked for;
// once the supply reports the end of the stream the resampler is drained, so
// the total output is the input length times the rate ratio, rounded.
class PcmConverter {
public:
    enum class InputStatus { haveData, noDataNow, endOfStream };
    struct Input {
        InputStatus status = InputStatus::endOfStream;
        // For haveData: the next buffer in the input format. It is read as
        // output is asked for, so it must stay valid and unchanged until the
        // supply is asked again (or the converter is reset).
        const PcmBuffer* buffer = nullptr;
    };
    // Called with the number of input frames the converter would like.
    using InputBlock = std::function<Input(std::uint32_t framesWanted)>;

    enum class OutputStatus {
        haveData,     // the output buffer is full
        inputRanDry,  // the supply had nothing for now; the output holds what there was
        endOfStream,  // everything has been delivered; later calls deliver nothing
        error,
    };
    struct Result {
        OutputStatus status;
        std::optional<platform::SystemError> error;  // with status error
    };

    // Resampling multiplies the length by the ratio of the rates, and a file's header may declare
    // any rate: 16 KB at 1 Hz would become a gigabyte at 16 kHz. Nothing below this rate is speech.
    static constexpr double minimumSourceRate = 1000;
    // The fastest rate audio equipment samples at. A buffer or a header may declare any rate: from
    // about 1e14 Hz on the resampler's set-up never ends, and a target rate far above the source's
    // multiplies the length as a source rate far below the target's does.
    static constexpr double maximumRate = 768000;
    // Why audio at `sourceRate` may not be converted to `targetRate` (resampling from below
    // minimumSourceRate or NaN, from or to above maximumRate; domain "AudioConverter", naming the
    // rate), or nothing. Equal rates always pass: nothing is resampled. Every conversion asks this
    // before it allocates for its output.
    static std::optional<platform::SystemError> refusedRate(double sourceRate, double targetRate);

    // Nothing when the formats are unusable or no channel mapping joins them; throws the error of
    // refusedRate() for rates it refuses.
    static std::optional<PcmConverter> make(const AudioFormat& from, const AudioFormat& to);

    PcmConverter(PcmConverter&&) noexcept;
    PcmConverter& operator=(PcmConverter&&) noexcept;
    ~PcmConverter();

    const AudioFormat& inputFormat() const;
    const AudioFormat& outputFormat() const;

    // Fills the output (which must have the output format) from its first frame
    // and sets its frame length.
    Result convert(PcmBuffer& output, const InputBlock& input);

    // Forgets buffered audio and the end of the stream, for a new stream.
    void reset();

private:
    struct State;
    explicit PcmConverter(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace platform::audio
