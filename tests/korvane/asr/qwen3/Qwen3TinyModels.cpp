#include "Qwen3TinyModels.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "platform/dsp/HalfFloat.h"
#include "support/ml/TinyBundle.h"

namespace qwen3test {

namespace fs = std::filesystem;

namespace {

constexpr int steps = 512;
constexpr int maxAudioVectors = 512;

void write(const testsupport::TinyBundle& bundle, const fs::path& folder, bool package) {
    if (package) {
        bundle.writePackageTo(folder);
    } else {
        bundle.writeTo(folder);
    }
}

platform::dsp::Half rowMark(std::int32_t id) {
    return platform::dsp::halfFromFloat(static_cast<float>(id % 1024));
}

}  // namespace

void writeEncoder(const fs::path& folder, bool package) {
    testsupport::TinyBundle b("qwen3_asr_audio_encoder_v2");
    std::vector<float> head;
    for (int i = 0; i < 13; ++i) head.insert(head.end(), {0.5f, 1.0f});
    b.weights("head", head);
    b.main(
        "tensor<fp32, [1, 128, 100]> mel_input",
        R"(        tensor<fp32, [1, 1, 100]> band = slice_by_size(x = mel_input, begin = tensor<int32, [3]>([0, 0, 0]), size = tensor<int32, [3]>([1, 1, 100]));
        tensor<fp32, [1, 1, 104]> padded = pad(x = band, pad = tensor<int32, [2]>([0, 4]), mode = string("constant"), constant_val = fp32(0x0p+0));
        tensor<fp32, [1, 13, 8]> frames = reshape(x = padded, shape = tensor<int32, [3]>([1, 13, 8]));
        tensor<fp32, [1, 13, 1]> pooled = reduce_mean(x = frames, axes = tensor<int32, [1]>([2]), keep_dims = bool(true));
        tensor<fp32, [1, 13, 2]> head = const()[name = string("head"), val = tensor<fp32, [1, 13, 2]>(${head})];
        tensor<fp32, [1, 13, 1021]> rest = fill(shape = tensor<int32, [3]>([1, 13, 1021]), value = fp32(0x0p+0));
        tensor<fp32, [1, 13, 1024]> audio_features = concat(values = (head, pooled, rest), axis = int32(2));)",
        "audio_features");
    write(b, folder, package);
}

