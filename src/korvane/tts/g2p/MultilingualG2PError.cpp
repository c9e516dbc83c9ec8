#include "korvane/tts/g2p/MultilingualG2PError.h"

namespace korvane {

MultilingualG2PError MultilingualG2PError::modelLoadFailed(const std::string& detail) {
    return MultilingualG2PError(Kind::modelLoadFailed, "Failed to load multilingual G2P CoreML model: " + detail, detail);
}

MultilingualG2PError MultilingualG2PError::encoderPredictionFailed() {
    return MultilingualG2PError(Kind::encoderPredictionFailed, "Multilingual G2P encoder prediction failed.");
}

MultilingualG2PError MultilingualG2PError::decoderPredictionFailed() {
    return MultilingualG2PError(Kind::decoderPredictionFailed, "Multilingual G2P decoder prediction failed.");
}

}  // namespace korvane
