// Links: korvane test_support_magpie
// The program of a decoder-step bundle fetched with the Magpie models, run by the frame loop of a
// tiny repository with guidance on, so both caches take its outputs, backed or copied: whatever
// the outputs are, frame generation returns frames of the right shape or a typed error.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "FuzzSupport.h"
#include "korvane/tts/magpie/assets/MagpieModelStore.h"
#include "korvane/tts/magpie/pipeline/preprocess/MagpieTokenizer.h"
#include "korvane/tts/magpie/pipeline/synthesize/MagpieSynthesizer.h"
#include "platform/sys/Error.h"
#include "support/magpie/MagpieTinyRepository.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using magpietests::TinyRepository;
    static TinyRepository* repository = [] {
        auto* r = new TinyRepository();
        r->codec(TinyRepository::Codec::v3);
        return r;
    }();
    fuzzsupport::writeFile(*repository / "decoder_step.mlmodelc/model.mil", fuzzsupport::text(data, size));
    try {
        const auto store = repository->loadedStore();
        auto tokenizer = std::make_shared<korvane::MagpieTokenizer>(*repository / "tokenizer", TinyRepository::textEosId);
        korvane::MagpieSynthesizer synthesizer(store, tokenizer);
        korvane::MagpieSynthesisOptions options;
        options.maxSteps = 3;
        options.minFrames = 1;
        options.cfgScale = 2.0f;
        options.seed = 1;
        const auto frames = synthesizer.synthesizeFrames(tokenizer->tokenize("ab", korvane::MagpieLanguage::french, options),
                                                         korvane::MagpieSpeaker::john, options);
        FUZZ_CHECK(frames.numFrames >= 1 && frames.numFrames <= 3);
        FUZZ_CHECK(frames.codebookRows.size() == TinyRepository::numCodebooks);
        for (const auto& row : frames.codebookRows) FUZZ_CHECK(row.size() == static_cast<std::size_t>(frames.numFrames));
    } catch (const platform::Error& error) {
        fuzzsupport::expected(error);
    }
    return 0;
}
