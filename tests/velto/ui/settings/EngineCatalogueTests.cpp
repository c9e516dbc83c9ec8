#include <gtest/gtest.h>

#include "velto/core/settings/engines/EngineCardLayout.h"
#include "velto/core/settings/engines/EngineCatalogue.h"

using velto::EngineCardLayout;
using velto::EngineCardState;
using velto::ModelStatus;
using velto::VeltoStyle;
using E = velto::EnginePreference;
using Tone = velto::VeltoBadgeTone;

TEST(EngineCatalogue, ThreeRowsInOrderWithTheirTexts) {
    struct Row {
        E id;
        const char *familyName, *vendor, *runtime, *size, *wer, *rtf, *langs;
        std::vector<std::pair<std::string, Tone>> badges;
        const char* summaryStart;
    } expected[] = {
        {E::appleSpeech,
         "On-device (PocketSphinx)",
         "CMU Sphinx",
         "pocketsphinx \u00B7 on-device \u00B7 CPU",
         "bundled",
         "~2.2%",
         "0.21",
         "EN (US)",
         {{"Default", Tone::ok}, {"Streaming partials", Tone::neutral}, {"Zero download", Tone::sonic}},
         "PocketSphinx with its small US English model, installed with the system packages."},
        {E::parakeetTdtV3,
         "Parakeet TDT v3",
         "NVIDIA \u00B7 Korvane",
         "Korvane \u00B7 own runtime \u00B7 CPU",
         "\u2248 600 MB",
         "~2.5%",
         "0.003",
         "27",
         {{"Top accuracy", Tone::sonic}, {"File-based", Tone::neutral}, {"Apache 2.0", Tone::neutral}},
         "NVIDIA's transducer model, int8-quantized via Korvane and run on the CPU by the project's own runtime."},
        {E::parakeetStreaming,
         "Parakeet Streaming",
         "NVIDIA \u00B7 Korvane",
         "Korvane \u00B7 Nemotron 0.6B \u00B7 CPU",
         "\u2248 600 MB",
         "~3.0%",
         "0.01",
         "EN",
         {{"Streaming partials", Tone::sonic}, {"Cache-aware", Tone::neutral}, {"Hybrid sidecar", Tone::neutral}},
         "Nemotron 0.6B with a cache-aware streaming encoder - emits live partial transcripts as you speak."},
    };
    const auto first = velto::engineDescriptors(), second = velto::engineDescriptors();
    ASSERT_EQ(first.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        const auto& row = first[i];
        const auto& want = expected[i];
        SCOPED_TRACE(want.familyName);
        EXPECT_EQ(row.id, want.id);
        EXPECT_EQ(velto::engineDisplayName(row.id), want.familyName);
        EXPECT_EQ(row.familyName, want.familyName);
        EXPECT_EQ(row.vendor, want.vendor);
        EXPECT_EQ(row.runtime, want.runtime);
        EXPECT_EQ(row.size, want.size);
        EXPECT_EQ(row.wer, want.wer);
        EXPECT_EQ(row.rtf, want.rtf);
        EXPECT_EQ(row.langs, want.langs);
        EXPECT_TRUE(row.summary.starts_with(want.summaryStart));
        ASSERT_EQ(row.badges.size(), want.badges.size());
        for (std::size_t b = 0; b < row.badges.size(); ++b) {
            EXPECT_EQ(row.badges[b].label, want.badges[b].first);
            EXPECT_EQ(row.badges[b].tone, want.badges[b].second);
            // Equal rows from read to read, but fresh badge identities.
            EXPECT_EQ(second[i].badges[b].label, row.badges[b].label);
            EXPECT_NE(second[i].badges[b].id, row.badges[b].id);
        }
        EXPECT_EQ(second[i].summary, row.summary);
    }
    EXPECT_TRUE(first[1].summary.ends_with("Pair with Parakeet Streaming for the partials side-car (hybrid mode)."));
    EXPECT_TRUE(first[2].summary.ends_with("(hybrid mode kicks in automatically when both are on disk)."));
}

