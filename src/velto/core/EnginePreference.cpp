#include "velto/core/EnginePreference.h"

#include "platform/desktop/UserDefaults.h"
#include "velto/core/AppleSpeechEngine.h"
#include "velto/core/engines/ParakeetEngine.h"
#include "velto/core/engines/ParakeetStreamingEngine.h"

namespace velto {

std::string_view rawValue(EnginePreference preference) {
    switch (preference) {
        case EnginePreference::appleSpeech:
            return "apple";
        case EnginePreference::parakeetTdtV3:
            return "parakeet-tdt-v3";
        case EnginePreference::parakeetStreaming:
            return "parakeet-streaming";
    }
    return "apple";
}

std::optional<EnginePreference> enginePreferenceFromRawValue(std::string_view raw) {
    for (auto preference : allEnginePreferences)
        if (rawValue(preference) == raw) return preference;
    return std::nullopt;
}

std::string_view shortName(EnginePreference preference) {
    switch (preference) {
        case EnginePreference::appleSpeech:
            return "On-device (PocketSphinx)";
        case EnginePreference::parakeetTdtV3:
            return "Parakeet TDT v3";
        case EnginePreference::parakeetStreaming:
            return "Parakeet Streaming";
    }
    return "On-device (PocketSphinx)";
}

std::shared_ptr<ASREngine> makeEngine(EnginePreference preference, const EngineServices& services) {
    switch (preference) {
        case EnginePreference::appleSpeech:
            break;
        case EnginePreference::parakeetTdtV3:
            return std::make_shared<ParakeetEngine>();
        case EnginePreference::parakeetStreaming:
            return std::make_shared<ParakeetStreamingEngine>(korvane::StreamingModelVariant::nemotron1120ms);
    }
    return std::make_shared<AppleSpeechEngine>(AppleSpeechEngine::standardDisplayName, AppleSpeechEngine::standardLocale, services);
}

EnginePreference enginePreference(const platform::desktop::UserDefaults& defaults) {
    const auto stored = defaults.string(enginePreferenceKey);
    if (!stored) return EnginePreference::appleSpeech;
    return enginePreferenceFromRawValue(*stored).value_or(EnginePreference::appleSpeech);
}

std::optional<EnginePreference> pendingEnginePreference(const platform::desktop::UserDefaults& defaults) {
    const auto stored = defaults.string(pendingEnginePreferenceKey);
    if (!stored) return std::nullopt;
    return enginePreferenceFromRawValue(*stored);
}

}  // namespace velto
