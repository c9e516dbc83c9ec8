#include <gtest/gtest.h>

#include "support/ScopedEnvironment.h"
#include "support/TemporaryDirectory.h"
#include "velto/core/engines/ParakeetStreamingEngine.h"

using velto::ParakeetStreamingEngine;
namespace fs = std::filesystem;

namespace {

class StreamingModelFolder : public ::testing::Test {
protected:
    StreamingModelFolder() { environment.set("XDG_DATA_HOME", home.path().string()); }

    fs::path folder() const { return home / "Korvane/Models/nemotron-streaming/1120ms"; }
    void writeMetadata() const { home.write("Korvane/Models/nemotron-streaming/1120ms/metadata.json", "{}"); }
    void writeEncoder() const { home.write("Korvane/Models/nemotron-streaming/1120ms/encoder/encoder_int8.mlmodelc/model.mil", "x"); }

    testsupport::TemporaryDirectory home;
    testsupport::ScopedEnvironment environment;
};

}  // namespace

TEST_F(StreamingModelFolder, LiesInTheDataHomeAndIsNotCreated) {
    EXPECT_EQ(ParakeetStreamingEngine::modelCacheDirectory(), folder());
    EXPECT_FALSE(fs::exists(home / "Korvane"));
}

TEST_F(StreamingModelFolder, CountsAsDownloadedOnlyWithMetadataAndEncoder) {
    EXPECT_FALSE(ParakeetStreamingEngine::isModelDownloaded());
    writeMetadata();
    EXPECT_FALSE(ParakeetStreamingEngine::isModelDownloaded());
    fs::remove(folder() / "metadata.json");
    writeEncoder();
    EXPECT_FALSE(ParakeetStreamingEngine::isModelDownloaded());
    writeMetadata();
    EXPECT_TRUE(ParakeetStreamingEngine::isModelDownloaded());
}

TEST_F(StreamingModelFolder, ClearingRemovesTheWholeFolderAndNothingBeside) {
    ParakeetStreamingEngine::clearCacheDirectory();  // nothing there: nothing happens
    EXPECT_FALSE(fs::exists(home / "Korvane"));

    writeMetadata();
    writeEncoder();
    home.write("Korvane/Models/nemotron-streaming/1120ms/tokenizer.json", "{}");
    home.write("Korvane/Models/nemotron-streaming/560ms/metadata.json", "{}");
    ParakeetStreamingEngine::clearCacheDirectory();
    EXPECT_FALSE(ParakeetStreamingEngine::isModelDownloaded());
    EXPECT_FALSE(fs::exists(folder()));
    EXPECT_TRUE(fs::exists(home / "Korvane/Models/nemotron-streaming/560ms/metadata.json"));
}
