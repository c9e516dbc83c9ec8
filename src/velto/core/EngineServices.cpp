#include "velto/core/EngineServices.h"

#include "platform/desktop/PocketSphinxSpeechService.h"
#include "platform/desktop/QtTimerScheduler.h"

namespace velto {

const EngineServices& EngineServices::standard() {
    static const EngineServices services{std::make_shared<platform::desktop::PocketSphinxSpeechService>(),
                                         std::make_shared<platform::desktop::QtTimerScheduler>()};
    return services;
}

}  // namespace velto
