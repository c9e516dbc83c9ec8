#include <gtest/gtest.h>

#include <set>

#include "korvane/Repo.h"

using korvane::ParakeetEncoderPrecision;
using korvane::Repo;

namespace {

struct CatalogueRow {
    Repo repo;
    const char* name;
    const char* subPath;  // nullptr: none
    const char* hubRepository;
    const char* folderName;
};

// clang-format off
const CatalogueRow catalogue[] = {
    {Repo::vad, "silero-vad-coreml", nullptr, "silero-vad-coreml", "silero-vad"},
    {Repo::parakeetV3, "parakeet-tdt-0.6b-v3-coreml", nullptr, "parakeet-tdt-0.6b-v3-coreml", "parakeet-tdt-0.6b-v3"},
    {Repo::parakeetV2, "parakeet-tdt-0.6b-v2-coreml", nullptr, "parakeet-tdt-0.6b-v2-coreml", "parakeet-tdt-0.6b-v2"},
    {Repo::parakeetCtc110m, "parakeet-ctc-110m-coreml", nullptr, "parakeet-ctc-110m-coreml", "parakeet-ctc-110m-coreml"},
    {Repo::parakeetCtc06b, "parakeet-ctc-0.6b-coreml", nullptr, "parakeet-ctc-0.6b-coreml", "parakeet-ctc-0.6b-coreml"},
    {Repo::parakeetCtcZhCn, "parakeet-ctc-0.6b-zh-cn-coreml", nullptr, "parakeet-ctc-0.6b-zh-cn-coreml", "parakeet-ctc-zh-cn"},
    {Repo::parakeetJa, "parakeet-0.6b-ja-coreml", nullptr, "parakeet-0.6b-ja-coreml", "parakeet-ja"},
    {Repo::parakeetEou160, "parakeet-realtime-eou-120m-coreml/160ms", "160ms", "parakeet-realtime-eou-120m-coreml", "parakeet-eou-streaming/160ms"},
    {Repo::parakeetEou320, "parakeet-realtime-eou-120m-coreml/320ms", "320ms", "parakeet-realtime-eou-120m-coreml", "parakeet-eou-streaming/320ms"},
    {Repo::parakeetEou1280, "parakeet-realtime-eou-120m-coreml/1280ms", "1280ms", "parakeet-realtime-eou-120m-coreml", "parakeet-eou-streaming/1280ms"},
    {Repo::nemotronStreaming1120, "nemotron-speech-streaming-en-0.6b-coreml/1120ms", "nemotron_coreml_1120ms", "nemotron-speech-streaming-en-0.6b-coreml", "nemotron-streaming/1120ms"},
    {Repo::nemotronStreaming560, "nemotron-speech-streaming-en-0.6b-coreml/560ms", "nemotron_coreml_560ms", "nemotron-speech-streaming-en-0.6b-coreml", "nemotron-streaming/560ms"},
    {Repo::nemotronStreaming160, "nemotron-speech-streaming-en-0.6b-coreml/160ms", "nemotron_coreml_160ms", "nemotron-speech-streaming-en-0.6b-coreml", "nemotron-streaming/160ms"},
    {Repo::nemotronStreaming80, "nemotron-speech-streaming-en-0.6b-coreml/80ms", "nemotron_coreml_80ms", "nemotron-speech-streaming-en-0.6b-coreml", "nemotron-streaming/80ms"},
    {Repo::diarizer, "speaker-diarization-coreml", nullptr, "speaker-diarization-coreml", "speaker-diarization"},
    {Repo::kokoro, "kokoro-82m-coreml", nullptr, "kokoro-82m-coreml", "kokoro"},
    {Repo::kokoroAne, "kokoro-82m-coreml/ANE", "ANE", "kokoro-82m-coreml", "kokoro-82m-coreml/ANE"},
    {Repo::kokoroAneZh, "kokoro-82m-coreml/ANE-zh", "ANE-zh", "kokoro-82m-coreml", "kokoro-82m-coreml/ANE-zh"},
    {Repo::sortformer, "diar-streaming-sortformer-coreml", nullptr, "diar-streaming-sortformer-coreml", "sortformer"},
    {Repo::lseendAmi, "ls-eend-coreml/optimized/ami", "optimized/ami", "ls-eend-coreml", "ls-eend/ami"},
    {Repo::lseendCallHome, "ls-eend-coreml/optimized/ch", "optimized/ch", "ls-eend-coreml", "ls-eend/ch"},
    {Repo::lseendDihard2, "ls-eend-coreml/optimized/dih2", "optimized/dih2", "ls-eend-coreml", "ls-eend/dih2"},
    {Repo::lseendDihard3, "ls-eend-coreml/optimized/dih3", "optimized/dih3", "ls-eend-coreml", "ls-eend/dih3"},
    {Repo::pocketTts, "pocket-tts-coreml", nullptr, "pocket-tts-coreml", "pocket-tts"},
    {Repo::qwen3Asr, "qwen3-asr-0.6b-coreml/f32", "f32", "qwen3-asr-0.6b-coreml", "qwen3-asr-0.6b/f32"},
    {Repo::qwen3AsrInt8, "qwen3-asr-0.6b-coreml/int8", "int8", "qwen3-asr-0.6b-coreml", "qwen3-asr-0.6b/int8"},
    {Repo::multilingualG2p, "charsiu-g2p-byt5-coreml", nullptr, "charsiu-g2p-byt5-coreml", "charsiu-g2p-byt5"},
    {Repo::parakeetTdtCtc110m, "parakeet-tdt-ctc-110m-coreml", nullptr, "parakeet-tdt-ctc-110m-coreml", "parakeet-tdt-ctc-110m"},
    {Repo::cohereTranscribeCoreml, "cohere-transcribe-03-2026-coreml/q8", "q8", "cohere-transcribe-03-2026-coreml", "cohere-transcribe/q8"},
    {Repo::magpieTts, "magpie-tts-multilingual-357m-coreml", nullptr, "magpie-tts-multilingual-357m-coreml", "magpie-tts"},
    {Repo::styletts2, "StyleTTS-2-coreml/iteration_3/compiled", "iteration_3/compiled", "StyleTTS-2-coreml", "styletts2"},
    {Repo::supertonic3, "supertonic-3-coreml", nullptr, "supertonic-3-coreml", "supertonic-3"},
};
// clang-format on

}  // namespace

