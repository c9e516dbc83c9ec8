#include <gtest/gtest.h>

#include "velto/core/kit/StatGlossary.h"
#include "velto/core/kit/TextTruncation.h"

using velto::StatGlossary;

TEST(StatGlossary, DefinitionsByUpperCasedKey) {
    struct Case {
        const char* key;
        const char* text;
    } cases[] = {
        {"WER", "Word-Error Rate - the share of words misheard. Lower is better; under ~5% is dictation-quality."},
        {"wer", "Word-Error Rate - the share of words misheard. Lower is better; under ~5% is dictation-quality."},
        {"RTF",
         "Real-Time Factor - compute time \u00F7 audio duration. Under 1.0 means transcription is faster than realtime. 0.1 means "
         "100 ms of compute per second of audio."},
        {"Size", "On-disk model footprint. \"bundled\" means installed with the system packages, no download."},
        {"Lang", "Number of languages the engine recognizes."},
        {"COLD",
         "Cold pass - first call on a freshly-instantiated engine. Includes model load and the one-time weight packing. This is what "
         "dominates the first dictation after Ravik launches."},
        {"warm",
         "Warm pass - the immediately-repeated call on the same audio. Steady-state speed once the model is loaded; this is what every "
         "subsequent dictation costs."},
        {" WER", ""},
        {"WER ", ""},
        {"languages", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(StatGlossary::definition(c.key), c.text);
    }
    const std::string rtf = StatGlossary::definition("rtf");
    EXPECT_EQ(velto::kit::graphemeCount(rtf), 153u);
    EXPECT_EQ(rtf.size(), 154u);
}
