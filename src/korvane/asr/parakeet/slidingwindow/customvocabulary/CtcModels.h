#pragma once

#include <filesystem>
#include <string>
#include <unordered_map>

#include "korvane/Repo.h"

namespace korvane {

// The published CTC spotting models.
enum class CtcModelVariant { ctc110m, ctc06b };

Repo repo(CtcModelVariant variant);

// A loaded CTC spotting model set: what keyword spotting needs of it.
struct CtcModels {
    std::unordered_map<int, std::string> vocabulary;  // token id to token text; its size is the blank id
    CtcModelVariant variant = CtcModelVariant::ctc110m;

    // The variant's folder in the model cache. Nothing is created on disk.
    static std::filesystem::path defaultCacheDirectory(CtcModelVariant variant);
};

}  // namespace korvane
