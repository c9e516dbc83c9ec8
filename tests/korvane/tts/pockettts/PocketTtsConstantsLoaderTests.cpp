#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <limits>

#include "korvane/tts/pockettts/assets/PocketTtsConstantsLoader+Safetensors.h"
#include "korvane/tts/pockettts/assets/PocketTtsConstantsLoader.h"
#include "support/CapturingLog.h"
#include "support/TemporaryDirectory.h"
#include "support/ThrownError.h"
#include "support/pockettts/ConstantsPack.h"
#include "support/pockettts/ProtoMessage.h"
#include "support/pockettts/VoiceFiles.h"

namespace {

namespace fs = std::filesystem;
namespace Loader = korvane::PocketTtsConstantsLoader;
using Loader::LoadError;
using Kind = LoadError::Kind;
using testsupport::thrownError;
using namespace testsupport::pockettts;

constexpr std::int64_t int64Max = std::numeric_limits<std::int64_t>::max();

struct Expected {
    Kind kind;
    std::string message;
    std::int64_t expected = 0;
    std::int64_t actual = 0;
};

void expectError(const LoadError& error, const Expected& want) {
    EXPECT_EQ(error.kind(), want.kind);
    EXPECT_EQ(error.message(), want.message);
    EXPECT_EQ(error.expected(), want.expected);
    EXPECT_EQ(error.actual(), want.actual);
}

LoadError loadError(const fs::path& pack) {
    return thrownError<LoadError>([&] { Loader::load(pack); });
}

class PocketTtsConstantsLoaderTest : public testing::Test {
protected:
    fs::path writePack(const ConstantsPack& pack) { return writeConstantsPack(folder.path() / "v2" / "english", pack); }
    fs::path file(const std::string& name) const { return folder.path() / "v2" / "english" / "constants_bin" / name; }
    void write(const std::string& name, const std::string& bytes) const {
        folder.write(file(name).lexically_relative(folder.path()), bytes);
    }

