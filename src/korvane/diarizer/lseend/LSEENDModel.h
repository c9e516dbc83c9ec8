#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <vector>

#include "korvane/DownloadUtils.h"
#include "korvane/ModelNames.h"
#include "korvane/diarizer/lseend/LSEENDMetadata.h"
#include "platform/ml/ModelConfiguration.h"
#include "platform/ml/MultiArray.h"

namespace platform::ml {
class Model;
}

namespace korvane {

class LSEENDInput;

// One compiled LS-EEND step model and its geometry, read from the model's own metadata (the
// user-defined entry "config", a JSON text). Steps on one model take turns; several diarizers may
// share it.
class LSEENDModel {
public:
    // Loads the compiled model folder. Load and JSON errors pass on; metadata without a "config"
    // text, or with a geometry that sizes no buffer, is LSEENDError::initializationFailed.
    LSEENDModel(const std::filesystem::path& modelURL, platform::ml::ComputeUnits computeUnits);
    // A model already loaded, with the same metadata checks; none is initializationFailed.
    explicit LSEENDModel(std::shared_ptr<const platform::ml::Model> model);

    // The variant's model at the step size from the cache below cacheDirectory (default: the
    // package's models folder), downloading its step folder first when it is missing there. A
    // folder that is present but does not load is an error; nothing is downloaded again.
    static std::shared_ptr<LSEENDModel> loadFromHuggingFace(ModelNames::LSEEND::Variant variant, ModelNames::LSEEND::StepSize stepSize,
                                                            const std::optional<std::filesystem::path>& cacheDirectory,
                                                            platform::ml::ComputeUnits computeUnits,
                                                            const DownloadUtils::ProgressHandler& progressHandler = {},
                                                            std::stop_token stop = {});

    const LSEENDMetadata& metadata() const { return metadata_; }
    const std::shared_ptr<const platform::ml::Model>& model() const { return model_; }

    // Runs one step: the input's state is replaced in place by the next one, and the
    // probabilities of the frames after the input's warm-up frames come back frame-major
    // (maxSpeakers values per frame). Prediction errors pass on.
    std::vector<float> predict(LSEENDInput& input) const;

    // Frames warmupFrames ..< chunkSize of a [1, chunkSize, maxSpeakers] array, dense and
    // frame-major. LSEENDError::inferenceFailed when its innermost stride is not 1.
    static std::vector<float> validProbabilities(const platform::ml::MultiArray& probs, std::int64_t warmupFrames, std::int64_t chunkSize,
                                                 std::int64_t maxSpeakers);

private:
    std::shared_ptr<const platform::ml::Model> model_;
    LSEENDMetadata metadata_;
    mutable std::mutex lock_;
};

}  // namespace korvane
