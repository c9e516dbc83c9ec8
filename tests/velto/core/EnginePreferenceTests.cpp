#include <gtest/gtest.h>

#include "platform/desktop/InMemoryUserDefaults.h"
#include "support/CapturingLog.h"
#include "support/desktop/FakeSpeechRecognitionService.h"
#include "support/desktop/ManualTimerScheduler.h"
#include "velto/core/AppleSpeechEngine.h"
#include "velto/core/EnginePreference.h"
#include "velto/core/engines/ParakeetEngine.h"
#include "velto/core/engines/ParakeetStreamingEngine.h"

using platform::desktop::InMemoryUserDefaults;
using platform::desktop::UserDefaultsValue;
using velto::EnginePreference;

TEST(EnginePreference, RawValuesAndOrder) {
    EXPECT_EQ(velto::allEnginePreferences,
              (std::array{EnginePreference::appleSpeech, EnginePreference::parakeetTdtV3, EnginePreference::parakeetStreaming}));
    const char* raw[] = {"apple", "parakeet-tdt-v3", "parakeet-streaming"};
    const char* shortNames[] = {"On-device (PocketSphinx)", "Parakeet TDT v3", "Parakeet Streaming"};
    for (std::size_t i = 0; i < 3; ++i) {
        const auto preference = velto::allEnginePreferences[i];
        EXPECT_EQ(velto::rawValue(preference), raw[i]);
        EXPECT_EQ(velto::shortName(preference), shortNames[i]);
        EXPECT_EQ(velto::enginePreferenceFromRawValue(raw[i]), preference);
    }
}

TEST(EnginePreference, StoredValuesReadTolerantly) {
    struct Case {
        std::optional<UserDefaultsValue> stored;
        EnginePreference engine;                  // read from "dictation.engine"
        std::optional<EnginePreference> pending;  // read from "dictation.pendingEngine"
    } cases[] = {
        {std::nullopt, EnginePreference::appleSpeech, std::nullopt},
        {UserDefaultsValue::string("apple"), EnginePreference::appleSpeech, EnginePreference::appleSpeech},
        {UserDefaultsValue::string("parakeet-tdt-v3"), EnginePreference::parakeetTdtV3, EnginePreference::parakeetTdtV3},
        {UserDefaultsValue::string("parakeet-streaming"), EnginePreference::parakeetStreaming, EnginePreference::parakeetStreaming},
        {UserDefaultsValue::string("Parakeet-streaming"), EnginePreference::appleSpeech, std::nullopt},
        {UserDefaultsValue::string("whisper-base-en"), EnginePreference::appleSpeech, std::nullopt},
        {UserDefaultsValue::string("whisper-large-v3-turbo"), EnginePreference::appleSpeech, std::nullopt},
        {UserDefaultsValue::string(""), EnginePreference::appleSpeech, std::nullopt},
        {UserDefaultsValue::boolean(true), EnginePreference::appleSpeech, std::nullopt},
    };
    for (const auto& c : cases) {
        InMemoryUserDefaults defaults;
        if (c.stored) {
            defaults.setValue(velto::enginePreferenceKey, *c.stored);
            defaults.setValue(velto::pendingEnginePreferenceKey, *c.stored);
        }
        const std::string label = c.stored && c.stored->asString() ? *c.stored->asString() : "(none)";
        EXPECT_EQ(velto::enginePreference(defaults), c.engine) << label;
        EXPECT_EQ(velto::pendingEnginePreference(defaults), c.pending) << label;
    }
}

TEST(EnginePreference, MakeEngineGivesANewUnpreparedEngineEveryTime) {
    velto::EngineServices services{std::make_shared<testsupport::FakeSpeechRecognitionService>(),
                                   std::make_shared<testsupport::ManualTimerScheduler>()};
    testsupport::CapturingLog log;
    auto first = velto::makeEngine(EnginePreference::appleSpeech, services);
    auto second = velto::makeEngine(EnginePreference::appleSpeech, services);
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second);
    for (const auto& engine : {first, second}) {
        auto apple = std::dynamic_pointer_cast<velto::AppleSpeechEngine>(engine);
        ASSERT_TRUE(apple);
        EXPECT_FALSE(apple->isPrepared());
        EXPECT_EQ(apple->displayName(), "On-device (PocketSphinx)");
        EXPECT_EQ(apple->locale(), "en-US");
    }

    auto batch = std::dynamic_pointer_cast<velto::ParakeetEngine>(velto::makeEngine(EnginePreference::parakeetTdtV3, services));
    ASSERT_TRUE(batch);
    EXPECT_EQ(batch->displayName(), "Parakeet TDT v3");
    EXPECT_FALSE(batch->isPrepared());
    auto streaming =
        std::dynamic_pointer_cast<velto::ParakeetStreamingEngine>(velto::makeEngine(EnginePreference::parakeetStreaming, services));
    ASSERT_TRUE(streaming);
    EXPECT_EQ(streaming->displayName(), "Parakeet Streaming");
    EXPECT_EQ(streaming->variant(), korvane::StreamingModelVariant::nemotron1120ms);
    EXPECT_FALSE(streaming->isPrepared());
    EXPECT_NE(velto::makeEngine(EnginePreference::parakeetStreaming, services),
              velto::makeEngine(EnginePreference::parakeetStreaming, services));
    // Building loads nothing and says nothing.
    EXPECT_TRUE(log.entries().empty());
}
