#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stop_token>
#include <vector>

#include "korvane/DownloadUtils.h"
#include "platform/ml/ModelConfiguration.h"
#include "platform/ml/MultiArray.h"

namespace platform::ml {
class Model;
}

namespace korvane {

class ANEMemoryOptimizer;
struct SortformerConfig;

// The loaded Sortformer model with the six input arrays that every prediction refills. Copies
// share the model and the arrays; predictions on one value and its copies take turns.
class SortformerModels {
public:
    struct MainModelOutput {
        // Per model frame, numSpeakers values: the valid cache rows, the valid FIFO rows, then the
        // chunk's frames.
        std::vector<float> predictions;
        // The chunk's pre-encoder embeddings, preEncoderDims values per frame.
        std::vector<float> chunkEmbeddings;
        // Valid model frames of the chunk.
        std::int64_t chunkLength = 0;
    };

    // Wraps a loaded model and allocates its inputs for the configuration: "chunk"
    // [1, chunkMelFrames, melFeatures], "fifo" [1, fifoLen, preEncoderDims], "spkcache"
    // [1, spkcacheLen, preEncoderDims] (float32) and the three int32 [1] lengths. An allocation
    // failure is DiarizerError::memoryAllocationFailed.
    SortformerModels(const SortformerConfig& config, std::shared_ptr<const platform::ml::Model> mainModel, double compilationDuration);

    // Compiles an uncompiled model package and loads it, with all compute units unless a
    // configuration is given. Compilation and load errors pass through.
    static SortformerModels load(const SortformerConfig& config, const std::filesystem::path& mainModelPath,
                                 const std::optional<platform::ml::ModelConfiguration>& configuration = std::nullopt);
    // The configuration's bundle from the Sortformer repository, downloaded into cacheDirectory
    // (default: the package's models folder) when missing. A configuration without a variant is
    // SortformerError::modelLoadFailed before anything is fetched.
    static SortformerModels loadFromHuggingFace(const SortformerConfig& config,
                                                const std::optional<std::filesystem::path>& cacheDirectory = std::nullopt,
                                                platform::ml::ComputeUnits computeUnits = platform::ml::ComputeUnits::all,
                                                const DownloadUtils::ProgressHandler& progressHandler = {}, std::stop_token stop = {});
    // CPU and Neural Engine when the environment has CI, else all compute units; low-precision
    // accumulation allowed.
    static platform::ml::ModelConfiguration defaultConfiguration();

    // One prediction. Each source fills its input from the start, cut to the input's size and
    // followed by zeros; the lengths go to the length inputs. Prediction errors pass through; a
    // missing or unusable output is SortformerError::inferenceFailed. `config` is not consulted:
    // the input shapes were fixed at construction.
    struct MainModelInputs {
        std::span<const float> chunk = {};
        std::int64_t chunkLength = 0;
        std::span<const float> spkcache = {};
        std::int64_t spkcacheLength = 0;
        std::span<const float> fifo = {};
        std::int64_t fifoLength = 0;
    };
    MainModelOutput runMainModel(const MainModelInputs& inputs, const SortformerConfig& config) const;

    const std::shared_ptr<const platform::ml::Model>& mainModel() const { return mainModel_; }
    double compilationDuration() const { return compilationDuration_; }

    // Whether half-precision embeddings under "chunk_pre_encoder_embs_out" are read when no
    // single-precision embeddings came back. Stands for the operating-system release that can read
    // them; true here.
    bool float16EmbeddingsAvailable() const { return float16EmbeddingsAvailable_; }
    void setFloat16EmbeddingsAvailable(bool available) { float16EmbeddingsAvailable_ = available; }

private:
    struct Inputs;

    std::shared_ptr<const platform::ml::Model> mainModel_;
    double compilationDuration_ = 0;
    std::shared_ptr<ANEMemoryOptimizer> memoryOptimizer_;
    std::shared_ptr<Inputs> inputs_;
    bool float16EmbeddingsAvailable_ = true;
};

}  // namespace korvane
