#include "korvane/diarizer/lseend/LSEENDError.h"

namespace korvane {

LSEENDError LSEENDError::initializationFailed(std::string message) {
    return LSEENDError(Kind::initializationFailed, message, message);
}

LSEENDError LSEENDError::inferenceFailed(std::string message) {
    return LSEENDError(Kind::inferenceFailed, message, message);
}

LSEENDError LSEENDError::invalidInputSize(std::string message) {
    return LSEENDError(Kind::invalidInputSize, message, message);
}

LSEENDError LSEENDError::notInitialized() {
    return LSEENDError(Kind::notInitialized, "The operation couldn\u2019t be completed. (Korvane.LSEENDError error 3.)", {});
}

LSEENDError LSEENDError::inputSizeMismatch(std::size_t offered, std::size_t expected) {
    return invalidInputSize("Input size mismatch: new=" + std::to_string(offered) + " expected=" + std::to_string(expected));
}

}  // namespace korvane
