#include "support/kokoro/G2PPrograms.h"

#include "platform/sys/FileIO.h"

namespace testsupport::g2p {

namespace {

std::string number(std::size_t value) {
    return std::to_string(value);
}

// One-hot rows of `ids` ([1, ?] int32) as fp32 [1, ?, size] named `name`.
std::string oneHot(const std::string& ids, const std::string& name, std::size_t size) {
    return "        tensor<fp32, [1, ?, " + number(size) + "]> " + name + " = one_hot(indices = " + ids + ", one_hot_vector_size = int32(" +
           number(size) + "), axis = int32(-1));\n";
}

}  // namespace

TinyBundle englishEncoder(bool withOutput) {
    const std::string output = withOutput ? "encoder_hidden_states" : "hidden";
    TinyBundle b("G2PEncoder");
    b.main("tensor<int32, [1, ?]> input_ids",
           "        tensor<fp32, [1, ?]> " + output + " = cast(x = input_ids, dtype = string(\"fp32\"));", output);
    return b;
}

TinyBundle englishDecoder(EnglishDecoder behaviour, bool withOutput) {
    const std::string output = withOutput ? "logits" : "scores";
    std::string body;
    if (behaviour == EnglishDecoder::copy) {
        body = R"(        tensor<fp32, [?]> hidden = reshape(x = encoder_hidden_states, shape = tensor<int32, [1]>([-1]));
        tensor<fp32, [?]> zeros = mul(x = hidden, y = fp32(0));
        tensor<fp32, [?]> ones = add(x = zeros, y = fp32(1));
        tensor<fp32, []> count = reduce_sum(x = ones, axes = tensor<int32, [1]>([0]), keep_dims = false);
        tensor<fp32, []> last = sub(x = count, y = fp32(1));
        tensor<fp32, [1, ?]> positions = cast(x = position_ids, dtype = string("fp32"));
        tensor<fp32, [1, ?]> next = sub(x = positions, y = fp32(1));
        tensor<fp32, [1, ?]> clamped = minimum(x = next, y = last);
        tensor<int32, [1, ?]> index = cast(x = clamped, dtype = string("int32"));
        tensor<fp32, [1, ?]> tokens = gather(x = hidden, indices = index, axis = int32(0));
        tensor<int32, [1, ?]> token_ids = cast(x = tokens, dtype = string("int32"));
)";
    } else {
        const std::string token = behaviour == EnglishDecoder::neverEnds ? number(neverEndingToken) : "2";
        body =
            "        tensor<int32, [1, ?]> zeros = mul(x = decoder_input_ids, y = int32(0));\n"
            "        tensor<int32, [1, ?]> token_ids = add(x = zeros, y = int32(" +
            token + "));\n";
    }
    body += oneHot("token_ids", output, englishLogitsSize);
    TinyBundle b("G2PDecoder");
    b.main(
        "tensor<int32, [1, ?]> decoder_input_ids, tensor<fp32, [1, ?]> encoder_hidden_states, tensor<int32, [1, ?]> position_ids, "
        "tensor<fp32, [1, ?, ?]> causal_mask",
        body, output);
    return b;
}

std::string englishVocabJson() {
    std::string graphemes;
    std::string phonemes;
    for (char letter = 'a'; letter <= 'z'; ++letter) {
        const std::string id = number(static_cast<std::size_t>(letter - 'a' + 10));
        graphemes += "\"" + std::string(1, letter) + "\": " + id + ", ";
        phonemes += "\"" + id + "\": \"" + std::string(1, letter) + "\", ";
    }
    return "{\"grapheme_to_id\": {" + graphemes + "\"'\": 36}, \"id_to_phoneme\": {" + phonemes + "\"36\": \"\u0294\"}}";
}

void writeEnglishFolder(const std::filesystem::path& folder, EnglishDecoder behaviour) {
    englishEncoder().writeTo(folder);
    englishDecoder(behaviour).writeTo(folder);
    platform::sys::writeFileAtomically(folder / "g2p_vocab.json", englishVocabJson());
}

TinyBundle multilingualEncoder() {
    TinyBundle b("MultilingualG2PEncoder");
    b.main("tensor<int32, [1, ?]> input_ids, tensor<int32, [1, ?]> attention_mask", R"(
        tensor<int32, [1, ?]> kept = mul(x = input_ids, y = attention_mask);
        tensor<fp32, [1, ?]> last_hidden_state = cast(x = kept, dtype = string("fp32"));)",
           "last_hidden_state");
    return b;
}

TinyBundle multilingualDecoder(std::size_t prefixBytes) {
    const std::string prefix = number(prefixBytes);
    const std::string size = number(multilingualLogitsSize);
    TinyBundle b("MultilingualG2PDecoder");
    b.main(
        "tensor<int32, [1, ?]> decoder_input_ids, tensor<fp32, [1, ?]> encoder_hidden_states, "
        "tensor<int32, [1, ?]> encoder_attention_mask",
        R"(
        tensor<fp32, [?]> hidden = reshape(x = encoder_hidden_states, shape = tensor<int32, [1]>([-1]));
        tensor<fp32, [1, ?]> mask = cast(x = encoder_attention_mask, dtype = string("fp32"));
        tensor<fp32, []> length = reduce_sum(x = mask, axes = tensor<int32, [2]>([0, 1]), keep_dims = false);
        tensor<fp32, [1]> end_token = const()[name = string("end_token"), val = tensor<fp32, [1]>([1])];
        tensor<fp32, [?]> extended = concat(values = (hidden, end_token), axis = int32(0));
        tensor<fp32, [1, ?]> decoded = cast(x = decoder_input_ids, dtype = string("fp32"));
        tensor<fp32, [1, ?]> zeros = mul(x = decoded, y = fp32(0));
        tensor<fp32, [1, ?]> ones = add(x = zeros, y = fp32(1));
        tensor<fp32, []> steps = reduce_sum(x = ones, axes = tensor<int32, [2]>([0, 1]), keep_dims = false);
        tensor<fp32, []> stop = add(x = steps, y = fp32()" +
            prefix + R"());
        tensor<fp32, [?]> rows = range_1d(end = stop, start = fp32()" +
            prefix + R"(), step = fp32(1));
        tensor<fp32, [?]> clamped = minimum(x = rows, y = length);
        tensor<int32, [?]> index = cast(x = clamped, dtype = string("int32"));
        tensor<fp32, [?]> tokens = gather(x = extended, indices = index, axis = int32(0));
        tensor<int32, [?]> token_ids = cast(x = tokens, dtype = string("int32"));
        tensor<fp32, [?, )" +
            size + "]> scores = one_hot(indices = token_ids, one_hot_vector_size = int32(" + size + R"(), axis = int32(-1));
        tensor<fp32, [1, ?, )" +
            size + R"(]> logits = expand_dims(x = scores, axes = tensor<int32, [1]>([0]));)",
        "logits");
    return b;
}

}  // namespace testsupport::g2p
