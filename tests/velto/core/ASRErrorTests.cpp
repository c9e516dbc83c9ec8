#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/desktop/SpeechRecognitionError.h"
#include "velto/core/ASRError.h"

using velto::ASRError;

TEST(ASRError, DescriptionsAreTheFixedTexts) {
    struct Case {
        ASRError error;
        const char* description;
    } cases[] = {
        {ASRError::underlying(std::make_exception_ptr(platform::desktop::SpeechRecognitionError::recognitionFailed("no audio"))),
         "Speech recognizer error: Recognition failed: no audio"},
        {ASRError::underlying(std::make_exception_ptr(std::runtime_error("plain"))), "Speech recognizer error: plain"},
        {ASRError::authorizationDenied(),
         "Speech recognition is unavailable: the on-device recognizer's model is not installed. Install the pocketsphinx-en-us package."},
        {ASRError::recognizerUnavailable(), "No speech recognizer available for the requested locale."},
        {ASRError::onDeviceUnsupported(), "On-device recognition isn't supported on this machine for the chosen locale."},
    };
    for (const auto& c : cases) EXPECT_EQ(c.error.description(), c.description);
}

TEST(ASRError, UnderlyingKeepsTheRecognizersError) {
    auto error = ASRError::underlying(std::make_exception_ptr(platform::desktop::SpeechRecognitionError::cancelled()));
    EXPECT_EQ(error.kind(), ASRError::Kind::underlying);
    ASSERT_TRUE(error.underlyingError());
    try {
        std::rethrow_exception(error.underlyingError());
    } catch (const platform::desktop::SpeechRecognitionError& inner) {
        EXPECT_EQ(inner.kind(), platform::desktop::SpeechRecognitionError::Kind::cancelled);
    }
}
