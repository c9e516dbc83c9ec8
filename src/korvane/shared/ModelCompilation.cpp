#include "korvane/shared/ModelCompilation.h"

#include <system_error>

#include "korvane/shared/AppLogger.h"
#include "platform/ml/Model.h"

namespace korvane {

namespace fs = std::filesystem;

std::shared_ptr<platform::ml::Model> compileAndLoadModel(const fs::path& package, const platform::ml::ModelConfiguration& configuration,
                                                         const AppLogger& logger) {
    const fs::path compiled = platform::ml::compileModel(package);
    struct Removal {
        fs::path folder;
        const AppLogger& logger;
        ~Removal() {
            std::error_code ec;
            fs::remove_all(folder, ec);
            if (ec) logger.warning("Could not remove the compiled model at " + folder.string() + ": " + ec.message());
        }
    } removal{compiled.parent_path(), logger};
    return platform::ml::Model::load(compiled, configuration);
}

}  // namespace korvane