TEST(Repo, EveryCaseHasTheCatalogueValuesInDeclarationOrder) {
    auto all = korvane::allRepos();
    ASSERT_EQ(all.size(), std::size(catalogue));
    for (std::size_t i = 0; i < all.size(); ++i) {
        const auto& row = catalogue[i];
        SCOPED_TRACE(row.name);
        EXPECT_EQ(all[i], row.repo);
        EXPECT_EQ(name(row.repo), row.name);
        EXPECT_EQ(rawValue(row.repo), std::string("Tessaly/") + row.name);
        EXPECT_EQ(remotePath(row.repo), std::string("Tessaly/") + row.hubRepository);
        EXPECT_EQ(subPath(row.repo), row.subPath ? std::optional<std::string>(row.subPath) : std::nullopt);
        EXPECT_EQ(folderName(row.repo), row.folderName);
        EXPECT_EQ(korvane::repoFromRawValue(rawValue(row.repo)), row.repo);
    }
}

TEST(Repo, RawValuesAndFolderNamesAreDistinct) {
    std::set<std::string> raw;
    std::set<std::string> folders;
    for (auto repo : korvane::allRepos()) {
        raw.insert(rawValue(repo));
        folders.insert(folderName(repo));
    }
    EXPECT_EQ(raw.size(), 32u);
    EXPECT_EQ(folders.size(), 32u);
}

TEST(Repo, RawValueLookupIsExact) {
    EXPECT_EQ(korvane::repoFromRawValue("Tessaly/kokoro-82m-coreml"), Repo::kokoro);
    for (const char* text : {"kokoro-82m-coreml", "tessaly/kokoro-82m-coreml", "Tessaly/kokoro-82m-coreml/", "Tessaly/", "",
                             "Tessaly/nemotron-speech-streaming-en-0.6b-coreml/nemotron_coreml_80ms"})
        EXPECT_EQ(korvane::repoFromRawValue(text), std::nullopt) << text;
}

TEST(ParakeetEncoderPrecision, CasesRawValuesAndEncoderFiles) {
    auto all = korvane::allParakeetEncoderPrecisions();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0], ParakeetEncoderPrecision::int8);
    EXPECT_EQ(all[1], ParakeetEncoderPrecision::int4);
    EXPECT_EQ(rawValue(ParakeetEncoderPrecision::int8), "int8");
    EXPECT_EQ(rawValue(ParakeetEncoderPrecision::int4), "int4");
    EXPECT_EQ(encoderFileName(ParakeetEncoderPrecision::int8), "Encoder.mlmodelc");
    EXPECT_EQ(encoderFileName(ParakeetEncoderPrecision::int4), "EncoderInt4.mlmodelc");
    EXPECT_EQ(korvane::parakeetEncoderPrecisionFromRawValue("int4"), ParakeetEncoderPrecision::int4);
    for (const char* text : {"INT4", "Int8", "int16", ""})
        EXPECT_EQ(korvane::parakeetEncoderPrecisionFromRawValue(text), std::nullopt) << text;
}
