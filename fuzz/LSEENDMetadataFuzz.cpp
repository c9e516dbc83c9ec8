// Links: korvane
//
// The LS-EEND step model carries its geometry as a JSON text in its metadata ("config"), and
// every buffer, queue and array of the diarizer is sized from it. Whatever the text holds, loading
// gives a geometry whose sizes, transform and filterbank are positive and bounded, or a typed
// error; a small accepted geometry then runs audio through the feature stream into the model
// input without fault.
#include <limits>
#include <map>
#include <memory>

#include "FuzzSupport.h"
#include "korvane/diarizer/lseend/LSEENDFeatureProvider.h"
#include "korvane/diarizer/lseend/LSEENDModel.h"
#include "korvane/shared/FrontEndLimits.h"
#include "platform/ml/FunctionModel.h"
#include "platform/sys/Error.h"

namespace {

namespace ml = platform::ml;

// The element count of a shape; each size must be usable and the count bounded.
std::int64_t elements(std::initializer_list<std::int64_t> shape) {
    std::int64_t count = 1;
    for (std::int64_t size : shape) {
        FUZZ_CHECK(size >= 0);
        FUZZ_CHECK(!__builtin_mul_overflow(count, size, &count));
    }
    FUZZ_CHECK(count <= (std::int64_t{1} << 24));
    return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ml::ModelDescription description;
    description.userDefinedMetadata["config"] = std::string(fuzzsupport::text(data, size));
    const auto model = std::make_shared<ml::FunctionModel>(description, [](const ml::FeatureProvider&, ml::ModelState*) {
        return ml::DictionaryFeatureProvider(std::map<std::string, ml::FeatureValue>{});
    });
    try {
        const korvane::LSEENDModel loaded(model);
        const auto& m = loaded.metadata();
        FUZZ_CHECK(m.chunkSize > 0 && m.subsampling > 0 && m.hopLength > 0 && m.nMels > 0 && m.maxSpeakers > 0 && m.headDim() > 0);
        FUZZ_CHECK(m.convDelay >= 0 && m.contextSize >= 0 && m.frameDurationSeconds > 0);
        // The audio and mel windows are never shorter than the step they advance over.
        FUZZ_CHECK(m.hopLength <= m.nFFT() / 2 && m.subsampling <= 2 * m.contextSize + 1);
        const std::int64_t step = elements({m.hopLength, m.subsampling, m.chunkSize});
        const std::int64_t window = elements({m.melFrames(), m.nMels});
        const std::int64_t state = elements({m.encNLayers, m.nHeads, m.headDim(), m.headDim()}) +
                                   elements({m.decNLayers, m.maxNspks, m.nHeads, m.headDim(), m.headDim()}) +
                                   elements({m.encNLayers, m.convKernelSize, m.nUnits}) + elements({m.nUnits, 2 * m.convDelay});
        elements({m.chunkSize, m.maxSpeakers});
        // The front end's transform and filterbank are sized by the metadata too.
        FUZZ_CHECK(m.nFFT() <= korvane::FrontEndLimits::maximumFftSize && m.sampleRate <= 192000);
        FUZZ_CHECK(korvane::FrontEndLimits::filterbankValues(m.nMels, m.nFFT()) <= korvane::FrontEndLimits::maximumFilterbankValues);
        if (step + window + state > (1 << 16) || m.nFFT() > 4096 || m.nMels > 256) return 0;

        korvane::LSEENDFeatureProvider stream(m);
        std::vector<float> audio(static_cast<std::size_t>(step + m.nFFT()), 0.25f);
        for (std::size_t i = 0; i < audio.size(); i += 3) audio[i] = -0.5f;
        stream.enqueueAudio(audio, std::nullopt, true);
        stream.drainRightContextWithSilence(true);
        int windows = 0;
        while (auto* input = stream.emitNextChunk()) {
            FUZZ_CHECK(input->warmupFrames() >= 0 && input->warmupFrames() <= m.chunkSize);
            if (++windows == 4) break;
        }
        FUZZ_CHECK(windows > 0);
    } catch (const platform::Error& error) {
        // Not JSON, a key missing or mistyped, or a geometry that sizes no buffer.
        fuzzsupport::expected(error);
    }
    return 0;
}
