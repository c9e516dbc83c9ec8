#pragma once

namespace korvane {

// The package's speech-synthesis engines. Magpie is used through its own manager and has no case.
enum class TtsBackend { pocketTts, kokoroAne, styletts2, supertonic3 };

}  // namespace korvane
