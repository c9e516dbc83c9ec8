#pragma once

#include <filesystem>
#include <memory>

#include "platform/ml/ModelConfiguration.h"

namespace platform::ml {
class Model;
}

namespace korvane {

class AppLogger;

// Compiles an uncompiled model package into a temporary folder of its own, loads it and removes
// the compiled copy again (loading reads everything the model needs). A copy that cannot be
// removed is logged as a warning. Compilation and load errors pass through.
std::shared_ptr<platform::ml::Model> compileAndLoadModel(const std::filesystem::path& package,
                                                         const platform::ml::ModelConfiguration& configuration, const AppLogger& logger);

}  // namespace korvane
