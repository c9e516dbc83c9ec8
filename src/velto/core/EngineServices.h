#pragma once

#include <memory>

namespace platform::desktop {
class SpeechRecognitionService;
class TimerScheduler;
}  // namespace platform::desktop

namespace velto {

// What the engines stand on, injectable for tests.
struct EngineServices {
    std::shared_ptr<platform::desktop::SpeechRecognitionService> speech;
    // Bounds the waits for recognizer results.
    std::shared_ptr<platform::desktop::TimerScheduler> timers;

    // The process's own (the on-device recognizer, Qt timers), made on first use.
    static const EngineServices& standard();
};

}  // namespace velto
