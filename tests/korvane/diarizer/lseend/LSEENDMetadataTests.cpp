// The model's geometry read from its JSON text, the checks on it, the recurrent state and the
// error texts.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "LSEENDFixtures.h"
#include "korvane/diarizer/lseend/LSEENDError.h"
#include "korvane/diarizer/lseend/LSEENDState.h"
#include "korvane/shared/ANEMemoryUtils.h"
#include "korvane/shared/DecodingError.h"
#include "support/ThrownError.h"

using namespace korvane;
using lseendtest::values;

namespace {

// The metadata as a real model writes it (snake_case keys).
nlohmann::json snakeJSON() {
    return nlohmann::json::parse(lseendtest::metadataJSON());
}

std::vector<std::size_t> dims(std::initializer_list<std::size_t> d) {
    return d;
}

}  // namespace

TEST(LSEENDMetadata, DerivedValues) {
    struct Case {
        std::int64_t winLength, chunkSize, subsampling, contextSize, nUnits, nHeads;
        std::int64_t nFFT, melFrames, headDim;
    };
    const Case cases[] = {
        {400, 10, 10, 7, 256, 4, 512, 105, 64},
        {512, 1, 10, 0, 255, 4, 512, 1, 63},
        {513, 20, 4, 3, 8, 8, 1024, 83, 1},
        {1, 2, 1, 1, 7, 2, 1, 4, 3},
    };
    for (const auto& c : cases) {
        LSEENDMetadata m = lseendtest::metadata();
        m.winLength = c.winLength;
        m.chunkSize = c.chunkSize;
        m.subsampling = c.subsampling;
        m.contextSize = c.contextSize;
        m.nUnits = c.nUnits;
        m.nHeads = c.nHeads;
        EXPECT_EQ(m.nFFT(), c.nFFT) << c.winLength;
        EXPECT_EQ(m.melFrames(), c.melFrames) << c.chunkSize;
        EXPECT_EQ(m.headDim(), c.headDim) << c.nUnits;
    }
}

TEST(LSEENDMetadata, DecodesSnakeAndCamelKeysAndRoundTrips) {
    const auto json = snakeJSON();
    EXPECT_TRUE(json.contains("enc_n_layers") && json.contains("max_nspks") && json.contains("frame_duration_seconds"));
    EXPECT_EQ(LSEENDMetadata::decode(json.dump()), lseendtest::metadata());

    nlohmann::json camel;
    for (const auto& [key, value] : json.items()) {
        std::string converted;
        bool upper = false;
        for (char c : key) {
            if (c == '_') {
                upper = true;
            } else {
                converted += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
                upper = false;
            }
        }
        camel[converted] = value;
    }
    camel["chunkSize"] = 12.0;  // a whole number written with a fraction still counts
    EXPECT_TRUE(camel.contains("encNLayers") && camel.contains("maxNspks"));
    LSEENDMetadata expected = lseendtest::metadata();
    expected.chunkSize = 12;
    EXPECT_EQ(LSEENDMetadata::decode(camel.dump()), expected);
}

TEST(LSEENDMetadata, MissingOrMistypedKeysDoNotDecode) {
    for (const char* key : {"conv_kernel_size", "chunk_size", "frame_duration_seconds", "max_nspks", "dec_n_layers"}) {
        auto json = snakeJSON();
        json.erase(key);
        const auto error = testsupport::thrownError<DecodingError>([&] { LSEENDMetadata::decode(json.dump()); });
        EXPECT_EQ(error.kind(), DecodingError::Kind::keyNotFound) << key;
    }
    const std::pair<const char*, nlohmann::json> mistyped[] = {{"n_mels", "24"}, {"hop_length", 160.5}, {"frame_duration_seconds", "0.1"}};
    for (const auto& [key, value] : mistyped) {
        auto json = snakeJSON();
        json[key] = value;
        const auto error = testsupport::thrownError<DecodingError>([&] { LSEENDMetadata::decode(json.dump()); });
        EXPECT_EQ(error.kind(), DecodingError::Kind::typeMismatch) << key;
    }
    testsupport::thrownError<DecodingError>([] { LSEENDMetadata::decode("[1, 2]"); });
}