TEST(EngineCardLayout, StatusLineByCardStateAndModel) {
    const auto accent = VeltoStyle::sonicAccent;
    struct Case {
        E engine;
        EngineCardState state;
        ModelStatus status;
        E live;
        const char* text;
        std::optional<std::string> symbol;  // none: spinner
        velto::Rgba iconColor, textColor;
    } cases[] = {
        {E::appleSpeech, EngineCardState::active, ModelStatus::builtIn(), E::appleSpeech, "Active \u00B7 built-in \u00B7 no download",
         "waveform.circle.fill", accent, accent},
        {E::parakeetTdtV3, EngineCardState::active, ModelStatus::notDownloaded(), E::parakeetTdtV3, "Active \u00B7 model files missing!",
         "waveform.circle.fill", accent, accent},
        {E::parakeetTdtV3, EngineCardState::active, ModelStatus::downloading(), E::parakeetTdtV3, "Active \u00B7 downloading\u2026",
         "waveform.circle.fill", accent, accent},
        {E::parakeetTdtV3, EngineCardState::active, ModelStatus::downloaded(612), E::parakeetTdtV3, "Active \u00B7 612 MB on disk",
         "waveform.circle.fill", accent, accent},
        {E::parakeetTdtV3, EngineCardState::queuedReady, ModelStatus::downloaded(612), E::appleSpeech,
         "Queued \u00B7 activates on your next dictation", "clock.arrow.circlepath", accent, accent},
        {E::parakeetTdtV3, EngineCardState::downloading, ModelStatus::notDownloaded(), E::appleSpeech,
         "Downloading \u00B7 activates automatically when done", std::nullopt, accent, accent},
        {E::appleSpeech, EngineCardState::available, ModelStatus::builtIn(), E::parakeetTdtV3, "Built-in \u00B7 no download",
         "checkmark.seal.fill", VeltoStyle::ok, VeltoStyle::fg1},
        {E::parakeetTdtV3, EngineCardState::available, ModelStatus::notDownloaded(), E::appleSpeech,
         "Not downloaded \u00B7 selecting will fetch in the background", "icloud.and.arrow.down", VeltoStyle::fg2, VeltoStyle::fg2},
        {E::parakeetStreaming, EngineCardState::available, ModelStatus::downloading(), E::parakeetTdtV3, "Downloading model weights\u2026",
         std::nullopt, accent, accent},
        {E::parakeetStreaming, EngineCardState::available, ModelStatus::downloaded(41), E::appleSpeech, "Downloaded \u00B7 41 MB on disk",
         "internaldrive.fill", VeltoStyle::ok, VeltoStyle::fg1},
        {E::parakeetStreaming, EngineCardState::available, ModelStatus::downloaded(41), E::parakeetTdtV3,
         "Downloaded \u00B7 41 MB \u00B7 live partials side-car for Parakeet TDT v3", "internaldrive.fill", VeltoStyle::ok,
         VeltoStyle::fg1},
        {E::parakeetTdtV3, EngineCardState::available, ModelStatus::downloaded(41), E::parakeetStreaming, "Downloaded \u00B7 41 MB on disk",
         "internaldrive.fill", VeltoStyle::ok, VeltoStyle::fg1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(EngineCardLayout::statusLine(c.engine, c.state, c.status, c.live),
                  (velto::EngineStatusLine{c.text, c.symbol, c.iconColor, c.textColor}));
    }
}

TEST(EngineCardLayout, ButtonsByCardState) {
    using Kind = velto::VeltoBtnKind;
    struct Case {
        EngineCardState state;
        velto::EnginePrimaryAction action;
    } cases[] = {
        {EngineCardState::active, {"Active", "checkmark", Kind::sonic, true, false}},
        {EngineCardState::queuedReady, {"Queued", "clock", Kind::sonic, true, false}},
        {EngineCardState::downloading, {"Downloading\u2026", std::nullopt, Kind::secondary, false, false}},
        {EngineCardState::available, {"Set active", std::nullopt, Kind::secondary, true, true}},
    };
    for (const Case& c : cases) EXPECT_EQ(EngineCardLayout::primaryAction(c.state), c.action) << c.action.title;

    // "Add for live partials": only for the absent streaming model beside the batch engine in use.
    const auto absent = ModelStatus::notDownloaded();
    EXPECT_TRUE(EngineCardLayout::showsHybridDownload(E::parakeetStreaming, EngineCardState::available, absent, E::parakeetTdtV3));
    EXPECT_FALSE(EngineCardLayout::showsHybridDownload(E::parakeetStreaming, EngineCardState::available, absent, E::appleSpeech));
    EXPECT_FALSE(EngineCardLayout::showsHybridDownload(E::parakeetStreaming, EngineCardState::queuedReady, absent, E::parakeetTdtV3));
    EXPECT_FALSE(EngineCardLayout::showsHybridDownload(E::parakeetStreaming, EngineCardState::downloading, absent, E::parakeetTdtV3));
    EXPECT_FALSE(EngineCardLayout::showsHybridDownload(E::parakeetStreaming, EngineCardState::available, ModelStatus::downloaded(1),
                                                       E::parakeetTdtV3));
    EXPECT_FALSE(EngineCardLayout::showsHybridDownload(E::parakeetTdtV3, EngineCardState::available, absent, E::parakeetTdtV3));

    // "Delete model": any downloaded model but the built-in engine's, the active one's too.
    EXPECT_TRUE(EngineCardLayout::showsDelete(E::parakeetTdtV3, ModelStatus::downloaded(0)));
    EXPECT_FALSE(EngineCardLayout::showsDelete(E::parakeetTdtV3, ModelStatus::downloading()));
    EXPECT_FALSE(EngineCardLayout::showsDelete(E::appleSpeech, ModelStatus::builtIn()));
    EXPECT_FALSE(EngineCardLayout::showsDelete(E::appleSpeech, ModelStatus::downloaded(3)));
}
