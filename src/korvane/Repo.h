#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace korvane {

// The model repositories of the hub, in catalogue order. Each case names the hub
// repository, the variant folder inside it and the local cache folder.
enum class Repo {
    vad,
    parakeetV3,
    parakeetV2,
    parakeetCtc110m,
    parakeetCtc06b,
    parakeetCtcZhCn,
    parakeetJa,
    parakeetEou160,
    parakeetEou320,
    parakeetEou1280,
    nemotronStreaming1120,
    nemotronStreaming560,
    nemotronStreaming160,
    nemotronStreaming80,
    diarizer,
    kokoro,
    kokoroAne,
    kokoroAneZh,
    sortformer,
    lseendAmi,
    lseendCallHome,
    lseendDihard2,
    lseendDihard3,
    pocketTts,
    qwen3Asr,
    qwen3AsrInt8,
    multilingualG2p,
    parakeetTdtCtc110m,
    cohereTranscribeCoreml,
    magpieTts,
    styletts2,
    supertonic3,
};

// The repository name, followed by a variant label for multi-variant repositories.
std::string name(Repo repo);
// "Tessaly/" + name: the identity of a case as text.
std::string rawValue(Repo repo);
// The hub repository id, without any variant label.
std::string remotePath(Repo repo);
// The folder inside the hub repository that holds the variant, if any.
std::optional<std::string> subPath(Repo repo);
// The local cache folder relative to the models folder; may contain "/".
std::string folderName(Repo repo);

// Exact, case-sensitive match against the 32 raw values.
std::optional<Repo> repoFromRawValue(std::string_view rawValue);
std::span<const Repo> allRepos();

// Which encoder file of the Parakeet TDT v3 model set is used.
enum class ParakeetEncoderPrecision { int8, int4 };

std::string rawValue(ParakeetEncoderPrecision precision);
std::string encoderFileName(ParakeetEncoderPrecision precision);
std::optional<ParakeetEncoderPrecision> parakeetEncoderPrecisionFromRawValue(std::string_view rawValue);
std::span<const ParakeetEncoderPrecision> allParakeetEncoderPrecisions();

}  // namespace korvane