TEST(LSEENDMetadata, GeometriesThatSizeNoBufferAreRefusedByName) {
    struct Case {
        void (*change)(LSEENDMetadata&);
        const char* message;
    };
    const Case cases[] = {
        {[](LSEENDMetadata& m) { m.nHeads = 0; }, "Invalid LS-EEND model metadata: n_heads = 0 is not positive"},
        {[](LSEENDMetadata& m) { m.chunkSize = -4; }, "Invalid LS-EEND model metadata: chunk_size = -4 is not positive"},
        {[](LSEENDMetadata& m) { m.convDelay = -1; }, "Invalid LS-EEND model metadata: conv_delay = -1 is negative"},
        {[](LSEENDMetadata& m) { m.contextSize = -7; }, "Invalid LS-EEND model metadata: context_size = -7 is negative"},
        {[](LSEENDMetadata& m) { m.hopLength = std::int64_t{1} << 40; },
         "Invalid LS-EEND model metadata: hop_length = 1099511627776 exceeds 1048576"},
        {[](LSEENDMetadata& m) { m.frameDurationSeconds = 0; },
         "Invalid LS-EEND model metadata: frame_duration_seconds = 0.0 is not a positive duration"},
        {[](LSEENDMetadata& m) { m.nHeads = 32; },
         "Invalid LS-EEND model metadata: n_heads = 32 exceeds n_units, leaving no head dimension"},
        {[](LSEENDMetadata& m) { m.nUnits = 1 << 20; },
         "Invalid LS-EEND model metadata: n_units = 1048576 makes enc_kv exceed 16777216 elements"},
        {[](LSEENDMetadata& m) { m.chunkSize = 1 << 17; },
         "Invalid LS-EEND model metadata: n_mels = 24 makes the mel window exceed 16777216 elements"},
        // Each size within its bound, but together they once asked the front end for a 2 TB
        // filterbank: 2^20 bands of 2^19 + 1 bins.
        {[](LSEENDMetadata& m) {
             m.chunkSize = 1;
             m.contextSize = 0;
             m.nMels = 1 << 20;
         },
         "Invalid LS-EEND model metadata: n_mels = 1048576 makes the mel filterbank exceed 4194304 values"},
        {[](LSEENDMetadata& m) { m.winLength = 1 << 20; },
         "Invalid LS-EEND model metadata: win_length = 1048576 makes the transform (1048576 points) exceed 65536"},
        {[](LSEENDMetadata& m) { m.sampleRate = 1 << 20; }, "Invalid LS-EEND model metadata: sample_rate = 1048576 exceeds 192000"},
        // The stream queues' windows would end before the step they advance over.
        {[](LSEENDMetadata& m) { m.hopLength = 257; },
         "Invalid LS-EEND model metadata: hop_length = 257 exceeds half the transform (256 of nFFT 512 from win_length 400), leaving "
         "the audio window a right context of -1 samples"},
        {[](LSEENDMetadata& m) {
             m.hopLength = 80;
             m.winLength = 4;
         },
         "Invalid LS-EEND model metadata: hop_length = 80 exceeds half the transform (2 of nFFT 4 from win_length 4), leaving the "
         "audio window a right context of -78 samples"},
        {[](LSEENDMetadata& m) { m.contextSize = 4; },
         "Invalid LS-EEND model metadata: subsampling = 10 exceeds 2 * context_size + 1 (9 with context_size 4), making each mel "
         "window shorter than the step it advances over"},
    };
    for (const auto& c : cases) {
        LSEENDMetadata m = lseendtest::metadata();
        c.change(m);
        const auto error = testsupport::thrownError<LSEENDError>([&] { m.validate(); });
        EXPECT_EQ(error.kind(), LSEENDError::Kind::initializationFailed);
        EXPECT_EQ(error.description(), c.message);
    }
    EXPECT_NO_THROW(lseendtest::metadata(0).validate());
    EXPECT_NO_THROW(lseendtest::metadata(25).validate());
    // The edges: a hop of half the transform, and a mel window as long as its step.
    LSEENDMetadata edge = lseendtest::metadata();
    edge.hopLength = 256;
    edge.contextSize = 0;
    edge.subsampling = 1;
    EXPECT_NO_THROW(edge.validate());
}

