#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "support/TemporaryDirectory.h"

namespace korvane {
class MagpieModelStore;
}
namespace testsupport {
class LoopbackHub;
}

namespace magpietests {

// A Magpie repository folder small enough for tests: width 8 (2 heads of 4), 2 decoder layers,
// 2 codebooks of 2,024 codes, a speaker context of 3 rows. The local transformer's weights are
// zero except the output biases, so sampling follows them: codebook 0 draws code 3 or 4 (equal
// odds, so the draws show the random generator), codebook 1 ends the sequence whenever the end is
// allowed and draws code 5 while it is banned. The codec turns each frame into 1,024 samples of
// its codebook-0 code × 0.01, in windows of 32 frames. The text encoder repeats each token id,
// masked, across the width.
class TinyRepository {
public:
    enum class Codec { v2, v3, v4, legacy };

    static constexpr std::int64_t width = 8;
    static constexpr std::int64_t numCodebooks = 2;
    static constexpr std::int64_t speakerContext = 3;
    static constexpr std::int32_t textEosId = 2;
    // Token ids of the English and French tokenizer files.
    static constexpr const char* englishTokens = R"({".": 4, "A": 6, "B": 7})";
    static constexpr const char* frenchTokens = R"({"a": 5, "b": 6, " ": 7, ".": 8, ",": 9})";

    // The text encoder, the decoder step, the constants and the English and French tokenizer
    // files; no codec and no prefill.
    explicit TinyRepository(std::int64_t cacheLength = 32);

    const std::filesystem::path& path() const { return folder_.path(); }
    std::filesystem::path operator/(const std::filesystem::path& child) const { return folder_ / child; }

    // `declaredCodebooks` other than 2: a codec that refuses every window.
    TinyRepository& codec(Codec codec, std::int64_t declaredCodebooks = numCodebooks);
    TinyRepository& prefill();
    // A decoder step whose hidden state is shaped [1, 8], so the output backings do not fit.
    TinyRepository& copyingDecoderStep(const std::string& hiddenType = "fp16");
    // A text encoder whose output goes by another name.
    TinyRepository& textEncoderOutput(const std::string& name);
    // A bundle folder that the runtime cannot load.
    TinyRepository& brokenBundle(const std::string& name);

    // A store over this folder (no download), loaded, with the v3 codec requested.
    std::shared_ptr<korvane::MagpieModelStore> loadedStore() const;

    // Serves every file of the folder as the Magpie repository of the hub.
    void serve(testsupport::LoopbackHub& hub) const;

    static std::string codecFile(Codec codec);

private:
    testsupport::TemporaryDirectory folder_{"magpie-repository"};
    std::int64_t cacheLength_;
};

}  // namespace magpietests
