#include "korvane/tts/g2p/G2PModelError.h"

#include "korvane/ModelNames.h"

namespace korvane {

G2PModelError G2PModelError::vocabLoadFailed(const std::string& detail) {
    return G2PModelError(Kind::vocabLoadFailed, "Failed to load G2P " + std::string(ModelNames::G2P::vocabularyFile) + ": " + detail,
                         detail);
}

G2PModelError G2PModelError::modelLoadFailed(const std::string& detail) {
    return G2PModelError(Kind::modelLoadFailed, "Failed to load G2P CoreML model: " + detail, detail);
}

G2PModelError G2PModelError::encoderPredictionFailed() {
    return G2PModelError(Kind::encoderPredictionFailed, "G2P encoder prediction failed.");
}

G2PModelError G2PModelError::decoderPredictionFailed() {
    return G2PModelError(Kind::decoderPredictionFailed, "G2P decoder prediction failed.");
}

}  // namespace korvane