TEST(LSEENDState, ShapesFromTheMetadataAllZero) {
    LSEENDMetadata m = lseendtest::metadata(3);
    m.nUnits = 256;
    m.nHeads = 4;
    m.encNLayers = 2;
    m.decNLayers = 3;
    const LSEENDState state(m);
    EXPECT_EQ(state.encRetKv.shape(), dims({2, 1, 4, 64, 64}));
    EXPECT_EQ(state.encRetScale.shape(), dims({2, 1}));
    EXPECT_EQ(state.encConvCache.shape(), dims({2, 1, 3, 256}));
    EXPECT_EQ(state.cnnWindow.shape(), dims({1, 256, 6}));
    EXPECT_EQ(state.decRetKv.shape(), dims({3, 2, 4, 64, 64}));
    EXPECT_EQ(state.decRetScale.shape(), dims({3, 1}));
    // The aligned allocator pads the innermost dimension: strides are not the dense ones.
    EXPECT_FALSE(state.cnnWindow.isContiguous());
    for (const auto* array : {&state.encRetKv, &state.cnnWindow, &state.decRetScale}) {
        const auto v = values(*array);
        EXPECT_TRUE(std::all_of(v.begin(), v.end(), [](float x) { return x == 0.0f; }));
    }
}

TEST(LSEENDState, CopiesAreDeepAndStrideAware) {
    LSEENDState state(lseendtest::metadata(3));
    for (std::size_t i = 0; i < state.cnnWindow.count(); ++i) state.cnnWindow.setValue(i, static_cast<double>(i) + 0.5);
    state.encRetScale.setValue(0, 7.0);
    // A copy into dense (unpadded) arrays goes element by element through both layouts.
    const auto dense = [](const platform::ml::MultiArray& a) { return platform::ml::MultiArray(a.shape(), a.dataType()); };
    LSEENDState target(dense(state.encRetKv), dense(state.encRetScale), dense(state.encConvCache), dense(state.cnnWindow),
                       dense(state.decRetKv), dense(state.decRetScale));
    const auto targetWindow = target.cnnWindow;
    state.copy(target);
    EXPECT_TRUE(target.cnnWindow.isSameObject(targetWindow));
    EXPECT_EQ(values(target.cnnWindow), values(state.cnnWindow));
    EXPECT_EQ(target.encRetScale.value(0), 7.0);

    LSEENDState duplicate = state.copy();
    EXPECT_FALSE(duplicate.cnnWindow.overlaps(state.cnnWindow));
    EXPECT_EQ(values(duplicate.cnnWindow), values(state.cnnWindow));
    duplicate.cnnWindow.setValue(5, -1.0);
    state.encRetScale.setValue(0, 9.0);
    EXPECT_EQ(state.cnnWindow.value(5), 5.5);
    EXPECT_EQ(duplicate.encRetScale.value(0), 7.0);

    state.reset();
    target.reset();
    for (const auto* s : {&state, &target}) {
        for (const auto* array : {&s->encRetKv, &s->encRetScale, &s->encConvCache, &s->cnnWindow, &s->decRetKv, &s->decRetScale}) {
            const auto v = values(*array);
            EXPECT_TRUE(std::all_of(v.begin(), v.end(), [](float x) { return x == 0.0f; }));
        }
    }
    EXPECT_EQ(duplicate.cnnWindow.value(6), 6.5);
}

TEST(LSEENDError, Texts) {
    EXPECT_EQ(LSEENDError::inputSizeMismatch(9, 10).description(), "Input size mismatch: new=9 expected=10");
    EXPECT_EQ(LSEENDError::inputSizeMismatch(9, 10).kind(), LSEENDError::Kind::invalidInputSize);
    EXPECT_EQ(LSEENDError::notInitialized().description(), "The operation couldn\u2019t be completed. (Korvane.LSEENDError error 3.)");
    EXPECT_EQ(LSEENDError::initializationFailed("No `config` found in model metadata").description(),
              "No `config` found in model metadata");
}
