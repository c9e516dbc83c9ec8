#pragma once

#include <filesystem>
#include <memory>

#include "platform/ml/Model.h"
#include "platform/ml/interpreter/Executor.h"

namespace platform::ml::interpreter {

enum class BundleForm { compiled, package };

// A model whose predictions run the bundle's program.
class ProgramModel : public Model {
public:
    static std::shared_ptr<ProgramModel> load(const std::filesystem::path& folder, const ModelConfiguration& configuration, BundleForm form);

    ProgramModel(ModelDescription description, ModelConfiguration configuration, std::unique_ptr<Graph> graph);

protected:
    void evaluate(const FeatureProvider& provider, const std::vector<std::optional<MultiArray>>& inputs, ModelState* state,
                  Outputs& outputs) const override;

private:
    Executor executor_;
};

// The header our compiler writes into coremldata.bin.
inline constexpr char compiledHeaderMagic[8] = {'R', 'V', 'K', 'M', 'O', 'D', 'E', 'L'};

}  // namespace platform::ml::interpreter
