#include "korvane/tts/magpie/assets/MagpieLocalTransformerLoader.h"

#include <string>

#include "korvane/shared/AppLogger.h"
#include "korvane/tts/magpie/MagpieError.h"
#include "korvane/tts/magpie/shared/NpyReader.h"

namespace korvane::MagpieLocalTransformerLoader {

namespace {

namespace fs = std::filesystem;
namespace Files = MagpieConstants::Files::LocalTransformer;
using Shape = std::vector<std::int64_t>;

NpyReader::Array readArray(const fs::path& directory, const std::string& name) {
    const fs::path path = directory / name;
    if (!fs::exists(path)) throw MagpieError::modelFileNotFound(std::string(MagpieConstants::Files::localTransformerDir) + "/" + name);
    return NpyReader::read(path);
}

std::vector<float> load(const fs::path& directory, std::string_view name, const Shape& shape) {
    auto array = readArray(directory, std::string(name));
    array.assertShape(shape, std::string(name));
    return std::move(array.data);
}

// A convolution's weights may keep their kernel dimension of 1; the data is the same.
std::vector<float> loadFlexible(std::string_view name, const fs::path& directory, const Shape& primary, const Shape& alternate) {
    auto array = readArray(directory, std::string(name));
    if (array.shape != primary && array.shape != alternate) {
        throw MagpieError::invalidNpyFile(std::string(name), "expected shape " + NpyReader::describeShape(primary) + " or " +
                                                                 NpyReader::describeShape(alternate) + ", got " +
                                                                 NpyReader::describeShape(array.shape));
    }
    return std::move(array.data);
}

}  // namespace

MagpieLocalTransformerWeights load(const fs::path& constantsFolder, const MagpieModelConfig& config) {
    const fs::path directory = constantsFolder / MagpieConstants::Files::localTransformerDir;
    if (!fs::is_directory(directory)) throw MagpieError::modelFileNotFound(std::string(MagpieConstants::Files::localTransformerDir));
    MagpieLocalTransformerWeights w;
    w.dModel = config.dModel;
    w.numCodebooks = config.numCodebooks;
    w.numCodesPerCodebook = config.numCodesPerCodebook;
    const std::int64_t d = w.localDim;
    w.inProjWeight = load(directory, Files::inProjWeight, {d, w.dModel});
    w.inProjBias = load(directory, Files::inProjBias, {d});
    w.posEmbedding = load(directory, Files::posEmb, {w.maxPositions, d});
    w.norm1Weight = load(directory, Files::norm1Weight, {d});
    w.norm2Weight = load(directory, Files::norm2Weight, {d});
    w.saQkvWeight = load(directory, Files::saQkvWeight, {3 * d, d});
    w.saOWeight = load(directory, Files::saOWeight, {d, d});
    w.ffnConv1Weight = loadFlexible(Files::ffnConv1Weight, directory, {w.ffnDim, d}, {w.ffnDim, d, 1});
    w.ffnConv2Weight = loadFlexible(Files::ffnConv2Weight, directory, {d, w.ffnDim}, {d, w.ffnDim, 1});
    for (std::int64_t c = 0; c < w.numCodebooks; ++c) {
        w.outProjWeights.push_back(load(directory, Files::outProjWeight(c), {w.numCodesPerCodebook, d}));
        w.outProjBiases.push_back(load(directory, Files::outProjBias(c), {w.numCodesPerCodebook}));
    }
    static const AppLogger logger("MagpieLocalTransformerLoader");
    logger.info("Loaded local transformer weights: localDim=" + std::to_string(w.localDim) + ", ffnDim=" + std::to_string(w.ffnDim) +
                ", maxPositions=" + std::to_string(w.maxPositions) + ", codebooks=" + std::to_string(w.numCodebooks));
    return w;
}

}  // namespace korvane::MagpieLocalTransformerLoader
