#include "korvane/asr/parakeet/tdt/AsrModelVersion.h"

namespace korvane {

namespace {

struct Facts {
    std::string_view name;
    int decoderLayers;
    int blankId;
    int encoderHiddenSize;
    Repo repo;
};

const Facts& facts(AsrModelVersion version) {
    static const Facts table[] = {
        {"v2", 2, 1024, 1024, Repo::parakeetV2},
        {"v3", 2, 8192, 1024, Repo::parakeetV3},
        {"tdtCtc110m", 1, 1024, 512, Repo::parakeetTdtCtc110m},
        {"ctcZhCn", 2, 7000, 1024, Repo::parakeetCtcZhCn},
        {"tdtJa", 2, 3072, 1024, Repo::parakeetJa},
    };
    return table[static_cast<int>(version)];
}

}  // namespace

std::string_view name(AsrModelVersion version) { return facts(version).name; }
int decoderLayers(AsrModelVersion version) { return facts(version).decoderLayers; }
int blankId(AsrModelVersion version) { return facts(version).blankId; }
int encoderHiddenSize(AsrModelVersion version) { return facts(version).encoderHiddenSize; }
bool hasFusedEncoder(AsrModelVersion version) { return version == AsrModelVersion::tdtCtc110m; }
bool isCtcOnly(AsrModelVersion version) { return version == AsrModelVersion::ctcZhCn; }
Repo repo(AsrModelVersion version) { return facts(version).repo; }

}  // namespace korvane