void writeDecoder(const fs::path& folder, const Script& script, bool package) {
    // Row 0 is the default script; rows from 1 on are the scripts by N in order.
    std::vector<std::int32_t> rowOf(maxAudioVectors, 0);
    std::vector<std::int32_t> table(steps, endToken);
    std::copy(script.defaultScript.begin(), script.defaultScript.end(), table.begin());
    for (const auto& [vectors, tokens] : script.byAudioVectors) {
        if (tokens.size() > steps) throw std::invalid_argument("a script row holds at most 512 tokens");
        rowOf.at(static_cast<std::size_t>(vectors)) = static_cast<std::int32_t>(table.size() / steps);
        const std::size_t start = table.size();
        table.resize(start + steps, endToken);
        std::copy(tokens.begin(), tokens.end(), table.begin() + static_cast<std::ptrdiff_t>(start));
    }
    const std::string tableSize = std::to_string(table.size());

    testsupport::TinyBundle b("qwen3_asr_decoder_stateful");
    b.intWeights("row_of", rowOf);
    b.intWeights("table", table);
    const std::string state = "state<tensor<fp32, [1, 1]>>";
    b.main(
        "tensor<fp32, [1, ?, 1024]> hidden_states, tensor<fp32, [1, ?, 128]> position_cos, tensor<fp32, [1, ?, 128]> position_sin, "
        "tensor<fp32, [1, 1, ?, ?]> attention_mask, " +
            state + " calls, " + state + " seen, " + state + " last, " + state + " row",
        R"(        tensor<fp32, [1, 1]> calls0 = read_state(input = calls);
        tensor<fp32, [1, 1]> seen0 = read_state(input = seen);
        tensor<fp32, [1, 1]> last0 = read_state(input = last);
        tensor<fp32, [1, 1]> row0 = read_state(input = row);
        tensor<fp32, [1, ?, 1]> column0 = slice_by_index(x = hidden_states, begin = tensor<int32, [3]>([0, 0, 0]), end = tensor<int32, [3]>([1, 0, 1]), end_mask = tensor<bool, [3]>([false, true, false]));
        tensor<fp32, [1, ?, 1]> column1 = slice_by_index(x = hidden_states, begin = tensor<int32, [3]>([0, 0, 1]), end = tensor<int32, [3]>([1, 0, 2]), end_mask = tensor<bool, [3]>([false, true, false]));
        tensor<fp32, [1, ?, 1]> zeros0 = mul(x = column0, y = fp32(0x0p+0));
        tensor<fp32, [1, ?, 1]> ones0 = add(x = zeros0, y = fp32(0x1p+0));
        tensor<fp32, [1, 1, 1]> s3 = reduce_sum(x = ones0, axes = tensor<int32, [1]>([1]), keep_dims = bool(true));
        tensor<fp32, [1, 1]> s = reshape(x = s3, shape = tensor<int32, [2]>([1, 1]));
        tensor<fp32, [1, 1, 1]> n3 = reduce_sum(x = column1, axes = tensor<int32, [1]>([1]), keep_dims = bool(true));
        tensor<fp32, [1, 1]> n = reshape(x = n3, shape = tensor<int32, [2]>([1, 1]));
        tensor<fp32, [1, 1, 1, ?]> mask_row = slice_by_index(x = attention_mask, begin = tensor<int32, [4]>([0, 0, 0, 0]), end = tensor<int32, [4]>([1, 1, 1, 0]), end_mask = tensor<bool, [4]>([false, false, false, true]));
        tensor<fp32, [1, 1, 1, ?]> mask_zero = mul(x = mask_row, y = fp32(0x0p+0));
        tensor<fp32, [1, 1, 1, ?]> mask_ones = add(x = mask_zero, y = fp32(0x1p+0));
        tensor<fp32, [1, 1, 1, 1]> e4 = reduce_sum(x = mask_ones, axes = tensor<int32, [1]>([3]), keep_dims = bool(true));
        tensor<fp32, [1, 1]> e = reshape(x = e4, shape = tensor<int32, [2]>([1, 1]));
        tensor<bool, [1, 1, ?, ?]> open = equal(x = attention_mask, y = fp32(0x0p+0));
        tensor<fp32, [1, 1, ?, ?]> open32 = cast(x = open, dtype = string("fp32"));
        tensor<fp32, [1, 1, 1, 1]> z4 = reduce_sum(x = open32, axes = tensor<int32, [2]>([2, 3]), keep_dims = bool(true));
        tensor<fp32, [1, 1]> z = reshape(x = z4, shape = tensor<int32, [2]>([1, 1]));
        tensor<fp32, [1, 1]> earlier = sub(x = e, y = s);
        tensor<fp32, [1, 1]> wide = mul(x = s, y = earlier);
        tensor<fp32, [1, 1]> s_next = add(x = s, y = fp32(0x1p+0));
        tensor<fp32, [1, 1]> triangle2 = mul(x = s, y = s_next);
        tensor<fp32, [1, 1]> triangle = mul(x = triangle2, y = fp32(0x1p-1));
        tensor<fp32, [1, 1]> z_expected = add(x = wide, y = triangle);
        tensor<bool, [1, 1]> mask_ok = equal(x = z, y = z_expected);
        tensor<fp32, [1, 1]> seen1 = add(x = seen0, y = s);
        tensor<bool, [1, 1]> seen_ok = equal(x = seen1, y = e);
        tensor<bool, [1, 1]> first = equal(x = calls0, y = fp32(0x0p+0));
        tensor<int32, [1, 1]> last_id = cast(x = last0, dtype = string("int32"));
        tensor<int32, [1, 1]> last_kilo = floor_div(x = last_id, y = int32(1024));
        tensor<int32, [1, 1]> last_base = mul(x = last_kilo, y = int32(1024));
        tensor<int32, [1, 1]> last_mark = sub(x = last_id, y = last_base);
        tensor<fp32, [1, 1]> last_mark32 = cast(x = last_mark, dtype = string("fp32"));
        tensor<fp32, [1, 1]> expected_last = select(cond = first, a = fp32(0x1.8cp+7), b = last_mark32);
        tensor<fp32, [1, 1, 1]> hidden_last3 = slice_by_index(x = hidden_states, begin = tensor<int32, [3]>([0, -1, 0]), end = tensor<int32, [3]>([1, 0, 1]), end_mask = tensor<bool, [3]>([false, true, false]));
        tensor<fp32, [1, 1]> hidden_last = reshape(x = hidden_last3, shape = tensor<int32, [2]>([1, 1]));
        tensor<bool, [1, 1]> hidden_ok = equal(x = hidden_last, y = expected_last);
        tensor<fp32, [1, 1]> position = sub(x = e, y = fp32(0x1p+0));
        tensor<fp32, [1, 1]> sin_expected = sin(x = position);
        tensor<fp32, [1, 1]> cos_expected = cos(x = position);
        tensor<fp32, [1, 1, 1]> sin3 = slice_by_index(x = position_sin, begin = tensor<int32, [3]>([0, -1, 0]), end = tensor<int32, [3]>([1, 0, 1]), end_mask = tensor<bool, [3]>([false, true, false]));
        tensor<fp32, [1, 1, 1]> cos3 = slice_by_index(x = position_cos, begin = tensor<int32, [3]>([0, -1, 64]), end = tensor<int32, [3]>([1, 0, 65]), end_mask = tensor<bool, [3]>([false, true, false]));
        tensor<fp32, [1, 1]> sin_given = reshape(x = sin3, shape = tensor<int32, [2]>([1, 1]));
        tensor<fp32, [1, 1]> cos_given = reshape(x = cos3, shape = tensor<int32, [2]>([1, 1]));
        tensor<fp32, [1, 1]> sin_diff = sub(x = sin_given, y = sin_expected);
        tensor<fp32, [1, 1]> cos_diff = sub(x = cos_given, y = cos_expected);
        tensor<fp32, [1, 1]> sin_error = abs(x = sin_diff);
        tensor<fp32, [1, 1]> cos_error = abs(x = cos_diff);
        tensor<bool, [1, 1]> sin_ok = less(x = sin_error, y = fp32(0x1p-10));
        tensor<bool, [1, 1]> cos_ok = less(x = cos_error, y = fp32(0x1p-10));
        tensor<bool, [1, 1]> ok1 = logical_and(x = mask_ok, y = seen_ok);
        tensor<bool, [1, 1]> ok2 = logical_and(x = ok1, y = hidden_ok);
        tensor<bool, [1, 1]> ok3 = logical_and(x = ok2, y = sin_ok);
        tensor<bool, [1, 1]> ok = logical_and(x = ok3, y = cos_ok);
        tensor<fp32, [1, 1]> n_capped = minimum(x = n, y = fp32(0x1.ffp+8));
        tensor<int32, [1, 1]> n_index = cast(x = n_capped, dtype = string("int32"));
        tensor<int32, [512]> row_of = const()[name = string("row_of"), val = tensor<int32, [512]>(${row_of})];
        tensor<int32, [1, 1]> picked = gather(x = row_of, indices = n_index, axis = int32(0));
        tensor<fp32, [1, 1]> picked32 = cast(x = picked, dtype = string("fp32"));
        tensor<fp32, [1, 1]> row1 = select(cond = first, a = picked32, b = row0);
        tensor<fp32, [1, 1]> row_start = mul(x = row1, y = fp32(0x1p+9));
        tensor<fp32, [1, 1]> step_capped = minimum(x = calls0, y = fp32(0x1.ffp+8));
        tensor<fp32, [1, 1]> at32 = add(x = row_start, y = step_capped);
        tensor<int32, [1, 1]> at = cast(x = at32, dtype = string("int32"));
        tensor<int32, [)" +
            tableSize + R"(]> table = const()[name = string("table"), val = tensor<int32, [)" + tableSize + R"(]>(${table})];
        tensor<int32, [1, 1]> scripted = gather(x = table, indices = at, axis = int32(0));
        tensor<int32, [1, 1]> chosen = select(cond = ok, a = scripted, b = int32()" +
            std::to_string(faultToken) + R"());
        tensor<fp32, [1, 1, 151936]> logits = one_hot(indices = chosen, one_hot_vector_size = int32(151936), on_value = fp32(0x1p+0), off_value = fp32(0x0p+0));
        tensor<fp32, [1, 1]> calls1 = add(x = calls0, y = fp32(0x1p+0));
        tensor<fp32, [1, 1]> chosen32 = cast(x = chosen, dtype = string("fp32"));
        tensor<fp32, [1, 1]> calls_written = coreml_update_state(state = calls, value = calls1);
        tensor<fp32, [1, 1]> seen_written = coreml_update_state(state = seen, value = seen1);
        tensor<fp32, [1, 1]> last_written = coreml_update_state(state = last, value = chosen32);
        tensor<fp32, [1, 1]> row_written = coreml_update_state(state = row, value = row1);)",
        "logits");
    b.shapeRange("hidden_states", {{1, 1}, {1, 512}, {1024, 1024}});
    b.shapeRange("position_cos", {{1, 1}, {1, 512}, {128, 128}});
    b.shapeRange("position_sin", {{1, 1}, {1, 512}, {128, 128}});
    b.shapeRange("attention_mask", {{1, 1}, {1, 1}, {1, 512}, {1, 512}});
    write(b, folder, package);
}

