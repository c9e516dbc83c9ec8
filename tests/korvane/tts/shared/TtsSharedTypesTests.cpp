#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "korvane/tts/shared/TTSError.h"
#include "korvane/tts/shared/TtsCacheDirectory.h"
#include "korvane/tts/shared/TtsComputeUnitPreset.h"
#include "platform/sys/Error.h"
#include "support/ScopedEnvironment.h"
#include "support/TemporaryDirectory.h"
#include "support/ThrownError.h"

using korvane::TtsComputeUnitPreset;
namespace fs = std::filesystem;

TEST(TTSError, DescriptionsAndDetail) {
    using korvane::TTSError;
    struct Case {
        TTSError error;
        TTSError::Kind kind;
        std::string description;
    };
    const Case cases[] = {
        {TTSError::downloadFailed("x"), TTSError::Kind::downloadFailed, "Download failed: x"},
        {TTSError::corruptedModel("x"), TTSError::Kind::corruptedModel, "Model x is corrupted"},
        {TTSError::modelNotFound("x"), TTSError::Kind::modelNotFound, "Model x not found"},
        {TTSError::processingFailed("x"), TTSError::Kind::processingFailed, "Processing failed: x"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.error.kind(), c.kind);
        EXPECT_EQ(c.error.description(), c.description);
        EXPECT_EQ(c.error.detail(), "x");
    }
}

TEST(TtsComputeUnitPreset, RawValuesAreExact) {
    for (TtsComputeUnitPreset preset : korvane::allTtsComputeUnitPresets())
        EXPECT_EQ(korvane::ttsComputeUnitPresetFromRawValue(korvane::rawValue(preset)), preset);
    EXPECT_EQ(korvane::rawValue(TtsComputeUnitPreset::cpuAndGpu), "cpuAndGpu");
    EXPECT_EQ(korvane::ttsComputeUnitPresetFromRawValue("cpuonly"), std::nullopt);
    EXPECT_EQ(korvane::ttsComputeUnitPresetFromRawValue("all-ane"), std::nullopt);
}

TEST(TtsComputeUnitPreset, CliValuesRoundTripAndAliasesParseInAnyCase) {
    const std::vector<TtsComputeUnitPreset> order(korvane::allTtsComputeUnitPresets().begin(), korvane::allTtsComputeUnitPresets().end());
    EXPECT_EQ(order, (std::vector{TtsComputeUnitPreset::default_, TtsComputeUnitPreset::allAne, TtsComputeUnitPreset::cpuAndGpu,
                                  TtsComputeUnitPreset::cpuOnly}));
    for (TtsComputeUnitPreset preset : order) EXPECT_EQ(korvane::ttsComputeUnitPresetFromCliValue(korvane::cliValue(preset)), preset);

    const std::pair<std::string, std::optional<TtsComputeUnitPreset>> words[] = {
        {"default", TtsComputeUnitPreset::default_},
        {"ALL-ANE", TtsComputeUnitPreset::allAne},
        {"ane", TtsComputeUnitPreset::allAne},
        {"Neural-Engine", TtsComputeUnitPreset::allAne},
        {"cpu-and-gpu", TtsComputeUnitPreset::cpuAndGpu},
        {"CpuAndGpu", TtsComputeUnitPreset::cpuAndGpu},
        {"GPU", TtsComputeUnitPreset::cpuAndGpu},
        {"cpu-only", TtsComputeUnitPreset::cpuOnly},
        {"cpu", TtsComputeUnitPreset::cpuOnly},
        {"CPUONLY", TtsComputeUnitPreset::cpuOnly},
        {" gpu", std::nullopt},  // no trimming
        {"allAne", std::nullopt},
        {"cpu_only", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [word, preset] : words) EXPECT_EQ(korvane::ttsComputeUnitPresetFromCliValue(word), preset) << word;
}

TEST(TtsComputeUnitPreset, UniformUnits) {
    using platform::ml::ComputeUnits;
    EXPECT_EQ(korvane::uniformUnits(TtsComputeUnitPreset::default_), std::nullopt);
    EXPECT_EQ(korvane::uniformUnits(TtsComputeUnitPreset::allAne), ComputeUnits::cpuAndNeuralEngine);
    EXPECT_EQ(korvane::uniformUnits(TtsComputeUnitPreset::cpuAndGpu), ComputeUnits::cpuAndGPU);
    EXPECT_EQ(korvane::uniformUnits(TtsComputeUnitPreset::cpuOnly), ComputeUnits::cpuOnly);
}

TEST(TtsCacheDirectory, CreatesTheFolderOnceBelowTheCurrentHome) {
    testsupport::TemporaryDirectory home;
    testsupport::ScopedEnvironment environment;
    environment.set("HOME", (home / "user").string());
    auto entries = [&] {
        std::vector<fs::path> found(fs::recursive_directory_iterator(home.path()), fs::recursive_directory_iterator());
        std::sort(found.begin(), found.end());
        return found;
    };

    const fs::path expected = home / "user/.cache/korvane";
    EXPECT_EQ(korvane::TtsCacheDirectory::ensure(), expected);
    EXPECT_TRUE(fs::is_directory(expected));
    const auto afterFirst = entries();
    EXPECT_EQ(korvane::TtsCacheDirectory::ensure(), expected);
    EXPECT_EQ(entries(), afterFirst);
}

TEST(TtsCacheDirectory, SomethingAtThePathCountsAsPresentAndAFailedCreationThrows) {
    testsupport::TemporaryDirectory home;
    testsupport::ScopedEnvironment environment;
    environment.set("HOME", home.path().string());
    const fs::path file = home.write(".cache/korvane", "not a folder");
    EXPECT_EQ(korvane::TtsCacheDirectory::ensure(), file);
    EXPECT_TRUE(fs::is_regular_file(file));

    // A plain file where ".cache" should be: the folder cannot be made.
    testsupport::TemporaryDirectory blocked;
    blocked.write(".cache", "x");
    environment.set("HOME", blocked.path().string());
    auto error = testsupport::thrownError<platform::SystemError>([] { korvane::TtsCacheDirectory::ensure(); });
    EXPECT_NE(error.description().find(".cache/korvane"), std::string::npos) << error.description();
}
