#include "korvane/Repo.h"

#include <array>

namespace korvane {

namespace {

constexpr std::string_view owner = "Tessaly/";

struct RepoRow {
    Repo repo;
    std::string_view name;
    std::string_view subPath;        // empty: the repository holds one model set
    std::string_view hubRepository;  // empty: the same as name
    std::string_view folderName;     // empty: name without "-coreml"
};

// clang-format off
constexpr std::array<RepoRow, 32> rows{{
    {Repo::vad, "silero-vad-coreml", "", "", ""},
    {Repo::parakeetV3, "parakeet-tdt-0.6b-v3-coreml", "", "", ""},
    {Repo::parakeetV2, "parakeet-tdt-0.6b-v2-coreml", "", "", ""},
    {Repo::parakeetCtc110m, "parakeet-ctc-110m-coreml", "", "parakeet-ctc-110m-coreml", "parakeet-ctc-110m-coreml"},
    {Repo::parakeetCtc06b, "parakeet-ctc-0.6b-coreml", "", "parakeet-ctc-0.6b-coreml", "parakeet-ctc-0.6b-coreml"},
    {Repo::parakeetCtcZhCn, "parakeet-ctc-0.6b-zh-cn-coreml", "", "", "parakeet-ctc-zh-cn"},
    {Repo::parakeetJa, "parakeet-0.6b-ja-coreml", "", "", "parakeet-ja"},
    {Repo::parakeetEou160, "parakeet-realtime-eou-120m-coreml/160ms", "160ms", "parakeet-realtime-eou-120m-coreml", "parakeet-eou-streaming/160ms"},
    {Repo::parakeetEou320, "parakeet-realtime-eou-120m-coreml/320ms", "320ms", "parakeet-realtime-eou-120m-coreml", "parakeet-eou-streaming/320ms"},
    {Repo::parakeetEou1280, "parakeet-realtime-eou-120m-coreml/1280ms", "1280ms", "parakeet-realtime-eou-120m-coreml", "parakeet-eou-streaming/1280ms"},
    {Repo::nemotronStreaming1120, "nemotron-speech-streaming-en-0.6b-coreml/1120ms", "nemotron_coreml_1120ms", "nemotron-speech-streaming-en-0.6b-coreml", "nemotron-streaming/1120ms"},
    {Repo::nemotronStreaming560, "nemotron-speech-streaming-en-0.6b-coreml/560ms", "nemotron_coreml_560ms", "nemotron-speech-streaming-en-0.6b-coreml", "nemotron-streaming/560ms"},
    {Repo::nemotronStreaming160, "nemotron-speech-streaming-en-0.6b-coreml/160ms", "nemotron_coreml_160ms", "nemotron-speech-streaming-en-0.6b-coreml", "nemotron-streaming/160ms"},
    {Repo::nemotronStreaming80, "nemotron-speech-streaming-en-0.6b-coreml/80ms", "nemotron_coreml_80ms", "nemotron-speech-streaming-en-0.6b-coreml", "nemotron-streaming/80ms"},
    {Repo::diarizer, "speaker-diarization-coreml", "", "", ""},
    {Repo::kokoro, "kokoro-82m-coreml", "", "", "kokoro"},
    {Repo::kokoroAne, "kokoro-82m-coreml/ANE", "ANE", "kokoro-82m-coreml", "kokoro-82m-coreml/ANE"},
    {Repo::kokoroAneZh, "kokoro-82m-coreml/ANE-zh", "ANE-zh", "kokoro-82m-coreml", "kokoro-82m-coreml/ANE-zh"},
    {Repo::sortformer, "diar-streaming-sortformer-coreml", "", "diar-streaming-sortformer-coreml", "sortformer"},
    {Repo::lseendAmi, "ls-eend-coreml/optimized/ami", "optimized/ami", "ls-eend-coreml", "ls-eend/ami"},
    {Repo::lseendCallHome, "ls-eend-coreml/optimized/ch", "optimized/ch", "ls-eend-coreml", "ls-eend/ch"},
    {Repo::lseendDihard2, "ls-eend-coreml/optimized/dih2", "optimized/dih2", "ls-eend-coreml", "ls-eend/dih2"},
    {Repo::lseendDihard3, "ls-eend-coreml/optimized/dih3", "optimized/dih3", "ls-eend-coreml", "ls-eend/dih3"},
    {Repo::pocketTts, "pocket-tts-coreml", "", "", ""},
    {Repo::qwen3Asr, "qwen3-asr-0.6b-coreml/f32", "f32", "qwen3-asr-0.6b-coreml", ""},
    {Repo::qwen3AsrInt8, "qwen3-asr-0.6b-coreml/int8", "int8", "qwen3-asr-0.6b-coreml", ""},
    {Repo::multilingualG2p, "charsiu-g2p-byt5-coreml", "", "", ""},
    {Repo::parakeetTdtCtc110m, "parakeet-tdt-ctc-110m-coreml", "", "parakeet-tdt-ctc-110m-coreml", "parakeet-tdt-ctc-110m"},
    {Repo::cohereTranscribeCoreml, "cohere-transcribe-03-2026-coreml/q8", "q8", "cohere-transcribe-03-2026-coreml", "cohere-transcribe/q8"},
    {Repo::magpieTts, "magpie-tts-multilingual-357m-coreml", "", "", "magpie-tts"},
    {Repo::styletts2, "StyleTTS-2-coreml/iteration_3/compiled", "iteration_3/compiled", "StyleTTS-2-coreml", "styletts2"},
    {Repo::supertonic3, "supertonic-3-coreml", "", "", "supertonic-3"},
}};
// clang-format on

constexpr std::array<Repo, rows.size()> allRepoCases = [] {
    std::array<Repo, rows.size()> cases{};
    for (std::size_t i = 0; i < rows.size(); ++i) cases[i] = rows[i].repo;
    return cases;
}();

constexpr bool rowsFollowDeclarationOrder() {
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (static_cast<std::size_t>(rows[i].repo) != i) return false;
    return true;
}
static_assert(rowsFollowDeclarationOrder(), "the table is indexed by case");

const RepoRow& row(Repo repo) {
    return rows[static_cast<std::size_t>(repo)];
}

std::string removingAll(std::string text, std::string_view piece) {
    for (auto at = text.find(piece); at != std::string::npos; at = text.find(piece, at)) text.erase(at, piece.size());
    return text;
}

constexpr std::array<ParakeetEncoderPrecision, 2> allPrecisions{ParakeetEncoderPrecision::int8, ParakeetEncoderPrecision::int4};

}  // namespace

std::string name(Repo repo) {
    return std::string(row(repo).name);
}

std::string rawValue(Repo repo) {
    return std::string(owner) + std::string(row(repo).name);
}

std::string remotePath(Repo repo) {
    const auto& r = row(repo);
    return std::string(owner) + std::string(r.hubRepository.empty() ? r.name : r.hubRepository);
}

std::optional<std::string> subPath(Repo repo) {
    const auto& r = row(repo);
    if (r.subPath.empty()) return std::nullopt;
    return std::string(r.subPath);
}

std::string folderName(Repo repo) {
    const auto& r = row(repo);
    if (!r.folderName.empty()) return std::string(r.folderName);
    return removingAll(std::string(r.name), "-coreml");
}

std::optional<Repo> repoFromRawValue(std::string_view text) {
    if (!text.starts_with(owner)) return std::nullopt;
    text.remove_prefix(owner.size());
    for (const auto& r : rows)
        if (r.name == text) return r.repo;
    return std::nullopt;
}

std::span<const Repo> allRepos() {
    return allRepoCases;
}

std::string rawValue(ParakeetEncoderPrecision precision) {
    return precision == ParakeetEncoderPrecision::int4 ? "int4" : "int8";
}

std::string encoderFileName(ParakeetEncoderPrecision precision) {
    return precision == ParakeetEncoderPrecision::int4 ? "EncoderInt4.mlmodelc" : "Encoder.mlmodelc";
}

std::optional<ParakeetEncoderPrecision> parakeetEncoderPrecisionFromRawValue(std::string_view text) {
    for (auto precision : allPrecisions)
        if (rawValue(precision) == text) return precision;
    return std::nullopt;
}

std::span<const ParakeetEncoderPrecision> allParakeetEncoderPrecisions() {
    return allPrecisions;
}

}  // namespace korvane