std::string embeddingBytes(const std::vector<std::int32_t>& rows) {
    std::string bytes(311164936, '\0');
    const std::uint32_t header[2] = {151936, 1024};
    std::memcpy(bytes.data(), header, sizeof header);
    for (std::int32_t id : rows) {
        const platform::dsp::Half value = rowMark(id);
        std::memcpy(bytes.data() + 8 + static_cast<std::size_t>(id) * 2048, &value, sizeof value);
    }
    return bytes;
}

void writeEmbeddings(const fs::path& file, const std::vector<std::int32_t>& rows) {
    fs::create_directories(file.parent_path());
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throw std::runtime_error("cannot create " + file.string());
    auto put = [&](const void* data, std::size_t size, off_t offset) {
        if (::pwrite(fd, data, size, offset) != static_cast<ssize_t>(size)) throw std::runtime_error("cannot write " + file.string());
    };
    const std::uint32_t header[2] = {151936, 1024};
    put(header, sizeof header, 0);
    for (std::int32_t id : rows) {
        const platform::dsp::Half value = rowMark(id);
        put(&value, sizeof value, 8 + static_cast<off_t>(id) * 2048);
    }
    if (::ftruncate(fd, 311164936) != 0) throw std::runtime_error("cannot extend " + file.string());
    ::close(fd);
}

void writeVocabulary(const fs::path& folder, const std::map<std::int32_t, std::string>& pieces) {
    nlohmann::json json = nlohmann::json::object();
    for (const auto& [id, piece] : pieces) json[piece] = id;
    fs::create_directories(folder);
    std::ofstream(folder / "vocab.json") << json.dump();
}

}  // namespace qwen3test
