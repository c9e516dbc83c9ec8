#pragma once

#include <filesystem>
#include <optional>
#include <stop_token>
#include <string_view>

#include "korvane/DownloadUtils.h"
#include "korvane/tts/pockettts/PocketTtsLanguage.h"
#include "korvane/tts/pockettts/PocketTtsPrecision.h"
#include "korvane/tts/pockettts/assets/PocketTtsVoiceData.h"

namespace korvane {
class AppLogger;
}

// Makes PocketTTS files available on disk and answers with their places: language packs, the
// voice encoder and single voice files, all from the PocketTTS repository of the model hub.
// Presence is the only cache test. Layout below the base folder (the caller's, else
// ~/.cache/korvane): Models/pocket-tts/v2/<language>/ for a pack, Models/pocket-tts/
// mimi_encoderv2.mlmodelc for the encoder. Errors of the download services and the file system
// pass through unchanged; a stop ends a call with platform::concurrency::CancellationError.
namespace korvane::PocketTtsResourceDownloader {

// Category "PocketTtsResourceDownloader".
const AppLogger& logger();

// The language root of the pack, downloading the pack folder when any of its five required
// entries is missing and then removing the other precision's step model. A complete cached pack
// gets bos_before_voice.bin backfilled when it lacks it; a failed backfill is only a warning.
// A listing entry outside the pack folder is refused with
// DownloadUtils::HuggingFaceDownloadError::invalidResponse.
std::filesystem::path ensureModels(PocketTtsLanguage language, const std::optional<std::filesystem::path>& directory,
                                   PocketTtsPrecision precision, const DownloadUtils::ProgressHandler& progressHandler = {},
                                   std::stop_token stop = {});

// The voice encoder's bundle folder, downloaded when missing. PocketTTSError::downloadFailed when
// the download leaves no encoder.
std::filesystem::path ensureMimiEncoder(const std::optional<std::filesystem::path>& directory, std::stop_token stop = {});

// The built-in voice of that name in the pack, fetched when its file is missing. Only letters,
// numbers and "_" of the name are used; a name without any is PocketTTSError::processingFailed.
// A fetched answer that is not a voice file is refused before anything is written.
PocketTtsVoiceData ensureVoice(std::string_view voice, PocketTtsLanguage language, const std::filesystem::path& languageRoot,
                               std::stop_token stop = {});

}  // namespace korvane::PocketTtsResourceDownloader
