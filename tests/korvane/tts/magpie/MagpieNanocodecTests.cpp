#include <gtest/gtest.h>

#include <optional>

#include "MagpieTinyModels.h"
#include "korvane/tts/magpie/MagpieError.h"
#include "korvane/tts/magpie/pipeline/synthesize/MagpieNanocodec.h"
#include "platform/ml/FunctionModel.h"
#include "support/TemporaryDirectory.h"
#include "support/ThrownError.h"

namespace {

using korvane::MagpieError;
using korvane::MagpieNanocodec;
namespace ml = platform::ml;
using Frames = std::vector<std::vector<std::int32_t>>;
using Windows = std::vector<std::vector<std::int32_t>>;

// A codec over `tokens` declared with `shape` (none: no constraint). It records codebook 0 of
// every window and answers `samplesPerWindow` samples holding, per frame, that frame's code
// (`samplesPerFrame` times); with no samples it leaves "audio" out.
std::shared_ptr<ml::Model> recordingCodec(std::optional<std::vector<std::optional<std::size_t>>> shape, Windows& windows,
                                          std::size_t samplesPerFrame, std::optional<std::size_t> samplesPerWindow = std::nullopt) {
    ml::FeatureDescription tokens{"tokens", ml::FeatureType::multiArray, false, std::nullopt};
    if (shape) tokens.multiArrayConstraint = ml::MultiArrayConstraint{ml::MultiArrayDataType::int32, *shape, {}, {}};
    ml::ModelDescription description;
    description.inputs = {tokens};
    description.outputs = {{"audio", ml::FeatureType::multiArray, true, std::nullopt}};
    return std::make_shared<ml::FunctionModel>(
        description, [&windows, samplesPerFrame, samplesPerWindow](const ml::FeatureProvider& input, ml::ModelState*) {
            const auto array = input.multiArray("tokens");
            const std::size_t window = array.shape()[2];
            const auto* codes = array.data<const std::int32_t>();
            windows.emplace_back(codes, codes + window);
            const std::size_t count = samplesPerWindow.value_or(window * samplesPerFrame);
            if (count == 0) return ml::DictionaryFeatureProvider();
            ml::MultiArray audio({1, count}, ml::MultiArrayDataType::float32);
            for (std::size_t i = 0; i < count; ++i)
                audio.data<float>()[i] = static_cast<float>(codes[std::min(i / samplesPerFrame, window - 1)]);
            return ml::DictionaryFeatureProvider({{"audio", audio}});
        });
}

// Codebook 0 counts frames from 1000; the other codebooks hold noise the codec ignores.
Frames countingFrames(int codebooks, int count) {
    Frames frames(codebooks, std::vector<std::int32_t>(count));
    for (int c = 0; c < codebooks; ++c)
        for (int t = 0; t < count; ++t) frames[c][t] = c == 0 ? 1000 + t : (t * 7 + c) % 13;
    return frames;
}

std::vector<std::int32_t> clampedWindow(int start, int length, int frames) {
    std::vector<std::int32_t> window;
    for (int j = 0; j < length; ++j) window.push_back(1000 + std::clamp(start + j, 0, frames - 1));
    return window;
}

TEST(MagpieNanocodec, WindowsOfADeclaredLengthOverlapBySixteenFrames) {
    testsupport::TemporaryDirectory folder{"magpie-codec"};
    const auto program = magpietests::codec(folder.path(), 8, 4);
    const MagpieNanocodec codec(program, 8, 4);
    EXPECT_EQ(codec.tIn(), 64);
    EXPECT_EQ(codec.stride(), 48);
    EXPECT_EQ(codec.overlap(), 16);
    const auto samples = codec.decode(countingFrames(8, 100));
    ASSERT_EQ(samples.size(), 400u);
    for (std::size_t i = 0; i < samples.size(); ++i) ASSERT_EQ(samples[i], 1000.0f + static_cast<float>(i / 4)) << i;

    // The same windows, seen from inside: starts −16, 32 and 80, clamped to the frames there are.
    Windows windows;
    const MagpieNanocodec recorded(recordingCodec(std::vector<std::optional<std::size_t>>{1, 8, 64}, windows, 4), 8, 4);
    EXPECT_EQ(recorded.decode(countingFrames(8, 100)), samples);
    EXPECT_EQ(windows, (Windows{clampedWindow(-16, 64, 100), clampedWindow(32, 64, 100), clampedWindow(80, 64, 100)}));
}

TEST(MagpieNanocodec, StrideFollowsTheWindowAndUndeclaredShapesTakeTheDefault) {
    Windows unused;
    const std::vector<std::tuple<std::optional<std::vector<std::optional<std::size_t>>>, std::int64_t, std::int64_t>> cases = {
        {std::nullopt, 256, 256},
        {std::vector<std::optional<std::size_t>>{1, 8}, 256, 256},
        {std::vector<std::optional<std::size_t>>{1, 8, std::nullopt}, 256, 256},
        {std::vector<std::optional<std::size_t>>{1, 8, 0}, 256, 256},
        {std::vector<std::optional<std::size_t>>{1, 8, 1}, 1, 1},
        {std::vector<std::optional<std::size_t>>{1, 8, 16}, 16, 1},
        {std::vector<std::optional<std::size_t>>{1, 8, 17}, 17, 1},
        {std::vector<std::optional<std::size_t>>{1, 8, 255, 1}, 255, 239},
        {std::vector<std::optional<std::size_t>>{1, 8, 300}, 300, 300},
    };
    for (const auto& [shape, window, stride] : cases) {
        const MagpieNanocodec codec(recordingCodec(shape, unused, 1), 8, 1);
        EXPECT_EQ(codec.tIn(), window);
        EXPECT_EQ(codec.stride(), stride) << window;
    }

    Windows windows;
    const MagpieNanocodec codec(recordingCodec(std::nullopt, windows, 2), 1, 2);
    const auto samples = codec.decode(countingFrames(1, 300));
    ASSERT_EQ(windows.size(), 2u);
    EXPECT_EQ(windows[1], clampedWindow(256, 256, 300));  // frame 299 repeated for the last 212
    for (std::size_t i = 0; i < samples.size(); ++i) ASSERT_EQ(samples[i], 1000.0f + static_cast<float>(i / 2)) << i;

    // Windows of 16 frames re-decode 15 frames of context and advance by one.
    windows.clear();
    const MagpieNanocodec narrow(recordingCodec(std::vector<std::optional<std::size_t>>{1, 1, 16}, windows, 1), 1, 1);
    EXPECT_EQ(narrow.decode(countingFrames(1, 3)), (std::vector<float>{1000, 1001, 1002}));
    EXPECT_EQ(windows, (Windows{clampedWindow(-15, 16, 3), clampedWindow(-14, 16, 3), clampedWindow(-13, 16, 3)}));
}

TEST(MagpieNanocodec, NoFramesNoPredictionAndShortOrMissingAudio) {
    Windows windows;
    const auto declared = std::vector<std::optional<std::size_t>>{1, 1, 8};
    EXPECT_TRUE(MagpieNanocodec(recordingCodec(declared, windows, 1), 1, 1).decode(Frames(1)).empty());
    EXPECT_TRUE(windows.empty());

    // Audio shorter than the window after its overlap leaves the rest silent.
    const MagpieNanocodec shortAudio(recordingCodec(declared, windows, 1, 3), 1, 1);
    EXPECT_EQ(shortAudio.decode(countingFrames(1, 2)), (std::vector<float>{0, 0}));
    const MagpieNanocodec noOverlap(recordingCodec(std::nullopt, windows, 1, 3), 1, 1);
    EXPECT_EQ(noOverlap.decode(countingFrames(1, 5)), (std::vector<float>{1000, 1001, 1002, 0, 0}));

    const MagpieNanocodec silent(recordingCodec(declared, windows, 1, 0), 1, 1);
    EXPECT_EQ(testsupport::thrownError<MagpieError>([&] { silent.decode(countingFrames(1, 4)); }),
              MagpieError::inferenceFailed("nanocodec", "missing 'audio' output key"));
}

// The window sizes an input and a model run; a codec file once set it to anything.
TEST(MagpieNanocodec, AWindowPastTheLimitIsRefused) {
    Windows windows;
    EXPECT_EQ(MagpieNanocodec(recordingCodec(std::vector<std::optional<std::size_t>>{1, 8, 4096}, windows, 1), 8, 1).tIn(), 4096);
    const auto error = testsupport::thrownError<MagpieError>([&] {
        MagpieNanocodec(recordingCodec(std::vector<std::optional<std::size_t>>{1, 8, std::size_t{1} << 40}, windows, 1), 8, 1);
    });
    EXPECT_EQ(error,
              MagpieError::corruptedModel("nanocodec_decoder.mlmodelc",
                                          "its \"tokens\" input declares a window of 1099511627776 frames, above the limit of 4096"));
}

}  // namespace
