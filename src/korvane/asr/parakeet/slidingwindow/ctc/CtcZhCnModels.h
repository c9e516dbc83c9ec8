#pragma once

#include <optional>
#include <string_view>

#include "korvane/ModelNames.h"
#include "korvane/asr/parakeet/ParakeetLanguageModels.h"

namespace korvane {

// The Mandarin (zh-CN) Parakeet CTC model: preprocessor, encoder in two builds, CTC decoder.
struct CtcZhCnConfig {
    static constexpr int blankId = 7000;
    static constexpr Repo repository = Repo::parakeetCtcZhCn;
    static constexpr std::string_view languageLabel = "CTC zh-CN";
    static constexpr std::string_view loggerCategory = "CtcZhCnModels";
    static constexpr std::string_view preprocessorFile = ModelNames::CTCZhCn::preprocessorFile;
    static constexpr std::string_view encoderFile = ModelNames::CTCZhCn::encoderFile;
    static constexpr std::string_view decoderFile = ModelNames::CTCZhCn::decoderFile;
    static constexpr std::string_view vocabularyFile = ModelNames::CTCZhCn::vocabularyFile;
    static constexpr std::optional<std::string_view> jointFile = std::nullopt;
    static constexpr bool supportsInt8Encoder = true;
    static constexpr std::optional<std::string_view> encoderFp32File = ModelNames::CTCZhCn::encoderFp32File;
};

using CtcZhCnModels = ParakeetLanguageModels<CtcZhCnConfig>;

}  // namespace korvane