    testsupport::TemporaryDirectory folder;
};

TEST_F(PocketTtsConstantsLoaderTest, LoadsThePackAndLogsItsFolder) {
    const ConstantsPack pack = smallConstantsPack(3);
    const fs::path packFolder = writePack(pack);
    testsupport::CapturingLog log;
    const auto bundle = Loader::load(packFolder.string() + "/");
    EXPECT_EQ(bundle.bosEmbedding, pack.bosEmbedding);
    EXPECT_EQ(bundle.textEmbedTable, pack.textEmbedTable);
    EXPECT_EQ(bundle.bosBeforeVoice, pack.bosBeforeVoice);
    ASSERT_EQ(bundle.tokenizer.pieces().size(), pack.pieces.size());
    EXPECT_EQ(bundle.tokenizer.encode("hello"), std::vector<int>{28});
    ASSERT_EQ(log.entries().size(), 1u);
    EXPECT_EQ(log.entries()[0].category, "PocketTtsConstantsLoader");
    EXPECT_EQ(log.entries()[0].type, platform::log::OsLogType::info);
    EXPECT_EQ(log.entries()[0].message, "Loaded PocketTTS constants from english");
}

TEST_F(PocketTtsConstantsLoaderTest, FloatFilesIgnoreTrailingBytesAndCheckTheirCounts) {
    const fs::path pack = writePack(smallConstantsPack());
    write("bos_emb.bin", floatBytes(std::vector<float>(32, 2.5f)) + "xy");
    write("text_embed_table.bin", std::string(3 * 4096 + 3, '\0'));
    const auto bundle = Loader::load(pack);
    EXPECT_EQ(bundle.bosEmbedding, std::vector<float>(32, 2.5f));
    EXPECT_EQ(bundle.textEmbedTable.size(), 3u * 1024);

    const struct {
        std::string file;
        std::size_t bytes;
        Expected error;
    } cases[] = {
        {"bos_emb.bin", 124, {Kind::invalidSize, "bos_emb", 32, 31}},
        {"bos_emb.bin", 132, {Kind::invalidSize, "bos_emb", 32, 33}},
        {"text_embed_table.bin", 0, {Kind::invalidSize, "text_embed_table", 1024, 0}},
        {"text_embed_table.bin", 4100, {Kind::invalidSize, "text_embed_table", 1024, 1025}},
        {"bos_before_voice.bin", 4092, {Kind::invalidSize, "bos_before_voice", 1024, 1023}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file + " of " + std::to_string(c.bytes) + " bytes");
        const fs::path fresh = writePack(smallConstantsPack());
        write(c.file, std::string(c.bytes, '\0'));
        expectError(loadError(fresh), c.error);
    }
}

TEST_F(PocketTtsConstantsLoaderTest, MissingAndUnreadableFilesInOrder) {
    const fs::path pack = writePack(smallConstantsPack());
    fs::remove(file("bos_before_voice.bin"));
    {
        testsupport::CapturingLog log;
        EXPECT_EQ(Loader::load(pack).bosBeforeVoice, std::nullopt);
        EXPECT_EQ(log.messages(),
                  (std::vector<std::string>{
                      "PocketTTS constants_bin/bos_before_voice.bin not present; cloned-voice v1 prefill will fail until the "
                      "language pack is updated",
                      "Loaded PocketTTS constants from english"}));
        EXPECT_TRUE(log.stderrLines().empty());
    }

    write("tokenizer.model", ProtoMessage::key(1, 3));
    expectError(loadError(pack),
                {Kind::tokenizerLoadFailed, "The operation couldn\u2019t be completed. (Korvane.SentencePieceProto.ParseError error 0.)"});
    fs::remove(file("tokenizer.model"));
    expectError(loadError(pack), {Kind::fileNotFound, "tokenizer.model"});
    fs::remove(file("text_embed_table.bin"));
    expectError(loadError(pack), {Kind::fileNotFound, "text_embed_table"});
    fs::remove(file("bos_emb.bin"));
    expectError(loadError(pack), {Kind::fileNotFound, "bos_emb"});

    // The file system's own errors pass through.
    fs::create_directories(file("bos_emb.bin"));
    EXPECT_THROW(Loader::load(pack), platform::SystemError);
}

TEST_F(PocketTtsConstantsLoaderTest, FilesOverOneGibibyteAreRefusedUnread) {
    const fs::path pack = writePack(smallConstantsPack());
    fs::resize_file(file("text_embed_table.bin"), (std::uintmax_t{1} << 30) + 4);  // sparse
    expectError(loadError(pack), {Kind::invalidSize, "text_embed_table: file too large", 1 << 30, (std::int64_t{1} << 30) + 4});
}

TEST(PocketTtsLoadError, DescribesItselfByPosition) {
    EXPECT_EQ(LoadError::invalidSize("x", 1, 2).description(),
              "The operation couldn\u2019t be completed. (Korvane.PocketTtsConstantsLoader.LoadError error 1.)");
    EXPECT_EQ(LoadError::tokenizerLoadFailed("x").description(),
              "The operation couldn\u2019t be completed. (Korvane.PocketTtsConstantsLoader.LoadError error 3.)");
}

TEST(PocketTtsVoiceName, KeepsLettersNumbersAndUnderscores) {
    const std::pair<const char*, const char*> cases[] = {
        {"al-b!a", "alba"},
        {"../../etc/passwd", "etcpasswd"},
        {"Ma\u00efa_2 \u0662", "Ma\u00efa_2\u0662"},
        {"e\u0301t\u00e9", "e\u0301t\u00e9"},
        {"---", ""},
        {"a\u00adb", "ab"},
    };
    for (const auto& [name, cleaned] : cases) EXPECT_EQ(Loader::cleanedVoiceName(name), cleaned) << name;
}

TEST_F(PocketTtsConstantsLoaderTest, LoadsBuiltInVoicesByCleanedName) {
    const fs::path pack = writePack(smallConstantsPack());
    testsupport::CapturingLog log;
    const auto voice = Loader::loadVoice("al-ba!", pack);
    EXPECT_TRUE(voice.audioPrompt.empty());
    EXPECT_EQ(voice.promptLength, 0);
    ASSERT_TRUE(voice.cacheSnapshot.has_value());
    EXPECT_EQ(voice.cacheSnapshot->cacheSeqLen, 2);
    ASSERT_EQ(voice.cacheSnapshot->layers.size(), 6u);
    for (std::size_t layer = 0; layer < 6; ++layer) {
        const auto& cache = voice.cacheSnapshot->layers[layer];
        EXPECT_EQ(cache.offset, 2);
        ASSERT_EQ(cache.cache.size(), 2u * 2 * 1024);
        for (std::size_t i : {std::size_t{0}, std::size_t{1000}, cache.cache.size() - 1})
            EXPECT_EQ(cache.cache[i], voiceCacheValue(layer, i));
    }
    EXPECT_EQ(log.messages(), std::vector<std::string>{"Loaded PocketTTS voice 'alba' from safetensors (6 layers, seq=2)"});

    expectError(thrownError<LoadError>([&] { Loader::loadVoice("-!-", pack); }), {Kind::fileNotFound, "invalid voice name: -!-"});
    expectError(thrownError<LoadError>([&] { Loader::loadVoice("x", pack); }), {Kind::fileNotFound, "x.safetensors"});
    write("x.safetensors", "1234567");
    expectError(thrownError<LoadError>([&] { Loader::loadVoice("x", pack); }), {Kind::invalidSize, "x.safetensors: too small", 8, 7});
}

// The container's checks in order, each on the smallest file that shows it.
TEST(PocketTtsSafetensors, ContainerDefectsInOrder) {
    const std::string header2e63 = std::string(7, '\0') + '\x80' + "{}";
    const auto member = [](const std::string& value) { return safetensorsFile("{\"t\":" + value + "}", "0123456789abcdef"); };
    const std::string pastEnd = member("{\"dtype\":\"F32\",\"shape\":[],\"data_offsets\":[0,17]}");
    const std::string pastInt64 = member("{\"dtype\":\"F32\",\"shape\":[1],\"data_offsets\":[0,9223372036854775807]}");
    const auto size = [](const std::string& bytes) { return static_cast<std::int64_t>(bytes.size()); };
    const struct {
        const char* what;
        std::string bytes;
        Expected error;
    } cases[] = {
        {"short", "1234567", {Kind::invalidSize, "v.safetensors: too small", 8, 7}},
        {"huge header length",
         header2e63,
         {Kind::invalidSize, "v.safetensors: header length 9223372036854775808 exceeds Int.max", int64Max, 10}},
        {"header past the end", safetensorsFile("{}").substr(0, 9), {Kind::invalidSize, "v.safetensors: header overflow", 9, 2}},
        {"not JSON",
         safetensorsFile("{\"a\":"),
         {Kind::malformed,
          "v.safetensors: header JSON parse failed: The data couldn\u2019t be read because it isn\u2019t in the correct format."}},
        {"bad UTF-8 in JSON",
         safetensorsFile("{\"\xff\":1}"),
         {Kind::malformed,
          "v.safetensors: header JSON parse failed: The data couldn\u2019t be read because it isn\u2019t in the correct format."}},
        {"not an object", safetensorsFile("[1]"), {Kind::malformed, "v.safetensors: header is not a JSON object"}},
        {"three offsets",
         member("{\"dtype\":\"F32\",\"shape\":[1],\"data_offsets\":[0,4,8]}"),
         {Kind::malformed, "v.safetensors: malformed entry 't'"}},
        {"no dtype", member("{\"shape\":[1],\"data_offsets\":[0,4]}"), {Kind::malformed, "v.safetensors: malformed entry 't'"}},
        {"numeric dtype",
         member("{\"dtype\":1,\"shape\":[1],\"data_offsets\":[0,4]}"),
         {Kind::malformed, "v.safetensors: malformed entry 't'"}},
        {"shape object",
         member("{\"dtype\":\"F32\",\"shape\":{},\"data_offsets\":[0,4]}"),
         {Kind::malformed, "v.safetensors: malformed entry 't'"}},
        {"offsets object",
         member("{\"dtype\":\"F32\",\"shape\":[1],\"data_offsets\":{}}"),
         {Kind::malformed, "v.safetensors: malformed entry 't'"}},
        {"text in shape",
         member("{\"dtype\":\"F32\",\"shape\":[\"2\"],\"data_offsets\":[0,4]}"),
         {Kind::malformed, "v.safetensors: bad shape for 't'"}},
        {"negative size",
         member("{\"dtype\":\"F32\",\"shape\":[-1],\"data_offsets\":[0,4]}"),
         {Kind::malformed, "v.safetensors: bad shape for 't'"}},
        {"size beyond 64 bits",
         member("{\"dtype\":\"F32\",\"shape\":[9223372036854775808],\"data_offsets\":[0,4]}"),
         {Kind::malformed, "v.safetensors: bad shape for 't'"}},
        {"nested shape",
         member("{\"dtype\":\"F32\",\"shape\":[[1]],\"data_offsets\":[0,4]}"),
         {Kind::malformed, "v.safetensors: bad shape for 't'"}},
        {"text offset",
         member("{\"dtype\":\"F32\",\"shape\":[1],\"data_offsets\":[0,\"4\"]}"),
         {Kind::malformed, "v.safetensors: bad offsets for 't'"}},
        {"offset beyond 64 bits",
         member("{\"dtype\":\"F32\",\"shape\":[1],\"data_offsets\":[0,1e19]}"),
         {Kind::malformed, "v.safetensors: bad offsets for 't'"}},
        {"negative span",
         member("{\"dtype\":\"F32\",\"shape\":[1],\"data_offsets\":[8,4]}"),
         {Kind::invalidSize, "v.safetensors: negative span for 't'", 8, 4}},
        {"negative begin",
         member("{\"dtype\":\"F32\",\"shape\":[1],\"data_offsets\":[-4,4]}"),
         {Kind::invalidSize, "v.safetensors: negative offset for 't'", 0, -4}},
        {"past the end", pastEnd, {Kind::invalidSize, "v.safetensors: tensor 't' overflows file", size(pastEnd), size(pastEnd) + 1}},
        {"sum beyond 64 bits", pastInt64, {Kind::invalidSize, "v.safetensors: tensor 't' overflows file", size(pastInt64), int64Max}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        expectError(thrownError<LoadError>([&] { Loader::parseSafetensors(c.bytes, "v"); }), c.error);
    }
}

TEST(PocketTtsSafetensors, RecordsTensorsAndSkipsWhatIsNotOne) {
    const std::string header =
        "{\"__metadata__\":{\"format\":\"pt\"},\"note\":\"text\",\"n\":3,"
        "\"a\":{\"dtype\":\"BF16\",\"shape\":[2,2.7,0],\"data_offsets\":[4,16]},\"b\":{\"dtype\":\"x\",\"shape\":[],\"data_offsets\":[16,"
        "16]}}";
    const auto tensors = Loader::parseSafetensors(safetensorsFile(header, "0123456789abcdef"), "v");
    ASSERT_EQ(tensors.size(), 2u);
    const auto n = static_cast<std::int64_t>(header.size());
    const auto& a = tensors.at("a");
    EXPECT_EQ(a.dtype, "BF16");
    EXPECT_EQ(a.shape, (std::vector<std::int64_t>{2, 2, 0}));
    EXPECT_EQ(a.byteOffset, 8 + n + 4);
    EXPECT_EQ(a.byteCount, 12);
    EXPECT_EQ(tensors.at("b").byteOffset, 8 + n + 16);  // ends exactly at the end of the file
    EXPECT_EQ(tensors.at("b").byteCount, 0);
}

// The entries with the layer tensors of index `from` under index `to`.
std::string relabelled(std::vector<SafetensorsEntry> entries, const std::string& from, const std::string& to) {
    for (auto& e : entries)
        for (const char* suffix : {".self_attn/cache", ".self_attn/offset"})
            if (e.name == "transformer.layers." + from + suffix) e.name = "transformer.layers." + to + suffix;
    return safetensorsFile(entries);
}

SafetensorsEntry& entry(std::vector<SafetensorsEntry>& entries, const std::string& name) {
    for (auto& e : entries)
        if (e.name == name) return e;
    throw std::logic_error("no entry " + name);
}

const std::string cache1 = "transformer.layers.1.self_attn/cache";
const std::string offset0 = "transformer.layers.0.self_attn/offset";

TEST(PocketTtsVoiceSnapshot, SnapshotDefectsInOrder) {
    const auto withEntry = [](const std::string& name, auto change) {
        auto entries = voiceEntries({5, 5}, 2);
        change(entry(entries, name));
        return safetensorsFile(entries);
    };
    auto noOffset = voiceEntries({5, 5}, 2);
    noOffset.pop_back();
    const struct {
        const char* what;
        std::string bytes;
        Expected error;
    } cases[] = {
        {"no caches",
         safetensorsFile({{"transformer.layers.0.self_attn/offset", "I64", {1}, int64Bytes(0)}}),
         {Kind::invalidSize, "v.safetensors: no transformer.layers.*.self_attn/cache entries", 1, 0}},
        {"offsets missing",
         safetensorsFile(noOffset),
         {Kind::malformed, "v.safetensors: cache/offset layer indices differ (caches: [0, 1], offsets: [0])"}},
        {"gap",
         relabelled(voiceEntries({1, 1, 1}, 2), "2", "3"),
         {Kind::invalidSize, "v.safetensors: layer indices not contiguous (gap at 2)", 2, 3}},
        {"first shape",
         withEntry("transformer.layers.0.self_attn/cache",
                   [](auto& e) {
                       e.shape = {2, 1, 2, 16, 32};
                   }),
         {Kind::malformed, "v.safetensors: unexpected cache shape [2, 1, 2, 16, 32]"}},
        {"four sizes",
         withEntry("transformer.layers.0.self_attn/cache",
                   [](auto& e) {
                       e.shape = {2, 1, 16, 64};
                   }),
         {Kind::malformed, "v.safetensors: unexpected cache shape [2, 1, 16, 64]"}},
        {"later shape",
         withEntry(cache1,
                   [](auto& e) {
                       e.shape = {2, 1, 1, 16, 64};
                   }),
         {Kind::malformed, "v.safetensors: cache shape mismatch at layer 1 ([2, 1, 1, 16, 64] vs [2, 1, 2, 16, 64])"}},
        {"cache dtype",
         withEntry(cache1, [](auto& e) { e.dtype = "F16"; }),
         {Kind::malformed, "v.safetensors: layer 1 cache dtype F16 (want F32)"}},
        {"offset dtype",
         withEntry(offset0, [](auto& e) { e.dtype = "I32"; }),
         {Kind::malformed, "v.safetensors: layer 0 offset shape/dtype unexpected ([1], I32)"}},
        {"offset shape",
         withEntry(offset0, [](auto& e) { e.shape = {}; }),
         {Kind::malformed, "v.safetensors: layer 0 offset shape/dtype unexpected ([], I64)"}},
        {"short offset",
         withEntry(offset0, [](auto& e) { e.data = "1234"; }),
         {Kind::invalidSize, "v.safetensors: offset tensor 'transformer.layers.0.self_attn/offset' shorter than 8 bytes", 8, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        expectError(thrownError<LoadError>([&] { Loader::voiceSnapshot(c.bytes, "v"); }), c.error);
    }
}

TEST(PocketTtsVoiceSnapshot, ReadsLayersByIndexAndIgnoresOtherTensors) {
    auto entries = voiceEntries({3, 7}, 4);
    // The cache count is not checked against the shape; trailing bytes are dropped.
    entry(entries, cache1).data = floatBytes({1.5f, -2.0f, 3.25f}) + "zz";
    // Another spelling of index 1 is examined first (sorted order) and loses.
    entries.push_back({"transformer.layers.01.self_attn/cache", "F16", {9}, "xx"});
    entries.push_back({"transformer.layers.01.self_attn/offset", "I64", {1}, int64Bytes(99)});
    for (const char* ignored : {"transformer.layers.x.self_attn/cache", "transformer.layers.0.mlp/cache", "transformer.layers.2",
                                "transformer.layers..self_attn/offset", "transformer.layers.2.self_attn/cache2", "other.self_attn/cache",
                                "transformer.layers.99999999999999999999.self_attn/cache"})
        entries.push_back({ignored, "F32", {1}, "abcd"});
    const auto snapshot = Loader::voiceSnapshot(safetensorsFile(entries), "v");
    EXPECT_EQ(snapshot.cacheSeqLen, 4);
    ASSERT_EQ(snapshot.layers.size(), 2u);
    EXPECT_EQ(snapshot.layers[0].offset, 3);
    EXPECT_EQ(snapshot.layers[0].cache.size(), 2u * 4 * 1024);
    EXPECT_EQ(snapshot.layers[1].offset, 7);
    EXPECT_EQ(snapshot.layers[1].cache, (std::vector<float>{1.5f, -2.0f, 3.25f}));

    // Signed indices read as numbers: "-1" is a layer before 0.
    const std::string bytes = relabelled(voiceEntries({1, 1}, 2), "1", "-1");
    expectError(thrownError<LoadError>([&] { Loader::voiceSnapshot(bytes, "v"); }),
                {Kind::invalidSize, "v.safetensors: layer indices not contiguous (gap at 0)", 0, -1});
}

}  // namespace
