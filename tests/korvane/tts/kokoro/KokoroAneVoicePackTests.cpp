#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "korvane/tts/kokoro/KokoroAneError.h"
#include "korvane/tts/kokoro/KokoroAneVoicePack.h"
#include "support/TemporaryDirectory.h"
#include "support/ThrownError.h"
#include "support/kokoro/KokoroStagePrograms.h"

using korvane::KokoroAneError;
using korvane::KokoroAneVoicePack;
namespace fs = std::filesystem;

TEST(KokoroAneVoicePack, FileSizeDecidesBeforeAnythingIsRead) {
    testsupport::TemporaryDirectory folder;
    const std::string valid = testsupport::kokoro::voicePackBytes();
    const struct {
        std::size_t bytes;
        const char* error;
    } cases[] = {
        {522240, nullptr},
        {522241, "KokoroAne voice pack is invalid: file size 522241 is not a multiple of sizeof(Float)=4"},
        {522236, "KokoroAne voice pack is invalid: expected 130560 fp32 elements, got 130559"},
        {522244, "KokoroAne voice pack is invalid: expected 130560 fp32 elements, got 130561"},
        {0, "KokoroAne voice pack is invalid: expected 130560 fp32 elements, got 0"},
        // Sparse: refused by its size, never read.
        {std::size_t{1} << 32, "KokoroAne voice pack is invalid: expected 130560 fp32 elements, got 1073741824"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        const auto file = folder.write(std::to_string(c.bytes) + ".bin", valid.substr(0, c.bytes));
        fs::resize_file(file, c.bytes);
        if (!c.error) {
            EXPECT_EQ(KokoroAneVoicePack::load(file).storage()[256 * 3 + 5], 3.0f + 5.0f / 256.0f);
            continue;
        }
        EXPECT_EQ(testsupport::thrownError<KokoroAneError>([&] { KokoroAneVoicePack::load(file); }).description(), c.error);
        if (c.bytes < valid.size() + 8) {
            std::string bytes = valid;
            bytes.resize(c.bytes);
            EXPECT_EQ(testsupport::thrownError<KokoroAneError>([&] { KokoroAneVoicePack::fromBytes(bytes); }).description(), c.error);
        }
    }

    const auto missing = folder / "af_heart.bin";
    EXPECT_EQ(testsupport::thrownError<KokoroAneError>([&] { KokoroAneVoicePack::load(missing); }).description(),
              "KokoroAne voice pack not found at " + missing.string() + ".");
    EXPECT_EQ(testsupport::thrownError<KokoroAneError>([] { KokoroAneVoicePack(std::vector<float>(3)); }).description(),
              "KokoroAne voice pack is invalid: expected 130560 fp32 elements, got 3");
}

TEST(KokoroAneVoicePack, SliceTakesTheRowOfTheLengthTimbreFirst) {
    const auto pack = KokoroAneVoicePack::fromBytes(testsupport::kokoro::voicePackBytes());
    const struct {
        std::int64_t length;
        int row;
    } cases[] = {{0, 0}, {1, 0}, {2, 1}, {510, 509}, {600, 509}, {-5, 0}, {std::numeric_limits<std::int64_t>::min(), 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        const auto style = pack.slice(c.length);
        ASSERT_EQ(style.styleTimbre.size(), 128u);
        ASSERT_EQ(style.styleS.size(), 128u);
        EXPECT_EQ(style.styleTimbre.front(), static_cast<float>(c.row));
        EXPECT_EQ(style.styleTimbre.back(), static_cast<float>(c.row) + 127.0f / 256.0f);
        EXPECT_EQ(style.styleS.front(), static_cast<float>(c.row) + 128.0f / 256.0f);
        EXPECT_EQ(style.styleS.back(), static_cast<float>(c.row) + 255.0f / 256.0f);
    }
}
