#include <bit>
#include <cstring>

#include "korvane/ModelNames.h"
#include "korvane/shared/AppLogger.h"
#include "korvane/tts/pockettts/PocketTTSError.h"
#include "korvane/tts/pockettts/pipeline/PocketTtsMimiKeys.h"
#include "korvane/tts/pockettts/pipeline/PocketTtsSynthesizer+Mimi.h"
#include "platform/ml/Model.h"
#include "platform/sys/FileIO.h"

namespace korvane::PocketTtsSynthesizer {

namespace fs = std::filesystem;
namespace ml = platform::ml;

static_assert(std::endian::native == std::endian::little, "initial-state files are little-endian floats");

namespace {

constexpr auto latentDim = static_cast<std::size_t>(PocketTtsConstants::latentDim);
constexpr auto samplesPerFrame = static_cast<std::size_t>(PocketTtsConstants::samplesPerFrame);

// Fills `array` (new, contiguous Float32) from the state's file when it has exactly the
// array's size.
void loadInitialValues(const fs::path& folder, const std::string& name, ml::MultiArray& array) {
    // The name comes from the model's description: it may name a file, never another folder.
    if (name.find_first_of(std::string_view("/\0", 2)) != std::string::npos) {
        logger().warning("Ignoring Mimi initial state for input '" + name + "': not a file name");
        return;
    }
    const std::string fileName = name + ".bin";
    const fs::path file = folder / fileName;
    if (!fs::exists(file)) return;
    const std::size_t expected = array.count() * sizeof(float);
    const auto ignore = [&](std::uintmax_t actual) {
        logger().warning("Ignoring Mimi initial state " + fileName + ": " + std::to_string(actual) + " bytes, expected " +
                         std::to_string(expected));
    };
    const std::uintmax_t size = fs::file_size(file);
    if (size != expected) return ignore(size);
    const auto bytes = platform::sys::readFile(file, expected);
    if (!bytes || bytes->size() != expected) return ignore(bytes ? bytes->size() : fs::file_size(file));
    std::memcpy(array.dataPointer(), bytes->data(), expected);
}

}  // namespace

MimiState loadMimiInitialState(const fs::path& packFolder, const PocketTtsMimiKeys& mimiKeys) {
    const fs::path folder = packFolder / ModelNames::PocketTTS::constantsBinDir / "mimi_init_state";
    MimiState state;
    for (const auto& [name, shape] : mimiKeys.stateShapes) {
        ml::MultiArray array(shape, ml::MultiArrayDataType::float32);  // zero-filled
        if (array.count() > 0) loadInitialValues(folder, name, array);
        state.tensors.insert_or_assign(name, std::move(array));
    }
    return state;
}

std::vector<float> runMimiDecoder(const Latent& latent, MimiState& state, const ml::Model& model, const PocketTtsMimiKeys& mimiKeys) {
    std::map<std::string, ml::FeatureValue> inputs;
    inputs.insert_or_assign("latent", float32Array({1, latentDim}, latent));
    for (const auto& pair : mimiKeys.stateMapping) {
        const auto tensor = state.tensors.find(pair.input);
        if (tensor == state.tensors.end()) throw PocketTTSError::processingFailed("Mimi state missing tensor '" + pair.input + "'");
        inputs.insert_or_assign(pair.input, tensor->second);
    }
    const auto result = model.predict(ml::DictionaryFeatureProvider(std::move(inputs)));

    const auto audio = arrayOutput(result, mimiKeys.audioOutput);
    if (!audio) throw PocketTTSError::processingFailed("Missing Mimi audio output");
    auto samples = readFloats(*audio, samplesPerFrame, "Mimi audio output '" + mimiKeys.audioOutput + "'");
    for (const auto& pair : mimiKeys.stateMapping) {
        auto next = arrayOutput(result, pair.output);
        if (!next) throw PocketTTSError::processingFailed("Missing Mimi state output: " + pair.output + " (for " + pair.input + ")");
        state.tensors.insert_or_assign(pair.input, std::move(*next));
    }
    return samples;
}

}  // namespace korvane::PocketTtsSynthesizer
