// Links: korvane
//
// Token vocabularies arrive with downloaded models: the streaming models' vocabulary (read by the
// tokenizer) and the batch models' (read when the model set loads). The input is the file; both
// readers take it, and what they accept turns token ids back into text.
#include <filesystem>
#include <limits>
#include <map>
#include <vector>

#include "FuzzSupport.h"
#include "korvane/ModelRegistry.h"
#include "korvane/asr/parakeet/streaming/Tokenizer.h"
#include "korvane/asr/parakeet/tdt/AsrModels.h"
#include "platform/sys/Error.h"

namespace {

namespace fs = std::filesystem;
using korvane::AsrModels;
using korvane::AsrModelVersion;

// A bundle that adds its input to itself: loading the model set is all the reader needs of it.
void writeBundle(const fs::path& folder) {
    fuzzsupport::writeFile(folder / "coremldata.bin", "fuzz");
    fuzzsupport::writeFile(folder / "model.mil", R"(program(1.0)
{
    func main<ios17>(tensor<fp32, [1, 4]> x) {
        tensor<fp32, [1, 4]> y = add(x = x, y = x)[name = string("y")];
    } -> (y);
}
)");
}

// The v2 model set, once per process; the vocabulary file is replaced for every input.
const fs::path& modelFolder() {
    static const fs::path folder = [] {
        // Nothing may be fetched: a load that wanted to would fail at once.
        korvane::ModelRegistry::setBaseURL("http://127.0.0.1:9");
        const fs::path models = fuzzsupport::scratch() / "models";
        const fs::path version = models / korvane::folderName(korvane::repo(AsrModelVersion::v2));
        for (const char* name : {"Preprocessor.mlmodelc", "Encoder.mlmodelc", "Decoder.mlmodelc", "JointDecision.mlmodelc"}) {
            writeBundle(version / name);
        }
        return version;
    }();
    return folder;
}

std::vector<int> someIds(const std::map<int, std::string>& known) {
    std::vector<int> ids{-1, 0, 1, 1024, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()};
    for (const auto& [id, piece] : known) {
        if (ids.size() > 64) break;
        ids.push_back(id);
    }
    return ids;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fs::path folder = modelFolder();
    const fs::path file = folder / "parakeet_vocab.json";
    fuzzsupport::writeFile(file, fuzzsupport::text(data, size));

    try {
        const korvane::Tokenizer tokenizer(file);
        const std::map<int, std::string> known(tokenizer.idToToken().begin(), tokenizer.idToToken().end());
        tokenizer.decode(someIds(known));
    } catch (const platform::Error& error) {
        // Not JSON, or not an object of pieces.
        fuzzsupport::expected(error);
    }
    try {
        const auto set = AsrModels::load(folder, std::nullopt, AsrModelVersion::v2, korvane::ParakeetEncoderPrecision::int8);
        const std::map<int, std::string> known(set.vocabulary.begin(), set.vocabulary.end());
        korvane::TokenPostProcessing::convertTokensToText(someIds(known), set.vocabulary);
    } catch (const platform::Error& error) {
        // A vocabulary that does not parse fails the load with a typed error.
        fuzzsupport::expected(error);
    }
    return 0;
}
